// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/link/LinkFixture.h"
#include "core/text/MessageIds.h"

namespace zelko::test {
namespace {

using Trace = std::vector<std::string>;

// Adds scripts for the Identify commands on top of the fixture. The helpers queue the board's
// answers in the order the command writes, so each test calls them in that order: board set-up,
// the chip's answers, then the leave answers.
class IdentifyTest : public LinkTest {
protected:
    // A session whose chip answers the three signature reads with `sig`.
    void ChipWithSignature(std::initializer_list<std::string> sig)
    {
        // The answers up to programming enable come first, then one answer for each signature
        // read, then the two answers to leaving programming mode.
        HealthyAvrSession();
        line->OnWrites(sig);
        BoardLeave();
    }
    // A board-only connection, then the board's name and serial number.
    void BoardInfo(const std::string& name, const std::string& serialReply)
    {
        // The name comes back as a length byte, the name and a closing '\r'; for "ZI1" that is
        // "\x03ZI1\r". The serial reply follows, then an empty answer to the closing ESC.
        line->OnWrites({"+", "10c", std::string(1, static_cast<char>(name.size())) + name + "\r",
                        serialReply, ""});
    }
};

// ATtiny13/13A is selected, but the chip answers 1E 93 07, which the table gives as ATmega8/8A.
// The selection therefore moves to that record and the project is marked modified.
TEST_F(IdentifyTest, RecognisedChipIsSelected)
{
    Select("ATtiny13/13A");
    ChipWithSignature({"\x1E", "\x93", "\x07"});
    c.Identify().ReadSignature();
    // The first status announces the read; the last one holds the result.
    EXPECT_EQ(Statuses().front(), T(msg::ReadingSignature));
    EXPECT_EQ(ui.LastStatus(), "Signature: 1E 93 07 - ATmega8/8A");
    EXPECT_EQ(c.Bench().DeviceIndex(), FindByName("ATmega8/8A"));
    EXPECT_TRUE(c.Bench().Project().Modified);
    EXPECT_EQ(c.Session().State().lastSignature, (std::array<int, 3>{0x1E, 0x93, 0x07}));
    // The trace must hold both the first and the third of the three read instructions.
    EXPECT_TRUE(Sent("tx 35 30 00 00"));
    EXPECT_TRUE(Sent("tx 35 30 00 02"));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ui.waitCursorDepth, 0);
}

// 1E 93 0F must be reported under the record that lists it, not under another record with the same
// first two bytes.
TEST_F(IdentifyTest, SignatureOfTheSecondVariantIsReportedByItsRecord)
{
    Select("ATtiny13/13A");
    ChipWithSignature({"\x1E", "\x93", "\x0F"});
    c.Identify().ReadSignature();
    EXPECT_EQ(ui.LastStatus(), "Signature: 1E 93 0F - ATmega88A/88PA");
}

TEST_F(IdentifyTest, ChipSharingTheSelectedRecordsSignatureKeepsTheSelection)
{
    // The ATA part carries its ATmega's signature; the table lists the ATmega
    // first, but the selected record is the right one for this chip.
    Select("ATA6602/6612");
    ChipWithSignature({"\x1E", "\x93", "\x0A"});
    c.Identify().ReadSignature();
    EXPECT_EQ(c.Bench().DeviceIndex(), FindByName("ATA6602/6612"));
    // The selection is kept, so the project stays unmodified and no question is asked.
    EXPECT_FALSE(c.Bench().Project().Modified);
    EXPECT_EQ(ui.LastStatus(), "Signature: 1E 93 0A - ATA6602/6612");
    EXPECT_TRUE(ui.Texts(UiEvent::YesNo).empty());

    // The same answers, checked directly against the kept ATA record, give 0, the result for a
    // matching signature.
    line->trace.clear();
    line->OnWrites({"\x1E", "\x93", "\x0A"});
    c.Session().Port().Open(0, 19200);
    EXPECT_EQ(c.Session().CheckTargetSignature(c.Bench().SelectedDevice()), 0);
}

// Three answers the table cannot place: an unlisted signature, all FF, and a zero first byte,
// which is reported as locked without any numbers. None of them changes the selection or opens a
// box.
TEST_F(IdentifyTest, UnknownAndLockedChips)
{
    struct Case {
        std::string s0, s1, s2;
        std::string status;
    } cases[] = {
        {"\x1F", "\0"s, "\0"s, "Signature: 1F 00 00 - " + T(msg::UnknownATMELDevice)},
        {"\xFF", "\xFF", "\xFF", "Signature: FF FF FF - " + T(msg::UnknownDeviceStatus)},
        {"\0"s, "\x01", "\x02", T(msg::DeviceLockedStatus)},
    };
    // ui.Clear() gives each case its own events, so LastStatus belongs to that case.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.status);
        ui.Clear();
        Select("ATmega8/8A");
        ChipWithSignature({k.s0, k.s1, k.s2});
        c.Identify().ReadSignature();
        EXPECT_EQ(ui.LastStatus(), k.status);
        EXPECT_EQ(c.Bench().DeviceIndex(), FindByName("ATmega8/8A"));
        EXPECT_TRUE(Boxes().empty());
    }
}

