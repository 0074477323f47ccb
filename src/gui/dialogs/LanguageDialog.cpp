// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/dialogs/LanguageDialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/app/GuiKit.h"

namespace zelko::gui {

LanguageDialog::LanguageDialog(bool russian, QWidget* parent) : QDialog(parent), russian_(russian)
{
    auto* group = new QGroupBox(QStringLiteral("Language"), this);
    english_ = new QRadioButton(QStringLiteral("English/Английский"), group);
    russianButton_ = new QRadioButton(QStringLiteral("Russian/Русский"), group);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(english_);
    groupLayout->addWidget(russianButton_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(group, 1104);
    SetControlId(english_, 1125);
    SetControlId(russianButton_, 1126);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &LanguageDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LanguageDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);

    TranslateWidgets(this, 148);
    QRadioButton* checked = russian ? russianButton_ : english_;
    checked->setChecked(true);
    // As a radio group should: only the checked button is a Tab stop, so Tab
    // enters the group on the language in use, and the arrows move between
    // the two.
    auto tabStops = [this] {
        for (QRadioButton* b : {english_, russianButton_})
            b->setFocusPolicy(b->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    tabStops();
    connect(english_, &QRadioButton::toggled, this, tabStops);
    // The keyboard starts on the language in use.
    checked->setFocus(Qt::OtherFocusReason);
    // Enter still means OK while a radio button has the focus.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
}

void LanguageDialog::accept()
{
    russian_ = russianButton_->isChecked();
    QDialog::accept();
}

}  // namespace zelko::gui
