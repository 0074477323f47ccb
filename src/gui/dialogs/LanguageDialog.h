// SPDX-License-Identifier: GPL-3.0-or-later
// Picks the language of the user interface.
#pragma once

#include <QDialog>

class QRadioButton;

namespace zelko::gui {

class LanguageDialog : public QDialog {
    Q_OBJECT
public:
    // `russian`: the language in use, checked when the dialog opens.
    LanguageDialog(bool russian, QWidget* parent = nullptr);
    // The choice, after OK.
    bool Russian() const { return russian_; }

public slots:
    void accept() override;

private:
    bool russian_;
    QRadioButton* english_;
    QRadioButton* russianButton_;
};

}  // namespace zelko::gui
