// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/dialogs/LoadAddressDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include "gui/app/GuiKit.h"

namespace zelko::gui {

long long LeadingNumber(const QString& text, int base)
{
    long long value = 0;
    for (const QChar ch : text) {
        // Parses the single character as hexadecimal, so '7' gives 7 and 'c' gives 12; the isDigit
        // test on the next line decides whether that value counts.
        const int digit = QString(ch).toInt(nullptr, 16);
        const bool isDigit = ch.isDigit() || (base == 16 && QStringLiteral("abcdefABCDEF").contains(ch));
        // Stops at the first character that is not a digit of this base. For example, "1A2" in
        // base 10 stops at 'A' and gives 1, while in base 16 it gives 1, then 26, then 418.
        if (!isDigit || digit >= base)
            break;
        value = value * base + digit;
    }
    return value;
}

LoadAddressDialog::LoadAddressDialog(int proposal, QWidget* parent) : QDialog(parent)
{
    auto* label = new QLabel(QStringLiteral("Start address"), this);
    address_ = new QLineEdit(this);
    // Six characters hold six hexadecimal digits, so the largest value is FFFFFF, which is
    // 16777215; in decimal the largest is 999999.
    address_->setMaxLength(kMaxDigits);
    // Digits only: a sign cannot be typed, so no start lies before the image.
    address_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,6}")), address_));
    // Qt emits textEdited only for user edits, so this setText does not trigger the handler again;
    // setText moves the cursor to the end, so the old position is restored.
    connect(address_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int cursor = address_->cursorPosition();
        address_->setText(text.toUpper());
        address_->setCursorPosition(cursor);
    });
    decimal_ = new QRadioButton(QStringLiteral("Decimal"), this);
    hexadecimal_ = new QRadioButton(QStringLiteral("Hexadecimal"), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(label, 1131);
    SetControlId(address_, 1128);
    SetControlId(decimal_, 1129);
    SetControlId(hexadecimal_, 1130);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &LoadAddressDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LoadAddressDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(address_, 0, 1);
    layout->addWidget(decimal_, 1, 1);
    layout->addWidget(hexadecimal_, 2, 1);
    layout->addWidget(buttons, 3, 0, 1, 2);

    TranslateWidgets(this, 149);
    // Pads to at least four hexadecimal digits, so a proposal of 0x1F0 shows as "01F0";
    // Hexadecimal is checked so that the text is read in the base it was written in.
    address_->setText(QStringLiteral("%1").arg(proposal, 4, 16, QLatin1Char('0')).toUpper());
    hexadecimal_->setChecked(true);
}

void LoadAddressDialog::accept()
{
    // The text is never converted when the base buttons change. If Decimal is checked on OK,
    // "0100" gives 100 rather than 256.
    start_ = LeadingNumber(address_->text(), decimal_->isChecked() ? 10 : 16);
    QDialog::accept();
}

}  // namespace zelko::gui
