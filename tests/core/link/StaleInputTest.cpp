// SPDX-License-Identifier: GPL-3.0-or-later
// A board that is still sending the rest of a block to a program that was
// stopped in the middle of it: those bytes answer nothing of ours, and never
// make a board with firmware look like one without.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/commands/Commands.h"
#include "core/text/Messages.h"
#include "support/FakeBoard.h"
#include "support/TestSupport.h"

namespace zelko::test {
namespace {

TEST(StaleInput, LeftoverBytesAreNotTakenForTheAnswer)
{
    const std::vector<uint8_t> block(200, 0xFF);
    struct Case {
        const char* what;
        std::vector<uint8_t> atOpen;           // arrive right after the port opens
        std::vector<uint8_t> withFirstAnswer;  // arrive just before the answer to the first '%'
        bool noFirmware;                       // the board really answers '-'
        bool ok;
        int syncs;  // '%' sent
    };
    const Case cases[] = {
        {"the rest of a block after the open", block, {}, false, true, 1},
        {"the rest of a block with the first answer", {}, {0xFF, 0xFF, 0xFF}, false, true, 2},
        {"a '-' in the rest of a block", {}, {'-', 0xFF}, false, true, 2},
        {"both", block, {0xFF}, false, true, 2},
        {"a board without firmware", {}, {}, true, false, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RecordingUi ui;
        Commands c{ui};
        FakeBoardLink link(c.Session().Port());
        FakeBoard& board = *link.board;
        board.leftover = k.atOpen;
        int syncs = 0;
        board.hook = [&](const std::vector<uint8_t>& command, int, std::vector<uint8_t>& reply) {
            if (command.empty() || command[0] != '%')
                return;
            if (k.noFirmware)
                reply = {'-'};
            else if (syncs == 0)
                reply.insert(reply.begin(), k.withFirstAnswer.begin(), k.withFirstAnswer.end());
            ++syncs;
        };

        EXPECT_EQ(c.Messages().Tell(c.Session().EnterProgrammingMode(1, 0, c.Bench().Session())), k.ok);
        EXPECT_EQ(syncs, k.syncs);
        const std::vector<std::string> boxes = ui.Texts(UiEvent::Box);
        if (k.ok) {
            EXPECT_TRUE(boxes.empty()) << boxes.front();
            EXPECT_TRUE(c.Session().LeaveProgrammingMode());
        } else {
            EXPECT_EQ(boxes, std::vector<std::string>{Translate(msg::ProgrammerNoFirmwareShould)});
        }
        c.Session().Port().Close();
    }
}

}  // namespace
}  // namespace zelko::test
