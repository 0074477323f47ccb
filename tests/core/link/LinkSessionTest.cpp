// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/link/LinkFixture.h"
#include "core/text/MessageIds.h"

namespace zelko::test {
namespace {

using Trace = std::vector<std::string>;

// The fake sleeper records pauses in the trace, so this pins the order of every write and every
// wait. ResetStrobeLength 20 shows up both as "sleep 20" between the strobe writes and in the
// status text.
TEST_F(LinkTest, AvrSessionSendsTheExactSequenceWithItsPauses)
{
    c.Bench().Project().ResetStrobeLength = 20;
    HealthyAvrSession();
    ASSERT_TRUE(c.Messages().Tell(c.Session().EnterProgrammingMode(1, 0, c.Bench().Session())));
    EXPECT_EQ(line->trace, (Trace{"port 1", "open 19200", "sleep 50", "tx 25", "sleep 50",
                                  "tx 40", "tx 26", "tx 02", "tx 3A", "tx 00", "tx 00",
                                  "tx 23 00 82 00", "sleep 50", "sleep 50", "tx 51", "tx 4C",
                                  "sleep 20", "tx 55", "sleep 20", "tx 4C", "sleep 10",
                                  "tx 34 AC 53 00 00"}));
    // The strobe status comes before acceptance, and a successful entry opens no box.
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Reset strobe... (20 ms)", T(msg::ConnectionAccepted)}));
    EXPECT_TRUE(Boxes().empty());
    // The session keeps a pointer to the selected device record for later commands.
    EXPECT_EQ(c.Session().State().device, &DeviceAt(FindByName("ATmega8/8A")));
    EXPECT_TRUE(c.Session().Port().IsOpen());

    line->trace.clear();
    BoardLeave();
    EXPECT_TRUE(c.Session().LeaveProgrammingMode());
    // Leaving sends '-' and the mode packet back at speed 00, each after 150 ms, then closes.
    EXPECT_EQ(line->trace, (Trace{"sleep 150", "tx 2D", "sleep 150", "tx 23 00 82 00", "close"}));
    EXPECT_FALSE(c.Session().Port().IsOpen());
}

// With Polling set, the packet's last byte is 01 (00 with defaults above), and speed index 2 puts
// 02 in its second byte. After the packet the port is closed, and 45 ms later it is reopened at
// 230400.
TEST_F(LinkTest, SpeedSwitchReopensAtTheNewSpeedAndLeavesAt19200)
{
    c.Bench().Project().Polling = true;
    HealthyAvrSession();
    ASSERT_TRUE(c.Messages().Tell(c.Session().EnterProgrammingMode(1, 2, c.Bench().Session())));
    const Trace expected{"tx 23 02 82 01", "sleep 50", "sleep 50", "close", "sleep 45",
                         "port 1",         "open 230400", "sleep 45", "tx 51"};
    // Only the part from the mode packet on is compared, so earlier set-up writes do not matter
    // here.
    auto at = std::find(line->trace.begin(), line->trace.end(), "tx 23 02 82 01");
    ASSERT_NE(at, line->trace.end());
    EXPECT_EQ(Trace(at, at + static_cast<long>(expected.size())), expected);
    EXPECT_EQ(c.Session().Port().BaudRate(), 230400);

    line->trace.clear();
    BoardLeave();
    EXPECT_TRUE(c.Session().LeaveProgrammingMode());
    // Leaving resets the speed byte to 00 but keeps the polling byte.
    EXPECT_EQ(line->Bytes(), (Trace{"tx 2D", "tx 23 00 82 01"}));
}

// AT89S52 gets 01 after '&' where an AVR gets 02. '+' replaces the four strobe writes, so no
// strobe status appears. An unanswered enable instruction does not fail the entry.
TEST_F(LinkTest, At89sPathPreparesTheChipWithoutResetStrobe)
{
    Select("AT89S52");
    // '+' answered, the programming-enable instruction never answered.
    line->OnWrites({"+", "10c", "", "\r", "", "", "\r", "\r", "\x01"});
    ASSERT_TRUE(c.Messages().Tell(c.Session().EnterProgrammingMode(1, 0, c.Bench().Session())));
    EXPECT_EQ(line->Bytes(), (Trace{"tx 25", "tx 40", "tx 26", "tx 01", "tx 3A", "tx 00", "tx 00",
                                    "tx 23 00 82 00", "tx 2B", "tx 34 AC 53 00 00"}));
    EXPECT_EQ(Statuses(), (std::vector<std::string>{T(msg::ConnectionAccepted)}));
}

// SpiCode maps the SPIPeriod index through a list chosen by device. ATmega8/8A uses the seven
// codes below, and AT89S8253 has its own list.
TEST_F(LinkTest, SpiCodeTable)
{
    const uint8_t codes[] = {0x80, 0x00, 0x81, 0x01, 0x82, 0x02, 0x03};
    for (int i = 0; i < 7; ++i) {
        c.Bench().Project().SPIPeriod = i;
        EXPECT_EQ(LinkSession::SpiCode(c.Bench().Project().SPIPeriod, c.Bench().SelectedDevice()), codes[i]) << i;
    }
    Select("AT89S8253");
    c.Bench().Project().SPIPeriod = 4;
    EXPECT_EQ(LinkSession::SpiCode(c.Bench().Project().SPIPeriod, c.Bench().SelectedDevice()), 0x86);
    c.Bench().Project().SPIPeriod = 1;
    EXPECT_EQ(LinkSession::SpiCode(c.Bench().Project().SPIPeriod, c.Bench().SelectedDevice()), 0x04);
    c.Bench().Project().SPIPeriod = 42;  // no such list entry: the slowest clock
    EXPECT_EQ(LinkSession::SpiCode(c.Bench().Project().SPIPeriod, c.Bench().SelectedDevice()), 0x07);
}

// '*' is taken as the greeting in place of '+'.
TEST_F(LinkTest, StarIsAcceptedLikePlus)
{
    line->OnWrites({"*", "10c", "", "\r", "", "", "\r", "\r"});
    AvrStrobe();
    EXPECT_TRUE(c.Messages().Tell(c.Session().EnterProgrammingMode(1, 0, c.Bench().Session())));
}

// A zero byte first makes the session wait 150 ms and send '%' again. It accepts the second
// answer, which starts with '+', and drains the trailing bytes.
TEST_F(LinkTest, GarbageThenPlusAfterDraining)
{
    line->OnWrites({"\0"s, "+\x11\x22"s, "10c", "", "\r", "", "", "\r", "\r"});
    AvrStrobe();
    ASSERT_TRUE(c.Messages().Tell(c.Session().EnterProgrammingMode(1, 0, c.Bench().Session())));
    const Trace start(line->trace.begin(), line->trace.begin() + 7);
    EXPECT_EQ(start, (Trace{"port 1", "open 19200", "sleep 50", "tx 25", "sleep 150", "tx 25",
                            "sleep 50"}));
    EXPECT_TRUE(Sent("tx 40"));
}

// Two unexpected greetings in a row give the no-firmware box, not the plain connection error.
TEST_F(LinkTest, SecondUnexpectedAnswerMeansNoFirmware)
{
    line->OnWrites({"\x07", "\x07"});
    EXPECT_FALSE(c.Messages().Tell(c.Session().EnterProgrammingMode(1, 0, c.Bench().Session())));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{T(msg::ProgrammerNoFirmwareShould)}));
    EXPECT_EQ(Statuses(), (std::vector<std::string>{T(msg::ConnectionError)}));
}

