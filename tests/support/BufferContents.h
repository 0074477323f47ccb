// SPDX-License-Identifier: GPL-3.0-or-later
// A buffer's bytes and states as vectors, to compare and print in tests,
// and a way to make it differ from the chip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/buffers/MemoryBuffer.h"

namespace zelko {

inline std::vector<uint8_t> ContentsOf(const MemoryBuffer& b)
{
    return {b.Bytes().begin(), b.Bytes().end()};
}

inline std::vector<uint8_t> StatesOf(const MemoryBuffer& b)
{
    return {b.States().begin(), b.States().end()};
}

// Inverts one byte of the image and keeps its state: the buffer no longer
// holds what was written to the chip.
inline void FlipByte(MemoryBuffer& b, size_t at)
{
    const uint8_t flipped = static_cast<uint8_t>(~b.Bytes()[at]);
    b.Blocks().WriteBlock(at, {&flipped, 1}, static_cast<ByteState>(b.States()[at]));
}

}  // namespace zelko
