// SPDX-License-Identifier: GPL-3.0-or-later
// What a command returns: how it ended, why, the message it showed and what it
// read or wrote. A front end decides what to do next (an exit status, a
// colour, the next step) from these values and never from the wording of a
// message.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/buffers/MemoryBuffer.h"
#include "core/lockfuse/ChipCheck.h"

namespace zelko {

enum class CommandOutcome {
    None,        // no command has finished yet
    Done,        // the command did what it promises
    Failed,      // it could not be done (no port, a link error, a refusal of the
                 // board or the chip, nothing to work on); the user has been told why
    Cancelled,   // the user cancelled it, or answered No to its question
    Differs,     // a verify read the chip and found it different (memory, lock and fuse bits)
    NotBlank,    // the blank check found programmed bytes
    Locked,      // the chip answers with the locked signature 00 01 02 (after an
                 // erase: it is still locked)
    Unreadable,  // the chip's lock and fuse bits cannot be read, so there is no verdict
};

// A short English name, for logs and test messages.
constexpr const char* OutcomeName(CommandOutcome o)
{
    switch (o) {
    case CommandOutcome::None: return "none";
    case CommandOutcome::Done: return "done";
    case CommandOutcome::Failed: return "failed";
    case CommandOutcome::Cancelled: return "cancelled";
    case CommandOutcome::Differs: return "differs";
    case CommandOutcome::NotBlank: return "not blank";
    case CommandOutcome::Locked: return "locked";
    case CommandOutcome::Unreadable: return "unreadable";
    }
    return "?";
}

// Why a command failed, in the classes a caller tells apart (an exit status,
// a production log's column).
enum class FailureClass {
    None,       // it did not fail
    NoBoard,    // no port configured, the port cannot be opened, or no board answers
    WrongChip,  // the chip on the board is not the selected device, or none answers
    LockedChip, // the chip is locked and cannot be read or verified
    Verify,     // a verify found differences
    File,       // an image or project file could not be read or written
    Cancelled,  // the user cancelled, or answered No
    Other,
};

// How a command's message reached the user (see Reporter).
enum class Shown {
    Nothing,
    Status,   // the status line and the log
    Box,      // an information box and the log
    Warning,  // a warning box and the log
    Error,    // an error box, not logged
    PlainBox, // a box without an icon and the log (a command's data)
};

struct Result {
    CommandOutcome outcome = CommandOutcome::None;
    FailureClass failure = FailureClass::None;
    // The message the command ended with: its catalogue number (0 for a text
    // that is not in the catalogue) and the text as shown, arguments filled in.
    int messageId = 0;
    std::string text;
    Shown shown = Shown::Nothing;
    // A verify's first differences and how many bytes differed in all.
    int firstMismatch = -1;
    std::vector<VerifyMismatch> mismatches;
    int mismatchCount = 0;
    // The signature read from the chip, when the command read one.
    std::optional<std::array<int, 3>> signature;
    // What the chip check made of it, when the command checked the chip.
    std::optional<ChipFit> chip;
    // The command goes on with a chip that is not the selected device: one
    // accepted beforehand or answered Yes to, or another device read anyway.
    bool otherChipAccepted = false;
    // Bytes the command wrote to or verified on the chip.
    long long bytesWritten = 0;
    long long bytesVerified = 0;
    // The bytes the command read: the calibration bytes (1 MHz first), the
    // lock and fuse bytes.
    std::vector<uint8_t> bytes;
    // The programmer board's name and, when it told it, its serial number.
    std::string boardName;
    std::optional<std::array<uint8_t, 5>> boardSerial;

    bool Done() const { return outcome == CommandOutcome::Done; }

    static Result Success()
    {
        Result r;
        r.outcome = CommandOutcome::Done;
        return r;
    }
    static Result Failure(FailureClass why, CommandOutcome outcome = CommandOutcome::Failed)
    {
        Result r;
        r.outcome = outcome;
        r.failure = why;
        return r;
    }
    static Result Cancel() { return Failure(FailureClass::Cancelled, CommandOutcome::Cancelled); }
};

// The failure class a bare outcome implies, for commands that know no more.
constexpr FailureClass FailureOf(CommandOutcome o)
{
    switch (o) {
    case CommandOutcome::None:
    case CommandOutcome::Done: return FailureClass::None;
    case CommandOutcome::Cancelled: return FailureClass::Cancelled;
    case CommandOutcome::Differs: return FailureClass::Verify;
    case CommandOutcome::Locked:
    case CommandOutcome::Unreadable: return FailureClass::LockedChip;
    case CommandOutcome::NotBlank:
    case CommandOutcome::Failed: return FailureClass::Other;
    }
    return FailureClass::Other;
}

}  // namespace zelko
