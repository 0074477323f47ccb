// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/app/MessageOperations.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/text/Messages.h"
#include "core/storage/SafeOpen.h"
#include "core/app/UserInterface.h"
#include "core/buffers/ProjectSettings.h"

namespace zelko {

namespace {

// Every line of `text` with `prefix` in front.
std::string Prefixed(const std::string& prefix, const std::string& text)
{
    if (prefix.empty())
        return text;
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t nl = text.find('\n', start);
        const size_t end = nl == std::string::npos ? text.size() : nl + 1;
        out += prefix;
        out.append(text, start, end - start);
        start = end;
    }
    return out;
}

}  // namespace
namespace {

// "%s could not be written (%s); the run's verdict: %s"

// A log opened for appending (or from scratch), without waiting for a reader
// when it is a FIFO. Null with errno set when it cannot be opened.
std::FILE* OpenAppendStream(const std::string& path, bool truncate)
{
    const int fd = OpenOutputFile(path, O_CREAT | (truncate ? O_TRUNC : O_APPEND), 0666);
    if (fd < 0)
        return nullptr;
    std::FILE* f = ::fdopen(fd, truncate ? "w" : "a");
    if (!f) {
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return f;
}

}  // namespace

MessageOperations::MessageOperations(UserInterface& ui, ProjectSettings& project)
    : ui_(ui), project_(project)
{
}

MessageOperations::~MessageOperations()
{
    CloseQuietLog();
}

void MessageOperations::AppendLog(const std::string& text)
{
    ProjectSettings& p = project_;
    if (p.Log.empty())
        return;
    std::FILE* f = OpenAppendStream(p.Log, p.OverwriteLog);
    if (!f)
        return;  // the log fails silently
    p.OverwriteLog = false;
    std::fprintf(f, "%s\n", Prefixed(logPrefix_, text).c_str());
    std::fclose(f);
}

void MessageOperations::ShowStatus(const std::string& text)
{
    AppendLog(text);
    ui_.ShowStatusLine(text);
}

void MessageOperations::ReportMessage(const std::string& text)
{
    lastReport_ = text;
    AppendLog(text);
    ShowBox(text, Translate(msg::ProgrammerSeriesTitle), BoxIcon::Information);
}

void MessageOperations::ReportWarning(const std::string& text)
{
    AppendLog(text);
    ShowBox(text, Translate(msg::ProgrammerSeriesTitle), BoxIcon::Warning);
}

void MessageOperations::ReportPlainMessage(const std::string& text)
{
    AppendLog(text);
    ShowBox(text, Translate(msg::ProgrammerSeriesTitle), BoxIcon::None);
}

void MessageOperations::ErrorBox(const std::string& text)
{
    ShowBox(text, Translate(msg::ProgramTitle), BoxIcon::Error);
}

void MessageOperations::ShowBox(const std::string& text, const std::string& title, BoxIcon icon)
{
    if (!quiet_) {
        ui_.ShowBox(text, title, icon);
        return;
    }
    WriteQuietLog(text + "\n");
    ui_.ShowStatusLine(text);
}

bool MessageOperations::Ask(const std::string& text, bool defaultYes)
{
    if (!quiet_)
        return ui_.AskYesNo(text, Translate(msg::ProgramTitle), BoxIcon::Question, defaultYes);
    return QuietAnswer(text, msg::QuietRunAnsweredNo);
}

bool MessageOperations::AskOkCancel(const std::string& text, const std::string& title)
{
    if (!quiet_)
        return ui_.AskOkCancel(text, title);
    return QuietAnswer(text, msg::QuietRunAnsweredCancel);
}

bool MessageOperations::QuietAnswer(const std::string& question, int answerId)
{
    const std::string answer = Translate(answerId);
    WriteQuietLog(question + "\n" + answer + "\n");
    ui_.ShowStatusLine(question);
    ui_.ShowStatusLine(answer);
    return false;
}

void MessageOperations::OpenQuietLog(const std::string& path)
{
    if (quietLog_)
        return;
    quietLogPath_ = path;
    quietLog_ = OpenAppendStream(path, false);
    if (!quietLog_)
        quietLogProblem_ = OutputProblem(path, errno);
}

std::string MessageOperations::QuietLogFailure(const std::string& verdict) const
{
    if (quietLogProblem_.empty())
        return {};
    return Text(msg::QuietLogFailed, quietLogPath_.c_str(), quietLogProblem_.c_str(), verdict.c_str());
}

void MessageOperations::CloseQuietLog()
{
    if (quietLog_) {
        std::fclose(quietLog_);
        quietLog_ = nullptr;
    }
}

void MessageOperations::WriteQuietLog(const std::string& text)
{
    if (!quietLog_)
        return;
    lastQuietLine_ = text;
    if ((std::fputs(Prefixed(logPrefix_, text).c_str(), quietLog_) < 0 || std::fflush(quietLog_) != 0) &&
        quietLogProblem_.empty())
        quietLogProblem_ = SystemErrorText(errno);  // a full disk, an I/O error
}

bool MessageOperations::Tell(const LinkStatus& status)
{
    for (const LinkNote& note : status.notes) {
        if (note.shown == LinkNote::Shown::Box)
            ReportMessage(NoteText(note));
        else
            ShowStatus(NoteText(note));
    }
    return status.Ok();
}

}  // namespace zelko
