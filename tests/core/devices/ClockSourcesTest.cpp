// SPDX-License-Identifier: GPL-3.0-or-later
// The clock-select tables against the chips' datasheets, and the data checks
// that keep every table complete.
#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <string>
#include <string_view>
#include <vector>

#include "core/text/Messages.h"
#include "core/devices/ClockSources.h"
#include "core/devices/DeviceTable.h"
#include "core/devices/LockFuseTable.h"

namespace zelko {
namespace {

using test::LanguageScope;

const DeviceRecord& Device(std::string_view name)
{
    const int index = FindByName(name);
    EXPECT_GE(index, 0) << name;
    return DeviceAt(index);
}

// The settings a chip reading back these fuse bytes would give.
LockFuseSettings FromBytes(const DeviceRecord& d, uint8_t low, uint8_t high = 0xFF,
                           uint8_t extended = 0xFF)
{
    const LockFuseTable& t = LockFuseTableAt(d.lockFuseTableIndex);
    LockFuseSettings s;
    DecodeFuseByte(t, FuseByte::Low, low, s);
    if (t.high.present) DecodeFuseByte(t, FuseByte::High, high, s);
    if (t.extended.present) DecodeFuseByte(t, FuseByte::Extended, extended, s);
    return s;
}

TEST(ClockSources, AgreeWithTheDatasheets)
{
    struct Case {
        const char* device;
        uint8_t low;
        uint8_t high;
        const char* cksel;
        ClockKind kind;
        int text;
    } cases[] = {
        // ATmega8: four CKSEL bits, CKOPT in the high byte (bit 4).
        {"ATmega8/8A", 0xE1, 0xD9, "0001", ClockKind::InternalRc, msg::ClockRc1MHz},
        {"ATmega8/8A", 0xE4, 0xD9, "0100", ClockKind::InternalRc, msg::ClockRc8MHz},
        {"ATmega8/8A", 0xE0, 0xD9, "0000", ClockKind::ExternalClock, msg::ClockExternalOnXtal1},
        {"ATmega8/8A", 0xE9, 0xD9, "1001", ClockKind::LowFrequencyCrystal, msg::ClockLowFrequencyCrystal},
        {"ATmega8/8A", 0xE6, 0xD9, "0110", ClockKind::ExternalRc, msg::ClockExternalRc0_9To3MHz},
        {"ATmega8/8A", 0xFF, 0xD9, "1111", ClockKind::Crystal, msg::ClockCrystal3To8MHz},
        {"ATmega8/8A", 0xFF, 0xC9, "1111", ClockKind::Crystal, msg::ClockCrystal1To16MHzCkopt},
        {"ATmega8/8A", 0xEA, 0xD9, "1010", ClockKind::Crystal, msg::ClockCeramic0_4To0_9MHz},
        {"ATmega16/16A", 0xE1, 0x99, "0001", ClockKind::InternalRc, msg::ClockRc1MHz},
        // ATmega328P: the x8 family.
        {"ATmega328/328P", 0x62, 0xD9, "0010", ClockKind::InternalRc, msg::ClockRc8MHz},
        {"ATmega328/328P", 0x63, 0xD9, "0011", ClockKind::InternalLowFrequency, msg::ClockInternal128kHz},
        {"ATmega328/328P", 0x60, 0xD9, "0000", ClockKind::ExternalClock, msg::ClockExternalOnXtal1},
        {"ATmega328/328P", 0xF6, 0xD9, "0110", ClockKind::Crystal, msg::ClockFullSwing0_4To20MHz},
        {"ATmega328/328P", 0xF7, 0xD9, "0111", ClockKind::Crystal, msg::ClockFullSwing0_4To20MHz},
        {"ATmega328/328P", 0xFF, 0xD9, "1111", ClockKind::Crystal, msg::ClockCrystal8To16MHz},
        {"ATmega328/328P", 0xE5, 0xD9, "0101", ClockKind::LowFrequencyCrystal, msg::ClockLowFrequencyCrystal},
        {"ATmega328/328P", 0x61, 0xD9, "0001", ClockKind::Reserved, msg::ClockReserved},
        // The PB chips have no full-swing oscillator.
        {"ATmega328PB", 0xF7, 0xD9, "0111", ClockKind::Reserved, msg::ClockReserved},
        {"ATmega168PB", 0xF7, 0xDF, "0111", ClockKind::Reserved, msg::ClockReserved},
        {"ATmega2560/2561", 0xF7, 0xD9, "0111", ClockKind::Crystal, msg::ClockFullSwing0_4To16MHz},
        // ATtiny85: the PLL and the 128 kHz oscillator.
        {"ATtiny85", 0x61, 0xDF, "0001", ClockKind::PllInternal, msg::ClockPllFromRc},
        {"ATtiny85", 0x62, 0xDF, "0010", ClockKind::InternalRc, msg::ClockRc8MHz},
        {"ATtiny85", 0x64, 0xDF, "0100", ClockKind::InternalLowFrequency, msg::ClockInternal128kHz},
        {"ATtiny85", 0x60, 0xDF, "0000", ClockKind::ExternalClock, msg::ClockExternalOnClki},
        // ATtiny13: two CKSEL bits.
        {"ATtiny13/13A", 0x6A, 0xFF, "10", ClockKind::InternalRc, msg::ClockRc9_6MHz},
        {"ATtiny13/13A", 0x69, 0xFF, "01", ClockKind::InternalRc, msg::ClockRc4_8MHz},
        {"ATtiny13/13A", 0x6B, 0xFF, "11", ClockKind::InternalLowFrequency, msg::ClockInternal128kHz},
        {"ATtiny13/13A", 0x68, 0xFF, "00", ClockKind::ExternalClock, msg::ClockExternalOnClki},
        // ATtiny2313: 4 MHz and 8 MHz RC, the watchdog oscillator.
        {"ATtiny2313/2313A", 0x64, 0xDF, "0100", ClockKind::InternalRc, msg::ClockRc8MHz},
        {"ATtiny2313/2313A", 0x66, 0xDF, "0110", ClockKind::InternalLowFrequency, msg::ClockInternal128kHz},
        // Chips that share a lock/fuse table with another clock system.
        {"ATtiny44/44A", 0x62, 0xDF, "0010", ClockKind::InternalRc, msg::ClockRc8MHz},
        {"ATtiny167", 0x63, 0xDF, "0011", ClockKind::InternalLowFrequency, msg::ClockInternal128kHz},
        {"ATtiny88", 0x6E, 0xDF, "1110", ClockKind::InternalRc, msg::ClockRc8MHz},
        {"ATtiny861/861A", 0x61, 0xDF, "0001", ClockKind::PllInternal, msg::ClockPllFromRc},
        {"ATmega8U2", 0x62, 0xD9, "0010", ClockKind::InternalRc, msg::ClockRc8MHz},
        {"ATmega32U2/32U4", 0x5E, 0x99, "1110", ClockKind::Crystal, msg::ClockCrystal8To16MHz},
        {"ATmega256xRFR2", 0xF6, 0x99, "0110", ClockKind::Crystal, msg::ClockTransceiverCrystal},
        {"AT90PWM2B/3B", 0x53, 0xDF, "0011", ClockKind::PllInternal, msg::ClockPllFromRc},
        {"AT90PWM2B/3B", 0x55, 0xDF, "0101", ClockKind::PllExternal, msg::ClockPllFromCrystal},
        // ATtiny26: PLLCK (low bit 7) programmed with CKSEL 0001 is the PLL.
        {"ATtiny26", 0x61, 0xF7, "0001", ClockKind::PllInternal, msg::ClockPllFromRc},
        {"ATtiny26", 0xE1, 0xF7, "0001", ClockKind::InternalRc, msg::ClockRc1MHz},
        {"ATtiny26", 0x64, 0xF7, "0100", ClockKind::Reserved, msg::ClockReserved},
    };
    LanguageScope english(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " low " + std::to_string(c.low));
        const DeviceRecord& d = Device(c.device);
        const ClockSelection sel = SelectedClock(d, FromBytes(d, c.low, c.high));
        EXPECT_TRUE(sel.hasClockFuses());
        EXPECT_EQ(sel.cksel, c.cksel);
        EXPECT_EQ(sel.kind, c.kind);
        EXPECT_EQ(sel.textId, c.text) << sel.text;
        EXPECT_EQ(sel.text, Translate(c.text));
        EXPECT_EQ(sel.needsExternal, ClockNeedsExternalSource(c.kind));
    }
}

TEST(ClockSources, ChipsWithoutClockFusesSaySo)
{
    LanguageScope english(false);
    for (const char* name : {"AT89S51", "AT89S52", "AT89S2051", "AT89S8253", "AT86RF401"}) {
        SCOPED_TRACE(name);
        const DeviceRecord& d = Device(name);
        LockFuseSettings all;
        all.fuses.fill(1);
        const ClockSelection sel = SelectedClock(d, all);
        EXPECT_FALSE(sel.hasClockFuses());
        EXPECT_FALSE(sel.needsExternal);
        EXPECT_EQ(sel.line(), "Clock: no clock-select fuses");
        EXPECT_EQ(sel.warning(), "");
    }
    EXPECT_FALSE(SelectedClockOfTable(-1, {}).hasClockFuses());
    EXPECT_FALSE(SelectedClockOfTable(kLockFuseTableCount, {}).hasClockFuses());
}

// The texts the fuses read line and the warnings are made of.
TEST(ClockSources, LinesAndWarningsNameTheBitsAsWritten)
{
    const DeviceRecord& m8 = Device("ATmega8/8A");
    const DeviceRecord& m328 = Device("ATmega328/328P");
    {
        LanguageScope english(false);
        const ClockSelection external = SelectedClock(m8, FromBytes(m8, 0xE0, 0xD9));
        EXPECT_EQ(external.warning(),
                  "CKSEL 0000 selects an external clock on XTAL1: without one the chip stops answering");
        EXPECT_EQ(external.line(), "Clock: CKSEL 0000, SUT 10, CKOPT 1 — an external clock on XTAL1");

        // CKOPT chose the crystal range, so the warning names it.
        const ClockSelection crystal = SelectedClock(m8, FromBytes(m8, 0xFF, 0xC9));
        EXPECT_EQ(crystal.selectBits(), "CKSEL 1111, CKOPT 0");
        EXPECT_EQ(crystal.warning(),
                  "CKSEL 1111, CKOPT 0 selects a crystal or ceramic resonator, 1–16 MHz (CKOPT "
                  "programmed): without one the chip stops answering");

        const ClockSelection rc = SelectedClock(m328, FromBytes(m328, 0xE2));
        EXPECT_EQ(rc.line(), "Clock: CKSEL 0010, SUT 10 — the internal RC oscillator, 8 MHz");
        EXPECT_EQ(rc.warning(), "");
        // The factory setting: CKDIV8 programmed as well.
        EXPECT_EQ(SelectedClock(m328, FromBytes(m328, 0x62)).line(),
                  "Clock: CKSEL 0010, SUT 10 — the internal RC oscillator, 8 MHz, divided by 8 at "
                  "start-up (CKDIV8)");

        const ClockSelection reserved = SelectedClock(m328, FromBytes(m328, 0x61));
        EXPECT_EQ(reserved.warning(),
                  "CKSEL 0001 is a reserved combination: the chip may stop answering");

        // A single SUT bit (ATtiny841: low bit 4).
        const DeviceRecord& t841 = Device("ATtiny841");
        EXPECT_EQ(SelectedClock(t841, FromBytes(t841, 0xC2)).bits(), "CKSEL 0010, SUT 0");
        EXPECT_EQ(SelectedClock(t841, FromBytes(t841, 0xD2)).bits(), "CKSEL 0010, SUT 1");
    }
    LanguageScope russian(true);
    EXPECT_EQ(SelectedClock(m328, FromBytes(m328, 0x62)).line(),
              "Тактирование: CKSEL 0010, SUT 10 — внутренний RC-генератор, 8 МГц, частота делится "
              "на 8 при запуске (CKDIV8)");
    EXPECT_EQ(SelectedClock(m8, FromBytes(m8, 0xE0, 0xD9)).warning(),
              "CKSEL 0000 выбирает внешний тактовый сигнал на выводе XTAL1: без него микросхема "
              "перестанет отвечать");
}

// Every family answers every combination of its bits exactly once, with a
// text the catalogue has: a hole would show an unknown chip as "reserved",
// two rows would make the answer depend on their order.
TEST(ClockSources, EveryFamilyHasOneRowForEveryCombination)
{
    for (const ClockFamily* family : AllClockFamilies()) {
        SCOPED_TRACE(family->name);
        ASSERT_TRUE(family->ckselBits == 2 || family->ckselBits == 4);
        for (const ClockRow& row : family->rows) {
            EXPECT_EQ(std::string_view(row.cksel).size(), static_cast<size_t>(family->ckselBits));
            EXPECT_STRNE(Translate(row.text), "NOT TRANSLATED") << row.cksel;
            EXPECT_TRUE(row.option == -1 || (family->optionFuse && (row.option == 0 || row.option == 1)));
        }
        for (int value = 0; value < (1 << family->ckselBits); ++value) {
            std::string bits;
            for (int b = family->ckselBits - 1; b >= 0; --b)
                bits += ((value >> b) & 1) ? '1' : '0';
            const std::vector<int> options =
                family->optionFuse ? std::vector<int>{0, 1} : std::vector<int>{-1};
            for (int option : options) {
                int matches = 0;
                for (const ClockRow& row : family->rows)
                    if (bits == row.cksel && (row.option == -1 || row.option == option))
                        ++matches;
                EXPECT_EQ(matches, 1) << "CKSEL " << bits << " option " << option;
            }
        }
    }
}

// Every device whose table names CKSEL fuses has a family whose bit count
// fits those names, and no device without them has one.
TEST(ClockSources, EveryDeviceWithClockFusesHasAFamily)
{
    for (const DeviceRecord& d : DeviceTable()) {
        SCOPED_TRACE(d.name);
        const LockFuseTable& t = LockFuseTableAt(d.lockFuseTableIndex);
        int cksel = 0;
        for (int i = 0; i < t.fuseCount; ++i)
            if (std::string_view(t.fuseNames[i]).starts_with("CKSEL")) ++cksel;
        const ClockFamily* family = ClockFamilyOf(d);
        if (cksel == 0) {
            EXPECT_EQ(family, nullptr);
            continue;
        }
        ASSERT_NE(family, nullptr);
        EXPECT_EQ(family->ckselBits, cksel);
        if (family->optionFuse) {
            bool found = false;
            for (int i = 0; i < t.fuseCount; ++i)
                found = found || std::string_view(t.fuseNames[i]) == family->optionFuse;
            EXPECT_TRUE(found) << family->optionFuse;
        }
    }
    // The table with no device still answers for its own fuse names.
    EXPECT_NE(ClockFamilyOfTable(36), nullptr);
    // A misspelt name would quietly leave its chip with its table's family.
    for (const DeviceClockFamily& d : DeviceClockFamilies()) {
        SCOPED_TRACE(d.device);
        const int index = FindByName(d.device);
        ASSERT_GE(index, 0);
        EXPECT_EQ(ClockFamilyOf(DeviceAt(index)), d.family);
    }
}

}  // namespace
}  // namespace zelko
