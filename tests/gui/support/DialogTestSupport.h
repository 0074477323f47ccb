// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for the settings dialogs' tests: a private settings file and the
// simulator for the process, message boxes answered from a timer, and finding
// controls by id.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "support/TestSupport.h"

class QWidget;
class QAbstractButton;

namespace zelko::test {

// Points the settings store at a fresh temporary directory and makes the port
// names "sim..." open the built-in simulator. Call once, before any Commands
// is made (its settings path is fixed at construction).
void SetUpDialogTestEnvironment();

// Text of a message box, and a click on its default button (the first one
// when it has none).
QString MessageBoxText(QWidget* box);
void CloseMessageBox(QWidget* box);

// Collects the texts of every message box that opens while it lives and
// closes each one with its default button.
class MessageBoxCatcher {
public:
    MessageBoxCatcher();
    ~MessageBoxCatcher();
    MessageBoxCatcher(const MessageBoxCatcher&) = delete;
    MessageBoxCatcher& operator=(const MessageBoxCatcher&) = delete;
    QStringList Texts() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The control with this id below `root`, cast; null when none or another type.
QWidget* Control(QWidget* root, int id);
template <typename W>
W* ControlAs(QWidget* root, int id)
{
    return qobject_cast<W*>(Control(root, id));
}
// A click with the mouse in the middle of a button.
void Click(QAbstractButton* button);
// The caption of a control (button text, group title or label text).
QString Caption(QWidget* root, int id);

}  // namespace zelko::test
