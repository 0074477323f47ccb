// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's message operations: the status line, the project's log,
// information boxes and the quiet run's log.txt. They are the only user-facing
// output a transfer's worker thread may use (besides its progress view); the
// front end carries out a worker's call on its own thread (see
// UserInterface.h). Only one thread uses them at a time: a command's worker
// runs while the UI thread waits for it.
#pragma once

#include <cstdio>
#include <string>

#include "core/app/UserInterface.h"
#include "core/link/LinkResult.h"

namespace zelko {

struct ProjectSettings;

class MessageOperations {
public:
    // `project` names the log file (and whether it is to be overwritten once).
    MessageOperations(UserInterface& ui, ProjectSettings& project);
    ~MessageOperations();
    MessageOperations(const MessageOperations&) = delete;
    MessageOperations& operator=(const MessageOperations&) = delete;

    // Appends one line to the project's log file, when the project names one;
    // a log that cannot be written fails silently.
    void AppendLog(const std::string& text);
    // Log line and status line.
    void ShowStatus(const std::string& text);
    // Log line and an information box titled "Programmer ZKxx series".
    void ReportMessage(const std::string& text);
    // The same without an icon.
    void ReportPlainMessage(const std::string& text);
    // Log line and a warning box titled "Programmer ZKxx series": a step
    // that failed while the command itself goes on and can still succeed.
    void ReportWarning(const std::string& text);
    // Shows a link call's notes in order (statuses on the status line, boxes
    // as ReportMessage does) and returns whether the call succeeded.
    bool Tell(const LinkStatus& status);
    // An error box titled "ZELKO Program 11.68"; not logged.
    void ErrorBox(const std::string& text);
    // Every message box of the core goes through here.
    void ShowBox(const std::string& text, const std::string& title, BoxIcon icon);
    // A Yes/No question titled "ZELKO Program 11.68"; not logged.
    bool Ask(const std::string& text, bool defaultYes = true);
    // An OK/Cancel question titled `title`; not logged.
    bool AskOkCancel(const std::string& text, const std::string& title);

    // A quiet unattended run has nobody to answer a box: while one runs, a
    // box's text goes to log.txt and the status line instead, and a question
    // gets the safe answer (No, Cancel) without being shown; the question and
    // the answer are written to log.txt.
    bool Quiet() const { return quiet_; }
    // A quiet run for the scope's lifetime when `quiet` is true; a run inside
    // a quiet one stays quiet. The mark before it comes back at the end.
    class QuietScope {
    public:
        QuietScope(MessageOperations& messages, bool quiet)
            : messages_(messages), saved_(messages.quiet_)
        {
            messages_.quiet_ = saved_ || quiet;
        }
        ~QuietScope() { messages_.quiet_ = saved_; }
        QuietScope(const QuietScope&) = delete;
        QuietScope& operator=(const QuietScope&) = delete;

    private:
        MessageOperations& messages_;
        bool saved_;
    };

    // The quiet auto-program's log ("log.txt"), open for appending until
    // CloseQuietLog or destruction; it fails silently too.
    void OpenQuietLog(const std::string& path);
    bool QuietLogOpen() const { return quietLog_ != nullptr; }
    void CloseQuietLog();
    // Writes text (with its own line ends) to the quiet log, when it is open.
    void WriteQuietLog(const std::string& text);
    // Put before every line of the logs (the port of one board of several
    // sharing one log.txt); empty for none.
    void SetLogPrefix(const std::string& prefix) { logPrefix_ = prefix; }
    // Why the quiet log could not be opened or written (empty while all is
    // well): its verdict is then nowhere but here.
    const std::string& QuietLogProblem() const { return quietLogProblem_; }
    const std::string& QuietLogPath() const { return quietLogPath_; }
    // The line for standard error when the quiet log failed: which file, why,
    // and the run's `verdict`, which is recorded nowhere else. Empty while
    // the log is fine.
    std::string QuietLogFailure(const std::string& verdict) const;
    // The latest text written to the quiet log.
    const std::string& LastQuietLine() const { return lastQuietLine_; }

    // The text of the latest ReportMessage since ClearLastReport (the reason
    // of a failure, for the production log).
    const std::string& LastReport() const { return lastReport_; }
    void ClearLastReport() { lastReport_.clear(); }

private:
    // A question in a quiet run: logged and shown with the safe answer
    // (`answerId`: No or Cancel), which it returns.
    bool QuietAnswer(const std::string& question, int answerId);

    UserInterface& ui_;
    ProjectSettings& project_;
    bool quiet_ = false;
    std::string logPrefix_;
    std::FILE* quietLog_ = nullptr;
    std::string lastQuietLine_;
    std::string quietLogPath_;
    std::string quietLogProblem_;
    std::string lastReport_;
};

}  // namespace zelko
