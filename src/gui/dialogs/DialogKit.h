// SPDX-License-Identifier: GPL-3.0-or-later
// What the settings dialogs share beyond the GUI kit: construction with the
// control id in one line, and the platform's checks of typed values (a prompt,
// the field gets the focus, the dialog stays open).
#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "core/buffers/ProjectSettingsRules.h"
#include "gui/app/GuiKit.h"

class QBoxLayout;
class QLineEdit;
class QPushButton;

namespace zelko::gui {

// A settings dialog is filled when it first shows, after its caller has set
// its fields (as the platform's dialogs do in their initialisation), and is
// re-captioned from the translation tables when the language changes.
class SettingsDialog : public QDialog {
public:
    using QDialog::QDialog;
    void setVisible(bool visible) override;
    // Captions in the current language; what the user entered stays.
    virtual void Retranslate() = 0;

protected:
    // Fills the controls, translation included.
    virtual void InitDialog() = 0;
    bool Initialised() const { return initialised_; }
    void changeEvent(QEvent* event) override;

private:
    bool initialised_ = false;
};

// A push button with its control id that Enter does not press unless it is
// the default one.
QPushButton* DialogButton(QWidget* parent, int id, const QString& text, bool isDefault = false);
// OK (id 1, the default) and Cancel (id 2) at the end of `layout`, wired to
// accept() and reject().
void AddOkCancel(QDialog* dialog, QBoxLayout* layout, const QString& ok, const QString& cancel);

// Gives a new widget its control id and returns it.
template <typename W>
W* WithId(W* widget, int id)
{
    SetControlId(widget, id);
    return widget;
}

// The platform's prompt for a value that does not pass: a warning box over the
// field's dialog, then the field gets the focus with its text selected.
void RejectField(QLineEdit* field, const QString& prompt);
// The integer in `field` when it is one and lies in `range`; otherwise the
// prompt ("Enter an integer." or "Enter an integer between %1 and %2.") and
// nullopt.
std::optional<int32_t> ReadIntField(QLineEdit* field, IntRange range);
// False, after the prompt "Enter no more than %1 characters.", when the field
// holds more than `maxChars` characters.
bool CheckMaxChars(QLineEdit* field, int maxChars);

}  // namespace zelko::gui
