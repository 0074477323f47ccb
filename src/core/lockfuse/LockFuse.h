// SPDX-License-Identifier: GPL-3.0-or-later
// Lock, fuse and boot lock bits on the chip: the detailed outcome of a
// programming run, which the auto-program sequence needs to judge its verdict.
// The pure rules are in LockFuseRules.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/buffers/ProjectSettings.h"
#include "core/devices/LockFuseTable.h"
#include "core/lockfuse/LockFuseRules.h"

namespace zelko {

class Controller;
struct DeviceRecord;

// What a programming run did. `result` is ProgramLockFuse's return value (false
// only when no session could be opened); `errorReported` tells whether any
// error was reported on the way (no board, a failed send, a write the chip did
// not acknowledge).
struct LockFuseProgramOutcome {
    bool result = false;
    bool errorReported = false;
};

LockFuseProgramOutcome ProgramLockFuseDetailed(Controller& c, const LockFuseSettings& settings,
                                               bool quiet);

}  // namespace zelko
