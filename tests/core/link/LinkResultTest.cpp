// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/text/Messages.h"
#include "core/link/LinkResult.h"

namespace zelko::test {
namespace {

// The notes are formatted long after the link made them, from typed
// arguments: each must come out as the C formatting of the catalogue text
// would, and a wrong count must not read past the arguments.
TEST(LinkNoteText, ArgumentsFillTheCatalogueConversions)
{
    struct Case {
        int id;
        std::vector<MessageArg> args;
        std::string expected;
    };
    const Case cases[] = {
        {msg::ResetStrobeMs, {20L}, Text(msg::ResetStrobeMs, 20)},
        {msg::SerialNumber, {0x01L, 0xABL, 0L, 0x10L, 0xFFL}, Text(msg::SerialNumber, 0x01, 0xAB, 0, 0x10, 0xFF)},
        {msg::VersionConflictFWVersion, {long{'1'}, long{'0'}, long{'b'}, long{'1'}, long{'0'}, long{'c'}},
         Text(msg::VersionConflictFWVersion, '1', '0', 'b', '1', '0', 'c')},
        {msg::CannotOpen, {std::string("/dev/ttyUSB0"), std::string(300, 'x')},
         Text(msg::CannotOpen, "/dev/ttyUSB0", std::string(300, 'x').c_str())},
        {msg::ConnectionError, {}, Translate(msg::ConnectionError)},
        // Too few: the missing ones count as empty / zero.
        {msg::CannotOpen, {std::string("/dev/ttyS1")}, Text(msg::CannotOpen, "/dev/ttyS1", "")},
        {msg::ResetStrobeMs, {}, Text(msg::ResetStrobeMs, 0)},
        // A text where a number belongs and the other way round.
        {msg::ResetStrobeMs, {std::string("7")}, Text(msg::ResetStrobeMs, 0)},
        {msg::CannotOpen, {3L, 4L}, Text(msg::CannotOpen, "3", "4")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        EXPECT_EQ(FormatMessage(k.id, k.args), k.expected);
    }
}

TEST(LinkNoteText, PrefixComesBeforeTheMessage)
{
    EXPECT_EQ(NoteText({LinkNote::Shown::Status, 0, {}, "ZI1 board"}), "ZI1 board");
    EXPECT_EQ(NoteText({LinkNote::Shown::Status, msg::SerialNumber, {1L, 2L, 3L, 4L, 5L}, "ZI1"}),
              "ZI1" + Text(msg::SerialNumber, 1, 2, 3, 4, 5));
}

TEST(LinkNoteText, FailureKeepsTheNotesBeforeIt)
{
    LinkStatus first;
    first.Status(msg::ResetStrobeMs, {5L});
    LinkStatus second;
    second.Box(msg::ConnectionError);
    second.Fail(LinkFailure::ConnectionError);
    first.Append(second);
    EXPECT_FALSE(first.Ok());
    EXPECT_EQ(first.failure, LinkFailure::ConnectionError);
    ASSERT_EQ(first.notes.size(), 2u);
    EXPECT_EQ(first.notes[1].shown, LinkNote::Shown::Box);
}

}  // namespace
}  // namespace zelko::test
