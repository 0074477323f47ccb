// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliOutput.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "cli/CommandRecord.h"
#include "core/text/Messages.h"
#include "core/storage/SafeOpen.h"
#include "core/app/StopSignals.h"

namespace zelko::cli {
namespace {

// Sends every line through one mutex: the bar and any live lines are erased first, the line is
// written, and the live lines are drawn again beneath it, so no line lands inside the bar.
// Verbosity and the stderr switch are atomics read without that lock, while the bar flag and live
// lines are only touched under it. A ProgressBar stage runs Begin, then Update or Countdown
// redraws, then Complete or Stop, which ends the bar's line. Error lines are counted for
// ErrorLinesPrinted.
std::atomic<Verbosity> verbosity{Verbosity::Normal};
std::atomic<bool> statusToStderr{false};
std::mutex outputMutex;
// The bar currently drawn on the terminal, if any; cleared before a line.
bool barOnScreen = false;
// The live lines, and how many of them are on the terminal now.
std::vector<std::string> liveLines;
int liveOnScreen = 0;

// Caller holds outputMutex. "\r\033[K" erases the bar's line in place; for live lines the cursor
// goes up that many rows and erases to the screen's end, e.g. three live lines send
// "\r\033[3A\033[J".
void ClearBarLocked()
{
    if (barOnScreen) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        barOnScreen = false;
    }
    if (liveOnScreen > 0) {
        // up to the first live line, then clear to the end of the screen
        std::fprintf(stderr, "\r\033[%dA\033[J", liveOnScreen);
        std::fflush(stderr);
        liveOnScreen = 0;
    }
}

std::string FirstColumns(const std::string& s, int columns);

// Caller holds outputMutex. Each line is cut to the width minus one (at least 10) so none wraps,
// since a wrapped line would make liveOnScreen too small for ClearBarLocked to climb over.
void DrawLiveLinesLocked()
{
    if (liveLines.empty())
        return;
    const int width = std::max(TerminalWidth() - 1, 10);
    for (const std::string& line : liveLines)
        std::fprintf(stderr, "%s\033[K\n", FirstColumns(line, width).c_str());
    std::fflush(stderr);
    liveOnScreen = static_cast<int>(liveLines.size());
}

// Trailing newlines and spaces go first; then each run of newline, return or tab becomes one
// space, and none is added at the start. E.g. "Cannot open\n\tport\n" becomes "Cannot open port".
std::string OneLine(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    std::string out;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == '\t') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

void Line(std::FILE* stream, const std::string& text)
{
    std::lock_guard lock(outputMutex);
    ClearBarLocked();
    // Pending standard output is flushed first so its status lines appear before this error on a
    // shared terminal.
    if (stream == stderr)
        std::fflush(stdout);
    std::fputs(text.c_str(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
    DrawLiveLinesLocked();
}

// Counts the columns a UTF-8 text takes: one per character.
int Columns(const std::string& s)
{
    int n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// The first `columns` characters of a UTF-8 text.
std::string FirstColumns(const std::string& s, int columns)
{
    size_t i = 0;
    int n = 0;
    while (i < s.size()) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // The loop stops on the lead byte of character columns+1, so a multibyte character is
            // never split: "ab" with columns 1 stops at index 1 and gives "a".
            if (n == columns)
                break;
            ++n;
        }
        ++i;
    }
    return s.substr(0, i);
}

}  // namespace

void SetVerbosity(Verbosity v)
{
    verbosity = v;
}

Verbosity CurrentVerbosity()
{
    return verbosity;
}

namespace {
std::atomic<int> errorLines{0};
}  // namespace

int ErrorLinesPrinted()
{
    return errorLines.load();
}

void PrintError(const std::string& text)
{
    ++errorLines;
    // The record keeps the flattened text, so lastError matches what the line shows.
    Record().lastError = OneLine(text);
    Line(stderr, Text(msg::ErrorLine, Record().lastError.c_str()));
}

void PrintWarning(const std::string& text)
{
    Line(stderr, Text(msg::WarningLine, OneLine(text).c_str()));
}

bool CheckReadableFile(const std::string& path)
{
    // Without blocking: a FIFO is refused, not waited on.
    const InputFile input = OpenInputFile(path);
    if (input.Opened()) {
        ::close(input.fd);
        return true;
    }
    NoteFailure(FailureClass::File);
    PrintError(Text(msg::CannotReadInput, path.c_str(), InputProblem(input).c_str()));
    return false;
}

void SetLiveLines(const std::vector<std::string>& lines)
{
    std::lock_guard lock(outputMutex);
    ClearBarLocked();
    liveLines = lines;
    DrawLiveLinesLocked();
}

void SendStatusToStandardError(bool on)
{
    statusToStderr = on;
}

// With --json, standard output holds the JSON object alone.
static std::FILE* LineStream()
{
    return statusToStderr || JsonOutput() ? stderr : stdout;
}

void PrintStatus(const std::string& text)
{
    Record().lastStatus = text;
    if (verbosity != Verbosity::Quiet)
        Line(LineStream(), text);
}

void PrintStep(const std::string& text)
{
    if (verbosity == Verbosity::Verbose)
        Line(LineStream(), text);
}

void PrintData(const std::string& text)
{
    Line(LineStream(), text);
}

InterruptScope::InterruptScope()
{
    InstallStopSignals();
}

InterruptScope::~InterruptScope() = default;

bool InterruptScope::Interrupted() const
{
    if (!StopRequested())
        return false;
    NoteStopSignal();
    return true;
}

void NoteStopSignal()
{
    static std::atomic<bool> said{false};
    // exchange lets only the first caller, from any thread, print the warning.
    if (StopRequested() && !said.exchange(true))
        PrintWarning(Text(msg::StopSignalReceived, StopSignalName()));
}

int TerminalWidth()
{
    winsize ws{};
    // Falls back to COLUMNS when standard error is no terminal or reports width 0; a non-numeric
    // COLUMNS gives atoi 0 and so 80.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        const int n = std::atoi(columns);
        if (n > 0)
            return n;
    }
    return 80;
}