// '-' may be a stale byte as well: the board is asked once more, and only a
// second '-' means it has no firmware.
TEST_F(LinkTest, NoFirmwareAnswerIsAskedOnceMore)
{
    line->OnWrites({"-", "-"});
    EXPECT_FALSE(c.Messages().Tell(c.Session().EnterProgrammingMode(1, 0, c.Bench().Session())));
    EXPECT_EQ(line->Bytes(), (Trace{"tx 25", "tx 25"}));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{T(msg::ProgrammerNoFirmwareShould)}));
    EXPECT_EQ(Statuses(), (std::vector<std::string>{T(msg::ConnectionError)}));
}

// A board that cannot be synchronised with leaves the port closed, so that
// another program (or this one's Interface Settings) may use it.
TEST_F(LinkTest, FailedSynchronisationClosesThePort)
{
    // Each failure is run through both the programming entry and the board-only connection with
    // the same answers; the port must be closed after each.
    struct Case {
        const char* what;
        std::vector<std::string> replies;
        bool babble;
    };
    const Case cases[] = {
        {"silent", {}, false},
        {"no firmware", {"-", "-"}, false},
        {"second unexpected answer", {"\x07", "\x07"}, false},
        {"no answer to the second '%'", {"\x07"}, false},
        {"babbling", {"\0"s, "+"}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ui.Clear();
        line->trace.clear();
        line->replies.clear();
        line->perWrite.clear();
        line->babble = k.babble;
        line->perWrite.assign(k.replies.begin(), k.replies.end());
        EXPECT_FALSE(c.Messages().Tell(c.Session().EnterProgrammingMode(1, 0, c.Bench().Session())));
        EXPECT_FALSE(c.Session().Port().IsOpen());
        // Queued replies are reset so the second run starts from the same script.
        line->replies.clear();
        line->perWrite.assign(k.replies.begin(), k.replies.end());
        EXPECT_FALSE(c.Messages().Tell(c.Session().ConnectAndIdentify(1, false, true)));
        EXPECT_FALSE(c.Session().Port().IsOpen());
    }
}

// With no answer, '%' is sent only once and the failure is a plain connection error.
TEST_F(LinkTest, SilentBoardIsAConnectionError)
{
    EXPECT_FALSE(c.Messages().Tell(c.Session().EnterProgrammingMode(1, 0, c.Bench().Session())));
    EXPECT_EQ(line->Bytes(), (Trace{"tx 25"}));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{T(msg::ConnectionError)}));
    EXPECT_EQ(Statuses(), (std::vector<std::string>{T(msg::ConnectionError)}));
}

