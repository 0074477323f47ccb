// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ProgressLines.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "cli/CliOutput.h"
#include "core/text/Messages.h"

namespace zelko::cli {
namespace {

constexpr auto kInterval = std::chrono::seconds(5);
// Serialises the lines of all boards' threads so that no two lines interleave on standard error.
std::mutex linesMutex;

}  // namespace

bool ProgressLines::Enabled()
{
    // Checked once per process. When standard error is a terminal the bar is drawn instead, so no
    // lines are printed.
    static const bool terminal = isatty(STDERR_FILENO) != 0;
    return !terminal && CurrentVerbosity() != Verbosity::Quiet;
}

std::string ProgressLines::Line(const std::string& prefix, const std::string& stage, int percent,
                                long long totalBytes)
{
    percent = std::clamp(percent, 0, 100);
    if (totalBytes <= 0)
        return prefix + Text(msg::ProgressLine, stage.c_str(), percent);
    return prefix + Text(msg::ProgressLineBytes, stage.c_str(), percent,
                           totalBytes * percent / 100, totalBytes);
}

bool ProgressLines::Due(int lastPercent, int percent, Clock::duration sinceLast)
{
    if (lastPercent < 0)
        return true;
    // Reaching a new tenth makes a line due at once, as in 19 to 20. From 21 to 29, a line waits
    // for the five-second interval and a higher percent.
    if (percent / 10 > lastPercent / 10)
        return true;
    return percent > lastPercent && sinceLast >= kInterval;
}

void ProgressLines::Begin(const std::string& prefix, const std::string& stage, long long totalBytes)
{
    prefix_ = prefix;
    stage_ = stage;
    total_ = totalBytes;
    lastPercent_ = -1;
    percent_ = 0;
    active_ = true;
    // The 0 % line goes out at once, so a stage shows up even before its first Update.
    Print(0);
}

void ProgressLines::Update(int percent)
{
    if (!active_)
        return;
    percent_ = std::clamp(percent, 0, 100);
    if (Due(lastPercent_, percent_, Clock::now() - lastLine_))
        Print(percent_);
}

void ProgressLines::End(bool completed)
{
    if (!active_)
        return;
    active_ = false;
    if (completed && lastPercent_ < 100)
        Print(100);
}

void ProgressLines::Print(int percent)
{
    // These are recorded even when printing is disabled, so Due and End work from the same state
    // either way.
    lastPercent_ = percent;
    lastLine_ = Clock::now();
    if (!Enabled())
        return;
    const std::string line = Line(prefix_, stage_, percent, total_) + "\n";
    std::lock_guard lock(linesMutex);
    // Standard output is flushed first so lines on both streams keep their order when they share a
    // log.
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace zelko::cli
