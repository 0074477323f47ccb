// SPDX-License-Identifier: GPL-3.0-or-later
// The one way the commands talk to the user: a Result's message becomes the
// status line, a log line or a box here, and the questions a command asks go
// through here too. It sits on the message operations (the project's log, the
// quiet run's log.txt and the boxes' titles) and the front end.
#pragma once

#include <string>

#include "core/app/MessageOperations.h"
#include "core/app/UserInterface.h"
#include "core/commands/Result.h"
#include "core/text/Text.h"

namespace zelko {

class Reporter {
public:
    Reporter(MessageOperations& messages, UserInterface& ui) : messages_(messages), ui_(ui) {}
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    // Shows a result's message the way it asks for (nothing without a text).
    void Report(const Result& result);
    // Sets a result's message and shows it; returns the result.
    Result& Say(Result& result, Shown how, int messageId, std::string text);
    // The same with the message filled in from its named id.
    template <int N, TextArgumentType... Args>
    Result& Say(Result& result, Shown how, MessageId<N> id, const Args&... arguments)
    {
        return Say(result, how, static_cast<int>(id), Text(id, arguments...));
    }

    // The single channels, for messages that are not a command's last word.
    void Status(const std::string& text) { messages_.ShowStatus(text); }
    void Message(const std::string& text) { messages_.ReportMessage(text); }
    void PlainMessage(const std::string& text) { messages_.ReportPlainMessage(text); }
    void Warning(const std::string& text) { messages_.ReportWarning(text); }
    void Error(const std::string& text) { messages_.ErrorBox(text); }
    void Log(const std::string& text) { messages_.AppendLog(text); }
    void Box(const std::string& text, const std::string& title, BoxIcon icon)
    {
        messages_.ShowBox(text, title, icon);
    }
    bool Ask(const std::string& text, bool defaultYes = true) { return messages_.Ask(text, defaultYes); }
    bool AskOkCancel(const std::string& text, const std::string& title)
    {
        return messages_.AskOkCancel(text, title);
    }

    MessageOperations& Messages() { return messages_; }
    UserInterface& Ui() { return ui_; }

private:
    MessageOperations& messages_;
    UserInterface& ui_;
};

}  // namespace zelko
