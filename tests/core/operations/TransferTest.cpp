// SPDX-License-Identifier: GPL-3.0-or-later
// Byte-exact traffic of the transfers against a scripted board: what is sent,
// what each reply does, which pauses are kept, and what the buffer states say
// afterwards.
#include <gtest/gtest.h>

#include <numeric>

#include "core/commands/Commands.h"
#include "core/text/Messages.h"
#include "core/devices/DeviceTable.h"
#include "core/operations/ZI1Operations.h"
#include "support/FakeBoard.h"
#include "support/TestSupport.h"
#include "support/BufferContents.h"

namespace zelko {
namespace {

using test::FakeBoard;
using test::RecordingUi;
using test::UiEvent;

// Fixture wiring Commands to a scripted FakeBoard: each test picks a device, fills a buffer, runs
// one operation and compares the board's command log, sleeps and the buffer's byte states.
class TransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NewBoard();
        c.Bench().Port().boardDelays = {0, 3, 4, 0};  // page read 3 ms, page write 4 ms
    }
    void TearDown() override { c.Session().Port().Close(); }
    void NewBoard()
    {
        // The previous link is released before a new one is built on the same port; tests that
        // loop call this to start each case with a fresh board, log and hooks.
        link.reset();
        link = std::make_unique<test::FakeBoardLink>(c.Session().Port());
        ASSERT_TRUE(c.Session().Port().Open(0, 19200));
    }

    void Select(const char* name)
    {
        const int index = FindByName(name);
        ASSERT_GE(index, 0) << name;
        c.Bench().Project().DeviceIndex = index;
    }
    FakeBoard& Board() { return *link->board; }

    // Runs one programming operation on b with the Flash or EEPROM write code chosen by flash;
    // limit is the chip size in bytes and bounds how many bytes are sent. Returns the operation's
    // result code and records whether the user cancelled.
    int Program(MemoryBuffer& b, bool flash, int limit)
    {
        ZI1ProgramData op(c.Memory().WorkerContextFor(&c.Bench().Project()),
                          {&b, flash, flash ? board::kWriteFlash : board::kWriteEeprom, limit});
        const int r = RunOperation(c.Report(), op);
        userCancelled = op.UserCancelled();
        return r;
    }

    int CountState(const MemoryBuffer& b, ByteState s)
    {
        return static_cast<int>(std::count(b.States().begin(), b.States().end(), s));
    }

    RecordingUi ui;
    Commands c{ui};
    std::unique_ptr<test::FakeBoardLink> link;
    bool userCancelled = false;
};

TEST(DelayCodeTest, MillisecondsBecomeTheBoardsCode)
{
    struct Case { int ms; uint8_t code; };
    for (const Case& k : {Case{0, 0xFF}, Case{5, 0xDC}, Case{15, 0x96}, Case{50, 0xA1}, Case{37, 0xFC} /* wraps */})
        EXPECT_EQ(DelayCode(k.ms), k.code) << k.ms << " ms";
}