// The AT89S path answers the mode packet and strobe differently from an AVR. Its read instructions
// come from the device record: AT89S52 steps the third byte (00, 01, 02), while AT89S8253 steps
// the fourth (30, 31, 32).
TEST_F(IdentifyTest, At89sSignatureInstructions)
{
    Select("AT89S52");
    line->OnWrites({"+", "10c", "", "\r", "", "", "\r", "\r", "\x01", "\x53"});
    line->OnWrites({"\x1E", "\x52", "\x06"});
    BoardLeave();
    c.Identify().ReadSignature();
    EXPECT_EQ(ui.LastStatus(), "Signature: 1E 52 06 - AT89S52");
    // The window ends two writes before the end because the last two writes belong to leaving
    // programming mode.
    const Trace bytes = line->Bytes();
    EXPECT_EQ(Trace(bytes.end() - 5, bytes.end() - 2),
              (Trace{"tx 35 28 00 00", "tx 35 28 01 00", "tx 35 28 02 00"}));

    line->trace.clear();
    Select("AT89S8253");
    line->OnWrites({"+", "10c", "", "\r", "", "", "\r", "\r", "\x01", "\x53"});
    line->OnWrites({"\x1E", "\x73", "\xFF"});
    BoardLeave();
    c.Identify().ReadSignature();
    const Trace bytes2 = line->Bytes();
    EXPECT_EQ(Trace(bytes2.end() - 5, bytes2.end() - 2),
              (Trace{"tx 35 28 00 30", "tx 35 28 00 31", "tx 35 28 00 32"}));
    EXPECT_EQ(ui.LastStatus(), "Signature: 1E 73 FF - AT89S8253");
}

// The second read gets no answer, so reading stops there: the third instruction is never sent, but
// the session is still left with '-'. The unread byte keeps 0xFF, and the error shows as both a
// status and a box.
TEST_F(IdentifyTest, IncompleteSignatureIsReported)
{
    ChipWithSignature({"\x1E", ""});
    line->perWrite.pop_back();  // the leave answers follow the silent read
    line->perWrite.pop_back();
    BoardLeave();
    c.Identify().ReadSignature();
    EXPECT_FALSE(Sent("tx 35 30 00 02"));
    EXPECT_TRUE(Sent("tx 2D"));
    EXPECT_EQ(ui.LastStatus(), T(msg::ErrorReadingSignature));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{T(msg::ErrorReadingSignature)}));
    EXPECT_EQ(c.Session().State().lastSignature[2], 0xFF);
    EXPECT_EQ(ui.waitCursorDepth, 0);
}

// Port 0 means no port is set. The command stops before touching the line, and no wait cursor is
// left behind.
TEST_F(IdentifyTest, NoPortConfigured)
{
    c.Bench().Port().port = 0;
    c.Identify().ReadSignature();
    EXPECT_EQ(Statuses(), (std::vector<std::string>{T(msg::ReadingSignature), T(msg::SelectCOMPortClick)}));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{T(msg::NoBoardSpecified)}));
    EXPECT_EQ(ui.waitCursorDepth, 0);
    EXPECT_TRUE(line->trace.empty());
}

