// SPDX-License-Identifier: GPL-3.0-or-later
// Catalogue ids of the texts about the serial-number state file and about a
// run stopped by a signal (rows in core/text/MessageCatalogueExtra.cpp).
#pragma once

namespace zelko {

enum SafetyText : int {
    // The serial-number state beside a project.
    kCounterDamagedNoCopy = 2300,
    kCounterDamagedCopyDamaged = 2301,
    kCounterDamagedCopyUsed = 2302,
    kCounterMissingCopyUsed = 2303,
    kCounterMissingCopyDamaged = 2304,
    kCounterCopyNotKept = 2305,
    kCounterReasonEmpty = 2306,
    kCounterReasonBadLine = 2307,
    kCounterReasonCheck = 2308,
    kCounterReasonNoRecord = 2309,
    kCounterReasonTooLarge = 2310,
    kNotRegularFile = 2311,

    // A run stopped by a signal.
    kProgrammedUpTo = 2312,
    kStopSignalReceived = 2313,
    kAutoProgramStopped = 2314,
};

}  // namespace zelko