// ATmega8: 64-byte pages. Page 1 is erased and skipped; the last page is
// partial and padded with 0xFF; every byte ends Programmed.
TEST_F(TransferTest, PageModeSkipsErasedPagesAndPadsTheLastOne)
{
    Select("ATmega8/8A");
    // 150 bytes over 64-byte pages: page 0 holds 0..63, page 1 (64..127) stays 0xFF, and page 2
    // holds 22 bytes of 0xA5 at 128..149 followed by padding.
    std::vector<uint8_t> data(150, 0xFF);
    for (int i = 0; i < 64; ++i) data[i] = static_cast<uint8_t>(i);
    for (int i = 128; i < 150; ++i) data[i] = 0xA5;
    c.Bench().Flash().SetContents(data, Loaded);

    ASSERT_EQ(Program(c.Bench().Flash(), true, 8192), kOpDone);

    // Each page goes as four quarter-page '{' commands of 16 (0x10) bytes, then the two
    // address/commit instructions; the last page's commit carries word address 0x40, which is byte
    // 128 divided by two.
    EXPECT_EQ(Board().Log(), (std::vector<std::string>{
        "57 DC",     // the device's Flash write code
        "3A 00 00",  // address pointer to 0
        "7B 10 00 01 02 03 04 05 ...", "7B 10 10 11 12 13 14 15 ...",
        "7B 10 20 21 22 23 24 25 ...", "7B 10 30 31 32 33 34 35 ...",
        "34 4D 00 00 00", "34 4C 00 00 00", "sleep 15", "sleep 4",
        "sleep 4",   // page 1 is erased: skipped, only the board delay
        "7B 10 A5 A5 A5 A5 A5 A5 ...", "7B 10 A5 A5 A5 A5 A5 A5 ...",
        "7B 10 FF FF FF FF FF FF ...", "7B 10 FF FF FF FF FF FF ...",
        "34 4D 00 00 00", "34 4C 00 40 00", "sleep 15", "sleep 4"}));
    // The pointer is set with three one-byte writes.
    EXPECT_EQ(Board().WriteCalls()[1], std::vector<uint8_t>{':'});
    // The padding of the last page really is 0xFF, past the 22 data bytes.
    const auto cmds = Board().Commands();
    // cmds.size() - 5 is the second quarter of the last page (bytes 144..159), after which come
    // two more quarters and the two closing instructions; index 2 + 5 is byte 149, the last data
    // byte, and 2 + 6 is byte 150, the first padding byte.
    const auto& q1 = cmds[cmds.size() - 5];
    EXPECT_EQ(q1[2 + 5], 0xA5);
    EXPECT_EQ(q1[2 + 6], 0xFF);
    EXPECT_EQ(CountState(c.Bench().Flash(), Programmed), 150);
}

TEST_F(TransferTest, PageModeSendsErasedPagesWhenSkippingIsDisabled)
{
    Select("ATmega8/8A");
    c.Bench().Flash().SetContents(std::vector<uint8_t>(128, 0xFF), Loaded);
    c.Bench().Project().NoSynchronization = true;
    c.Bench().Project().DelayPage = true;
    c.Bench().Project().DelayPageValue = 9;
    ASSERT_EQ(Program(c.Bench().Flash(), true, 8192), kOpDone);
    // Counts Write Program Memory Page instructions ('4' followed by 0x4C): with these settings
    // both all-0xFF pages are still committed.
    int commits = 0;
    for (const auto& cmd : Board().Commands())
        commits += cmd[0] == '4' && cmd[1] == 0x4C;
    EXPECT_EQ(commits, 2);
    const std::vector<int> sleeps = Board().Sleeps();
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 9), 2)
        << "the page write override replaces the device's time";
}

TEST_F(TransferTest, AllErasedImageSendsOnlyTheSetUpButMarksEveryByte)
{
    Select("ATmega8/8A");
    c.Bench().Flash().SetContents(std::vector<uint8_t>(8192, 0xFF), Loaded);
    ASSERT_EQ(Program(c.Bench().Flash(), true, 8192), kOpDone);
    // Only the device write code and the address pointer go out: all 128 pages of 0xFF are
    // skipped, yet every byte is marked.
    EXPECT_EQ(Board().CommandLog(), (std::vector<std::string>{"57 DC", "3A 00 00"}));
    EXPECT_EQ(CountState(c.Bench().Flash(), Programmed), 8192);
    // 128 pages: the last report is 127 * 100 / 128 = 99 %, never 100 %.
    ASSERT_FALSE(ui.percents.empty());
    EXPECT_EQ(ui.percents.back(), 99);
    EXPECT_EQ(ui.percents.front(), 1);
}

