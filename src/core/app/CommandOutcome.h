// SPDX-License-Identifier: GPL-3.0-or-later
// How a command ended, as the core saw it. Every command handler of the
// Controller leaves one in Controller::LastOutcome on every path, so a front
// end decides what to do next (an exit status, a colour, the next step) from
// this value and never from the wording of a message.
#pragma once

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

}  // namespace zelko
