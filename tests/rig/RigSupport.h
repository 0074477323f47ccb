// SPDX-License-Identifier: GPL-3.0-or-later
// The avr-rig program in tests: a firmware on a simulated ATmega328P with a
// simulated target chip, served on a pseudo-terminal.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace zelko::test {

inline bool RigBuilt() { return !std::string(ZELKO_RIG_BIN).empty(); }

// The rig running `firmware` with `args`; its standard error goes to a file
// (the summary line at exit). Killed when destroyed.
class RigProcess {
public:
    RigProcess(const std::string& firmware, std::vector<std::string> args)
        : errPath_((dir_ / "rig.err").string()),
          process_(ZELKO_RIG_BIN, WithFirmware(firmware, std::move(args)), errPath_)
    {
    }

    const std::string& Path() const { return process_.Path(); }
    // SIGTERM and wait: its exit status, or -1.
    int Stop() { return process_.Stop(); }
    std::string Errors() const { return ReadFile(errPath_); }

private:
    static std::vector<std::string> WithFirmware(const std::string& firmware,
                                                 std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--firmware", firmware});
        return args;
    }

    TempDir dir_;
    std::string errPath_;
    ServingProcess process_;
};

}  // namespace zelko::test
