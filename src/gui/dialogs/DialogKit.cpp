// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/dialogs/DialogKit.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "core/text/Messages.h"

namespace zelko::gui {

void SettingsDialog::setVisible(bool visible)
{
    if (visible && !initialised_) {
        initialised_ = true;
        InitDialog();
    }
    QDialog::setVisible(visible);
}

void SettingsDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange && initialised_)
        Retranslate();
    QDialog::changeEvent(event);
}

QPushButton* DialogButton(QWidget* parent, int id, const QString& text, bool isDefault)
{
    auto* b = WithId(new QPushButton(text, parent), id);
    b->setAutoDefault(isDefault);
    b->setDefault(isDefault);
    return b;
}

void AddOkCancel(QDialog* dialog, QBoxLayout* layout, const QString& ok, const QString& cancel)
{
    QPushButton* okButton = DialogButton(dialog, 1, ok, true);
    QPushButton* cancelButton = DialogButton(dialog, 2, cancel);
    QObject::connect(okButton, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancelButton, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(okButton);
    layout->addWidget(cancelButton);
}

void RejectField(QLineEdit* field, const QString& prompt)
{
    QMessageBox::warning(field->window(), Tr(msg::ProgramTitle), prompt);
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

std::optional<int32_t> ReadIntField(QLineEdit* field, IntRange range)
{
    const std::optional<int32_t> v = ParseFieldInteger(field->text().toStdString());
    if (!v) {
        RejectField(field, Tr(msg::EnterInteger));
        return std::nullopt;
    }
    if (!range.Contains(*v)) {
        RejectField(field, FromCore(Text(msg::EnterIntegerBetween, range.min, range.max)));
        return std::nullopt;
    }
    return v;
}

bool CheckMaxChars(QLineEdit* field, int maxChars)
{
    if (field->text().size() <= maxChars)
        return true;
    RejectField(field, FromCore(Text(msg::EnterNoMoreThan, maxChars)));
    return false;
}

}  // namespace zelko::gui
