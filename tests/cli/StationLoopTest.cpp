// SPDX-License-Identifier: GPL-3.0-or-later
// The station's loop without a board: when a chip in the socket is to be
// programmed, how many chips a station takes, and how it stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/StationLoop.h"
#include "core/text/Messages.h"

namespace zelko::cli {
namespace {

// One look at the socket from a letter: E empty (FF FF FF), Z empty with the
// data line held low, A and B two kinds of chip, L a locked chip (00 01 02),
// N no board.
SocketReading Reading(char c)
{
    SocketReading r;
    switch (c) {
    case 'E': r.kind = SocketReading::Kind::Empty; break;
    case 'Z': r.kind = SocketReading::Kind::Empty; r.signature = {0, 0, 0}; break;
    case 'A': r.kind = SocketReading::Kind::Chip; r.signature = {0x1E, 0x93, 0x07}; break;
    case 'B': r.kind = SocketReading::Kind::Chip; r.signature = {0x1E, 0x95, 0x0F}; break;
    case 'L': r.kind = SocketReading::Kind::Chip; r.signature = {0x00, 0x01, 0x02}; break;
    default: r.kind = SocketReading::Kind::NoBoard; r.problem = "gone"; break;
    }
    return r;
}

// The looks after which a chip is programmed (each run ends before the next look).
std::vector<int> Runs(const std::string& looks)
{
    SocketWatch watch;
    std::vector<int> runs;
    for (size_t i = 0; i < looks.size(); ++i) {
        if (watch.Ready(Reading(looks[i]))) {
            runs.push_back(static_cast<int>(i));
            watch.ChipDone();
        }
    }
    return runs;
}

TEST(SocketWatch, AChipIsProgrammedOnceAndTheNextOnlyAfterTheSocketWasEmpty)
{
    struct Case {
        const char* looks;
        std::vector<int> runs;
    };
    const Case cases[] = {
        {"A", {}},                   // one look is not enough: the chip may be going in
        {"AA", {1}},
        {"EEAA", {3}},
        {"ABBA", {2}},               // two different answers start the count again
        {"AAAAAAA", {1}},            // a chip left in the socket is not programmed again
        {"AAEAA", {1, 4}},
        {"AAZAA", {1, 4}},           // the data line held low: empty too
        {"AAENAA", {1, 5}},
        {"AANAAEAA", {1, 7}},        // a board that stopped answering is no empty socket
        {"ANA", {}},                 // ... and breaks the count of a chip going in
        {"AABBEBB", {1, 6}},         // another chip without the socket seen empty: not yet
        {"LL", {1}},                 // a locked chip is a chip (the job decides about it)
        {"EEEE", {}},
        {"NNNN", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Runs(c.looks), c.runs) << c.looks;
}

// A board whose socket reads as `looks` (the last letter repeats) and whose
// chips pass, except those listed.
class ScriptedBoard : public StationBoard {
public:
    ScriptedBoard(std::string name, std::string looks, std::vector<int> failing = {})
        : name_(std::move(name)), looks_(std::move(looks)), failing_(std::move(failing))
    {
    }
    std::string Name() const override { return name_; }
    SocketReading Look() override
    {
        const char c = looks_[std::min(next_, looks_.size() - 1)];
        ++next_;
        return Reading(c);
    }
    ChipOutcome Program(const Activity& activity) override
    {
        ++programmed;
        activity("Programming Flash", 50);
        if (duringRun)
            duringRun();
        ChipOutcome o;
        o.ok = std::find(failing_.begin(), failing_.end(), programmed.load()) == failing_.end();
        o.text = o.ok ? "done" : "failed";
        return o;
    }
    std::atomic<int> programmed{0};
    std::function<void()> duringRun;

private:
    std::string name_;
    std::string looks_;
    size_t next_ = 0;
    std::vector<int> failing_;
};

StationSettings Fast(int chips)
{
    StationSettings s;
    s.chips = chips;
    s.lookInterval = std::chrono::milliseconds(1);
    s.retryInterval = std::chrono::milliseconds(1);
    return s;
}

TEST(Station, StopsAfterTheCountOfChipsDoneOrFailed)
{
    auto board = std::make_unique<ScriptedBoard>("a", "AAEAAEAAEAAEAAEAA", std::vector<int>{2});
    ScriptedBoard& a = *board;
    std::vector<std::unique_ptr<StationBoard>> boards;
    boards.push_back(std::move(board));
    Station station(std::move(boards), Fast(3));
    const StationTotals totals = station.Run();
    EXPECT_EQ(a.programmed, 3);
    EXPECT_EQ(totals.done, 2);
    EXPECT_EQ(totals.failed, 1);
}

TEST(Station, SeveralBoardsShareTheCount)
{
    std::vector<ScriptedBoard*> seen;
    std::vector<std::unique_ptr<StationBoard>> boards;
    for (const char* name : {"a", "b", "c"}) {
        auto b = std::make_unique<ScriptedBoard>(name, "AAEAAEAAEAAEAAEAAEAAEAAEAAE");
        seen.push_back(b.get());
        boards.push_back(std::move(b));
    }
    Station station(std::move(boards), Fast(7));
    const StationTotals totals = station.Run();
    EXPECT_EQ(totals.done, 7);
    int programmed = 0;
    for (const ScriptedBoard* b : seen)
        programmed += b->programmed;
    EXPECT_EQ(programmed, 7);
}

// A stop while a chip is programmed lets that chip finish and starts no other,
// on any board; a board waiting for its chip stops at once.
TEST(Station, AStopLetsTheChipsInTheSocketsFinish)
{
    auto busy = std::make_unique<ScriptedBoard>("busy", "AAEAAEAAEAA");
    auto idle = std::make_unique<ScriptedBoard>("idle", "E");
    ScriptedBoard& a = *busy;
    ScriptedBoard& b = *idle;
    std::vector<std::unique_ptr<StationBoard>> boards;
    boards.push_back(std::move(busy));
    boards.push_back(std::move(idle));
    StationSettings settings = Fast(0);
    settings.lookInterval = std::chrono::milliseconds(20);
    Station station(std::move(boards), settings);
    a.duringRun = [&] { station.Stop(); };
    const StationTotals totals = station.Run();
    EXPECT_EQ(a.programmed, 1);
    EXPECT_EQ(b.programmed, 0);
    EXPECT_EQ(totals.done, 1);
    EXPECT_EQ(totals.failed, 0);
}

// A board that never answered is a mistake in the setup: it drops out at
// once. One that answered and then stops is asked again until it is back.
TEST(Station, ABoardUnreachableFromTheStartDropsOutOneLostLaterIsAskedAgain)
{
    auto broken = std::make_unique<ScriptedBoard>("broken", "AAN");
    auto absent = std::make_unique<ScriptedBoard>("absent", "NAA");
    auto flaky = std::make_unique<ScriptedBoard>("flaky", "ENNNNAA");
    ScriptedBoard& b = *broken;
    ScriptedBoard& a = *absent;
    ScriptedBoard& f = *flaky;
    std::vector<std::unique_ptr<StationBoard>> boards;
    boards.push_back(std::move(broken));
    boards.push_back(std::move(absent));
    boards.push_back(std::move(flaky));
    Station station(std::move(boards), Fast(2));
    const StationTotals totals = station.Run();
    EXPECT_EQ(b.programmed, 1);
    EXPECT_EQ(a.programmed, 0);
    EXPECT_EQ(f.programmed, 1);
    EXPECT_EQ(totals.unreachable, 1);
    EXPECT_EQ(totals.done, 2);
}

TEST(Station, SummaryGivesTheTimeAndTheGoodChipsPerHour)
{
    struct Case {
        StationTotals totals;
        const char* line;
    };
    const Case cases[] = {
        {{120, 3, 3600}, "Station stopped after 1:00:00: 120 chips programmed, 3 failed (120 good chips per hour)."},
        {{10, 0, 300.4}, "Station stopped after 0:05:00: 10 chips programmed, 0 failed (120 good chips per hour)."},
        {{0, 2, 62}, "Station stopped after 0:01:02: 0 chips programmed, 2 failed (0 good chips per hour)."},
        {{0, 0, 0}, "Station stopped after 0:00:00: 0 chips programmed, 0 failed (0 good chips per hour)."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StationSummary(c.totals), c.line);
}

}  // namespace
}  // namespace zelko::cli
