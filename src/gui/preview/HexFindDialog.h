// SPDX-License-Identifier: GPL-3.0-or-later
// The hex view's find window: bytes typed in hex ("0C 94") or text in the
// view's character set, Find Next and Find Previous round the buffer's ends.
// Non-modal: it stays open while the user looks at what it found.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zelko::gui {

class HexView;

class HexFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit HexFindDialog(HexView* view);

    // Searches for what is typed; false when it is not a pattern or nowhere
    // (the window then says which).
    bool Search(bool forward);
    void FocusPattern();

    QLineEdit* Pattern() const { return pattern_; }
    QRadioButton* HexChoice() const { return hex_; }
    QRadioButton* TextChoice() const { return text_; }
    QString Problem() const;

private:
    HexView* view_;
    QLineEdit* pattern_;
    QRadioButton* hex_;
    QRadioButton* text_;
    QPushButton* next_;
    QPushButton* previous_;
    QLabel* problem_;
};

}  // namespace zelko::gui
