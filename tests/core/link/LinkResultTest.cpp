// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/app/Messages.h"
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
        {1039, {20L}, Format(1039, 20)},
        {1036, {0x01L, 0xABL, 0L, 0x10L, 0xFFL}, Format(1036, 0x01, 0xAB, 0, 0x10, 0xFF)},
        {1038, {long{'1'}, long{'0'}, long{'b'}, long{'1'}, long{'0'}, long{'c'}},
         Format(1038, '1', '0', 'b', '1', '0', 'c')},
        {2020, {std::string("/dev/ttyUSB0"), std::string(300, 'x')},
         Format(2020, "/dev/ttyUSB0", std::string(300, 'x').c_str())},
        {1027, {}, Translate(1027)},
        // Too few: the missing ones count as empty / zero.
        {2020, {std::string("/dev/ttyS1")}, Format(2020, "/dev/ttyS1", "")},
        {1039, {}, Format(1039, 0)},
        // A text where a number belongs and the other way round.
        {1039, {std::string("7")}, Format(1039, 0)},
        {2020, {3L, 4L}, Format(2020, "3", "4")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        EXPECT_EQ(FormatMessage(k.id, k.args), k.expected);
    }
}

TEST(LinkNoteText, PrefixComesBeforeTheMessage)
{
    EXPECT_EQ(NoteText({LinkNote::Shown::Status, 0, {}, "ZI1 board"}), "ZI1 board");
    EXPECT_EQ(NoteText({LinkNote::Shown::Status, 1036, {1L, 2L, 3L, 4L, 5L}, "ZI1"}),
              "ZI1" + Format(1036, 1, 2, 3, 4, 5));
}

TEST(LinkNoteText, FailureKeepsTheNotesBeforeIt)
{
    LinkStatus first;
    first.Status(1039, {5L});
    LinkStatus second;
    second.Box(1027);
    second.Fail(LinkFailure::ConnectionError);
    first.Append(second);
    EXPECT_FALSE(first.Ok());
    EXPECT_EQ(first.failure, LinkFailure::ConnectionError);
    ASSERT_EQ(first.notes.size(), 2u);
    EXPECT_EQ(first.notes[1].shown, LinkNote::Shown::Box);
}

}  // namespace
}  // namespace zelko::test
