// SPDX-License-Identifier: GPL-3.0-or-later
// The value a fuse byte takes for a set of fuse states, as the chip stores it:
// 1 for an unprogrammed bit, 0 for a programmed one. The lock and fuse dialog
// shows it under each column, so that the user can compare it with a
// datasheet or another programmer's figures.
#pragma once

#include <cstdint>
#include <optional>

#include "core/buffers/ProjectSettings.h"
#include "core/devices/LockFuseTable.h"

namespace zelko {

// nullopt when the device has no such fuse byte. Bits no fuse names read 1.
std::optional<uint8_t> FuseByteValue(const LockFuseTable& t, FuseByte which,
                                     const LockFuseSettings& s);

}  // namespace zelko
