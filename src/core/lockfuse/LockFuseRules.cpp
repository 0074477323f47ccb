// SPDX-License-Identifier: GPL-3.0-or-later
// The pure rules of lock, fuse and boot lock bits: building the write
// instructions, decoding what the chip reads back and the verify report.
// Nothing here talks to the board.
#include "core/lockfuse/LockFuseRules.h"

#include <algorithm>

#include "core/text/Messages.h"
#include "core/devices/DeviceTable.h"

namespace zelko {
namespace {

void SetInstructionBit(std::array<uint8_t, 4>& instr, const BitPlace& place, bool set)
{
    if (!place.used() || place.byteIndex < 0 || place.byteIndex > 3 || place.bit < 0 ||
        place.bit > 7)
        return;
    const uint8_t mask = static_cast<uint8_t>(1u << place.bit);
    uint8_t& b = instr[static_cast<size_t>(place.byteIndex)];
    b = set ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & ~mask);
}

// A bit of a byte read back; a position outside 0..7 counts as unprogrammed.
bool BitIsOne(uint8_t value, int32_t position)
{
    if (position < 0 || position > 7)
        return true;
    return ((value >> position) & 1u) != 0;
}

}  // namespace

std::array<uint8_t, 4> AvrLockWriteInstruction(const LockFuseTable& t, const LockFuseSettings& s)
{
    std::array<uint8_t, 4> instr = t.lockWriteInstruction;
    const int mode = ClampLockMode(s.lockMode);
    SetInstructionBit(instr, t.lockWriteBits[0], mode == 0);
    SetInstructionBit(instr, t.lockWriteBits[1], mode <= 1);
    for (int i = 0; i < std::min(t.bootLockCount, 4); ++i)
        SetInstructionBit(instr, BitPlace{3, t.bootLockBits[static_cast<size_t>(i)]},
                          s.bootLocks[static_cast<size_t>(i)] != 1);
    return instr;
}

std::array<uint8_t, 4> At89s8253LockWriteInstruction(const LockFuseTable& t, int lockMode)
{
    std::array<uint8_t, 4> instr = t.lockWriteInstruction;
    const int mode = ClampLockMode(lockMode);
    SetInstructionBit(instr, t.lockWriteBits[0], mode < 3);
    SetInstructionBit(instr, t.lockWriteBits[1], mode < 2);
    SetInstructionBit(instr, t.lockWriteBits[2], mode < 1);
    return instr;
}

int DecodeAvrLockMode(const LockFuseTable& t, uint8_t lockByte, bool& unrecognized)
{
    unrecognized = false;
    const bool lb1 = BitIsOne(lockByte, t.lockReadBits[0]);
    const bool lb2 = BitIsOne(lockByte, t.lockReadBits[1]);
    if (lb1 && lb2)
        return 0;
    if (!lb1 && lb2)
        return 1;
    if (!lb1 && !lb2)
        return 2;
    unrecognized = true;
    return 0;
}

int DecodeAt89sLockMode(bool isAt89s8253, uint8_t lockByte)
{
    if (isAt89s8253) {
        switch (lockByte & 0x07) {
        case 0: return 3;
        case 4: return 2;
        case 6: return 1;
        default: return 0;
        }
    }
    // Each level programs one more bit, LB1 at bit 2 up to LB3 at bit 4, so the
    // highest bit read as 1 names the mode.
    if (lockByte & 0x10)
        return 3;
    if (lockByte & 0x08)
        return 2;
    if (lockByte & 0x04)
        return 1;
    return 0;
}

std::string LockFuseDifferenceText(const DeviceRecord& device, const LockFuseSettings& expected,
                                   const LockFuseSettings& actual)
{
    if (actual == expected)
        return {};
    std::string text = Translate(msg::LockFuseBitsVerifyFailed);
    if (expected.lockMode != actual.lockMode)
        text += Text(msg::LockModeShouldBe, LockModeName(device.interfaceKind, expected.lockMode),
                       LockModeName(device.interfaceKind, actual.lockMode));
    if (device.lockFuseTableIndex < 0)
        return text;
    const LockFuseTable& t = LockFuseTableAt(device.lockFuseTableIndex);
    auto line = [&](bool programmed, const char* name) {
        text += Text(programmed ? msg::FuseShouldBeUnprogrammedIs : msg::FuseShouldBeProgrammedIsNot, name ? name : "");
    };
    for (int i = 0; i < std::clamp(t.fuseCount, 0, 32); ++i) {
        const size_t k = static_cast<size_t>(i);
        if (expected.fuses[k] != actual.fuses[k])
            line(actual.fuses[k] == 1, t.fuseNames[k]);
    }
    for (int j = 0; j < std::clamp(t.bootLockCount, 0, 4); ++j) {
        const size_t k = static_cast<size_t>(j);
        if (expected.bootLocks[k] != actual.bootLocks[k])
            line(actual.bootLocks[k] == 1, t.bootLockNames[k]);
    }
    return text;
}

}  // namespace zelko