// ATmega2560: a page at 0x20000 carries the extended address byte 1 and the
// word address 0.
TEST_F(TransferTest, PageAbove128KiBSendsTheExtendedAddress)
{
    Select("ATmega2560/2561");
    // Two 256-byte pages start at 0x20000, each with one byte that is not 0xFF; everything below
    // is erased, so only these two pages produce address instructions.
    std::vector<uint8_t> data(0x20000 + 512, 0xFF);
    data[0x20000] = 0x12;
    data[0x20100] = 0x34;
    c.Bench().Flash().SetContents(data, Loaded);
    ASSERT_EQ(Program(c.Bench().Flash(), true, 262144), kOpDone);
    std::vector<std::string> addresses;
    for (const auto& cmd : Board().Commands())
        if (cmd[0] == '4')
            addresses.push_back(test::Hex(cmd));
    // The second page, at byte 0x20100, is word 0x10080: extended byte 1 and word address 0x0080.
    EXPECT_EQ(addresses, (std::vector<std::string>{"34 4D 00 01 00", "34 4C 00 00 00",
                                                    "34 4D 00 01 00", "34 4C 00 80 00"}));
}

TEST_F(TransferTest, QuarterPageRepliesEndTheRun)
{
    struct Case { int reply; int result; };
    for (const Case& k : {Case{0x1B, kOpBoardCondition}, Case{-1, kOpLinkError}, Case{0x00, kOpLinkError}}) {
        SCOPED_TRACE(k.reply);
        Select("ATmega8/8A");
        FakeBoard& b = Board();
        b.hook = [&](const std::vector<uint8_t>& cmd, int index, std::vector<uint8_t>& reply) {
            (void)index;
            // The counter is static, so it persists across loop iterations; it fires at the sixth
            // '{', the second quarter of the second page (four quarters per page), and resets
            // itself for the next case.
            static int quarters = 0;
            if (cmd[0] == '{' && ++quarters == 6) {  // second page, second quarter
                quarters = 0;
                // A 0x1B reply ends the run as a board condition, an empty or 0x00 reply as a link
                // error; in every case only the first page (64 bytes) is Programmed and the other
                // 192 are Failed.
                reply.clear();
                if (k.reply >= 0)
                    reply.push_back(static_cast<uint8_t>(k.reply));
            }
        };
        std::vector<uint8_t> data(256, 0x11);
        c.Bench().Flash().SetContents(data, Loaded);
        ui.Clear();
        EXPECT_EQ(Program(c.Bench().Flash(), true, 8192), k.result);
        // Page mode reports every failure, the polling one included.
        EXPECT_EQ(ui.Texts(UiEvent::Box), std::vector<std::string>{Translate(msg::ConnectionError)});
        EXPECT_EQ(CountState(c.Bench().Flash(), Programmed), 64);
        EXPECT_EQ(CountState(c.Bench().Flash(), Failed), 192);
        // The hook captures k and b by reference, so it is cleared before NewBoard destroys the
        // board b refers to.
        b.hook = nullptr;
        NewBoard();
    }
}

// Each page ends with two instructions: Load Extended Address, whose echo
// carries nothing and may be lost, and Write Program Memory Page, without whose
// acknowledgement nobody knows the page was written.
TEST_F(TransferTest, PageWriteNeedsItsReplyTheExtendedAddressDoesNot)
{
    struct Case {
        uint8_t silent;  // the instruction the board does not answer
        int result;
        int programmed;
    };
    // An unanswered 0x4C gives a link error with nothing programmed and only the first page's two
    // instructions reaching the chip; an unanswered 0x4D still programs all four pages of 64
    // bytes, two chip writes each, for eight.
    for (const Case& k : {Case{0x4C, kOpLinkError, 0}, Case{0x4D, kOpDone, 256}}) {
        SCOPED_TRACE(k.silent);
        Select("ATmega8/8A");
        Board().writeReply = [&](const FakeBoard::Instruction& i) {
            // Returning -1 makes the board stay silent for that instruction; every other
            // instruction gets the reply 0x0D.
            return i[0] == k.silent ? -1 : 0x0D;
        };
        c.Bench().Flash().SetContents(std::vector<uint8_t>(256, 0x5A), Loaded);
        ui.Clear();
        EXPECT_EQ(Program(c.Bench().Flash(), true, 8192), k.result);
        EXPECT_EQ(CountState(c.Bench().Flash(), Programmed), k.programmed);
        if (k.result == kOpLinkError) {
            EXPECT_EQ(ui.Texts(UiEvent::Box), std::vector<std::string>{Translate(msg::ConnectionError)});
            EXPECT_EQ(Board().ChipWrites().size(), 2u) << "nothing after the first page";
        } else {
            EXPECT_EQ(ui.Count(UiEvent::Box), 0);
            EXPECT_EQ(Board().ChipWrites().size(), 8u);
        }
        Board().writeReply = nullptr;
        NewBoard();
    }
}

