// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/StationLoop.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "cli/CliOutput.h"
#include "core/text/Messages.h"

namespace zelko::cli {

bool SocketWatch::Ready(const SocketReading& reading)
{
    if (reading.kind == SocketReading::Kind::NoBoard) {
        // Says nothing about the socket, but a chip going in has to answer
        // twice in a row again.
        sameReadings_ = 0;
        return false;
    }
    if (reading.kind == SocketReading::Kind::Empty) {
        phase_ = Phase::WaitingForChip;
        sameReadings_ = 0;
        return false;
    }
    if (phase_ == Phase::WaitingForRemoval)
        return false;
    if (sameReadings_ > 0 && reading.signature == candidate_) {
        ++sameReadings_;
    } else {
        candidate_ = reading.signature;
        sameReadings_ = 1;
    }
    return sameReadings_ >= 2;
}

void SocketWatch::ChipDone()
{
    phase_ = Phase::WaitingForRemoval;
    sameReadings_ = 0;
}

double ChipsPerHour(int chips, double seconds)
{
    return seconds > 0 ? chips * 3600.0 / seconds : 0.0;
}

std::string StationSummary(const StationTotals& totals)
{
    // The running time as 1:02:05.
    const long s = std::lround(std::max(0.0, totals.seconds));
    char time[32];
    std::snprintf(time, sizeof time, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    return Text(msg::StationSummary, time, totals.done, totals.failed, ChipsPerHour(totals.done, totals.seconds));
}

// What the boards' threads share: the stop request, the chips started, the
// totals, and the lines shown.
struct Station::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    int chipsStarted = 0;
    StationTotals totals;
    // Each board's counts and what it is doing, for its live line.
    struct BoardLine {
        int done = 0;
        int failed = 0;
        std::string doing;
        std::string lastPlain;  // the last plain line printed off a terminal
    };
    std::vector<BoardLine> lines;
};

Station::Station(std::vector<std::unique_ptr<StationBoard>> boards, StationSettings settings)
    : boards_(std::move(boards)), settings_(settings), shared_(std::make_unique<Shared>())
{
    shared_->lines.resize(boards_.size());
}

Station::~Station()
{
    if (settings_.liveLines)
        SetLiveLines({});
}

void Station::Stop()
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->wake.notify_all();
}

StationTotals Station::Run()
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (size_t i = 0; i < boards_.size(); ++i)
        threads.emplace_back([this, i] { RunBoard(i); });
    for (std::thread& t : threads)
        t.join();
    if (settings_.liveLines)
        SetLiveLines({});
    std::lock_guard lock(shared_->mutex);
    shared_->totals.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return shared_->totals;
}

void Station::RunBoard(size_t index)
{
    StationBoard& board = *boards_[index];
    Shared& s = *shared_;
    const std::string prefix = settings_.namePorts ? "[" + board.Name() + "] " : std::string();

    // Shows what the board does: its live line on a terminal, else a plain
    // line when it begins something new (percentages are the progress
    // lines' business).
    auto show = [&](const std::string& doing, bool plain) {
        std::unique_lock lock(s.mutex);
        Shared::BoardLine& line = s.lines[index];
        line.doing = doing;
        if (settings_.liveLines) {
            std::vector<std::string> live;
            for (size_t i = 0; i < s.lines.size(); ++i) {
                const Shared::BoardLine& l = s.lines[i];
                live.push_back(boards_[i]->Name() + ": " + Text(msg::StationCounts, l.done, l.failed) +
                               (l.doing.empty() ? "" : "; " + l.doing));
            }
            SetLiveLines(live);
        } else if (plain && doing != line.lastPlain) {
            line.lastPlain = doing;
            lock.unlock();
            PrintStatus(prefix + doing);
        }
    };
    // Waits for `interval` or a stop.
    auto rest = [&](std::chrono::milliseconds interval) {
        std::unique_lock lock(s.mutex);
        s.wake.wait_for(lock, interval, [&] { return s.stop; });
    };
    auto stopped = [&] {
        std::lock_guard lock(s.mutex);
        return s.stop || (settings_.chips > 0 && s.chipsStarted >= settings_.chips);
    };

    SocketWatch watch;
    bool answered = false;
    while (!stopped()) {
        const SocketReading reading = board.Look();
        if (reading.kind == SocketReading::Kind::NoBoard && !answered) {
            // A board that cannot be reached from the start is a mistake in
            // the setup (the port, its permissions, the cable), not a board
            // unplugged for a moment: it drops out with the reason.
            {
                std::lock_guard lock(s.mutex);
                ++s.totals.unreachable;
            }
            PrintError(prefix + reading.problem);
            show(reading.problem, false);
            return;
        }
        answered = true;
        if (reading.kind == SocketReading::Kind::NoBoard) {
            show(Text(msg::StationNoBoard, reading.problem), true);
            rest(settings_.retryInterval);
            continue;
        }
        if (!watch.Ready(reading)) {
            show(watch.CurrentPhase() == SocketWatch::Phase::WaitingForRemoval
                     ? std::string(Translate(msg::StationTakeChipOut))
                     : std::string(Translate(msg::StationPutInChip)),
                 true);
            rest(settings_.lookInterval);
            continue;
        }
        int number = 0;
        {
            std::lock_guard lock(s.mutex);
            if (s.stop || (settings_.chips > 0 && s.chipsStarted >= settings_.chips))
                break;
            number = ++s.chipsStarted;
        }
        const std::string chip = Text(msg::StationChip, number);
        {
            std::lock_guard lock(s.mutex);
            s.lines[index].lastPlain.clear();  // each chip's waits are told again
        }
        show(chip, false);
        std::string stage;
        const ChipOutcome outcome = board.Program([&](const std::string& text, int percent) {
            if (!text.empty())
                stage = text;
            show(percent < 0 ? chip + ": " + stage : chip + ": " + stage + " " + std::to_string(percent) + "%",
                 false);
        });
        watch.ChipDone();
        {
            std::lock_guard lock(s.mutex);
            (outcome.ok ? s.totals.done : s.totals.failed) += 1;
            (outcome.ok ? s.lines[index].done : s.lines[index].failed) += 1;
        }
        const std::string result = Text(outcome.ok ? msg::GangBoardOk : msg::GangBoardFailed, prefix + chip,
                                        outcome.text, outcome.seconds);
        if (outcome.ok)
            PrintStatus(result);
        else
            PrintError(result);
        show({}, false);
    }
}

}  // namespace zelko::cli