// The babbling line never stops sending; reading must give up after at most 4100 reads. A second
// status says the programmer keeps sending.
TEST_F(LinkTest, BabblingPeerIsDrainedOnlyBoundedly)
{
    line->OnWrites({"\0"s, "+"});
    line->babble = true;
    EXPECT_FALSE(c.Messages().Tell(c.Session().EnterProgrammingMode(1, 0, c.Bench().Session())));
    EXPECT_EQ(line->Bytes(), (Trace{"tx 25", "tx 25"}));
    EXPECT_LE(line->reads, 4100);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{T(msg::ConnectionError)}));
    EXPECT_EQ(Statuses(), (std::vector<std::string>{T(msg::ConnectionError), T(msg::ProgrammerKeepsSendingData)}));
}

// One version answer with the box and status it must produce and the bootloader and conflict flags
// it must leave.
struct VersionCase {
    const char* version;
    int box;
    int status;
    bool bootloader;
    bool conflict;
};

// Any version other than 10c ends the session before '&': '-' is still sent and the port closed.
// 10b is a conflict shown as 1.0b against 1.0c, ld2 and ldr are bootloaders, and err is an
// internal error.
TEST_F(LinkTest, WrongFirmwareVersionsEndTheSession)
{
    const VersionCase cases[] = {
        {"10b", msg::VersionConflictFWVersion, msg::VersionConflictNeedUpdate, false, true},
        {"ld2", msg::VersionConflictUpdateFirmware, msg::VersionConflictNeedUpdate, true, false},
        {"ldr", msg::VersionConflictUpdateFirmware, msg::VersionConflictNeedUpdate, true, false},
        {"err", msg::InternalErrorWhileSynchronizing, msg::ConnectionError, false, false},
    };
    for (const VersionCase& vc : cases) {
        SCOPED_TRACE(vc.version);
        ui.Clear();
        line->trace.clear();
        line->OnWrites({"+", vc.version});
        BoardLeave();
        EXPECT_FALSE(c.Messages().Tell(c.Session().EnterProgrammingMode(1, 0, c.Bench().Session())));
        ASSERT_EQ(Boxes().size(), 1u);
        if (vc.box == msg::VersionConflictFWVersion)
            EXPECT_EQ(Boxes()[0],
                      "Version conflict.\nFW version: 1.0b\nRequired version 1.0c.\n"
                      "Update version and try again.");
        else
            EXPECT_EQ(Boxes()[0], T(vc.box));
        EXPECT_EQ(Statuses(), (std::vector<std::string>{T(vc.status)}));
        EXPECT_EQ(c.Session().State().bootloaderDetected, vc.bootloader);
        EXPECT_EQ(c.Session().State().versionConflict, vc.conflict);
        EXPECT_FALSE(Sent("tx 26"));
        EXPECT_TRUE(Sent("tx 2D"));
        EXPECT_FALSE(c.Session().Port().IsOpen());
    }
}