// EEPROM and Flash without pages go in blocks of up to 64 bytes, with the
// EEPROM write code and the board's page write delay after each block.
TEST_F(TransferTest, BlockModeSendsBlocksOf64)
{
    Select("ATmega8/8A");
    // 100 bytes split as 64 + 36: the first '>' block's length byte is 0x40, the second's 0x24.
    std::vector<uint8_t> data(100);
    std::iota(data.begin(), data.end(), 0);
    c.Bench().Eeprom().SetContents(data, Loaded);
    // The log still shows the board's 4 ms after each block, not the 5 set here.
    c.Bench().Project().DelayByte2 = true;
    c.Bench().Project().DelayByteValue2 = 5;
    ASSERT_EQ(Program(c.Bench().Eeprom(), false, 512), kOpDone);
    EXPECT_EQ(Board().Log(), (std::vector<std::string>{"57 DC", "3E 40 00 01 02 03 04 05 ...",
                                                       "sleep 4", "3E 24 40 41 42 43 44 45 ...",
                                                       "sleep 4"}));
    // Index 2 is the second block: opcode, length byte and 36 data bytes.
    EXPECT_EQ(Board().Commands()[2].size(), 2u + 36u);
    EXPECT_EQ(CountState(c.Bench().Eeprom(), Programmed), 100);

    // A Flash without pages (AT86RF401) takes the same path with '{'.
    NewBoard();
    Select("AT86RF401");
    c.Bench().Flash().SetContents(std::vector<uint8_t>(130, 0x00), Loaded);
    ASSERT_EQ(Program(c.Bench().Flash(), true, 2048), kOpDone);
    // 130 bytes go as 64 + 64 + 2, the last block's length byte being 2; no address pointer
    // precedes them in this log.
    EXPECT_EQ(Board().CommandLog(),
              (std::vector<std::string>{"57 DC", "7B 40 00 00 00 00 00 00 ...",
                                        "7B 40 00 00 00 00 00 00 ...", "7B 02 00 00"}));
}

TEST_F(TransferTest, BlockModePollingFailureIsSilent)
{
    Select("ATmega8/8A");
    Board().hook = [](const std::vector<uint8_t>& cmd, int, std::vector<uint8_t>& reply) {
        if (cmd[0] == '>')
            reply = {0x1B};
    };
    c.Bench().Eeprom().SetContents(std::vector<uint8_t>(100, 1), Loaded);
    // A 0x1B reply to a block ends with a board condition but no message box, and all 100 bytes,
    // including the 36 never sent, stay Failed.
    EXPECT_EQ(Program(c.Bench().Eeprom(), false, 512), kOpBoardCondition);
    EXPECT_EQ(ui.Count(UiEvent::Box), 0);
    EXPECT_EQ(CountState(c.Bench().Eeprom(), Failed), 100);
}

