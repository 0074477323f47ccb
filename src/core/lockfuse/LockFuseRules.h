// SPDX-License-Identifier: GPL-3.0-or-later
// The pure rules of lock, fuse and boot lock bits: the write instructions,
// the decoding of the bytes read back and the verify report. (The guard
// before a write is LockFuseGuard.h.)
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "core/buffers/ProjectSettings.h"
#include "core/devices/LockFuseTable.h"

namespace zelko {

struct DeviceRecord;

// Lock modes run from 0 (no lock) to 3.
inline int ClampLockMode(int mode) { return std::clamp(mode, 0, 3); }

// The lock write instruction of an AVR: LB1 and LB2 from the lock mode, the
// boot lock bits into byte 3.
std::array<uint8_t, 4> AvrLockWriteInstruction(const LockFuseTable& t, const LockFuseSettings& s);

// The lock write instruction of the AT89S8253 (three lock bits, one per mode).
std::array<uint8_t, 4> At89s8253LockWriteInstruction(const LockFuseTable& t, int lockMode);

// Lock mode of an AVR lock byte. `unrecognized` is set for LB1 unprogrammed
// with LB2 programmed, which decodes as mode 0.
int DecodeAvrLockMode(const LockFuseTable& t, uint8_t lockByte, bool& unrecognized);

// Lock mode of an AT89S lock byte; the AT89S8253 keeps its bits in a different
// layout from the other AT89S chips.
int DecodeAt89sLockMode(bool isAt89s8253, uint8_t lockByte);

// The verify report for a chip read back as `actual`: empty when it equals
// `expected`, otherwise the failure text with one line per difference.
std::string LockFuseDifferenceText(const DeviceRecord& device, const LockFuseSettings& expected,
                                   const LockFuseSettings& actual);

}  // namespace zelko
