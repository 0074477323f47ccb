// SPDX-License-Identifier: GPL-3.0-or-later
// Asks for the start address of a Load At.
#pragma once

#include <QDialog>

class QLineEdit;
class QRadioButton;

namespace zelko::gui {

class LoadAddressDialog : public QDialog {
    Q_OBJECT
public:
    // The address text shows `proposal` in hexadecimal.
    LoadAddressDialog(int proposal, QWidget* parent = nullptr);

    // The address read from the text after OK: the digits it begins with, in
    // the base checked at that moment (0 when it begins with none).
    long long StartAddress() const { return start_; }

    static constexpr int kMaxDigits = 6;

public slots:
    void accept() override;

private:
    long long start_ = 0;
    QLineEdit* address_;
    QRadioButton* decimal_;
    QRadioButton* hexadecimal_;
};

// The value of the digits `text` begins with, in base 10 or 16; 0 when none.
long long LeadingNumber(const QString& text, int base);

}  // namespace zelko::gui
