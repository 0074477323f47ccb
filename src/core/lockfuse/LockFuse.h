// SPDX-License-Identifier: GPL-3.0-or-later
// Lock, fuse and boot lock bits on the chip: the detailed outcome of a
// programming run, which the auto-program sequence needs to judge its verdict.
// The pure rules are in LockFuseRules.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/buffers/ProjectSettings.h"
#include "core/devices/LockFuseTable.h"
#include "core/lockfuse/LockFuseRules.h"

namespace zelko {

struct DeviceRecord;

// What a programming run did. `result` is ProgramLockFuse's return value (false
// only when no session could be opened); `errorReported` tells whether any
// error was reported on the way (no board, a failed send, a write the chip did
// not acknowledge).
struct LockFuseProgramOutcome {
    bool result = false;
    bool errorReported = false;
    // What the chip acknowledged, byte by byte as it stores them (1 for an
    // unprogrammed bit). The AT89S chips other than the AT89S8253 are locked
    // level by level: `lockMode` is the level reached, with no lock byte.
    std::optional<uint8_t> low, high, ext, lock;
    int lockMode = -1;  // -1: no lock level written
    bool AnyWritten() const { return low || high || ext || lock || lockMode >= 0; }
};

// "low E1 high D9 ext FF, lock FC" for what a run wrote; empty when nothing.
std::string WrittenBytesText(const LockFuseProgramOutcome& o);

}  // namespace zelko