// Called alone, the check only sets flags and returns a result with no UI events. Each call resets
// both flags: ldr clears the conflict, and 10c clears the bootloader flag.
TEST_F(LinkTest, QuietVersionCheckStillFlagsButSaysNothing)
{
    EXPECT_FALSE(c.Session().CheckFirmwareVersion({'1', '0', 'a'}).Ok());
    EXPECT_TRUE(c.Session().State().versionConflict);
    EXPECT_FALSE(c.Session().CheckFirmwareVersion({'l', 'd', 'r'}).Ok());
    EXPECT_TRUE(c.Session().State().bootloaderDetected);
    EXPECT_FALSE(c.Session().State().versionConflict);
    EXPECT_TRUE(c.Session().CheckFirmwareVersion({'1', '0', 'c'}).Ok());
    EXPECT_FALSE(c.Session().State().bootloaderDetected);
    EXPECT_TRUE(ui.Events().empty());
}

// The bad answer takes the place of strobe reply 0 to 3 in turn. Each time the enable instruction
// is never sent, the session is still left, and the port ends closed.
TEST_F(LinkTest, AnyBadReplyInTheResetStrobeAborts)
{
    for (int bad = 0; bad < 4; ++bad) {
        SCOPED_TRACE(bad);
        ui.Clear();
        line->trace.clear();
        line->replies.clear();
        line->perWrite.clear();
        BoardUntilMode();
        for (int i = 0; i < bad; ++i)
            line->OnWrites({"\r"});
        line->OnWrites({"\0"s});
        BoardLeave();
        EXPECT_FALSE(c.Messages().Tell(c.Session().EnterProgrammingMode(1, 0, c.Bench().Session())));
        EXPECT_FALSE(Sent("tx 34 AC 53 00 00"));
        EXPECT_TRUE(Sent("tx 2D"));
        EXPECT_EQ(Statuses(), (std::vector<std::string>{"Reset strobe... (20 ms)", T(msg::ConnectionError)}));
        EXPECT_EQ(Boxes(), (std::vector<std::string>{T(msg::ConnectionError)}));
        EXPECT_FALSE(c.Session().Port().IsOpen());
    }
}

TEST_F(LinkTest, MissingAcknowledgementAbortsTheSession)
{
    // '&' acknowledged with something else than 0x0D.
    line->OnWrites({"+", "10c", "", "X"});
    BoardLeave();
    EXPECT_FALSE(c.Messages().Tell(c.Session().EnterProgrammingMode(1, 0, c.Bench().Session())));
    // A wrong acknowledgement stops the set-up before the next write goes out.
    EXPECT_FALSE(Sent("tx 3A"));
    EXPECT_TRUE(Sent("tx 2D"));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{T(msg::ConnectionError)}));
    EXPECT_EQ(Statuses(), (std::vector<std::string>{T(msg::ConnectionError)}));
    EXPECT_FALSE(c.Session().Port().IsOpen());
}

// The fake line names port 3 as /dev/fake3 and gives a busy error. The status with the system
// reason comes before the box.
TEST_F(LinkTest, PortThatCannotOpenNamesDeviceAndReason)
{
    line->refuseOpen = true;
    EXPECT_FALSE(c.Messages().Tell(c.Session().EnterProgrammingMode(3, 0, c.Bench().Session())));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{T(msg::ConnectionErrorCannotOpen)}));
    EXPECT_EQ(Statuses(), (std::vector<std::string>{
                              T(msg::ConnectionError), "Cannot open /dev/fake3: Device or resource busy"}));
    EXPECT_EQ(ui.Events().front().kind, UiEvent::Status);  // status first, then the box
}

// refuseOpenAt 1 lets the first open succeed and refuses the reopen at 460800 for speed index 3.
// Here the box comes before the status.
TEST_F(LinkTest, ReopenFailureAtNewSpeedShowsBoxFirst)
{
    BoardUntilMode();
    line->refuseOpenAt = 1;
    EXPECT_FALSE(c.Messages().Tell(c.Session().EnterProgrammingMode(1, 3, c.Bench().Session())));
    EXPECT_TRUE(Sent("open-failed 460800"));
    ASSERT_GE(ui.Events().size(), 2u);
    EXPECT_EQ(ui.Events()[0].kind, UiEvent::Box);
    EXPECT_EQ(ui.Events()[0].text, T(msg::ConnectionErrorCannotOpen));
    EXPECT_EQ(ui.Events()[1].text, T(msg::ConnectionError));
    EXPECT_FALSE(c.Session().Port().IsOpen());
}