// Opened directly, the port needs no board session. The outcomes are 0 for a match, 1 for another
// signature, 2 for a zero first byte and -1 for an incomplete answer. No case opens a box.
TEST_F(IdentifyTest, CheckTargetSignatureOutcomes)
{
    ASSERT_TRUE(c.Session().Port().Open(0, 19200));
    line->OnWrites({"\x1E", "\x93", "\x07"});
    EXPECT_EQ(c.Session().CheckTargetSignature(c.Bench().SelectedDevice()), 0);
    line->OnWrites({"\x1E", "\x90", "\x07"});
    EXPECT_EQ(c.Session().CheckTargetSignature(c.Bench().SelectedDevice()), 1);
    line->OnWrites({"\0"s, "\x01", "\x02"});
    EXPECT_EQ(c.Session().CheckTargetSignature(c.Bench().SelectedDevice()), 2);
    EXPECT_TRUE(Boxes().empty());
    line->OnWrites({"\x1E"});
    EXPECT_EQ(c.Session().CheckTargetSignature(c.Bench().SelectedDevice()), -1);
    EXPECT_TRUE(Boxes().empty());  // the caller tells the user
}

// The mode packet's second byte stays 00 even though baudIndex is 2. Two reads, at addresses 00
// and 01, fill one box line each, and the port is closed afterwards.
TEST_F(IdentifyTest, CalibrationBytesOfATwoByteChip)
{
    Select("ATtiny13/13A");
    c.Bench().Port().baudIndex = 2;  // calibration stays at 19200
    HealthyAvrSession();
    line->OnWrites({"\x5A", "\x4F"});
    BoardLeave();
    c.Identify().ReadCalibration();
    EXPECT_TRUE(Sent("tx 23 00 82 00"));
    EXPECT_TRUE(Sent("tx 35 38 00 00"));
    EXPECT_TRUE(Sent("tx 35 38 00 01"));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Calibration bytes:\n\n    1 MHz: 0x5A\n    2 MHz: 0x4F"}));
    EXPECT_EQ(ui.LastStatus(), "Calibration bytes: 5A 4F");
    EXPECT_FALSE(c.Session().Port().IsOpen());
    EXPECT_EQ(ui.waitCursorDepth, 0);
}

// With a single calibration byte the box and status switch to the singular wording.
TEST_F(IdentifyTest, CalibrationByteOfAOneByteChip)
{
    Select("ATmega48A/48PA");
    HealthyAvrSession();
    line->OnWrites({"\xA3"});
    BoardLeave();
    c.Identify().ReadCalibration();
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Calibration byte:\n\n    1 MHz: 0xA3"}));
    EXPECT_EQ(ui.LastStatus(), "Calibration byte: A3");
}

// ATmega8/8A needs more than one byte, and the second read is unanswered. The status names the
// calibration error, the box shows a plain connection error, and the port still ends closed.
TEST_F(IdentifyTest, MissingCalibrationByte)
{
    Select("ATmega8/8A");
    HealthyAvrSession();
    line->OnWrites({"\x01", ""});
    BoardLeave();
    c.Identify().ReadCalibration();
    EXPECT_EQ(ui.LastStatus(), T(msg::ErrorReadingCalibrationBytes));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{T(msg::ConnectionError)}));
    EXPECT_FALSE(c.Session().Port().IsOpen());
    EXPECT_EQ(ui.waitCursorDepth, 0);
}