TEST_F(TransferTest, At89sByteModeWritesEachByteWithItsPause)
{
    Select("AT89S51");
    c.Bench().Flash().SetContents({0x01, 0x02, 0x03}, Loaded);
    ASSERT_EQ(Program(c.Bench().Flash(), true, 4096), kOpDone);
    // Each byte is its own command carrying the two address bytes and the data byte, followed by a
    // 12 ms pause.
    EXPECT_EQ(Board().Log(), (std::vector<std::string>{"34 40 00 00 01", "sleep 12", "34 40 00 01 02",
                                                       "sleep 12", "34 40 00 02 03", "sleep 12"}));
    NewBoard();
    c.Bench().Project().DelayByte = true;
    c.Bench().Project().DelayByteValue = 2;
    std::vector<uint8_t> big(0x102, 0x7E);
    c.Bench().Flash().SetContents(big, Loaded);
    ASSERT_EQ(Program(c.Bench().Flash(), true, 4096), kOpDone);
    // With the byte delay override set to 2, the last byte, at address 0x101 of 0x102, is followed
    // by a 2 ms pause.
    EXPECT_EQ(Board().Log().back(), "sleep 2");
    EXPECT_EQ(test::Hex(Board().Commands().back()), "34 40 01 01 7E");
}

// A buffer longer than the chip (the command has asked): only the chip's
// bytes go out, the rest stays Failed.
TEST_F(TransferTest, LongerBufferWritesTheChipsBytes)
{
    Select("ATmega8/8A");
    c.Bench().Eeprom().SetContents(std::vector<uint8_t>(600, 0x42), Loaded);
    ASSERT_EQ(Program(c.Bench().Eeprom(), false, 512), kOpDone);
    EXPECT_TRUE(ui.Texts(UiEvent::OkCancel).empty());
    EXPECT_EQ(CountState(c.Bench().Eeprom(), Programmed), 512);
    EXPECT_EQ(CountState(c.Bench().Eeprom(), Failed), 88);
    // The write code plus 512 / 64 = 8 blocks; bytes 512..599 (88 of them) are never sent, and no
    // OK/Cancel question is shown.
    EXPECT_EQ(Board().Commands().size(), 1u + 8u);
}

TEST_F(TransferTest, ReadFollowsThePointerWithTheExtendedAddressOnce)
{
    Select("ATmega8/8A");
    for (size_t i = 0; i < Board().flash.size(); ++i)
        Board().flash[i] = static_cast<uint8_t>(i * 7);
    c.Bench().Flash().CreateBuffer(100);
    ZI1ReadData op(c.Memory().WorkerContextFor(&c.Bench().Project()), {&c.Bench().Flash()});
    ASSERT_EQ(RunOperation(c.Report(), op), kOpDone);
    // 100 bytes are read as 64 + 36 ('7D 40', '7D 24'), each followed by the 3 ms page read delay;
    // Load Extended Address goes out once, before the first block.
    EXPECT_EQ(Board().Log(), (std::vector<std::string>{"57 DC", "34 4D 00 00 00", "7D 40", "sleep 3",
                                                       "7D 24", "sleep 3"}));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(c.Bench().Flash().Bytes()[i], static_cast<uint8_t>(i * 7)) << i;
    EXPECT_EQ(CountState(c.Bench().Flash(), ReadBack), 100);
    // 100 bytes: a stage of 1, so the second block shows 100 %.
    EXPECT_EQ(ui.percents, std::vector<int>{100});
}

