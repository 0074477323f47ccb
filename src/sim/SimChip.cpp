// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/SimChip.h"

#include <algorithm>
#include <cstring>

#include "core/buffers/ProjectSettings.h"

namespace zelko::sim {
namespace {

// What a locked chip answers to every signature read.
constexpr std::array<uint8_t, 3> kLockedSignature{0x00, 0x01, 0x02};
// What it answers to memory reads.
constexpr uint8_t kLockedData = 0x00;

// One bit of the four-byte instruction, at the byte and bit that p names.
uint8_t Bit(const std::array<uint8_t, 4>& in, const BitPlace& p)
{
    return static_cast<uint8_t>((in[static_cast<size_t>(p.byteIndex)] >> p.bit) & 1);
}

// Table entries outside 0 to 7, such as -1, mean "no bit".
bool ValidPos(int32_t pos) { return pos >= 0 && pos <= 7; }

// Bits of instruction byte 1 that carry data rather than select the instruction.
uint8_t DataMaskByte1(const std::array<BitPlace, 32>& bits, int count)
{
    // With data bits at byte 1 positions 0 and 1, the mask is 0x03.
    uint8_t mask = 0;
    for (int i = 0; i < count && i < 32; ++i)
        if (bits[static_cast<size_t>(i)].used() && bits[static_cast<size_t>(i)].byteIndex == 1)
            mask = static_cast<uint8_t>(mask | (1u << bits[static_cast<size_t>(i)].bit));
    return mask;
}

// Byte 0 must match exactly. Byte 1 is compared only outside the data bits, and bytes 2 and 3 are
// ignored. With template AC A0 and mask 0x03, AC A3 matches.
bool MatchesWrite(const std::array<uint8_t, 4>& in, const std::array<uint8_t, 4>& templ,
                  uint8_t mask1)
{
    return in[0] == templ[0] && (in[1] & ~mask1 & 0xFF) == (templ[1] & ~mask1 & 0xFF);
}

// Only the first two bytes are compared; the address and data bytes are free.
template <size_t N>
bool MatchesRead(const std::array<uint8_t, 4>& in, const std::array<uint8_t, N>& instr)
{
    return in[0] == instr[0] && in[1] == instr[1];
}

}  // namespace

// An unknown device name falls back to kDefaultDeviceIndex. Memories and the page buffer start
// erased at 0xFF, and the page buffer holds two bytes per word. The default calibration count is
// clamped to 0 to 4.
SimChip::SimChip(const SimConfig& config)
    : deviceIndex_(FindByName(config.device)),
      staysLocked_(config.staysLocked),
      lockHides_(config.lockHides),
      locked_(config.locked)
{
    if (deviceIndex_ < 0)
        deviceIndex_ = kDefaultDeviceIndex;
    device_ = &DeviceAt(deviceIndex_);
    // An out-of-range table index leaves table_ null, so no lock or fuse instruction is
    // recognised.
    if (device_->lockFuseTableIndex >= 0 && device_->lockFuseTableIndex < kLockFuseTableCount)
        table_ = &LockFuseTableAt(device_->lockFuseTableIndex);
    flash_.assign(static_cast<size_t>(device_->flashSize), 0xFF);
    eeprom_.assign(static_cast<size_t>(device_->eepromSize), 0xFF);
    pageBuffer_.assign(static_cast<size_t>(device_->pageWords) * 2, 0xFF);
    signature_ = config.signature.value_or(
        std::array<uint8_t, 3>{device_->signature[0], device_->signature[1],
                               device_->signature[2]});
    if (!config.calibration.empty()) {
        calibration_ = config.calibration;
    } else {
        static constexpr uint8_t kDefaults[4] = {0xA7, 0x9B, 0x94, 0x8C};
        calibration_.assign(kDefaults, kDefaults + std::clamp(device_->calibrationCount, 0, 4));
    }

    // Fresh from the factory: the fuses the table recommends are programmed.
    if (table_) {
        // The low byte's read positions live in lowReadBits rather than in a descriptor, so slot 0
        // is null and b == 0 is handled on its own.
        const FuseByteDescriptor* bytes[3] = {nullptr, &table_->high, &table_->extended};
        for (int i = 0; i < table_->fuseCount && i < 32; ++i) {
            if (table_->recommended[static_cast<size_t>(i)] != 1)
                continue;
            // Each fuse is placed in the first byte where it has a valid read position; programmed
            // means the bit is 0.
            for (int b = 0; b < 3; ++b) {
                const int32_t pos = b == 0 ? table_->lowReadBits[static_cast<size_t>(i)]
                                           : bytes[b]->readBits[static_cast<size_t>(i)];
                if ((b == 0 || bytes[b]->present) && ValidPos(pos)) {
                    fuses_[static_cast<size_t>(b)] &= static_cast<uint8_t>(~(1u << pos));
                    break;
                }
            }
        }
    }
    // Configured bytes replace the recommended values outright.
    if (config.lowFuse)
        fuses_[0] = *config.lowFuse;
    if (config.highFuse)
        fuses_[1] = *config.highFuse;
    if (config.extendedFuse)
        fuses_[2] = *config.extendedFuse;
    // One lock value feeds three forms: the AVR byte as given, bits 2 to 4 as AT89S levels, and
    // bits 0 to 2 as AT89S8253 lock bits. For example, 0x1C gives levels 7 and lock 4.
    if (config.lock) {
        avrLock_ = *config.lock;
        at89Levels_ = static_cast<uint8_t>((*config.lock >> 2) & 0x07);
        at8253Lock_ = static_cast<uint8_t>(*config.lock & 0x07);
    }
}

// Restarts the reset pulse and leaves programming mode.
void SimChip::BeginResetStrobe()
{
    strobeStep_ = 0;
    programming_ = false;
}

// strobeStep_ becomes 1 after reset goes low, 2 after low then high, and 3 after high then low
// following step 2. The sequence L, U, L therefore gives 1, 2, 3. Transfer enables an AVR only at
// step 3 with reset low; another L after step 3 drops back to 1.
void SimChip::SetResetLow(bool low)
{
    if (low) {
        // low after low-high: the pulse is complete
        strobeStep_ = (!resetLow_ && strobeStep_ == 2) ? 3 : 1;
        // On an AT89S, reset going low ends preparation and programming.
        if (!IsAvr()) {
            at89Prepared_ = false;
            programming_ = false;
        }
    } else {
        // high after low: a pulse begins, whatever came before
        strobeStep_ = resetLow_ ? 2 : 0;
        // On an AVR, reset going high leaves programming mode.
        if (IsAvr())
            programming_ = false;
    }
    resetLow_ = low;
}

// An AT89S accepts the enable only after this; reset is left high.
void SimChip::PrepareAt89s()
{
    if (!IsAvr()) {
        at89Prepared_ = true;
        resetLow_ = false;
    }
}

// Returns to the state after power-up: not programming, not prepared, no strobe, reset high.
void SimChip::EndProgramming()
{
    programming_ = false;
    at89Prepared_ = false;
    strobeStep_ = 0;
    resetLow_ = false;
}

// A whole four-byte instruction. The enable AC 53 is taken by an AVR at step 3 with reset low, or
// by an AT89S once prepared. Once taken, programming stays on, so a repeated enable is answered
// again. Any other instruction is ignored until then.
std::array<uint8_t, 4> SimChip::Transfer(const std::array<uint8_t, 4>& in)
{
    std::array<uint8_t, 4> out{0xFF, 0xFF, 0xFF, 0xFF};
    if (in[0] == 0xAC && in[1] == 0x53) {
        if (IsAvr() ? (resetLow_ && strobeStep_ == 3) : at89Prepared_)
            programming_ = true;
        if (programming_) {
            if (IsAvr()) {
                out[1] = in[0];
                out[2] = 0x53;
                out[3] = in[2];
            } else {
                out[3] = 0x69;
            }
        }
        return out;
    }
    if (!programming_)
        return out;  // not listening: the data line stays high
    const uint8_t r = Execute(in);
    // An AVR echoes each byte one byte later, so bytes 1 and 2 return the first two bytes
    // received.
    if (IsAvr()) {
        out[1] = in[0];
        out[2] = in[1];
    }
    out[3] = r;
    return out;
}

// The AT89S keeps its level bits at bits 2 to 4; the AT89S8253 keeps its lock bits at bits 0 to 2,
// with the upper five bits set.
uint8_t SimChip::LockByte() const
{
    switch (device_->interfaceKind) {
    case kInterfaceAt89s: return static_cast<uint8_t>(at89Levels_ << 2);
    case kInterfaceAt89s8253: return static_cast<uint8_t>(0xF8 | at8253Lock_);
    default: return avrLock_;
    }
}

// Finds the fuse named EESAVE in the table and reads its bit in the first byte where it has a
// valid position. When that bit is programmed (0), the EEPROM survives a chip erase. Only AVRs can
// answer true.
bool SimChip::EepromSaved() const
{
    if (!table_ || !IsAvr())
        return false;
    for (int i = 0; i < table_->fuseCount && i < 32; ++i) {
        const char* name = table_->fuseNames[static_cast<size_t>(i)];
        if (!name || std::strcmp(name, "EESAVE") != 0)
            continue;
        const FuseByteDescriptor* bytes[3] = {nullptr, &table_->high, &table_->extended};
        for (int b = 0; b < 3; ++b) {
            const int32_t pos = b == 0 ? table_->lowReadBits[static_cast<size_t>(i)]
                                       : bytes[b]->readBits[static_cast<size_t>(i)];
            if ((b == 0 || bytes[b]->present) && ValidPos(pos))
                return ((fuses_[static_cast<size_t>(b)] >> pos) & 1) == 0;
        }
    }
    return false;
}

// An erase is counted even when it is refused. Fuses are untouched. Lock bits return to their
// unprogrammed forms: 0xFF, level 0, and 0x07.
void SimChip::ChipErase()
{
    ++erases_;
    if (locked_ && staysLocked_)
        return;
    locked_ = false;
    std::fill(flash_.begin(), flash_.end(), 0xFF);
    if (!EepromSaved())
        std::fill(eeprom_.begin(), eeprom_.end(), 0xFF);
    std::fill(pageBuffer_.begin(), pageBuffer_.end(), 0xFF);
    avrLock_ = 0xFF;
    at89Levels_ = 0;
    at8253Lock_ = 0x07;
}

// A fuse whose bit is 0 at its write place is programmed at its read position. A fuse with its
// write bit at byte 3 bit 7 and read position 7 turns in[3] 0x7F into 0x7F.
void SimChip::WriteFuseByte(FuseByte which, const std::array<uint8_t, 4>& in)
{
    const int b = static_cast<int>(which);
    const auto& writeBits = which == FuseByte::Low    ? table_->lowWriteBits
                            : which == FuseByte::High ? table_->high.writeBits
                                                      : table_->extended.writeBits;
    const auto& readBits = which == FuseByte::Low    ? table_->lowReadBits
                           : which == FuseByte::High ? table_->high.readBits
                                                     : table_->extended.readBits;
    // Fuses are rewritten as a whole byte; bits no fuse names stay 1.
    uint8_t value = 0xFF;
    for (int i = 0; i < table_->fuseCount && i < 32; ++i) {
        const BitPlace& p = writeBits[static_cast<size_t>(i)];
        const int32_t pos = readBits[static_cast<size_t>(i)];
        if (p.used() && ValidPos(pos) && Bit(in, p) == 0)
            value = static_cast<uint8_t>(value & ~(1u << pos));
    }
    fuses_[static_cast<size_t>(b)] = value;
}

// Tried in a fixed order: AT89S levels, AT89S8253 lock, AVR lock, then the low, high and extended
// fuses; the first match wins. False means the instruction matched nothing, and Execute then
// answers 0xFF.
bool SimChip::WriteLockFuse(const std::array<uint8_t, 4>& in)
{
    if (!table_)
        return false;
    const LockFuseTable& t = *table_;
    if (device_->interfaceKind == kInterfaceAt89s) {
        if (in[0] == 0xAC && (in[1] & 0xFC) == 0xE0) {
            // Levels 1 to 3 set bits 0 to 2. Level 0 is accepted but changes nothing, and levels
            // only accumulate.
            const int level = in[1] & 0x03;
            if (level > 0)
                at89Levels_ = static_cast<uint8_t>(at89Levels_ | (1u << (level - 1)));
            return true;
        }
        return false;
    }
    if (device_->interfaceKind == kInterfaceAt89s8253 && in[0] == 0xAC &&
        (in[1] & 0xF8) == 0xE0) {
        at8253Lock_ &= static_cast<uint8_t>(in[1] & 0x07);  // lock bits only ever program
        return true;
    }
    // The lock template's data mask comes from its first three write places only.
    if (IsAvr() && MatchesWrite(in, t.lockWriteInstruction, DataMaskByte1(t.lockWriteBits, 3))) {
        for (size_t e = 0; e < 3; ++e) {
            const BitPlace& p = t.lockWriteBits[e];
            // -1 when the read table is shorter, so that entry is skipped.
            const int32_t pos = e < t.lockReadBits.size() ? t.lockReadBits[e] : -1;
            if (p.used() && ValidPos(pos) && Bit(in, p) == 0)
                avrLock_ = static_cast<uint8_t>(avrLock_ & ~(1u << pos));
        }
        // LB1 programmed: from now on the chip answers as a locked one.
        if (lockHides_ && t.lockWriteBits[0].used() && Bit(in, t.lockWriteBits[0]) == 0)
            locked_ = true;
        // Boot lock bits are taken from byte 3 at their own position and programmed at that same
        // position.
        for (int i = 0; i < t.bootLockCount && i < 4; ++i) {
            const int32_t pos = t.bootLockBits[static_cast<size_t>(i)];
            if (ValidPos(pos) && ((in[3] >> pos) & 1) == 0)
                avrLock_ = static_cast<uint8_t>(avrLock_ & ~(1u << pos));
        }
        return true;
    }
    // The fuseCount check comes first, so with no fuses no low-fuse template can match.
    if (t.fuseCount > 0 &&
        MatchesWrite(in, t.lowWriteInstruction, DataMaskByte1(t.lowWriteBits, t.fuseCount))) {
        WriteFuseByte(FuseByte::Low, in);
        return true;
    }
    if (t.high.present && MatchesWrite(in, t.high.writeInstruction,
                                       DataMaskByte1(t.high.writeBits, t.fuseCount))) {
        WriteFuseByte(FuseByte::High, in);
        return true;
    }
    if (t.extended.present && MatchesWrite(in, t.extended.writeInstruction,
                                           DataMaskByte1(t.extended.writeBits, t.fuseCount))) {
        WriteFuseByte(FuseByte::Extended, in);
        return true;
    }
    return false;
}

// Read-only counterpart of WriteLockFuse, tried in the same order. On an AT89S, any instruction
// starting 0x24 returns the combined lock byte.
bool SimChip::ReadLockFuse(const std::array<uint8_t, 4>& in, uint8_t& out) const
{
    if (!table_)
        return false;
    const LockFuseTable& t = *table_;
    if (!IsAvr() && in[0] == 0x24) {
        out = LockByte();
        return true;
    }
    if (IsAvr() && t.lockReadable && MatchesRead(in, t.lockReadInstruction)) {
        out = avrLock_;
        return true;
    }
    if (t.fuseCount > 0 && t.lowReadable && MatchesRead(in, t.lowReadInstruction)) {
        out = fuses_[0];
        return true;
    }
    if (t.high.present && MatchesRead(in, t.high.readInstruction)) {
        out = fuses_[1];
        return true;
    }
    if (t.extended.present && MatchesRead(in, t.extended.readInstruction)) {
        out = fuses_[2];
        return true;
    }
    return false;
}

// Byte 0 0xAC with byte 1's top three bits 100 erases, so AC 80 and AC 9F both erase. Other 0xAC
// instructions write locks or fuses and echo in[3] when recognised.
uint8_t SimChip::Execute(const std::array<uint8_t, 4>& in)
{
    const bool avr = IsAvr();
    const size_t flashSize = flash_.size();
    const size_t eepromSize = eeprom_.size();

    if (in[0] == 0xAC && (in[1] & 0xE0) == 0x80) {
        ChipErase();
        return 0xFF;
    }
    if (in[0] == 0xAC) {
        if (!WriteLockFuse(in))
            return 0xFF;
        return in[3];
    }
    // Lock and fuse reads are tried before memory instructions.
    uint8_t value = 0xFF;
    if (ReadLockFuse(in, value))
        return value;

    const uint32_t address16 = (static_cast<uint32_t>(in[1]) << 8) | in[2];
    switch (in[0]) {
    case 0x40:
    case 0x48:
        if (flashSize == 0 || locked_)
            return 0xFF;
        // The mask keeps the word's low bits: with 32-word pages, address 0x0123 lands in word 3.
        if (avr && device_->pageWords > 0) {
            // the page buffer is addressed by the word's position within the page
            const uint32_t word = address16 & static_cast<uint32_t>(device_->pageWords - 1);
            pageBuffer_[word * 2 + (in[0] == 0x48 ? 1 : 0)] = in[3];
        } else if (avr) {
            const uint32_t word = (static_cast<uint32_t>(extendedAddress_) << 16) | address16;
            // Flash cells are ANDed, so a load can only clear bits; the address wraps at the flash
            // size.
            flash_[(word * 2 + (in[0] == 0x48 ? 1 : 0)) % flashSize] &= in[3];
        } else if (in[0] == 0x40) {
            flash_[address16 % flashSize] &= in[3];
        }
        return in[3];
    // Counted even when the chip is locked. The target is the page-aligned word address with the
    // extended byte on top, wrapped at the flash size. The page buffer is emptied either way.
    case 0x4C:
        if (avr && device_->pageWords > 0 && flashSize > 0) {
            ++pageWrites_;
            if (!locked_) {
                const uint32_t word = ((static_cast<uint32_t>(extendedAddress_) << 16) |
                                       address16) &
                                      ~static_cast<uint32_t>(device_->pageWords - 1);
                const size_t base = (word * 2) % flashSize;
                for (size_t k = 0; k < pageBuffer_.size() && base + k < flashSize; ++k)
                    flash_[base + k] &= pageBuffer_[k];
            }
            std::fill(pageBuffer_.begin(), pageBuffer_.end(), 0xFF);
        }
        return 0xFF;
    case 0x4D:
        // Becomes bits 16 to 23 of the word address for later loads, reads and page writes.
        if (avr)
            extendedAddress_ = in[2];
        return 0xFF;
    case 0xC0:
        // the EEPROM erases each byte before it writes it
        if (eepromSize > 0 && !locked_)
            eeprom_[address16 % eepromSize] = in[3];
        // Echoed even when the write was refused.
        return in[3];
    default:
        return ReadResult(in);
    }
}

// Has no side effects, so both Execute and OutByte (before the fourth byte) can call it.
uint8_t SimChip::ReadResult(const std::array<uint8_t, 4>& in) const
{
    const bool avr = IsAvr();
    const size_t flashSize = flash_.size();
    const size_t eepromSize = eeprom_.size();
    uint8_t value = 0xFF;
    if (ReadLockFuse(in, value))
        return value;

    const uint32_t address16 = (static_cast<uint32_t>(in[1]) << 8) | in[2];
    switch (in[0]) {
    case 0x20:
    case 0x28:
        if (!avr && in[0] == 0x28) {
            // AT89S signature: 28 i 00, or 28 00 30+i on the AT89S8253
            const int i = device_->interfaceKind == kInterfaceAt89s8253 ? in[2] - 0x30 : in[1];
            const auto& sig = locked_ ? kLockedSignature : signature_;
            return i >= 0 && i < 3 ? sig[static_cast<size_t>(i)] : 0xFF;
        }
        if (flashSize == 0)
            return 0xFF;
        // A locked chip hides every byte behind kLockedData.
        if (locked_)
            return kLockedData;
        // 0x20 reads the low byte of the word and 0x28 the high byte.
        if (avr) {
            const uint32_t word = (static_cast<uint32_t>(extendedAddress_) << 16) | address16;
            return flash_[(word * 2 + (in[0] == 0x28 ? 1 : 0)) % flashSize];
        }
        return flash_[address16 % flashSize];
    case 0xA0:
        if (eepromSize == 0)
            return 0xFF;
        return locked_ ? kLockedData : eeprom_[address16 % eepromSize];
    case 0x30:
        if (!avr)
            return 0xFF;
        // The signature index is in byte 2; a locked chip shows kLockedSignature.
        return in[2] < 3 ? (locked_ ? kLockedSignature : signature_)[in[2]] : 0xFF;
    case 0x38:
        if (!avr)
            return 0xFF;
        return in[2] < calibration_.size() ? calibration_[in[2]] : 0xFF;
    case 0xF0:
        return 0xFE;  // never busy
    default:
        return 0xFF;
    }
}

// The condition Transfer uses to accept the enable, so OutByte can predict it before the
// instruction is complete.
bool SimChip::EnableWouldTake() const
{
    return IsAvr() ? (resetLow_ && strobeStep_ == 3) : at89Prepared_;
}

// The byte shifted out while the next one comes in, given the shifted_ bytes already in frame_. At
// position 0 it is always 0xFF. A read gives its answer at position 3, before Transfer runs the
// instruction.
uint8_t SimChip::OutByte() const
{
    const std::array<uint8_t, 4>& in = frame_;
    const bool enable = shifted_ >= 2 && in[0] == 0xAC && in[1] == 0x53;
    const bool listening = programming_ || EnableWouldTake();
    switch (shifted_) {
    case 1:
        // an AVR in step echoes each byte one byte later
        return IsAvr() && (programming_ || (in[0] == 0xAC && EnableWouldTake())) ? in[0] : 0xFF;
    case 2:
        if (!IsAvr())
            return 0xFF;
        if (in[0] == 0xAC && in[1] == 0x53)
            return listening ? 0x53 : 0xFF;
        return programming_ ? in[1] : 0xFF;
    case 3:
        if (enable)
            return listening ? (IsAvr() ? in[2] : 0x69) : 0xFF;
        if (!programming_)
            return 0xFF;
        // 0xAC instructions are writes, so they are not looked up as reads.
        if (uint8_t value = 0xFF; in[0] != 0xAC && ReadLockFuse(in, value))
            return value;
        switch (in[0]) {
        case 0xAC: case 0x40: case 0x48: case 0x4C: case 0x4D: case 0xC0:
            // a write: nothing to answer, the echo goes on
            return IsAvr() ? in[2] : 0xFF;
        default:
            return ReadResult(in);
        }
    default:
        return 0xFF;
    }
}

// The answer is computed from the bytes received before this one. Only the fourth byte runs
// Transfer, whose output is dropped because its bytes were already given one at a time.
uint8_t SimChip::ShiftByte(uint8_t in)
{
    const uint8_t out = OutByte();
    frame_[static_cast<size_t>(shifted_)] = in;
    if (++shifted_ == 4) {
        shifted_ = 0;
        Transfer(frame_);
    }
    return out;
}

}  // namespace zelko::sim
