// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/commands/Reporter.h"

#include <utility>

namespace zelko {

// Each Shown value maps to exactly one Reporter channel. A result with no text shows nothing
// whatever its Shown value, and Shown::Nothing shows nothing whatever its text.
void Reporter::Report(const Result& result)
{
    if (result.text.empty())
        return;
    switch (result.shown) {
    case Shown::Nothing: break;
    case Shown::Status: Status(result.text); break;
    case Shown::Box: Message(result.text); break;
    case Shown::Warning: Warning(result.text); break;
    case Shown::Error: Error(result.text); break;
    case Shown::PlainBox: PlainMessage(result.text); break;
    }
}

Result& Reporter::Say(Result& result, Shown how, int messageId, std::string text)
{
    // All three fields are set before Report runs, so the message shown and the result handed back
    // agree.
    result.shown = how;
    result.messageId = messageId;
    result.text = std::move(text);
    Report(result);
    return result;
}

}  // namespace zelko