// ATmega2560: the extended address goes out where it changes, before the
// first block and before the block at 0x20000, for reads, verifies and the
// blank check alike.
TEST_F(TransferTest, ExtendedAddressOnlyWhereItChanges)
{
    Select("ATmega2560/2561");
    c.Bench().Port().boardDelays = {0, 0, 0, 0};
    Board().flash.assign(0x40000, 0xFF);
    size_t from = 0;
    auto extendedAt = [&]() {
        // each Load Extended Address since the last call, with the number of
        // block reads before it
        std::vector<std::string> seen;
        int blocks = 0;
        const std::vector<std::string> log = Board().Log();
        for (size_t i = from; i < log.size(); ++i) {
            if (log[i].rfind("34 4D", 0) == 0)
                seen.push_back(std::to_string(blocks) + ": " + log[i]);
            else if (log[i].rfind("7D", 0) == 0)
                ++blocks;
        }
        // from moves to the end of the log so the next call sees only the next operation's
        // commands.
        from = log.size();
        return seen;
    };
    // 2048 blocks of 64 bytes cover 0x20000 bytes (2048 * 64 = 131072), so the second Load
    // Extended Address, with byte 1, comes right before the block at 0x20000.
    const std::vector<std::string> twice{"0: 34 4D 00 00 00", "2048: 34 4D 00 01 00"};

    c.Bench().Flash().CreateBuffer(0x20000 + 100);
    {
        ZI1ReadData op(c.Memory().WorkerContextFor(&c.Bench().Project()), {&c.Bench().Flash()});
        ASSERT_EQ(op.DoModal(), kOpDone);
    }
    EXPECT_EQ(extendedAt(), twice);
    {
        ZI1VerifyData v(c.Memory().WorkerContextFor(&c.Bench().Project()),
                        {&c.Bench().Flash(), true, board::kReadFlash, 0x20000 + 100});
        ASSERT_EQ(v.DoModal(), kOpDone);
        EXPECT_TRUE(v.Outcome().matches);
    }
    EXPECT_EQ(extendedAt(), twice);
    {
        ZI1BlankCheck bc(c.Memory().WorkerContextFor(&c.Bench().Project()), false);
        ASSERT_EQ(bc.DoModal(), kOpDone);
    }
    EXPECT_EQ(extendedAt(), twice);
}

TEST_F(TransferTest, ReadThatStopsHalfwayKeepsWhatArrived)
{
    Select("ATmega8/8A");
    Board().hook = [](const std::vector<uint8_t>& cmd, int, std::vector<uint8_t>& reply) {
        // The third '}' read, covering bytes 128..191, is cut to 10 bytes; the static counter
        // resets when it fires.
        static int reads = 0;
        if (cmd[0] == '}' && ++reads == 3) {
            reads = 0;
            reply.resize(10);  // a short reply is a missing one
        }
    };
    c.Bench().Flash().CreateBuffer(256);
    ZI1ReadData op(c.Memory().WorkerContextFor(&c.Bench().Project()), {&c.Bench().Flash()});
    EXPECT_EQ(RunOperation(c.Report(), op), kOpLinkError);
    EXPECT_EQ(ui.Texts(UiEvent::Box), std::vector<std::string>{Translate(msg::ConnectionError)});
    // The two full blocks before the short reply (128 bytes) stay ReadBack; everything from the
    // short block on is Failed.
    EXPECT_EQ(CountState(c.Bench().Flash(), ReadBack), 128);
    EXPECT_EQ(CountState(c.Bench().Flash(), Failed), 128);
}

TEST_F(TransferTest, At89sReadAndVerifyGoByteByByte)
{
    Select("AT89S51");
    Board().flash = {0x10, 0x20, 0x30};
    c.Bench().Flash().CreateBuffer(3);
    {
        ZI1ReadData op(c.Memory().WorkerContextFor(&c.Bench().Project()), {&c.Bench().Flash()});
        ASSERT_EQ(RunOperation(c.Report(), op), kOpDone);
    }
    // Reads are one command per byte with its two address bytes, each followed by a 5 ms pause.
    EXPECT_EQ(Board().Log(), (std::vector<std::string>{"35 20 00 00", "sleep 5", "35 20 00 01",
                                                       "sleep 5", "35 20 00 02", "sleep 5"}));
    EXPECT_EQ(ContentsOf(c.Bench().Flash()), (std::vector<uint8_t>{0x10, 0x20, 0x30}));

    // A buffer of 4 against a limit of 3: byte 1 differs, and byte 3 lies past the chip and ends
    // Failed without being read.
    c.Bench().Flash().SetContents({0x10, 0x21, 0x30, 0x99}, Loaded);
    ZI1VerifyData v(c.Memory().WorkerContextFor(&c.Bench().Project()),
                    {&c.Bench().Flash(), true, board::kReadFlash, 3});
    ASSERT_EQ(RunOperation(c.Report(), v), kOpDone);
    EXPECT_FALSE(v.Outcome().matches);
    EXPECT_EQ(v.Outcome().firstMismatch, 1);
    EXPECT_EQ(StatesOf(c.Bench().Flash()), (std::vector<uint8_t>{Verified, Failed, Verified, Failed}));
}

