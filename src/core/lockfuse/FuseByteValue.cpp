// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/lockfuse/FuseByteValue.h"

#include <algorithm>

namespace zelko {

std::optional<uint8_t> FuseByteValue(const LockFuseTable& t, FuseByte which,
                                     const LockFuseSettings& s)
{
    const std::array<BitPlace, 32>* places = nullptr;
    switch (which) {
    case FuseByte::Low:
        if (t.fuseCount <= 0)
            return std::nullopt;
        places = &t.lowWriteBits;
        break;
    case FuseByte::High:
        if (!t.high.present)
            return std::nullopt;
        places = &t.high.writeBits;
        break;
    case FuseByte::Extended:
        if (!t.extended.present)
            return std::nullopt;
        places = &t.extended.writeBits;
        break;
    }
    // The position in the write instruction is the bit of the byte itself: the
    // data byte of the instruction is the fuse byte.
    uint8_t value = 0xFF;
    for (int i = 0; i < std::clamp(t.fuseCount, 0, 32); ++i) {
        const BitPlace& p = (*places)[static_cast<size_t>(i)];
        if (p.used() && p.bit >= 0 && p.bit <= 7 && s.fuses[static_cast<size_t>(i)] == 1)
            value = static_cast<uint8_t>(value & ~(1u << p.bit));
    }
    return value;
}

}  // namespace zelko
