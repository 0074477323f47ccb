// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the chip on the board may be written as the selected device: the
// one decision every command makes from the signature it read before its
// first erase or write, in the window, in unattended runs and in zelko-cli.
#pragma once

#include <array>
#include <string>

#include "core/devices/DeviceTable.h"

namespace zelko {

enum class ChipFit {
    Matches,  // the signature is one of the device's
    Locked,   // the chip answers 00 01 02: only an erase tells what it is
    Other,    // another device, or none of the table
};

struct ChipDecision {
    ChipFit fit = ChipFit::Other;
    // Go on writing: the chip is the device, or it is locked and the command
    // erases it first (the erase reads the signature again and stops on
    // another chip).
    bool mayWrite = false;
};

ChipDecision DecideChipBeforeWrite(const DeviceRecord& device, const std::array<int, 3>& signature,
                                   bool erasesFirst);

// How messages name the chip a signature belongs to: its device's name,
// "Unknown ATMEL device" for another signature of Atmel's, else "Unknown
// device".
std::string ChipFoundName(const std::array<int, 3>& signature);

}  // namespace zelko
