// SPDX-License-Identifier: GPL-3.0-or-later
// Progress for a log or a pipe: when standard error is not a terminal (where
// the bar is drawn instead), a transfer stage prints a line at every tenth of
// the way and at least every five seconds, each board of a gang run with its
// port in front. --quiet silences them.
#pragma once

#include <chrono>
#include <string>

namespace zelko::cli {

class ProgressLines {
public:
    using Clock = std::chrono::steady_clock;

    // Whether lines are printed at all in this process.
    static bool Enabled();

    // `prefix` goes before every line (a gang board's port), `stage` names
    // the transfer, `totalBytes` its size (0: unknown, no byte figures).
    void Begin(const std::string& prefix, const std::string& stage, long long totalBytes);
    void Update(int percent);
    // The stage is over: a last line at 100 % when it completed and that line
    // is not out yet.
    void End(bool completed);

    // The line for a stage at `percent`, and whether one is due: the percent
    // reached the next tenth, or `interval` passed since the last line.
    static std::string Line(const std::string& prefix, const std::string& stage, int percent,
                            long long totalBytes);
    static bool Due(int lastPercent, int percent, Clock::duration sinceLast);

private:
    void Print(int percent);

    bool active_ = false;
    std::string prefix_;
    std::string stage_;
    long long total_ = 0;
    int lastPercent_ = -1;  // of the last line printed
    int percent_ = 0;
    Clock::time_point lastLine_{};
};

}  // namespace zelko::cli
