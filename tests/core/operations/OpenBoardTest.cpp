// SPDX-License-Identifier: GPL-3.0-or-later
// The open board (an ATmega328P running firmware/zi1-open) against the
// simulator presenting itself as that board: the line speed is capped at
// 115200 bit/s and said once, and the firmware update explains how the board
// is loaded instead of starting.
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "core/text/Messages.h"
#include "core/link/OpenBoard.h"
#include "core/link/PortMap.h"
#include "core/link/SerialPort.h"
#include "core/operations/SimBench.h"

namespace zelko {
namespace {

using test::SimBench;
using test::UiEvent;

int CountOf(const std::vector<std::string>& texts, const std::string& t)
{
    return static_cast<int>(std::count(texts.begin(), texts.end(), t));
}

// The name the firmware itself reports is the one the program recognises.
TEST(OpenBoardTest, TheFirmwaresNameIsRecognised)
{
    std::ifstream in(std::string(ZELKO_SOURCE_DIR) + "/firmware/zi1-open/board.h");
    ASSERT_TRUE(in) << "firmware/zi1-open/board.h";
    std::stringstream text;
    text << in.rdbuf();
    std::smatch m;
    const std::string source = text.str();
    ASSERT_TRUE(std::regex_search(source, m, std::regex("#define BOARD_NAME \"([^\"]*)\"")));
    EXPECT_EQ(m[1].str(), kOpenBoardName);
    EXPECT_TRUE(IsOpenBoardName(m[1].str()));

    EXPECT_FALSE(IsOpenBoardName("ZI1 programmer ZK-01"));
    EXPECT_FALSE(IsOpenBoardName("ZI1-ope"));
    EXPECT_FALSE(IsOpenBoardName(""));
}

// Every speed above 115200 runs at 115200 on the open board; the user is told
// once, however many sessions follow. A ZI1 board gets the speed asked for.
TEST(OpenBoardTest, SpeedsAboveWhatTheBoardHoldsAreCapped)
{
    struct Case {
        const char* options;
        int speedIndex;
        int modeIndex;  // sent in the mode packet
        bool told;
    };
    const Case cases[] = {
        {"open=1", 2, 1, true},
        {"open=1", 3, 1, true},
        {"open=1", 4, 1, true},
        {"open=1", 1, 1, false},
        {"open=1", 0, 0, false},
        {"", 2, 2, false},
        {"", 4, 4, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.options) + " speed index " + std::to_string(k.speedIndex));
        SimBench<> b(k.options);
        for (int session = 0; session < 2; ++session) {
            ASSERT_TRUE(b.c.Messages().Tell(b.c.Session().EnterProgrammingMode(b.c.Bench().Port().port, k.speedIndex, b.c.Bench().Session())));
            {
                std::lock_guard lock(b.board->Mutex());
                EXPECT_EQ(b.board->ModePacket()[0], k.modeIndex);
                EXPECT_EQ(b.board->LineBaud(), SerialPort::BaudForIndex(k.modeIndex));
                EXPECT_TRUE(b.board->Chip().ProgrammingEnabled());
            }
            EXPECT_TRUE(b.c.Session().LeaveProgrammingMode());
        }
        const std::string notice = Text(msg::OpenBoardSpeedCapped, std::string(kOpenBoardName).c_str(),
                                          SerialPort::BaudForIndex(k.speedIndex));
        EXPECT_EQ(CountOf(b.ui.Texts(UiEvent::Status), notice), k.told ? 1 : 0);
        std::lock_guard lock(b.board->Mutex());
        // The name is asked only after the board refused a speed: a ZI1
        // board's sessions are what they always were.
        EXPECT_EQ(b.board->CommandCount('?'), k.told ? 2 : 0);
        EXPECT_EQ(b.board->LineBaud(), 19200);
    }
}

// A whole command at a speed the open board cannot hold: it works, at 115200.
TEST(OpenBoardTest, ProgramAndVerifyAt921600RunAt115200)
{
    Result last;
    SimBench<> b("device=ATmega328/328P,open=1");
    b.c.Bench().Port().baudIndex = 4;
    std::vector<uint8_t> image(300);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 13 + 1);
    b.c.Bench().Flash().SetContents(image, Loaded);
    last = b.c.Memory().Program({.eeprom = false, .checkSignature = b.c.Bench().Project().CheckSign});
    EXPECT_EQ(last.outcome, CommandOutcome::Done) << b.ui.LastStatus();
    last = b.c.Memory().Verify(false);
    EXPECT_EQ(last.outcome, CommandOutcome::Done) << b.ui.LastStatus();
    EXPECT_TRUE(b.ui.Texts(UiEvent::Box).empty());
    std::lock_guard lock(b.board->Mutex());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), b.board->Chip().Flash().begin()));
    // Two sessions, each refused once, then in at 115200 and out.
    EXPECT_EQ(b.board->CommandCount('#'), 6);
}

// A refused speed ends the session as any unexpected reply does unless the
// board's name confirms the open board; nothing is sent at another speed.
TEST(OpenBoardTest, ARefusalWithoutTheOpenBoardsNameEndsTheSession)
{
    for (const char* options : {"open=1,noreply=?:1", "open=1,name=ZI1 programmer ZK-01"}) {
        SCOPED_TRACE(options);
        SimBench<> b(options);
        EXPECT_FALSE(b.c.Messages().Tell(b.c.Session().EnterProgrammingMode(b.c.Bench().Port().port, 2, b.c.Bench().Session())));
        EXPECT_EQ(b.ui.LastStatus(), Translate(msg::ConnectionError));
        EXPECT_FALSE(b.c.Session().Port().IsOpen());
        std::lock_guard lock(b.board->Mutex());
        EXPECT_EQ(b.board->CommandCount('#'), 2);  // the refused one, then leaving
        EXPECT_EQ(b.board->CommandCount('Q'), 0);
        EXPECT_EQ(b.board->LineBaud(), 19200);
    }
}

// "Update firmware version" on the open board says how it is loaded, before
// asking for an image; nothing but its name is asked of the board.
TEST(OpenBoardTest, FirmwareUpdateExplainsTheBootloader)
{
    Result last;
    SimBench<> b("open=1");
    b.c.Bench().Ports().Override(b.c.Bench().Port().port, "/dev/ttyUSB3");
    b.ui.answers = {true};
    last = b.c.Memory().UpdateFirmware({});

    EXPECT_EQ(last.outcome, CommandOutcome::Failed);
    EXPECT_FALSE(last.Done());
    EXPECT_EQ(b.ui.Count(UiEvent::FileName), 0);
    EXPECT_EQ(b.ui.Count(UiEvent::YesNo), 0);
    const std::string explanation =
        Text(msg::OpenBoardNoFirmwareUpdate, std::string(kOpenBoardName).c_str(), "/dev/ttyUSB3");
    EXPECT_EQ(b.ui.Texts(UiEvent::Box), std::vector<std::string>{explanation});
    EXPECT_NE(explanation.find("avrdude -c arduino -p m328p -P /dev/ttyUSB3"), std::string::npos);
    EXPECT_EQ(b.HostBytes(), (std::vector<uint8_t>{'?', 0x1B}));
    EXPECT_FALSE(b.c.Session().Port().IsOpen());
}

}  // namespace
}  // namespace zelko
