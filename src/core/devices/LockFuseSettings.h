// SPDX-License-Identifier: GPL-3.0-or-later
// One set of lock, fuse and boot lock states, as the lock/fuse tables
// describe them and a project stores them.
#pragma once

#include <array>
#include <cstdint>

namespace zelko {

// One complete set of lock, fuse and boot lock states. 1 = programmed (bit
// value 0 on the chip).
struct LockFuseSettings {
    bool readable = false;  // the device's bits can be read back; not compared, not stored
    int32_t lockMode = 0;   // 0..3
    std::array<uint8_t, 32> fuses{};
    std::array<uint8_t, 16> bootLocks{};

    // Equal when lock mode, all 32 fuses and all 16 boot locks are equal.
    friend bool operator==(const LockFuseSettings& a, const LockFuseSettings& b)
    {
        return a.lockMode == b.lockMode && a.fuses == b.fuses && a.bootLocks == b.bootLocks;
    }
};

}  // namespace zelko
