#include "gui/dialogs/DialogKit.h"

#include <QLineEdit>
#include <QMessageBox>

#include "core/app/Messages.h"

namespace zelko::gui {

void RejectField(QLineEdit* field, const QString& prompt)
{
    QMessageBox::warning(field->window(), Tr(1016), prompt);
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

std::optional<int32_t> ReadIntField(QLineEdit* field, IntRange range)
{
    const std::optional<int32_t> v = ParseFieldInteger(field->text().toStdString());
    if (!v) {
        RejectField(field, Tr(2081));
        return std::nullopt;
    }
    if (!range.Contains(*v)) {
        RejectField(field, FromCore(Format(2080, range.min, range.max)));
        return std::nullopt;
    }
    return v;
}

bool CheckMaxChars(QLineEdit* field, int maxChars)
{
    if (field->text().size() <= maxChars)
        return true;
    RejectField(field, FromCore(Format(2082, maxChars)));
    return false;
}

}  // namespace zelko::gui
