// SPDX-License-Identifier: GPL-3.0-or-later
// What the clock-select fuses of a chip select: for each family of chips, one
// row per combination of CKSEL (and, where the family has it, CKOPT or PLLCK),
// taken from the chips' datasheets.
#pragma once

#include <span>
#include <string>

#include "core/devices/LockFuseSettings.h"

namespace zelko {

struct DeviceRecord;

enum class ClockKind {
    None,                  // the chip has no clock-select fuses
    InternalRc,            // the calibrated internal RC oscillator
    InternalLowFrequency,  // the internal 128 kHz (watchdog) or 32 kHz ULP oscillator
    PllInternal,           // the PLL, fed by the internal RC oscillator
    PllExternal,           // the PLL, fed by a crystal or clock on the pins
    ExternalClock,         // a clock signal on XTAL1/CLKI
    Crystal,               // a crystal or ceramic resonator on XTAL1/XTAL2
    LowFrequencyCrystal,   // a 32.768 kHz watch crystal
    ExternalRc,            // an external RC network on XTAL1
    Reserved,              // a combination the datasheet reserves
};

// Whether a chip set to this kind stops running (and so stops answering a
// serial programmer) when nothing is fitted on its clock pins. A reserved
// combination counts: nobody can say what the chip does with it.
bool ClockNeedsExternalSource(ClockKind kind);

// One combination of the clock-select bits, as written on the chip
// (1 = unprogrammed).
struct ClockRow {
    const char* cksel;  // CKSEL3..0 (or CKSEL1..0), most significant first: "0010"
    int option;         // the family's option fuse (CKOPT, PLLCK) as written; -1 = either
    ClockKind kind;
    int text;           // the description (a msg::Clock... id)
};

// The clock-select rules of one family of chips.
struct ClockFamily {
    const char* name;        // for tests and diagnostics
    int ckselBits;           // 4, or 2 for the chips with CKSEL1..0 only
    const char* optionFuse;  // "CKOPT", "PLLCK" or nullptr
    std::span<const ClockRow> rows;
};

// The family whose clock-select rules apply to the device: decided by its
// name where one lock/fuse table serves chips with different clock systems,
// otherwise by its table. nullptr for chips without clock-select fuses.
const ClockFamily* ClockFamilyOf(const DeviceRecord& device);

// The family of a lock/fuse table, for the chips whose fuse names the table
// carries; nullptr when it has no clock-select fuses.
const ClockFamily* ClockFamilyOfTable(int lockFuseTableIndex);

// What the clock fuses of a LockFuseSettings select.
struct ClockSelection {
    ClockKind kind = ClockKind::None;
    bool needsExternal = false;  // the chip stops answering without a source on its pins
    std::string cksel;           // CKSEL bits as written, most significant first ("0000")
    std::string sut;             // SUT bits as written ("10", "1"); empty when none
    std::string option;          // "CKOPT 0", "PLLCK 1"; empty when the family has none
    int textId = 0;              // catalogue id of the description
    std::string text;            // the description in the current language
    bool selectUsesOption = false;  // the option fuse took part in choosing the row
    bool dividedBy8 = false;     // CKDIV8 programmed: the system clock starts at 1/8

    bool hasClockFuses() const { return kind != ClockKind::None; }
    // "CKSEL 0000", "CKSEL 1111, CKOPT 0": the bits that pick the source.
    std::string selectBits() const;
    // "CKSEL 0010, SUT 10", with the option fuse where there is one.
    std::string bits() const;
    // "Clock: CKSEL 0010, SUT 10 — the internal RC oscillator, 8 MHz" (with
    // ", divided by 8 at start-up (CKDIV8)" when CKDIV8 is programmed), or
    // "Clock: no clock-select fuses" for chips without them (in the current
    // language).
    std::string line() const;
    // For a source the chip cannot run without: "CKSEL 0000 selects an
    // external clock on XTAL1: without one the chip stops answering" (or the
    // reserved-combination warning); empty when the chip runs on its own.
    std::string warning() const;
};

ClockSelection SelectedClock(const DeviceRecord& device, const LockFuseSettings& settings);
ClockSelection SelectedClockOfTable(int lockFuseTableIndex, const LockFuseSettings& settings);

// Every family, for the data checks.
std::span<const ClockFamily* const> AllClockFamilies();

// The devices whose family is not their table's, by DeviceRecord name.
struct DeviceClockFamily {
    const char* device;
    const ClockFamily* family;
};
std::span<const DeviceClockFamily> DeviceClockFamilies();

}  // namespace zelko
