// SPDX-License-Identifier: GPL-3.0-or-later
// The clock-select tables of the supported chip families. Each table has one
// row for every combination of the clock-select bits as written on the chip
// (1 = unprogrammed), in the order the datasheets list them; a row whose
// meaning depends on CKOPT appears once for each of its values.
#include "core/devices/ClockSources.h"

#include <array>
#include <iterator>
#include <string_view>

#include "core/text/Messages.h"
#include "core/devices/DeviceTable.h"
#include "core/devices/LockFuseTable.h"

namespace zelko {
namespace {

// Marks a row that matches whatever the family's option fuse reads. It is also Select's option
// value when there is no option fuse to read. A written bit is only 0 or 1, so a row that names 0
// or 1 never matches while the option stays at -1.
constexpr int kEither = -1;

using K = ClockKind;

// ATmega8/8A, ATmega16/16A, ATmega32/32A, ATmega64/64A, ATmega128/128A,
// ATmega8515, ATmega8535: four CKSEL bits and CKOPT, which widens the crystal
// oscillator to the full 1-16 MHz range when programmed.
constexpr ClockRow kCkoptRows[] = {
    {"0000", kEither, K::ExternalClock, msg::ClockExternalOnXtal1},
    {"0001", kEither, K::InternalRc, msg::ClockRc1MHz},
    {"0010", kEither, K::InternalRc, msg::ClockRc2MHz},
    {"0011", kEither, K::InternalRc, msg::ClockRc4MHz},
    {"0100", kEither, K::InternalRc, msg::ClockRc8MHz},
    {"0101", kEither, K::ExternalRc, msg::ClockExternalRcTo0_9MHz},
    {"0110", kEither, K::ExternalRc, msg::ClockExternalRc0_9To3MHz},
    {"0111", kEither, K::ExternalRc, msg::ClockExternalRc3To8MHz},
    {"1000", kEither, K::ExternalRc, msg::ClockExternalRc8To12MHz},
    {"1001", kEither, K::LowFrequencyCrystal, msg::ClockLowFrequencyCrystal},
    {"1010", 1, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1010", 0, K::Crystal, msg::ClockCrystal1To16MHzCkopt},
    {"1011", 1, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1011", 0, K::Crystal, msg::ClockCrystal1To16MHzCkopt},
    {"1100", 1, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1100", 0, K::Crystal, msg::ClockCrystal1To16MHzCkopt},
    {"1101", 1, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1101", 0, K::Crystal, msg::ClockCrystal1To16MHzCkopt},
    {"1110", 1, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1110", 0, K::Crystal, msg::ClockCrystal1To16MHzCkopt},
    {"1111", 1, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1111", 0, K::Crystal, msg::ClockCrystal1To16MHzCkopt},
};

// ATtiny13/13A: two CKSEL bits.
constexpr ClockRow kTiny13Rows[] = {
    {"00", kEither, K::ExternalClock, msg::ClockExternalOnClki},
    {"01", kEither, K::InternalRc, msg::ClockRc4_8MHz},
    {"10", kEither, K::InternalRc, msg::ClockRc9_6MHz},
    {"11", kEither, K::InternalLowFrequency, msg::ClockInternal128kHz},
};

// ATtiny2313/2313A, ATtiny4313.
constexpr ClockRow kTiny2313Rows[] = {
    {"0000", kEither, K::ExternalClock, msg::ClockExternalOnXtal1},
    {"0001", kEither, K::Reserved, msg::ClockReserved},
    {"0010", kEither, K::InternalRc, msg::ClockRc4MHz},
    {"0011", kEither, K::InternalRc, msg::ClockRc4MHz},
    {"0100", kEither, K::InternalRc, msg::ClockRc8MHz},
    {"0101", kEither, K::InternalRc, msg::ClockRc8MHz},
    {"0110", kEither, K::InternalLowFrequency, msg::ClockInternal128kHz},
    {"0111", kEither, K::Reserved, msg::ClockReserved},
    {"1000", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1001", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1010", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1011", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1100", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1101", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1110", kEither, K::Crystal, msg::ClockCrystalFrom8MHz},
    {"1111", kEither, K::Crystal, msg::ClockCrystalFrom8MHz},
};

// ATtiny24/24A, ATtiny44/44A, ATtiny84/84A.
constexpr ClockRow kTiny24Rows[] = {
    {"0000", kEither, K::ExternalClock, msg::ClockExternalOnClki},
    {"0001", kEither, K::Reserved, msg::ClockReserved},
    {"0010", kEither, K::InternalRc, msg::ClockRc8MHz},
    {"0011", kEither, K::Reserved, msg::ClockReserved},
    {"0100", kEither, K::InternalLowFrequency, msg::ClockInternal128kHz},
    {"0101", kEither, K::Reserved, msg::ClockReserved},
    {"0110", kEither, K::LowFrequencyCrystal, msg::ClockLowFrequencyCrystal},
    {"0111", kEither, K::Reserved, msg::ClockReserved},
    {"1000", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1001", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1010", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1011", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1100", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1101", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1110", kEither, K::Crystal, msg::ClockCrystalFrom8MHz},
    {"1111", kEither, K::Crystal, msg::ClockCrystalFrom8MHz},
};

// ATtiny43U: no crystal oscillator.
constexpr ClockRow kTiny43uRows[] = {
    {"0000", kEither, K::ExternalClock, msg::ClockExternalOnClki},
    {"0001", kEither, K::Reserved, msg::ClockReserved},
    {"0010", kEither, K::InternalRc, msg::ClockRc8MHz},
    {"0011", kEither, K::Reserved, msg::ClockReserved},
    {"0100", kEither, K::InternalLowFrequency, msg::ClockInternal128kHz},
    {"0101", kEither, K::Reserved, msg::ClockReserved},
    {"0110", kEither, K::Reserved, msg::ClockReserved},
    {"0111", kEither, K::Reserved, msg::ClockReserved},
    {"1000", kEither, K::Reserved, msg::ClockReserved},
    {"1001", kEither, K::Reserved, msg::ClockReserved},
    {"1010", kEither, K::Reserved, msg::ClockReserved},
    {"1011", kEither, K::Reserved, msg::ClockReserved},
    {"1100", kEither, K::Reserved, msg::ClockReserved},
    {"1101", kEither, K::Reserved, msg::ClockReserved},
    {"1110", kEither, K::Reserved, msg::ClockReserved},
    {"1111", kEither, K::Reserved, msg::ClockReserved},
};

// ATtiny87, ATtiny167.
constexpr ClockRow kTiny167Rows[] = {
    {"0000", kEither, K::ExternalClock, msg::ClockExternalOnClki},
    {"0001", kEither, K::Reserved, msg::ClockReserved},
    {"0010", kEither, K::InternalRc, msg::ClockRc8MHz},
    {"0011", kEither, K::InternalLowFrequency, msg::ClockInternal128kHz},
    {"0100", kEither, K::LowFrequencyCrystal, msg::ClockLowFrequencyCrystal},
    {"0101", kEither, K::LowFrequencyCrystal, msg::ClockLowFrequencyCrystal},
    {"0110", kEither, K::Reserved, msg::ClockReserved},
    {"0111", kEither, K::Reserved, msg::ClockReserved},
    {"1000", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1001", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1010", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1011", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1100", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1101", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1110", kEither, K::Crystal, msg::ClockCrystal8To16MHz},
    {"1111", kEither, K::Crystal, msg::ClockCrystal8To16MHz},
};

// ATtiny25, ATtiny45, ATtiny85: the PLL and the ATtiny15 compatibility mode.
constexpr ClockRow kTiny85Rows[] = {
    {"0000", kEither, K::ExternalClock, msg::ClockExternalOnClki},
    {"0001", kEither, K::PllInternal, msg::ClockPllFromRc},
    {"0010", kEither, K::InternalRc, msg::ClockRc8MHz},
    {"0011", kEither, K::InternalRc, msg::ClockRcTiny15Mode},
    {"0100", kEither, K::InternalLowFrequency, msg::ClockInternal128kHz},
    {"0101", kEither, K::Reserved, msg::ClockReserved},
    {"0110", kEither, K::LowFrequencyCrystal, msg::ClockLowFrequencyCrystal},
    {"0111", kEither, K::Reserved, msg::ClockReserved},
    {"1000", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1001", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1010", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1011", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1100", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1101", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1110", kEither, K::Crystal, msg::ClockCrystalFrom8MHz},
    {"1111", kEither, K::Crystal, msg::ClockCrystalFrom8MHz},
};

// ATtiny261A, ATtiny461/461A, ATtiny861/861A.
constexpr ClockRow kTiny861Rows[] = {
    {"0000", kEither, K::ExternalClock, msg::ClockExternalOnClki},
    {"0001", kEither, K::PllInternal, msg::ClockPllFromRc},
    {"0010", kEither, K::InternalRc, msg::ClockRc8MHz},
    {"0011", kEither, K::InternalLowFrequency, msg::ClockInternal128kHz},
    {"0100", kEither, K::LowFrequencyCrystal, msg::ClockLowFrequencyCrystal},
    {"0101", kEither, K::Reserved, msg::ClockReserved},
    {"0110", kEither, K::Reserved, msg::ClockReserved},
    {"0111", kEither, K::Reserved, msg::ClockReserved},
    {"1000", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1001", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1010", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1011", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1100", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1101", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1110", kEither, K::Crystal, msg::ClockCrystalFrom8MHz},
    {"1111", kEither, K::Crystal, msg::ClockCrystalFrom8MHz},
};

// ATtiny48, ATtiny88: only CKSEL1..0 choose the source, with CKSEL3..2 left
// at 11; any other CKSEL3..2 is not a documented setting.
constexpr ClockRow kTiny88Rows[] = {
    {"0000", kEither, K::Reserved, msg::ClockReserved},
    {"0001", kEither, K::Reserved, msg::ClockReserved},
    {"0010", kEither, K::Reserved, msg::ClockReserved},
    {"0011", kEither, K::Reserved, msg::ClockReserved},
    {"0100", kEither, K::Reserved, msg::ClockReserved},
    {"0101", kEither, K::Reserved, msg::ClockReserved},
    {"0110", kEither, K::Reserved, msg::ClockReserved},
    {"0111", kEither, K::Reserved, msg::ClockReserved},
    {"1000", kEither, K::Reserved, msg::ClockReserved},
    {"1001", kEither, K::Reserved, msg::ClockReserved},
    {"1010", kEither, K::Reserved, msg::ClockReserved},
    {"1011", kEither, K::Reserved, msg::ClockReserved},
    {"1100", kEither, K::ExternalClock, msg::ClockExternalOnClki},
    {"1101", kEither, K::Reserved, msg::ClockReserved},
    {"1110", kEither, K::InternalRc, msg::ClockRc8MHz},
    {"1111", kEither, K::InternalLowFrequency, msg::ClockInternal128kHz},
};

// ATtiny441, ATtiny841 (and, with the crystal's upper limit left open,
// ATtiny1634): the 32 kHz ultra-low-power oscillator instead of 128 kHz.
constexpr ClockRow kTiny841Rows[] = {
    {"0000", kEither, K::ExternalClock, msg::ClockExternalOnClki},
    {"0001", kEither, K::Reserved, msg::ClockReserved},
    {"0010", kEither, K::InternalRc, msg::ClockRc8MHz},
    {"0011", kEither, K::Reserved, msg::ClockReserved},
    {"0100", kEither, K::InternalLowFrequency, msg::ClockInternalUlp32kHz},
    {"0101", kEither, K::Reserved, msg::ClockReserved},
    {"0110", kEither, K::Reserved, msg::ClockReserved},
    {"0111", kEither, K::Reserved, msg::ClockReserved},
    {"1000", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1001", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1010", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1011", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1100", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1101", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1110", kEither, K::Crystal, msg::ClockCrystal8To16MHz},
    {"1111", kEither, K::Crystal, msg::ClockCrystal8To16MHz},
};

// The same rows as kTiny841Rows, except that CKSEL 1110 and 1111 use the crystal text without an
// upper limit. Table 5 points at this family, so an ATtiny1634 never shows the 8-16 MHz wording.
constexpr ClockRow kTiny1634Rows[] = {
    {"0000", kEither, K::ExternalClock, msg::ClockExternalOnClki},
    {"0001", kEither, K::Reserved, msg::ClockReserved},
    {"0010", kEither, K::InternalRc, msg::ClockRc8MHz},
    {"0011", kEither, K::Reserved, msg::ClockReserved},
    {"0100", kEither, K::InternalLowFrequency, msg::ClockInternalUlp32kHz},
    {"0101", kEither, K::Reserved, msg::ClockReserved},
    {"0110", kEither, K::Reserved, msg::ClockReserved},
    {"0111", kEither, K::Reserved, msg::ClockReserved},
    {"1000", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1001", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1010", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1011", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1100", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1101", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1110", kEither, K::Crystal, msg::ClockCrystalFrom8MHz},
    {"1111", kEither, K::Crystal, msg::ClockCrystalFrom8MHz},
};

// ATtiny828: two CKSEL bits, no crystal oscillator.
constexpr ClockRow kTiny828Rows[] = {
    {"00", kEither, K::ExternalClock, msg::ClockExternalOnClki},
    {"01", kEither, K::Reserved, msg::ClockReserved},
    {"10", kEither, K::InternalRc, msg::ClockRc8MHz},
    {"11", kEither, K::InternalLowFrequency, msg::ClockInternalUlp32kHz},
};

// ATmega48A/PA/88A/PA/168A/PA/328/P, ATA6602/6612/6603/6613 and, with the
// same table, ATmega164A/PA/324A/PA/644A/PA/1284/P.
constexpr ClockRow kMegaX8Rows[] = {
    {"0000", kEither, K::ExternalClock, msg::ClockExternalOnXtal1},
    {"0001", kEither, K::Reserved, msg::ClockReserved},
    {"0010", kEither, K::InternalRc, msg::ClockRc8MHz},
    {"0011", kEither, K::InternalLowFrequency, msg::ClockInternal128kHz},
    {"0100", kEither, K::LowFrequencyCrystal, msg::ClockLowFrequencyCrystal},
    {"0101", kEither, K::LowFrequencyCrystal, msg::ClockLowFrequencyCrystal},
    {"0110", kEither, K::Crystal, msg::ClockFullSwing0_4To20MHz},
    {"0111", kEither, K::Crystal, msg::ClockFullSwing0_4To20MHz},
    {"1000", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1001", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1010", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1011", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1100", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1101", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1110", kEither, K::Crystal, msg::ClockCrystal8To16MHz},
    {"1111", kEither, K::Crystal, msg::ClockCrystal8To16MHz},
};

// ATmega640/1280/1281/2560/2561: as above, the full-swing oscillator to 16 MHz.
constexpr ClockRow kMegaX0Rows[] = {
    {"0000", kEither, K::ExternalClock, msg::ClockExternalOnXtal1},
    {"0001", kEither, K::Reserved, msg::ClockReserved},
    {"0010", kEither, K::InternalRc, msg::ClockRc8MHz},
    {"0011", kEither, K::InternalLowFrequency, msg::ClockInternal128kHz},
    {"0100", kEither, K::LowFrequencyCrystal, msg::ClockLowFrequencyCrystal},
    {"0101", kEither, K::LowFrequencyCrystal, msg::ClockLowFrequencyCrystal},
    {"0110", kEither, K::Crystal, msg::ClockFullSwing0_4To16MHz},
    {"0111", kEither, K::Crystal, msg::ClockFullSwing0_4To16MHz},
    {"1000", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1001", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1010", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1011", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1100", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1101", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1110", kEither, K::Crystal, msg::ClockCrystal8To16MHz},
    {"1111", kEither, K::Crystal, msg::ClockCrystal8To16MHz},
};

// ATmega48PB/88PB/168PB/328PB, ATmega324PB: no full-swing oscillator.
constexpr ClockRow kMegaPbRows[] = {
    {"0000", kEither, K::ExternalClock, msg::ClockExternalOnXtal1},
    {"0001", kEither, K::Reserved, msg::ClockReserved},
    {"0010", kEither, K::InternalRc, msg::ClockRc8MHz},
    {"0011", kEither, K::InternalLowFrequency, msg::ClockInternal128kHz},
    {"0100", kEither, K::LowFrequencyCrystal, msg::ClockLowFrequencyCrystal},
    {"0101", kEither, K::LowFrequencyCrystal, msg::ClockLowFrequencyCrystal},
    {"0110", kEither, K::Reserved, msg::ClockReserved},
    {"0111", kEither, K::Reserved, msg::ClockReserved},
    {"1000", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1001", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1010", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1011", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1100", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1101", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1110", kEither, K::Crystal, msg::ClockCrystal8To16MHz},
    {"1111", kEither, K::Crystal, msg::ClockCrystal8To16MHz},
};

// ATmega162, AT90CAN32/64/128.
constexpr ClockRow kMega162Rows[] = {
    {"0000", kEither, K::ExternalClock, msg::ClockExternalOnXtal1},
    {"0001", kEither, K::Reserved, msg::ClockReserved},
    {"0010", kEither, K::InternalRc, msg::ClockRc8MHz},
    {"0011", kEither, K::Reserved, msg::ClockReserved},
    {"0100", kEither, K::LowFrequencyCrystal, msg::ClockLowFrequencyCrystal},
    {"0101", kEither, K::LowFrequencyCrystal, msg::ClockLowFrequencyCrystal},
    {"0110", kEither, K::LowFrequencyCrystal, msg::ClockLowFrequencyCrystal},
    {"0111", kEither, K::LowFrequencyCrystal, msg::ClockLowFrequencyCrystal},
    {"1000", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1001", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1010", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1011", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1100", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1101", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1110", kEither, K::Crystal, msg::ClockCrystalFrom8MHz},
    {"1111", kEither, K::Crystal, msg::ClockCrystalFrom8MHz},
};

// ATmega165A/PA, ATmega169A/PA, ATmega325/3250/329/3290/645/6450/649/6490.
constexpr ClockRow kMega169Rows[] = {
    {"0000", kEither, K::ExternalClock, msg::ClockExternalOnXtal1},
    {"0001", kEither, K::Reserved, msg::ClockReserved},
    {"0010", kEither, K::InternalRc, msg::ClockRc8MHz},
    {"0011", kEither, K::Reserved, msg::ClockReserved},
    {"0100", kEither, K::Reserved, msg::ClockReserved},
    {"0101", kEither, K::Reserved, msg::ClockReserved},
    {"0110", kEither, K::LowFrequencyCrystal, msg::ClockLowFrequencyCrystal},
    {"0111", kEither, K::LowFrequencyCrystal, msg::ClockLowFrequencyCrystal},
    {"1000", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1001", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1010", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1011", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1100", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1101", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1110", kEither, K::Crystal, msg::ClockCrystalFrom8MHz},
    {"1111", kEither, K::Crystal, msg::ClockCrystalFrom8MHz},
};

// AT90USB646/647/1286/1287, ATmega32U6, ATmega16U4/32U4: the low-power
// crystal oscillator, a 32 kHz crystal, the internal RC oscillator.
constexpr ClockRow kUsbLargeRows[] = {
    {"0000", kEither, K::ExternalClock, msg::ClockExternalOnXtal1},
    {"0001", kEither, K::Reserved, msg::ClockReserved},
    {"0010", kEither, K::InternalRc, msg::ClockRc8MHz},
    {"0011", kEither, K::Reserved, msg::ClockReserved},
    {"0100", kEither, K::LowFrequencyCrystal, msg::ClockLowFrequencyCrystal},
    {"0101", kEither, K::LowFrequencyCrystal, msg::ClockLowFrequencyCrystal},
    {"0110", kEither, K::Reserved, msg::ClockReserved},
    {"0111", kEither, K::Reserved, msg::ClockReserved},
    {"1000", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1001", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1010", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1011", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1100", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1101", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1110", kEither, K::Crystal, msg::ClockCrystal8To16MHz},
    {"1111", kEither, K::Crystal, msg::ClockCrystal8To16MHz},
};

// The device rows "ATmega16U2/16U4" and "ATmega32U2/32U4" stand for two chips
// each; they differ only in the 32 kHz crystal, which the U2 chips lack.
constexpr ClockRow kMegaU2U4Rows[] = {
    {"0000", kEither, K::ExternalClock, msg::ClockExternalOnXtal1},
    {"0001", kEither, K::Reserved, msg::ClockReserved},
    {"0010", kEither, K::InternalRc, msg::ClockRc8MHz},
    {"0011", kEither, K::Reserved, msg::ClockReserved},
    {"0100", kEither, K::LowFrequencyCrystal, msg::ClockLowFrequencyCrystalU4Only},
    {"0101", kEither, K::LowFrequencyCrystal, msg::ClockLowFrequencyCrystalU4Only},
    {"0110", kEither, K::Reserved, msg::ClockReserved},
    {"0111", kEither, K::Reserved, msg::ClockReserved},
    {"1000", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1001", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1010", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1011", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1100", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1101", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1110", kEither, K::Crystal, msg::ClockCrystal8To16MHz},
    {"1111", kEither, K::Crystal, msg::ClockCrystal8To16MHz},
};

// AT90USB82/162, ATmega8U2 (and the other U2 chips): no 32 kHz crystal.
constexpr ClockRow kUsbSmallRows[] = {
    {"0000", kEither, K::ExternalClock, msg::ClockExternalOnXtal1},
    {"0001", kEither, K::Reserved, msg::ClockReserved},
    {"0010", kEither, K::InternalRc, msg::ClockRc8MHz},
    {"0011", kEither, K::Reserved, msg::ClockReserved},
    {"0100", kEither, K::Reserved, msg::ClockReserved},
    {"0101", kEither, K::Reserved, msg::ClockReserved},
    {"0110", kEither, K::Reserved, msg::ClockReserved},
    {"0111", kEither, K::Reserved, msg::ClockReserved},
    {"1000", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1001", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1010", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1011", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1100", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1101", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1110", kEither, K::Crystal, msg::ClockCrystal8To16MHz},
    {"1111", kEither, K::Crystal, msg::ClockCrystal8To16MHz},
};

// AT90PWM2/3/2B/3B/81/216/316, ATmega16M1/32M1/64M1: the 64 MHz PLL divided
// by four gives a 16 MHz system clock, fed by the RC oscillator, a crystal or
// an external clock.
constexpr ClockRow kPwmRows[] = {
    {"0000", kEither, K::ExternalClock, msg::ClockExternalOnXtal1},
    {"0001", kEither, K::PllExternal, msg::ClockPllFromExternalClock},
    {"0010", kEither, K::InternalRc, msg::ClockRc8MHz},
    {"0011", kEither, K::PllInternal, msg::ClockPllFromRc},
    {"0100", kEither, K::Crystal, msg::ClockCrystalFeedingPll},
    {"0101", kEither, K::PllExternal, msg::ClockPllFromCrystal},
    {"0110", kEither, K::Reserved, msg::ClockReserved},
    {"0111", kEither, K::Reserved, msg::ClockReserved},
    {"1000", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1001", kEither, K::Crystal, msg::ClockCeramic0_4To0_9MHz},
    {"1010", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1011", kEither, K::Crystal, msg::ClockCrystal0_9To3MHz},
    {"1100", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1101", kEither, K::Crystal, msg::ClockCrystal3To8MHz},
    {"1110", kEither, K::Crystal, msg::ClockCrystalFrom8MHz},
    {"1111", kEither, K::Crystal, msg::ClockCrystalFrom8MHz},
};

// ATmega64xRFR2, ATmega128RFA1, ATmega128xRFR2, ATmega256xRFR2: the radio
// transceiver's 16 MHz crystal drives the system clock.
constexpr ClockRow kRfr2Rows[] = {
    {"0000", kEither, K::ExternalClock, msg::ClockExternalOnClki},
    {"0001", kEither, K::Reserved, msg::ClockReserved},
    {"0010", kEither, K::InternalRc, msg::ClockRcCalibrated},
    {"0011", kEither, K::InternalLowFrequency, msg::ClockInternal128kHz},
    {"0100", kEither, K::Reserved, msg::ClockReserved},
    {"0101", kEither, K::Reserved, msg::ClockReserved},
    {"0110", kEither, K::Crystal, msg::ClockTransceiverCrystal},
    {"0111", kEither, K::Crystal, msg::ClockTransceiverCrystal},
    {"1000", kEither, K::Reserved, msg::ClockReserved},
    {"1001", kEither, K::Reserved, msg::ClockReserved},
    {"1010", kEither, K::Reserved, msg::ClockReserved},
    {"1011", kEither, K::Reserved, msg::ClockReserved},
    {"1100", kEither, K::Reserved, msg::ClockReserved},
    {"1101", kEither, K::Reserved, msg::ClockReserved},
    {"1110", kEither, K::Reserved, msg::ClockReserved},
    {"1111", kEither, K::Reserved, msg::ClockReserved},
};

// kCkopt and kTiny26 share kCkoptRows and the CKOPT option fuse, and Select tells them apart only
// by address (family == &kTiny26). They must therefore stay separate objects, and a table that
// needs the PLLCK rule must point at kTiny26, as table 8 does. With CKSEL written 1010 and CKOPT
// written 0, the row 1010/0 matches and gives the 1-16 MHz crystal; with CKOPT written 1 it gives
// the ceramic 0.4-0.9 MHz row.
constexpr ClockFamily kCkopt{"CKSEL with CKOPT (ATmega8 style)", 4, "CKOPT", kCkoptRows};
// ATtiny26: as above, and PLLCK programmed with CKSEL 0001 runs it from the
// PLL (handled in Select below).
constexpr ClockFamily kTiny26{"ATtiny26", 4, "CKOPT", kCkoptRows};
// With ckselBits at 2, Select reads only CKSEL1 and CKSEL0 and builds a two-character string,
// which matches these two-character rows. The null option fuse leaves the option at kEither, and
// every row of kTiny13Rows is kEither.
constexpr ClockFamily kTiny13{"ATtiny13", 2, nullptr, kTiny13Rows};
constexpr ClockFamily kTiny2313{"ATtiny2313/4313", 4, nullptr, kTiny2313Rows};
// Table 2 maps here, but ATtiny43U, ATtiny87 and ATtiny167 share that table and are sent to their
// own families by name before the table is consulted.
constexpr ClockFamily kTiny24{"ATtiny24/44/84", 4, nullptr, kTiny24Rows};
// Reached only through the device-name list and never through a table number. Every code except
// the external clock, the 8 MHz RC and the 128 kHz oscillator falls on a Reserved row and draws
// the reserved warning.
constexpr ClockFamily kTiny43u{"ATtiny43U", 4, nullptr, kTiny43uRows};
constexpr ClockFamily kTiny167{"ATtiny87/167", 4, nullptr, kTiny167Rows};
// Table 6's family. CKSEL 0001 is PllInternal, so the PLL setting needs no outside source and
// draws no warning.
constexpr ClockFamily kTiny85{"ATtiny25/45/85", 4, nullptr, kTiny85Rows};
constexpr ClockFamily kTiny861{"ATtiny261/461/861", 4, nullptr, kTiny861Rows};
// Select still reads all four CKSEL bits here. An ATtiny48/88 whose CKSEL3..2 are not 11 therefore
// lands on a Reserved row, e.g. CKSEL 1011, and gets the reserved warning.
constexpr ClockFamily kTiny88{"ATtiny48/88", 4, nullptr, kTiny88Rows};
// Table 3's family. CKSEL 0100 here is the 32 kHz ultra-low-power oscillator, an internal kind, so
// it draws no warning.
constexpr ClockFamily kTiny841{"ATtiny441/841", 4, nullptr, kTiny841Rows};
constexpr ClockFamily kTiny1634{"ATtiny1634", 4, nullptr, kTiny1634Rows};
constexpr ClockFamily kTiny828{"ATtiny828", 2, nullptr, kTiny828Rows};
// Serves tables 10, 25, 26 and 32 and, by name, the ATmega1284/1284P.
constexpr ClockFamily kMegaX8{"ATmega x8/x4", 4, nullptr, kMegaX8Rows};
// Serves tables 35 and 36. The RFR2/RFA1 chips that share table 35 are sent to kRfr2 by name.
constexpr ClockFamily kMegaX0{"ATmega x0/x1", 4, nullptr, kMegaX0Rows};
// Serves tables 27 and 34 and, by name, ATmega48PB/88PB/168PB. Those chips share table 25 with the
// kMegaX8 chips, whose 0110/0111 full-swing rows are Reserved here.
constexpr ClockFamily kMegaPb{"ATmega PB", 4, nullptr, kMegaPbRows};
// Serves tables 19 and 29.
constexpr ClockFamily kMega162{"ATmega162, AT90CAN", 4, nullptr, kMega162Rows};
// Serves tables 21, 30 and 33.
constexpr ClockFamily kMega169{"ATmega165/169/325/329/645/649", 4, nullptr, kMega169Rows};
// Serves table 11 and, by name, the ATmega32U6, which shares table 16 with the CKOPT chips.
constexpr ClockFamily kUsbLarge{"AT90USB64/128, ATmega32U6", 4, nullptr, kUsbLargeRows};
// One family stands for both chips of each device row. The 32 kHz crystal rows carry a U4-only
// text instead of the family being split in two.
constexpr ClockFamily kMegaU2U4{"ATmega16U2/16U4, ATmega32U2/32U4", 4, nullptr, kMegaU2U4Rows};
// Serves table 37 and, by name, the ATmega8U2, which shares table 13 with the CKOPT chips.
constexpr ClockFamily kUsbSmall{"AT90USB82/162, ATmega8U2", 4, nullptr, kUsbSmallRows};
// Serves tables 14, 31 and 38. Its rows mix PllInternal and PllExternal, so the warning depends on
// which source feeds the PLL: CKSEL 0011 gives none, while 0101 gives a crystal warning.
constexpr ClockFamily kPwm{"AT90PWM, ATmega M1", 4, nullptr, kPwmRows};
// Reached only by name from kDeviceFamilies; no table number points here.
constexpr ClockFamily kRfr2{"ATmega RFR2/RFA1", 4, nullptr, kRfr2Rows};

// Each family defined above appears once here, 23 in all, including both kCkopt and kTiny26
// although their rows are the same. AllClockFamilies hands out exactly this list in this order.
constexpr const ClockFamily* kAllFamilies[] = {
    &kCkopt, &kTiny26, &kTiny13, &kTiny2313, &kTiny24, &kTiny43u, &kTiny167, &kTiny85,
    &kTiny861, &kTiny88, &kTiny841, &kTiny1634, &kTiny828, &kMegaX8, &kMegaX0, &kMegaPb,
    &kMega162, &kMega169, &kUsbLarge, &kMegaU2U4, &kUsbSmall, &kPwm, &kRfr2,
};

// The family of each lock/fuse table (by table number), for the chips whose
// fuse names the table carries.
constexpr std::array<const ClockFamily*, kLockFuseTableCount> kTableFamilies = {
    &kTiny13,    // 0: ATtiny13/13A
    &kTiny2313,  // 1: ATtiny2313/2313A, ATtiny4313
    &kTiny24,    // 2: ATtiny24/44/84 (ATtiny43U, ATtiny87/167 below)
    &kTiny841,   // 3: ATtiny441, ATtiny841
    &kTiny828,   // 4: ATtiny828
    &kTiny1634,  // 5: ATtiny1634
    &kTiny85,    // 6: ATtiny25/45/85
    nullptr,     // 7: AT86RF401
    &kTiny26,    // 8: ATtiny26
    &kTiny861,   // 9: ATtiny261/461/861 (ATtiny48/88 below)
    &kMegaX8,    // 10: ATmega48A/48PA (ATmega48PB below)
    &kUsbLarge,  // 11: AT90USB64x, AT90USB128x
    &kCkopt,     // 12: ATmega8/8A
    &kCkopt,     // 13: ATmega16/16A (ATmega8U2 below)
    &kPwm,       // 14: ATmega16M1/32M1/64M1
    &kMegaU2U4,  // 15: ATmega16U2/16U4, ATmega32U2/32U4
    &kCkopt,     // 16: ATmega32/32A (ATmega32U6 below)
    &kCkopt,     // 17: ATmega8515
    &kCkopt,     // 18: ATmega8535
    &kMega162,   // 19: ATmega162
    &kCkopt,     // 20: ATmega64/64A
    &kMega169,   // 21: ATmega165A/PA, ATmega169A/PA
    &kCkopt,     // 22: ATmega128/128A
    nullptr,     // 23: AT89S2051, AT89S4051
    nullptr,     // 24: AT89S51, AT89S52
    &kMegaX8,    // 25: ATmega88/168, ATA66xx (the PB chips below)
    &kMegaX8,    // 26: ATmega328/328P
    &kMegaPb,    // 27: ATmega328PB
    nullptr,     // 28: AT89S8253
    &kMega162,   // 29: AT90CAN32/64/128
    &kMega169,   // 30: ATmega325/3250/645/6450
    &kPwm,       // 31: AT90PWM2/3, AT90PWM2B/3B
    &kMegaX8,    // 32: ATmega164/324/644
    &kMega169,   // 33: ATmega329/3290/649/6490
    &kMegaPb,    // 34: ATmega324PB
    &kMegaX0,    // 35: ATmega640/1280/1281/2560/2561 (ATmega1284, RFR2 below)
    &kMegaX0,    // 36: (no device)
    &kUsbSmall,  // 37: AT90USB82, AT90USB162
    &kPwm,       // 38: AT90PWM81, AT90PWM216/316
};

// Devices that share a lock/fuse table with chips of another clock system.
constexpr DeviceClockFamily kDeviceFamilies[] = {
    {"ATtiny43U", &kTiny43u},
    {"ATtiny87", &kTiny167},
    {"ATtiny167", &kTiny167},
    {"ATtiny48", &kTiny88},
    {"ATtiny88", &kTiny88},
    {"ATmega48PB", &kMegaPb},
    {"ATmega88PB", &kMegaPb},
    {"ATmega168PB", &kMegaPb},
    {"ATmega8U2", &kUsbSmall},
    {"ATmega32U6", &kUsbLarge},
    {"ATmega1284/1284P", &kMegaX8},
    {"ATmega64xRFR2", &kRfr2},
    {"ATmega128RFA1", &kRfr2},
    {"ATmega128xRFR2", &kRfr2},
    {"ATmega256xRFR2", &kRfr2},
};

// The table position of the fuse with this name; -1 when the table has none.
int FuseIndex(const LockFuseTable& t, std::string_view name)
{
    // The count is clamped to 0..32 before fuseNames is indexed: a negative count searches
    // nothing, and a count above 32 is searched only up to 32. Null names are skipped, and the
    // first name equal to `name` wins, so with a duplicate name the lower index is returned.
    const int count = t.fuseCount < 0 ? 0 : (t.fuseCount > 32 ? 32 : t.fuseCount);
    for (int i = 0; i < count; ++i) {
        const char* n = t.fuseNames[static_cast<size_t>(i)];
        if (n && name == n)
            return i;
    }
    // Select tests each lookup against this -1 (index < 0 or >= 0) to tell a fuse the table lacks.
    return -1;
}

// A fuse as written on the chip: '0' programmed, '1' not.
char Written(const LockFuseSettings& s, int index)
{
    // A fuse stored as nonzero in the settings is programmed, and a programmed fuse is a 0 on the
    // chip. So a stored 1 becomes '0' and a stored 0 becomes '1', the same characters the clock
    // rows use. The index must be a position FuseIndex returned, which is all Select ever passes.
    return s.fuses[static_cast<size_t>(index)] != 0 ? '0' : '1';
}

// The answer for a device or table without clock-select fuses. Only the message id and its
// translated text are set; every other field keeps its default.
ClockSelection NoClockFuses()
{
    ClockSelection c;
    c.textId = msg::ClockNoClockFuses;
    c.text = Translate(msg::ClockNoClockFuses);
    return c;
}

// Reads the family's clock fuses from the settings by the table's fuse names and finds the
// matching row. It then applies the ATtiny26 PLLCK rule and CKDIV8. The text is translated last,
// so it follows whichever row or override won.
ClockSelection Select(const ClockFamily* family, const LockFuseTable& t, const LockFuseSettings& s)
{
    // Tables whose family entry is nullptr (the AT89 tables and the AT86RF401) arrive here as
    // nullptr, as do out-of-range table numbers.
    if (family == nullptr)
        return NoClockFuses();

    ClockSelection c;
    // Bits are appended from the highest CKSEL down, so the string reads CKSEL3..0 left to right,
    // like the rows. With CKSEL3 and CKSEL1 programmed, the string is "0101".
    for (int bit = family->ckselBits - 1; bit >= 0; --bit) {
        const int index = FuseIndex(t, "CKSEL" + std::to_string(bit));
        // One missing CKSEL name abandons the whole selection, including the bits already read.
        // The result is then the same as for a chip without clock fuses.
        if (index < 0)
            return NoClockFuses();
        c.cksel += Written(s, index);
    }
    // SUT1 with SUT0 is preferred, and a single SUT fuse is the fallback. If only one of SUT1/SUT0
    // exists and there is no SUT, sut stays empty and bits() leaves the SUT part out.
    const int sut1 = FuseIndex(t, "SUT1");
    const int sut0 = FuseIndex(t, "SUT0");
    const int sut = FuseIndex(t, "SUT");
    if (sut1 >= 0 && sut0 >= 0)
        c.sut = {Written(s, sut1), Written(s, sut0)};
    else if (sut >= 0)
        c.sut = {Written(s, sut)};

    // Without an option fuse in the family, or with its name missing from the table, option stays
    // kEither and c.option stays empty, so only kEither rows can match.
    int option = kEither;
    if (family->optionFuse) {
        const int index = FuseIndex(t, family->optionFuse);
        if (index >= 0) {
            // '0' or '1' minus '0' gives 0 or 1, for comparison with row.option. c.option keeps
            // the readable form, e.g. "CKOPT 0" for a programmed CKOPT.
            option = Written(s, index) - '0';
            c.option = std::string(family->optionFuse) + ' ' + Written(s, index);
        }
    }

    // The first row in table order wins. In kCkoptRows each CKOPT-dependent code has one row per
    // option value: for "1100", option 1 matches the 0.9-3 MHz crystal row and option 0 the 1-16
    // MHz one.
    const ClockRow* match = nullptr;
    for (const ClockRow& row : family->rows) {
        if (c.cksel == row.cksel && (row.option == kEither || row.option == option)) {
            match = &row;
            break;
        }
    }
    // A string that no row lists, such as a CKOPT-dependent code read while option is kEither,
    // ends as Reserved with the reserved text. That later makes needsExternal true.
    c.kind = match ? match->kind : ClockKind::Reserved;
    c.textId = match ? match->text : msg::ClockReserved;
    // True only when the matched row needed a specific option value. For "0001" in kCkoptRows the
    // row is kEither, so CKOPT does not count among the selecting bits.
    bool optionSelects = match && match->option != kEither;

    // Compared by address because kTiny26 and kCkopt share the same rows and the same option fuse.
    if (family == &kTiny26) {
        // PLLCK programmed with CKSEL 0001 runs the chip from the PLL (16 MHz,
        // locked to the internal RC oscillator); with any other CKSEL the
        // combination is not a documented setting.
        const int pllck = FuseIndex(t, "PLLCK");
        // When the table has no PLLCK name, the rule is skipped and the CKOPT row match stands.
        if (pllck >= 0) {
            // PLLCK is added to the option text in either state. The comma is left out when CKOPT
            // was not found, giving e.g. "CKOPT 1, PLLCK 0" or just "PLLCK 0".
            c.option += std::string(c.option.empty() ? "" : ", ") + "PLLCK " + Written(s, pllck);
            // Only a programmed PLLCK overrides the row match. It also sets optionSelects, so
            // selectBits names both option fuses, e.g. "CKSEL 0001, CKOPT 1, PLLCK 0".
            if (Written(s, pllck) == '0') {
                const bool pll = c.cksel == "0001";
                c.kind = pll ? ClockKind::PllInternal : ClockKind::Reserved;
                c.textId = pll ? msg::ClockPllFromRc : msg::ClockReserved;
                optionSelects = true;
            }
        }
    }

    // Families whose table has no CKDIV8 keep dividedBy8 at its default. A programmed CKDIV8
    // (written '0') sets it, and line() then appends the divided-by-8 text.
    if (const int ckdiv8 = FuseIndex(t, "CKDIV8"); ckdiv8 >= 0)
        c.dividedBy8 = Written(s, ckdiv8) == '0';

    // Derived from the final kind, so a PLLCK override to PllInternal clears the external-source
    // warning and an override to Reserved sets it.
    c.needsExternal = ClockNeedsExternalSource(c.kind);
    c.text = Translate(c.textId);
    // Only the option fuses that decided the row belong to the selecting bits.
    c.selectUsesOption = optionSelects;
    return c;
}

}  // namespace

// Each kind that does not run from an on-chip oscillator returns true, and so does Reserved, so an
// undocumented setting also draws a warning. None counts as internal. A value outside the listed
// cases leaves the switch and also returns true.
bool ClockNeedsExternalSource(ClockKind kind)
{
    switch (kind) {
    case ClockKind::None:
    case ClockKind::InternalRc:
    case ClockKind::InternalLowFrequency:
    case ClockKind::PllInternal:
        return false;
    case ClockKind::PllExternal:
    case ClockKind::ExternalClock:
    case ClockKind::Crystal:
    case ClockKind::LowFrequencyCrystal:
    case ClockKind::ExternalRc:
    case ClockKind::Reserved:
        break;
    }
    return true;
}

// Out-of-range numbers give nullptr, and so do the tables whose entry is nullptr. A table number
// alone never reaches the families kept only in the device-name list.
const ClockFamily* ClockFamilyOfTable(int lockFuseTableIndex)
{
    if (lockFuseTableIndex < 0 || lockFuseTableIndex >= kLockFuseTableCount)
        return nullptr;
    return kTableFamilies[static_cast<size_t>(lockFuseTableIndex)];
}

// A negative table number means no lock/fuse table and yields nullptr before any name check.
// Otherwise the device name is compared exactly, case included, with the override list, so
// "ATtiny88" gets the ATtiny48/88 family although its table 9 maps to ATtiny261/461/861. A null
// name or no match falls back to the table's family, which also turns a number above the table
// count into nullptr.
const ClockFamily* ClockFamilyOf(const DeviceRecord& device)
{
    if (device.lockFuseTableIndex < 0)
        return nullptr;
    if (device.name) {
        for (const DeviceClockFamily& d : kDeviceFamilies)
            if (std::string_view(device.name) == d.device)
                return d.family;
    }
    return ClockFamilyOfTable(device.lockFuseTableIndex);
}

// The range check comes first, so LockFuseTableAt is only handed a valid table number. Within
// range, the result follows the device's name overrides.
ClockSelection SelectedClock(const DeviceRecord& device, const LockFuseSettings& settings)
{
    if (device.lockFuseTableIndex < 0 || device.lockFuseTableIndex >= kLockFuseTableCount)
        return NoClockFuses();
    return Select(ClockFamilyOf(device), LockFuseTableAt(device.lockFuseTableIndex), settings);
}

// The same without a device, so the name overrides do not apply. A table shared by chips of two
// clock systems is read with the table's own family, e.g. table 13 with the CKOPT rows even for an
// ATmega8U2.
ClockSelection SelectedClockOfTable(int lockFuseTableIndex, const LockFuseSettings& settings)
{
    if (lockFuseTableIndex < 0 || lockFuseTableIndex >= kLockFuseTableCount)
        return NoClockFuses();
    return Select(ClockFamilyOfTable(lockFuseTableIndex), LockFuseTableAt(lockFuseTableIndex),
                  settings);
}

// A non-owning view over a static array, valid for the whole run of the program.
std::span<const ClockFamily* const> AllClockFamilies()
{
    return {kAllFamilies, std::size(kAllFamilies)};
}

// The name overrides that ClockFamilyOf checks first, in their listed order; the first exact name
// match wins.
std::span<const DeviceClockFamily> DeviceClockFamilies()
{
    return {kDeviceFamilies, std::size(kDeviceFamilies)};
}

// Only the bits that chose the source: the CKSEL string and, when the option fuse decided the row,
// the option text; SUT is left out. This gives e.g. "CKSEL 1110, CKOPT 0" for the 1-16 MHz
// crystal, but just "CKSEL 0000" for the external clock, whose row is kEither.
std::string ClockSelection::selectBits() const
{
    std::string s = "CKSEL " + cksel;
    if (selectUsesOption && !option.empty())
        s += ", " + option;
    return s;
}

// Every clock bit that was found, e.g. "CKSEL 1110, SUT 01, CKOPT 0". The SUT and option parts
// drop out when empty, and the option text appears even when it did not decide the row.
std::string ClockSelection::bits() const
{
    std::string s = "CKSEL " + cksel;
    if (!sut.empty())
        s += ", SUT " + sut;
    if (!option.empty())
        s += ", " + option;
    return s;
}

// When hasClockFuses() is false, only the text is shown. Otherwise the bits are shown with the
// text, and the divided-by-8 note is appended to the text when CKDIV8 is programmed.
std::string ClockSelection::line() const
{
    if (!hasClockFuses())
        return Text(msg::ClockLineNoFuses, text.c_str());
    const std::string what = dividedBy8 ? text + Translate(msg::ClockDividedBy8) : text;
    return Text(msg::ClockLine, bits().c_str(), what.c_str());
}

// Empty for internal sources, so a caller can test for an empty string. A Reserved setting names
// only its selecting bits; any other external source uses ClockStopsWithoutSource with both the
// selecting bits and the source text.
std::string ClockSelection::warning() const
{
    if (!needsExternal)
        return {};
    if (kind == ClockKind::Reserved)
        return Text(msg::ClockReservedWarning, selectBits().c_str());
    return Text(msg::ClockStopsWithoutSource, selectBits().c_str(), text.c_str());
}

}  // namespace zelko