// 255 is the largest length one byte can give, and the whole name must come back. The trace is
// '%', the name request, 'N' for the serial, then ESC.
TEST_F(IdentifyTest, ProgrammerInfoWithAFullLengthName)
{
    const std::string name(255, 'Z');
    BoardInfo(name, "\x01\x02\x03\x04\x05\r");
    c.Identify().ProgrammerInfo();
    EXPECT_EQ(ui.LastStatus(), name + " (Serial number 01 02 03 04 05)");
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           name + "\nVoltage: 3.3 ... 5.0 V\nSerial number: 01 02 03 04 05"}));
    EXPECT_EQ(line->Bytes(), (Trace{"tx 25", "tx 40", "tx 3F", "tx 4E", "tx 1B"}));
    EXPECT_FALSE(c.Session().Port().IsOpen());
    EXPECT_EQ(ui.waitCursorDepth, 0);
}

// ReadBoardInfo failures: every case returns failure, closes the port and leaves the name as the
// unknown-version text. Only the zero-length name ends without ESC.
TEST_F(IdentifyTest, BoardInfoFailures)
{
    struct Case {
        const char* what;
        std::initializer_list<std::string> answers;
        std::vector<std::string> boxes;
        bool escSent;
    };
    const Case cases[] = {
        {"serial without closing byte", {"+", "10c", "\x03ZI1\r", "\x01\x02\x03\x04\x05\x06"},
         {T(msg::ErrorReadingSerialNumber)}, true},
        {"bootloader name", {"+", "10c", "\x0EZI1 BootLoader\r"}, {T(msg::ProgrammerNoFirmwareShould)}, true},
        {"zero length", {"+", "10c", "\0"s}, {T(msg::ErrorReadingVersion)}, false},
        {"name without closing byte", {"+", "10c", "\x03ZI1X"}, {T(msg::ErrorReadingVersion)}, true},
    };
    // The fake line's trace and queued answers are cleared so one case's leftovers cannot answer
    // the next.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ui.Clear();
        line->trace.clear();
        line->replies.clear();
        line->perWrite.clear();
        line->OnWrites(k.answers);
        std::string name;
        // A null serial pointer and false for update mode; Tell shows the notes and returns
        // whether the result was Ok.
        EXPECT_FALSE(c.Messages().Tell(c.Session().ReadBoardInfo(c.Bench().Port().port, &name, nullptr, false)));
        EXPECT_EQ(Boxes(), k.boxes);
        EXPECT_EQ(Sent("tx 1B"), k.escSent);
        EXPECT_FALSE(c.Session().Port().IsOpen());
        EXPECT_EQ(name, T(msg::UnknownFirmwareVersion));
        EXPECT_EQ(ui.waitCursorDepth, 0);
    }
    // The bootloader name is not read for its serial number.
    EXPECT_FALSE(Sent("tx 4E"));
}

// The serial error is shown, yet ProgrammerInfo still reports the name with "not available" in
// place of the serial, and the closing ESC still goes out.
TEST_F(IdentifyTest, ProgrammerInfoWhenTheSerialCommandCannotBeSent)
{
    line->OnWrites({"+", "10c", "\x03ZI1\r"});
    line->failWriteCalls = {4, 5};  // the 'N' and its one retry
    c.Identify().ProgrammerInfo();
    EXPECT_EQ(ui.LastStatus(), "ZI1");
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           T(msg::ErrorReadingSerialNumber), "ZI1\nVoltage: 3.3 ... 5.0 V\nSerial number: not available"}));
    EXPECT_TRUE(Sent("tx 1B"));
}

// In update mode the '%'/version exchange is skipped, so the trace starts at the name request, and
// a bootloader name is accepted and its serial read.
TEST_F(IdentifyTest, BoardInfoInUpdateModeAcceptsTheBootloader)
{
    line->OnWrites({"\x0A" "Bootloader\r", "\x01\x02\x03\x04\x05\r", ""});
    std::string name;
    std::array<uint8_t, 5> serial{};
    ASSERT_TRUE(c.Messages().Tell(c.Session().ReadBoardInfo(c.Bench().Port().port, &name, &serial, true)));
    EXPECT_EQ(name, "Bootloader");
    EXPECT_EQ(serial, (std::array<uint8_t, 5>{1, 2, 3, 4, 5}));
    EXPECT_EQ(line->Bytes(), (Trace{"tx 3F", "tx 4E", "tx 1B"}));
}

}  // namespace
}  // namespace zelko::test
