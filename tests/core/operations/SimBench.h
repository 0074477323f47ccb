// SPDX-License-Identifier: GPL-3.0-or-later
// Commands wired to a simulated board in this process, with the protocol's
// pauses recorded instead of kept.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/commands/Commands.h"
#include "core/devices/DeviceTable.h"
#include "core/link/Clock.h"
#include "sim/SimBoard.h"
#include "sim/SimTransport.h"
#include "support/TestSupport.h"

namespace zelko::test {

// Builds a Commands object whose port opens a simulated board through a transport factory, selects
// the device named in the configuration, and swaps the global sleeper for one that appends each
// requested pause, in milliseconds, to a shared list instead of waiting. Tests drive c, then read
// HostBytes for the host-to-board bytes in the board's trace and Sleeps for the recorded pauses.
// The destructor clears the sleeper, so the recording one stops being active once the bench goes
// away.
template <class Ui = RecordingUi>
class SimBench {
public:
    explicit SimBench(const std::string& options = "")
    {
        sim::SimConfig config;
        std::string error;
        // Options that fail to parse fail the test with the parser's message, but the bench is
        // still built from whatever config then holds.
        EXPECT_TRUE(sim::ApplySimOptions(config, options, error)) << error;
        Init(config);
    }
    explicit SimBench(const sim::SimConfig& config) { Init(config); }
    ~SimBench() { SetSleeper(nullptr); }

    // Bytes the program sent, in order.
    std::vector<uint8_t> HostBytes() const
    {
        std::vector<uint8_t> out;
        // The trace is walked while holding the board's own mutex, so the copy is taken under the
        // same lock as the board's other users of it.
        std::lock_guard lock(board->Mutex());
        for (const auto& t : board->Trace())
            if (t.fromHost)
                out.push_back(t.byte);
        return out;
    }
    std::vector<int> Sleeps()
    {
        std::lock_guard lock(*sleepMutex);
        return *sleeps;
    }

    Ui ui;
    Commands c{ui};
    std::shared_ptr<sim::SimBoard> board;
    // Both are held through shared_ptr so the sleeper lambda keeps its own copies alive,
    // independent of the bench.
    std::shared_ptr<std::mutex> sleepMutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<int>> sleeps = std::make_shared<std::vector<int>>();

private:
    void Init(const sim::SimConfig& config)
    {
        board = std::make_shared<sim::SimBoard>(config);
        // The factory captures a copy of the shared pointer, so every transport it makes shares
        // this one board; its int argument is ignored.
        auto b = board;
        c.Session().Port().SetTransportFactory([b](int, std::string& name) {
            name = "sim";
            return std::make_unique<sim::SimTransport>(b);
        });
        c.Bench().Port().port = 1;
        c.Bench().Project().DeviceIndex = FindByName(config.device);
        // A name missing from the device table leaves a negative index and fails here.
        EXPECT_GE(c.Bench().Project().DeviceIndex, 0) << config.device;
        auto m = sleepMutex;
        auto s = sleeps;
        SetSleeper([m, s](int ms) {
            std::lock_guard lock(*m);
            s->push_back(ms);
        });
    }
};

inline bool Contains(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle)
{
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

}  // namespace zelko::test