bool ProgressBar::Enabled()
{
    // Whether standard error is a terminal is asked once per process; only the verbosity is read
    // again on each call.
    static const bool terminal = isatty(STDERR_FILENO) != 0;
    return terminal && verbosity != Verbosity::Quiet;
}

std::string ProgressBar::Line(const std::string& stage, int percent, const std::string& figures,
                              double seconds, int width)
{
    percent = std::clamp(percent, 0, 100);
    const int s = static_cast<int>(seconds);
    char tail[128];
    std::snprintf(tail, sizeof tail, " %3d%% %s %d:%02d", percent, figures.c_str(), s / 60, s % 60);
    // The last column stays free: writing into it wraps some terminals.
    const int room = std::max(width - 1, 20);
    const int tailColumns = Columns(tail);
    // The stage gets what is left once the bar has at least ten cells.
    constexpr int kMinBar = 10;
    // Example at width 80 with a 20-column tail: room 79, the stage may take min(length,
    // 79-20-10-3 = 46) columns; "Writing" plus its space takes 8, leaving a bar of 79-8-20-2 = 49
    // cells, of which 24 are filled at 50%.
    int stageColumns = std::min(Columns(stage), room - tailColumns - kMinBar - 3);
    std::string shownStage = stageColumns > 0 ? FirstColumns(stage, stageColumns) + " " : "";
    int bar = room - Columns(shownStage) - tailColumns - 2;
    std::string line = shownStage;
    if (bar < 1) {
        // Too narrow even for the bar: the figures alone.
        return FirstColumns(std::string(tail).substr(1), room);
    }
    const int filled = bar * percent / 100;
    line += '[';
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(bar - filled), '.');
    line += ']';
    line += tail;
    return line;
}

void ProgressBar::Begin(const std::string& stage, int64_t totalBytes)
{
    stage_ = stage;
    total_ = totalBytes;
    percent_ = 0;
    secondsLeft_ = -1;
    start_ = std::chrono::steady_clock::now();
    active_ = true;
    Draw();
}

void ProgressBar::Countdown(int secondsLeft, int totalSeconds)
{
    if (!active_ || totalSeconds <= 0)
        return;
    secondsLeft_ = std::max(secondsLeft, 0);
    // The share of time gone is the percentage: 30 seconds in all with 12 left gives 18*100/30 =
    // 60.
    percent_ = (totalSeconds - secondsLeft_) * 100 / totalSeconds;
    Draw();
}

void ProgressBar::Update(int percent)
{
    if (!active_)
        return;
    percent_ = percent;
    Draw();
}

void ProgressBar::Draw()
{
    if (!Enabled())
        return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // Bytes done are total times the clamped percent over 100: 4096 bytes at 25% show 1024 of
    // 4096.
    const std::string figures =
        secondsLeft_ >= 0
            ? Text(msg::SecondsLeft, secondsLeft_)
            : Text(msg::ProgressBytes, static_cast<long long>(total_ * std::clamp(percent_, 0, 100) / 100),
                     static_cast<long long>(total_));
    const std::string text = Line(stage_, percent_, figures, seconds, TerminalWidth());
    std::lock_guard lock(outputMutex);
    // Buffered standard output is flushed so its lines come before the bar is drawn.
    std::fflush(stdout);
    std::fputs("\r\033[K", stderr);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    barOnScreen = true;
}

void ProgressBar::Complete()
{
    if (!active_)
        return;
    percent_ = 100;
    if (secondsLeft_ < 0)
        Draw();  // a countdown ends where it stood
    Stop();
}

void ProgressBar::Stop()
{
    if (!active_)
        return;
    // active_ is cleared even when bars are not drawn, so later Update or Countdown calls do
    // nothing; the newline leaves the bar's last state on screen.
    active_ = false;
    if (!Enabled())
        return;
    std::lock_guard lock(outputMutex);
    if (barOnScreen) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
        barOnScreen = false;
    }
}

}  // namespace zelko::cli