// Two differences at 10 and 700, a buffer longer than the chip's memory, and a
// difference in the last byte of a partial block.
TEST_F(TransferTest, VerifyComparesTheWholeRangeAndKeepsTheFirstDifference)
{
    Select("ATmega8/8A");
    Board().flash.assign(1000, 0x5A);
    // 1100 expected bytes against 1000 on the chip: three mismatches (10, 700, 999) plus the 100
    // bytes past the limit are Failed, leaving 1000 - 3 = 997 Verified.
    std::vector<uint8_t> expected(1100, 0x5A);
    expected[10] = 0;
    expected[700] = 0;
    expected[999] = 0;
    c.Bench().Flash().SetContents(expected, Loaded);
    ZI1VerifyData op(c.Memory().WorkerContextFor(&c.Bench().Project()),
                     {&c.Bench().Flash(), true, board::kReadFlash, 1000});
    ASSERT_EQ(RunOperation(c.Report(), op), kOpDone);
    EXPECT_FALSE(op.Outcome().matches);
    EXPECT_EQ(op.Outcome().firstMismatch, 10);
    EXPECT_EQ(CountState(c.Bench().Flash(), Verified), 997);
    for (int i : {10, 700, 999, 1000, 1099})
        EXPECT_EQ(c.Bench().Flash().States()[i], Failed) << i;
    // 1000 = 15 * 64 + 40, so the last read asks for 40 bytes.
    EXPECT_EQ(Board().Commands().back(), (std::vector<uint8_t>{'}', 1000 % 64}));
}

TEST_F(TransferTest, BlankCheckAddressesEveryBlockAndStopsAtData)
{
    Select("ATmega8/8A");
    Board().flash.assign(8192, 0xFF);
    Board().flash[130] = 0x00;
    ZI1BlankCheck op(c.Memory().WorkerContextFor(&c.Bench().Project()), false);
    ASSERT_EQ(RunOperation(c.Report(), op), kOpBoardCondition);
    // Byte 130 lies in the third block (128..191), so reading stops after three '7D 40' reads with
    // a board condition and no message box.
    EXPECT_EQ(Board().CommandLog(),
              (std::vector<std::string>{"57 DC", "34 4D 00 00 00", "7D 40", "7D 40", "7D 40"}));
    EXPECT_EQ(op.Outcome().firstNonBlank, 130);
    EXPECT_EQ(op.Outcome().nonBlankValue, 0x00);
    EXPECT_EQ(ui.Count(UiEvent::Box), 0);
}

TEST_F(TransferTest, BlankCheckOfAnAt89sReadsEveryByteWithoutPauses)
{
    Select("AT89S51");
    Board().flash.assign(4096, 0xFF);
    ZI1BlankCheck op(c.Memory().WorkerContextFor(&c.Bench().Project()), false);
    ASSERT_EQ(RunOperation(c.Report(), op), kOpDone);
    // Each of the 4096 bytes is its own read command, and none is followed by a pause.
    EXPECT_EQ(Board().Commands().size(), 4096u);
    EXPECT_TRUE(Board().Sleeps().empty());
    EXPECT_EQ(ui.percents.back(), 98);  // 63 * 100 / 64
}

}  // namespace
}  // namespace zelko
