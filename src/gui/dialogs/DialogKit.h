// What the settings dialogs share beyond the GUI kit: construction with the
// control id in one line, and the platform's checks of typed values (a prompt,
// the field gets the focus, the dialog stays open).
#pragma once

#include <QString>
#include <optional>

#include "core/buffers/ProjectSettingsRules.h"
#include "gui/app/GuiKit.h"

class QLineEdit;

namespace zelko::gui {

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