// A second leave answer other than '\r' fails the leave but still closes the port.
TEST_F(LinkTest, LeaveWithoutConfirmationClosesAndFails)
{
    HealthyAvrSession();
    ASSERT_TRUE(c.Messages().Tell(c.Session().EnterProgrammingMode(1, 0, c.Bench().Session())));
    line->OnWrites({"\r", "?"});
    EXPECT_FALSE(c.Session().LeaveProgrammingMode());
    EXPECT_FALSE(c.Session().Port().IsOpen());
    // Nothing acknowledged the '-': the mode packet is not sent.
    HealthyAvrSession();
    ASSERT_TRUE(c.Messages().Tell(c.Session().EnterProgrammingMode(1, 0, c.Bench().Session())));
    line->trace.clear();
    // With no answers queued, only '-' goes out before the port closes.
    EXPECT_FALSE(c.Session().LeaveProgrammingMode());
    EXPECT_EQ(line->Bytes(), (Trace{"tx 2D"}));
    EXPECT_FALSE(c.Session().Port().IsOpen());
}

// A board-only connection stops after the version, stores it, and leaves the port open.
// CloseWithEscape sends ESC before closing, and fails once nothing is open.
TEST_F(LinkTest, BoardOnlyConnectionReadsTheVersion)
{
    line->OnWrites({"+", "10c"});
    ASSERT_TRUE(c.Messages().Tell(c.Session().ConnectAndIdentify(1, false, true)));
    EXPECT_EQ(line->trace, (Trace{"port 1", "open 19200", "sleep 50", "sleep 50", "tx 25",
                                  "sleep 50", "tx 40", "sleep 50"}));
    EXPECT_EQ(c.Session().State().boardVersion, (std::array<char, 3>{'1', '0', 'c'}));
    EXPECT_TRUE(c.Session().Port().IsOpen());
    EXPECT_TRUE(c.Session().Channel().CloseWithEscape());
    EXPECT_EQ(line->trace.back(), "close");
    EXPECT_EQ(line->trace[line->trace.size() - 2], "tx 1B");
    EXPECT_FALSE(c.Session().Channel().CloseWithEscape());  // nothing open: the ESC cannot go out
}

// With the first flag set the port is opened without any writes. Results not passed to Tell show
// nothing, so the failures below leave no UI events.
TEST_F(LinkTest, BoardOnlyConnectionOpenOnlyAndQuietFailures)
{
    EXPECT_TRUE(c.Messages().Tell(c.Session().ConnectAndIdentify(1, true, false)));
    EXPECT_EQ(line->trace, (Trace{"port 1", "open 19200", "sleep 50"}));

    line->refuseOpen = true;
    EXPECT_FALSE(c.Session().ConnectAndIdentify(1, false, true).Ok());
    EXPECT_TRUE(ui.Events().empty());

    line->refuseOpen = false;
    line->OnWrites({"+", "ld2"});
    EXPECT_FALSE(c.Session().ConnectAndIdentify(1, false, true).Ok());
    // A bootloader answer is still recorded, and the port is closed afterwards.
    EXPECT_TRUE(c.Session().State().bootloaderDetected);
    EXPECT_TRUE(ui.Events().empty());
    EXPECT_EQ(line->trace.back(), "close");
}

// A missing version leaves boardVersion all zeros; the box is shown, ESC is sent, and the port
// closed.
TEST_F(LinkTest, BoardOnlyConnectionWithoutVersionReply)
{
    line->OnWrites({"+"});
    EXPECT_FALSE(c.Messages().Tell(c.Session().ConnectAndIdentify(1, false, true)));
    EXPECT_EQ(c.Session().State().boardVersion, (std::array<char, 3>{0, 0, 0}));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{T(msg::ConnectionError)}));
    EXPECT_TRUE(Sent("tx 1B"));
    EXPECT_FALSE(c.Session().Port().IsOpen());
}

}  // namespace
}  // namespace zelko::test
