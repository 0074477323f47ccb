// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue ids of the clock-source texts (rows in
// core/text/MessageCatalogueClocks.cpp, in English and Russian).
#pragma once

#include <span>

#include "core/text/Messages.h"

namespace zelko {

// The rows of these texts, looked up by Translate like the others.
std::span<const CatalogueRow> ClockMessages();

enum ClockText : int {
    // What a combination of the clock-select fuses selects. Each reads as the
    // object of "selects ..." and can stand alone after the fuse bits.
    kClockNoClockFuses = 2600,
    kClockExternalOnXtal1 = 2601,
    kClockExternalOnClki = 2602,
    kClockRc1MHz = 2603,
    kClockRc2MHz = 2604,
    kClockRc4MHz = 2605,
    kClockRc8MHz = 2606,
    kClockRc4_8MHz = 2607,
    kClockRc9_6MHz = 2608,
    kClockRcCalibrated = 2609,
    kClockRcTiny15Mode = 2610,
    kClockInternal128kHz = 2611,
    kClockInternalUlp32kHz = 2612,
    kClockExternalRcTo0_9MHz = 2613,
    kClockExternalRc0_9To3MHz = 2614,
    kClockExternalRc3To8MHz = 2615,
    kClockExternalRc8To12MHz = 2616,
    kClockLowFrequencyCrystal = 2617,
    kClockLowFrequencyCrystalU4Only = 2618,
    kClockCeramic0_4To0_9MHz = 2619,
    kClockCrystal0_9To3MHz = 2620,
    kClockCrystal3To8MHz = 2621,
    kClockCrystal8To16MHz = 2622,
    kClockCrystalFrom8MHz = 2623,
    kClockCrystal1To16MHzCkopt = 2624,
    kClockFullSwing0_4To20MHz = 2625,
    kClockFullSwing0_4To16MHz = 2626,
    kClockPllFromRc = 2627,
    kClockPllFromCrystal = 2628,
    kClockPllFromExternalClock = 2629,
    kClockCrystalFeedingPll = 2630,
    kClockTransceiverCrystal = 2631,
    kClockReserved = 2632,
    kClockDividedBy8 = 2633,  // appended when CKDIV8 is programmed

    // Composed lines.
    kClockLine = 2640,              // "Clock: <bits> — <what they select>"
    kClockStopsWithoutSource = 2641,  // the warning for an external source
    kClockReservedWarning = 2642,   // the warning for a reserved combination
    kClockLineNoFuses = 2643,       // "Clock: no clock-select fuses"
};

}  // namespace zelko
