// SPDX-License-Identifier: GPL-3.0-or-later
// What a link call hands back to its caller: whether it worked, why not, and
// in order what the user is to be told about it. The link itself never talks
// to the user; the caller shows the notes (status line, box) the way its
// front end does, in the language of the moment it shows them.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace zelko {

// Why a link call failed.
enum class LinkFailure {
    None,
    OpenFailed,       // the port could not be opened
    ConnectionError,  // the board did not answer as it should
    LineNotQuiet,     // the line would not fall quiet: another device talking
    NoFirmware,       // the board answers, but has no firmware
    FirmwareError,    // the board's firmware reports an internal error
    Bootloader,       // the board runs its bootloader
    VersionConflict,  // another firmware version than the one required
    ResetFailed,      // the chip's reset strobe was not acknowledged
    NoPort,           // no port chosen
    BoardNameUnread,  // the board's name did not come
    BootloaderBoard,  // the board calls itself a bootloader
    SerialUnread,     // the board's serial number did not come
};

// One argument of a catalogue message: a number (for %d, %c, %X) or a text.
using MessageArg = std::variant<long, std::string>;

// One thing to tell the user: catalogue message `id` formatted with `args`,
// after the verbatim `prefix` (the board's own name); id 0 is the prefix alone.
struct LinkNote {
    enum class Shown { Status, Box };
    Shown shown = Shown::Status;
    int id = 0;
    std::vector<MessageArg> args;
    std::string prefix;
};

struct LinkStatus {
    LinkFailure failure = LinkFailure::None;
    std::vector<LinkNote> notes;

    bool Ok() const { return failure == LinkFailure::None; }
    explicit operator bool() const { return Ok(); }

    void Status(int id, std::vector<MessageArg> args = {})
    {
        notes.push_back({LinkNote::Shown::Status, id, std::move(args), {}});
    }
    void Box(int id, std::vector<MessageArg> args = {})
    {
        notes.push_back({LinkNote::Shown::Box, id, std::move(args), {}});
    }
    // Ends the call as failed (the notes so far stay).
    LinkStatus& Fail(LinkFailure why)
    {
        failure = why;
        return *this;
    }
    // Takes over another call's notes, and its failure when it failed.
    void Append(const LinkStatus& other)
    {
        notes.insert(notes.end(), other.notes.begin(), other.notes.end());
        if (!other.Ok())
            failure = other.failure;
    }
};

// The note's text in the current language. The arguments are matched to the
// message's conversions one by one, so a wrong count or kind of argument
// gives a wrong-looking text, never undefined behaviour.
std::string NoteText(const LinkNote& note);

// Message `id`'s text in the current language with `args` put in the same way.
std::string FormatMessage(int id, const std::vector<MessageArg>& args);

}  // namespace zelko
