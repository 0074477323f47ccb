// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the chip on the board may be used as the selected device: the one
// decision every command makes from the signature it read before its first
// erase, write, read or verify, in the window, in unattended runs and in
// zelko-cli. Two steps: what the signature says about the chip (JudgeChip),
// then what the command does about it for its use and its policy
// (DecideChip).
#pragma once

#include <array>
#include <string>

#include "core/devices/DeviceTable.h"

namespace zelko {

// What a signature says about the chip, against the selected device.
enum class ChipFit {
    Matches,  // the signature is one of the device's
    Locked,   // the chip answers 00 01 02: only an erase tells what it is
    Other,    // another device, or none of the table
    NoChip,   // all ones or all zeros: no chip answers (an empty socket, a
              // loose contact); the lines' level, not a signature
};

// What a command does when the chip on the board is another device than the
// selected one.
enum class OtherChip {
    Ask,     // someone is there: a question (No is the default), or the erase
             // selects the chip's device
    Refuse,  // nobody programs an image into another chip (an auto-program run)
    Accept,  // the user accepted another chip beforehand (zelko-cli --force)
};

// What a command is about to do with the chip.
enum class ChipUse {
    Write,          // writes without erasing first: a locked chip cannot take it
    EraseAndWrite,  // erases first: a locked chip may go on, the erase opens it
    Read,           // reads or verifies: a locked chip answers filler, and
                    // where no chip answers there is nothing to read
};

// What the command does next.
enum class ChipStep {
    GoOn,          // the chip is the device (or locked, and erased first)
    GoOnOther,     // another chip, accepted: beforehand, or a read, which
                   // goes on with a warning
    AskOther,      // ask whether to use another chip (No the default)
    AskErase,      // a locked chip about to be written: ask whether to erase it
                   // now (No the default)
    RefuseOther,   // stop: the chip is not the device (FailureClass WrongChip)
    RefuseLocked,  // stop: the chip is locked (FailureClass LockedChip)
};

// True for a signature that no chip gives: all ones or all zeros.
bool NoChipAnswers(const std::array<int, 3>& signature);

ChipFit JudgeChip(const DeviceRecord& device, const std::array<int, 3>& signature);

ChipStep DecideChip(ChipFit fit, ChipUse use, OtherChip policy);

// How messages name the chip a signature belongs to: its device's name,
// "Unknown ATMEL device" for another signature of Atmel's, else "Unknown
// device".
std::string ChipFoundName(const std::array<int, 3>& signature);

}  // namespace zelko
