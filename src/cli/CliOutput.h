// SPDX-License-Identifier: GPL-3.0-or-later
// What zelko-cli prints, and where: results and status lines on standard
// output, errors and warnings on standard error as one "zelko-cli: error: ..."
// line each, the progress bar on standard error when it is a terminal. Safe to
// call from several threads (the boards of a gang run); a line never cuts
// through another, and the progress bar is cleared before any line.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zelko::cli {

enum class Verbosity { Quiet, Normal, Verbose };

void SetVerbosity(Verbosity v);
Verbosity CurrentVerbosity();

// An error or a warning: one line on standard error, whatever the verbosity.
// Line breaks inside the text become spaces.
void PrintError(const std::string& text);
void PrintWarning(const std::string& text);
// How many error lines this process has printed. An error line means the
// command failed: a command that prints one cannot exit 0 (a problem it went
// on after is a warning).
int ErrorLinesPrinted();
// A status line: standard output, unless --quiet.
void PrintStatus(const std::string& text);
// A step of the session (connecting, reset strobe): only with --verbose.
void PrintStep(const std::string& text);
// What the user asked for (a listing, bytes read): always on standard output.
void PrintData(const std::string& text);
// A file the command is about to read: false, after an error naming the file
// and the system's reason (no such file, permission, a folder), when it cannot.
bool CheckReadableFile(const std::string& path);
// While a command writes its data to standard output (read ... -), status
// lines and results go to standard error instead.
void SendStatusToStandardError(bool on);

// Lines kept at the bottom of the terminal on standard error, below every
// other line, and drawn again after each (a station's boards, one line each,
// cut to the terminal's width). An empty list takes them away. Only for a
// standard error that is a terminal.
void SetLiveLines(const std::vector<std::string>& lines);

// The progress bar of one transfer stage, drawn on standard error when that is
// a terminal and the output is not quiet: the stage, a bar fitted to the
// terminal's width, bytes done of the total, and the time since the stage began.
class ProgressBar {
public:
    // Whether bars are drawn at all in this process.
    static bool Enabled();

    void Begin(const std::string& stage, int64_t totalBytes);
    void Update(int percent);
    // A countdown instead of bytes: the time left of the whole.
    void Countdown(int secondsLeft, int totalSeconds);
    // Draws the stage as complete and ends the line.
    void Complete();
    // Ends the line where the stage stopped (cancelled, failed).
    void Stop();
    bool Active() const { return active_; }

    // The line for a terminal `width` columns wide: the stage, the bar, the
    // percentage and `figures` (bytes done of the total, or the time left),
    // and the time since the stage began.
    static std::string Line(const std::string& stage, int percent, const std::string& figures,
                            double seconds, int width);

private:
    void Draw();
    bool active_ = false;
    std::string stage_;
    int64_t total_ = 0;
    int percent_ = 0;
    int secondsLeft_ = -1;  // a countdown when not negative
    std::chrono::steady_clock::time_point start_{};
};

// SIGINT (Ctrl-C) and SIGTERM are the Cancel button (core/app/StopSignals.h):
// zelko-cli installs the handlers at its start; a transfer stops between two
// blocks, a wait ends, and a second signal ends the program at once. A scope
// marks a place that stops when asked; Interrupted() also says once, on
// standard error, which signal came.
class InterruptScope {
public:
    InterruptScope();
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;
    bool Interrupted() const;
};

// Says once, as a warning, that a stop signal came and what it does; nothing
// when none came.
void NoteStopSignal();

// The width of the terminal on standard error (COLUMNS, else 80 when unknown).
int TerminalWidth();

}  // namespace zelko::cli
