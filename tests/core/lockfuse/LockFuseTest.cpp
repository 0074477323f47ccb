// SPDX-License-Identifier: GPL-3.0-or-later
// Lock and fuse bits against a scripted board: the exact instructions written
// and read, the pauses, the decoding of what the chip returns, and the reports.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "support/FakeBoard.h"
#include "core/commands/Commands.h"
#include "core/text/Messages.h"
#include "core/devices/DeviceTable.h"
#include "core/devices/LockFuseTable.h"
#include "core/link/Clock.h"
#include "core/lockfuse/LockFuse.h"
#include "support/TestSupport.h"

namespace zelko::test {
namespace {

// Writes settings already judged (no guard); what the chip acknowledged.
LockFuseProgramOutcome WriteWithoutGuard(Commands& c, const LockFuseSettings& s, bool quiet)
{
    LockFuseProgramReport report;
    c.LockFuse().Program({.settings = s, .consent = GuardConsent::Given, .quiet = quiet}, &report);
    return report.written;
}

// The same, true unless no session could be opened.
bool WrittenWithoutGuard(Commands& c, const LockFuseSettings& s, bool quiet)
{
    return WriteWithoutGuard(c, s, quiet).result;
}

using Instr = std::array<uint8_t, 4>;
using ReadInstr = std::array<uint8_t, 3>;

class LockFuseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        c.Bench().Port().port = 1;
        c.Session().Port().SetTransportFactory([this](int, std::string& name) {
            name = "fake";
            return std::make_unique<FakeTransport>(*active);
        });
        SetSleeper([this](int ms) { active->Sleep(ms); });
    }
    void TearDown() override
    {
        SetSleeper(nullptr);
        // Every path leaves the port closed and the cursor as it found it.
        EXPECT_FALSE(c.Session().Port().IsOpen());
        EXPECT_EQ(ui.waitCursorDepth, 0);
    }

    // Selects the device and puts a chip of that kind on the board.
    void Use(const char* name)
    {
        const int index = FindByName(name);
        ASSERT_GE(index, 0) << name;
        c.Bench().Project().DeviceIndex = index;
        const DeviceRecord& d = DeviceAt(index);
        board.signature = {d.signature[0], d.signature[1], d.signature[2]};
    }
    const LockFuseTable& Table() const
    {
        return LockFuseTableAt(c.Bench().SelectedDevice().lockFuseTableIndex);
    }
    // Sets the named fuse of the selected device's table.
    void SetFuse(LockFuseSettings& s, const std::string& name)
    {
        const LockFuseTable& t = Table();
        for (int i = 0; i < t.fuseCount; ++i) {
            if (name == t.fuseNames[static_cast<size_t>(i)]) {
                s.fuses[static_cast<size_t>(i)] = 1;
                return;
            }
        }
        FAIL() << "no fuse " << name;
    }
    // Runs `action` on a copy of the board and returns the number of the reply
    // to the first command `match` picks; -1 when none.
    template <typename Action, typename Match>
    int ReplyNumber(Action action, Match match)
    {
        FakeBoard probe = board;
        active = &probe;
        action();
        active = &board;
        for (const FakeFrame& f : probe.frames)
            if (match(f.bytes))
                return f.reply;
        return -1;
    }
    std::vector<std::string> Statuses() const { return ui.Texts(UiEvent::Status); }
    std::vector<std::string> Boxes() const { return ui.Texts(UiEvent::Box); }
    int CountStatus(int id) const
    {
        int n = 0;
        for (const std::string& s : Statuses())
            n += s == Translate(id);
        return n;
    }

    FakeBoard board;
    FakeBoard* active = &board;
    RecordingUi ui;
    Commands c{ui};
};

// ---- Programming: the instructions each family writes ----------------------

struct ProgramCase {
    const char* device;
    int lockMode;
    std::vector<std::string> fuses;
    std::vector<int> bootLocks;
    std::vector<Instr> writes;
};

TEST_F(LockFuseTest, ProgramWritesExactlyTheFamilysInstructions)
{
    const ProgramCase cases[] = {
        // Mode 0, no boot lock: only the three fuse bytes, no lock instruction.
        {"ATmega328/328P", 0, {"CKSEL0", "SPIEN", "BODLEVEL1"}, {},
         {{0xAC, 0xA0, 0xFF, 0xFE}, {0xAC, 0xA8, 0xFF, 0xDF}, {0xAC, 0xA4, 0xFF, 0xFD}}},
        // A boot lock bit alone is enough to write the lock byte.
        {"ATmega328/328P", 0, {}, {0, 1},
         {{0xAC, 0xA0, 0xFF, 0xFF}, {0xAC, 0xA8, 0xFF, 0xFF}, {0xAC, 0xA4, 0xFF, 0xFF},
          {0xAC, 0xFF, 0xFF, 0xF7}}},
        {"ATmega328/328P", 2, {}, {1},
         {{0xAC, 0xA0, 0xFF, 0xFF}, {0xAC, 0xA8, 0xFF, 0xFF}, {0xAC, 0xA4, 0xFF, 0xFF},
          {0xAC, 0xFF, 0xFF, 0xF8}}},
        // No extended byte.
        {"ATtiny13/13A", 1, {"SPIEN", "RSTDISBL"},
         {},
         {{0xAC, 0xA0, 0xFF, 0x7F}, {0xAC, 0xA8, 0xFF, 0xFE}, {0xAC, 0xFF, 0xFF, 0xFE}}},
        {"ATmega8/8A", 0, {"SPIEN"}, {}, {{0xAC, 0xA0, 0xFF, 0xFF}, {0xAC, 0xA8, 0xFF, 0xDF}}},
        // Table with its own templates (0x00 in byte 2).
        {"ATmega2560/2561", 1, {"CKSEL1"}, {},
         {{0xAC, 0xA0, 0x00, 0xFD}, {0xAC, 0xA8, 0x00, 0xFF}, {0xAC, 0xA4, 0x00, 0xFF},
          {0xAC, 0xE0, 0x00, 0xFE}}},
        // No fuses: only the lock instruction, LB1/LB2 in byte 1.
        {"AT86RF401", 1, {}, {}, {{0xAC, 0xE4, 0x00, 0x00}}},
        {"AT86RF401", 2, {}, {}, {{0xAC, 0xE0, 0x00, 0x00}}},
        // AT89S: one instruction per level.
        {"AT89S51", 3, {}, {},
         {{0xAC, 0xE1, 0x00, 0xFF}, {0xAC, 0xE2, 0x00, 0xFF}, {0xAC, 0xE3, 0x00, 0xFF}}},
        {"AT89S2051", 1, {}, {}, {{0xAC, 0xE1, 0x00, 0xFF}}},
        {"AT89S52", 0, {}, {}, {}},
        // AT89S8253: lock bits, then the fuse byte, always.
        {"AT89S8253", 2, {"SerialPrgEn"}, {}, {{0xAC, 0xE4, 0xFF, 0xFF}, {0xAC, 0x1E, 0xFF, 0xFF}}},
        {"AT89S8253", 0, {}, {}, {{0xAC, 0xE7, 0xFF, 0xFF}, {0xAC, 0x1F, 0xFF, 0xFF}}},
        {"AT89S8253", 3, {"x2 Clock En", "Extern Clock En"}, {},
         {{0xAC, 0xE0, 0xFF, 0xFF}, {0xAC, 0x15, 0xFF, 0xFF}}},
    };
    for (const ProgramCase& pc : cases) {
        SCOPED_TRACE(std::string(pc.device) + " mode " + std::to_string(pc.lockMode));
        board = FakeBoard{};
        ui.Clear();
        Use(pc.device);
        LockFuseSettings s;
        s.lockMode = pc.lockMode;
        for (const std::string& f : pc.fuses)
            SetFuse(s, f);
        for (size_t j = 0; j < pc.bootLocks.size(); ++j)
            s.bootLocks[j] = static_cast<uint8_t>(pc.bootLocks[j]);

        EXPECT_TRUE(WrittenWithoutGuard(c, s, false));
        EXPECT_EQ(board.ChipWrites(), pc.writes);
        EXPECT_TRUE(board.ChipReads().empty());
        // The session runs at the base speed whatever the memory speed.
        ASSERT_FALSE(board.ModePackets().empty());
        EXPECT_EQ(board.ModePackets().front()[1], 0);
        EXPECT_EQ(Boxes(), std::vector<std::string>{Translate(msg::LockFuseBitsProgrammed)});
    }
}

TEST_F(LockFuseTest, ProgramKeepsTheChipsPauses)
{
    c.Bench().Port().baudIndex = 4;
    Use("AT89S51");
    LockFuseSettings s;
    s.lockMode = 3;
    ASSERT_TRUE(WrittenWithoutGuard(c, s, false));
    const std::vector<long long> t = board.ChipWriteTimes();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1] - t[0], 250);
    EXPECT_EQ(t[2] - t[1], 250);
    EXPECT_EQ(board.ModePackets().front()[1], 0);

    // The AVR lock write waits 40 ms before its reply is read; the fuse bytes
    // do not wait.
    board = FakeBoard{};
    Use("ATmega8/8A");
    s.lockMode = 1;
    ASSERT_TRUE(WrittenWithoutGuard(c, s, false));
    const std::vector<long long> avr = board.ChipWriteTimes();
    ASSERT_EQ(avr.size(), 3u);
    EXPECT_EQ(avr[1], avr[0]);
    // The next frame after the lock write (the close's '-') comes 40 ms + the
    // close's own 150 ms later.
    long long closeAt = -1;
    for (const FakeFrame& f : board.frames)
        if (f.bytes[0] == '-')
            closeAt = f.timeMs;
    EXPECT_EQ(closeAt - avr[2], 40 + 150);
}

TEST_F(LockFuseTest, AvrStatusLinesAndOneFinalBox)
{
    // Low and high written, no extended byte: 1109 three times in the status,
    // the box once at the end.
    Use("ATmega8/8A");
    ASSERT_TRUE(WrittenWithoutGuard(c, LockFuseSettings{}, false));
    EXPECT_EQ(CountStatus(msg::LockFuseBitsProgrammed), 3);
    EXPECT_EQ(Boxes(), std::vector<std::string>{Translate(msg::LockFuseBitsProgrammed)});
}

TEST_F(LockFuseTest, FailedFuseByteKeepsTheLockBitsUnwritten)
{
    Use("ATmega328/328P");
    LockFuseSettings s;
    s.lockMode = 2;
    // The chip does not acknowledge the high byte.
    board.writeReply = [](const Instr& i) { return i[1] == 0xA8 ? 0x00 : 0x0D; };
    EXPECT_TRUE(WrittenWithoutGuard(c, s, false));
    const std::vector<Instr> expected = {{0xAC, 0xA0, 0xFF, 0xFF}, {0xAC, 0xA8, 0xFF, 0xFF}};
    EXPECT_EQ(board.ChipWrites(), expected);
    EXPECT_EQ(Boxes(), std::vector<std::string>{Translate(msg::ErrorProgrammingLockFuse)});
}

TEST_F(LockFuseTest, At89sLevelFailureIsReportedOnceAtTheEnd)
{
    Use("AT89S52");
    LockFuseSettings s;
    s.lockMode = 2;
    board.writeReply = [](const Instr& i) { return i[1] == 0xE1 ? -1 : 0x0D; };
    const LockFuseProgramOutcome o = WriteWithoutGuard(c, s, false);
    EXPECT_TRUE(o.result);
    EXPECT_TRUE(o.errorReported);
    EXPECT_EQ(board.ChipWrites().size(), 2u);  // the loop goes on after a failed level
    EXPECT_EQ(Boxes(), std::vector<std::string>{Translate(msg::ErrorProgrammingLockFuse)});
}

TEST_F(LockFuseTest, NoBoardConfigured)
{
    Use("ATmega8/8A");
    c.Bench().Port().port = 0;
    TempDir dir;

    // Quiet, no log.txt open: only the status line.
    EXPECT_TRUE(WrittenWithoutGuard(c, LockFuseSettings{}, true));
    EXPECT_EQ(Statuses(), std::vector<std::string>{Translate(msg::SelectCOMPortClick)});
    EXPECT_TRUE(Boxes().empty());

    // Quiet with log.txt open: the reason goes there.
    c.Messages().OpenQuietLog((dir / "log.txt").string());
    ASSERT_TRUE(c.Messages().QuietLogOpen());
    ui.Clear();
    EXPECT_TRUE(WrittenWithoutGuard(c, LockFuseSettings{}, true));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ReadFile(dir / "log.txt"), std::string(Translate(msg::NoBoardSpecified)) + "\n");

    // Not quiet: the box, and no "programmed" box after it.
    ui.Clear();
    EXPECT_TRUE(WrittenWithoutGuard(c, LockFuseSettings{}, false));
    EXPECT_EQ(Boxes(), std::vector<std::string>{Translate(msg::NoBoardSpecified)});
    EXPECT_EQ(board.opens, 0);
}

// ---- Reading ---------------------------------------------------------------

TEST_F(LockFuseTest, AvrReadDecodesLockFuseAndBootLockBytes)
{
    Use("ATmega328/328P");
    // LB1 programmed, LB2 not; BLB02 and BLB12 programmed (bits 3 and 5 zero).
    board.readReplies[{0x58, 0x00, 0x00}] = 0xD6;
    board.readReplies[{0x50, 0x00, 0x00}] = 0x62;  // CKSEL0, CKSEL2, CKSEL3, SUT0, CKDIV8
    board.readReplies[{0x58, 0x08, 0x00}] = 0xD9;  // BOOTSZ0, BOOTSZ1, SPIEN
    board.readReplies[{0x50, 0x08, 0x00}] = 0xFD;  // BODLEVEL1 programmed
    LockFuseSettings r;
    ASSERT_TRUE(LockFuseReadOk(c.LockFuse().Read(r)));

    const std::vector<ReadInstr> reads = {
        {0x58, 0x00, 0x00}, {0x50, 0x00, 0x00}, {0x58, 0x08, 0x00}, {0x50, 0x08, 0x00}};
    EXPECT_EQ(board.ChipReads(), reads);
    EXPECT_TRUE(r.readable);
    EXPECT_EQ(r.lockMode, 1);
    EXPECT_EQ((std::vector<int>(r.bootLocks.begin(), r.bootLocks.begin() + 4)),
              (std::vector<int>{0, 1, 0, 1}));
    // 0x62 = 0110 0010: bits 0, 2, 3, 4, 7 are 0.
    const std::vector<int> low(r.fuses.begin(), r.fuses.begin() + 8);
    EXPECT_EQ(low, (std::vector<int>{1, 0, 1, 1, 1, 0, 0, 1}));
    const std::vector<int> high(r.fuses.begin() + 8, r.fuses.begin() + 16);
    EXPECT_EQ(high, (std::vector<int>{0, 1, 1, 0, 0, 1, 0, 0}));
    const std::vector<int> ext(r.fuses.begin() + 16, r.fuses.begin() + 19);
    EXPECT_EQ(ext, (std::vector<int>{0, 1, 0}));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(LockFuseTest, AvrWithoutExtendedByteReadsTwoFuseBytes)
{
    for (const char* device : {"ATtiny13/13A", "ATtiny26", "ATmega8/8A", "ATmega16/16A",
                               "ATmega32/32A"}) {
        SCOPED_TRACE(device);
        board = FakeBoard{};
        Use(device);
        LockFuseSettings r;
        ASSERT_TRUE(LockFuseReadOk(c.LockFuse().Read(r)));
        const std::vector<ReadInstr> reads = {
            {0x58, 0x00, 0x00}, {0x50, 0x00, 0x00}, {0x58, 0x08, 0x00}};
        EXPECT_EQ(board.ChipReads(), reads);
    }
}

TEST_F(LockFuseTest, AvrLockModes)
{
    struct {
        uint8_t lockByte;
        int mode;
        bool warned;
    } const cases[] = {
        {0xFF, 0, false}, {0xFE, 1, false}, {0xFC, 2, false}, {0xFD, 0, true},
    };
    Use("ATmega8/8A");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.lockByte);
        board = FakeBoard{};
        ui.Clear();
        board.signature = {0x1E, 0x93, 0x07};
        board.readReplies[{0x58, 0x00, 0x00}] = k.lockByte;
        LockFuseSettings r;
        ASSERT_TRUE(LockFuseReadOk(c.LockFuse().Read(r)));
        EXPECT_EQ(r.lockMode, k.mode);
        EXPECT_EQ(Boxes().size(), k.warned ? 1u : 0u);
        if (k.warned) {
            EXPECT_EQ(Boxes()[0], Translate(msg::UnrecognizedLockBitsRead));
        }
    }
}

TEST_F(LockFuseTest, At89sLockModes)
{
    struct {
        const char* device;
        uint8_t lockByte;
        int mode;
    } const cases[] = {
        {"AT89S8253", 0xF8, 3}, {"AT89S8253", 0xFC, 2}, {"AT89S8253", 0xFE, 1},
        {"AT89S8253", 0xFF, 0}, {"AT89S8253", 0xFD, 0}, {"AT89S8253", 0xFB, 0},
        {"AT89S8253", 0xFA, 0}, {"AT89S8253", 0xF9, 0},
        // Levels programmed: LB1 -> bit 2, LB2 -> bit 3, LB3 -> bit 4.
        {"AT89S51", 0x00, 0}, {"AT89S51", 0x04, 1}, {"AT89S51", 0x0C, 2},
        {"AT89S51", 0x1C, 3}, {"AT89S51", 0x08, 2}, {"AT89S52", 0x10, 3},
        {"AT89S2051", 0x0C, 2}, {"AT89S4051", 0x04, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.device) + " " + std::to_string(k.lockByte));
        board = FakeBoard{};
        ui.Clear();
        Use(k.device);
        const ReadInstr lockRead = Table().lockReadInstruction;
        board.readReplies[lockRead] = k.lockByte;
        LockFuseSettings r;
        ASSERT_TRUE(LockFuseReadOk(c.LockFuse().Read(r)));
        EXPECT_EQ(r.lockMode, k.mode);
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(board.ChipReads().front(), lockRead);
    }
}

// A small AT89S51: each programmed level sets its bit in the lock byte read back.
TEST_F(LockFuseTest, At89s51ReadsBackTheModeItWasProgrammedWith)
{
    Use("AT89S51");
    uint8_t lockByte = 0x00;
    board.writeReply = [&](const Instr& i) {
        if (i[0] == 0xAC && (i[1] & 0xF8) == 0xE0)
            lockByte = static_cast<uint8_t>(lockByte | (0x02 << (i[1] & 0x03)));
        board.readReplies[{0x24, 0x00, 0x00}] = lockByte;
        return 0x0D;
    };
    for (int mode = 1; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        lockByte = 0x00;
        LockFuseSettings s;
        s.lockMode = mode;
        ASSERT_TRUE(WrittenWithoutGuard(c, s, false));
        ui.Clear();
        c.LockFuse().Verify(s);
        EXPECT_EQ(Boxes(), std::vector<std::string>{Translate(msg::LockFuseBitsVerifyOK)});
    }
}

TEST_F(LockFuseTest, At89s8253ReadsFuses)
{
    Use("AT89S8253");
    board.readReplies[{0x24, 0xFF, 0xFF}] = 0xFC;
    board.readReplies[{0x21, 0xFF, 0xFF}] = 0xF6;  // fuses 0 and 3 programmed
    LockFuseSettings r;
    ASSERT_TRUE(LockFuseReadOk(c.LockFuse().Read(r)));
    EXPECT_EQ(r.lockMode, 2);
    EXPECT_EQ((std::vector<int>(r.fuses.begin(), r.fuses.begin() + 4)),
              (std::vector<int>{1, 0, 0, 1}));
    const std::vector<ReadInstr> reads = {{0x24, 0xFF, 0xFF}, {0x21, 0xFF, 0xFF}};
    EXPECT_EQ(board.ChipReads(), reads);
}

TEST_F(LockFuseTest, UnreadableLockBitsCheckTheSignatureFirst)
{
    Use("AT86RF401");
    LockFuseSettings r;
    r.lockMode = 2;
    EXPECT_TRUE(LockFuseReadOk(c.LockFuse().Read(r)));
    EXPECT_EQ(r, LockFuseSettings{});
    EXPECT_FALSE(r.readable);
    EXPECT_TRUE(board.ChipReads().empty());
    ASSERT_EQ(board.opens, 1);
    EXPECT_EQ(Statuses().front(), Translate(msg::VerifyingSignature));
    EXPECT_EQ(Boxes(), std::vector<std::string>{Translate(msg::NoReadLockFuseFunction)});
}

TEST_F(LockFuseTest, SignatureMismatchAsksAndNoCancels)
{
    Use("ATmega328/328P");
    board.signature = {0x1E, 0x93, 0x07};  // an ATmega8 on the board
    ui.answers = {false};
    LockFuseSettings r;
    EXPECT_FALSE(LockFuseReadOk(c.LockFuse().Read(r)));
    EXPECT_EQ(ui.Texts(UiEvent::YesNo), std::vector<std::string>{Translate(msg::DeviceSignatureDoesNotMatch)});
    EXPECT_EQ(ui.LastStatus(), Translate(msg::OperationCancelled));
    EXPECT_TRUE(board.ChipReads().empty());

    // Yes goes on with the read.
    ui.Clear();
    ui.answers = {true};
    EXPECT_TRUE(LockFuseReadOk(c.LockFuse().Read(r)));
    EXPECT_EQ(board.ChipReads().size(), 4u);
}

TEST_F(LockFuseTest, ChipCarryingTheSelectedRecordsSignatureMatches)
{
    // ATA6602/6612 shares its signature with an ATmega record listed earlier;
    // the right chip must not be questioned.
    Use("ATA6602/6612");
    LockFuseSettings r;
    EXPECT_TRUE(LockFuseReadOk(c.LockFuse().Read(r)));
    EXPECT_EQ(ui.Count(UiEvent::YesNo), 0);

    // A locked chip (00 01 02) is not the selection.
    board = FakeBoard{};
    board.signature = {0x00, 0x01, 0x02};
    ui.answers = {false};
    EXPECT_FALSE(LockFuseReadOk(c.LockFuse().Read(r)));
    EXPECT_EQ(ui.Count(UiEvent::YesNo), 1);
}

TEST_F(LockFuseTest, ReadFailures)
{
    Use("ATmega328/328P");
    board.readReplies[{0x58, 0x00, 0x00}] = 0xFC;
    LockFuseSettings r;
    auto read = [&] { c.LockFuse().Read(r); };
    const int signatureReply = ReplyNumber(read, [](const std::vector<uint8_t>& b) {
        return b[0] == '5' && b[1] == 0x30;
    });
    const int lowFuseReply = ReplyNumber(read, [](const std::vector<uint8_t>& b) {
        return b[0] == '5' && b[1] == 0x50;
    });
    ASSERT_GE(signatureReply, 0);
    ASSERT_GT(lowFuseReply, signatureReply);

    // The signature cannot be read.
    ui.Clear();
    board.dropReply = signatureReply;
    EXPECT_FALSE(LockFuseReadOk(c.LockFuse().Read(r)));
    EXPECT_EQ(Boxes(), std::vector<std::string>{Translate(msg::ConnectionErrorWhileReading)});
    EXPECT_TRUE(board.ChipReads().empty());

    // A fuse byte does not come: connection error; what was read stays.
    board = FakeBoard{};
    board.signature = {0x1E, 0x95, 0x0F};
    board.readReplies[{0x58, 0x00, 0x00}] = 0xFC;
    board.dropReply = lowFuseReply;
    ui.Clear();
    EXPECT_FALSE(LockFuseReadOk(c.LockFuse().Read(r)));
    EXPECT_EQ(Boxes(), std::vector<std::string>{Translate(msg::ConnectionError)});
    EXPECT_EQ(r.lockMode, 2);
}

// ---- Verify ----------------------------------------------------------------

TEST_F(LockFuseTest, VerifyReportsEachDifference)
{
    TempDir dir;
    c.Bench().Project().Log = (dir / "project.log").string();
    Use("ATtiny13/13A");
    // The chip: SPIEN (bit 7 of the low byte) programmed, nothing else.
    board.readReplies[{0x50, 0x00, 0x00}] = 0x7F;

    LockFuseSettings expected;
    SetFuse(expected, "SPIEN");
    c.LockFuse().Verify(expected);
    ASSERT_EQ(ui.Count(UiEvent::Box), 1);
    EXPECT_EQ(ui.Events().back().text, Translate(msg::LockFuseBitsVerifyOK));
    EXPECT_EQ(ui.Events().back().title, Translate(msg::ProgramTitle));

    // One fuse differs, same lock mode: the header and exactly one line.
    ui.Clear();
    SetFuse(expected, "EESAVE");
    c.LockFuse().Verify(expected);
    ASSERT_EQ(ui.Count(UiEvent::Box), 1);
    EXPECT_EQ(Boxes()[0], std::string(Translate(msg::LockFuseBitsVerifyFailed)) + Text(msg::FuseShouldBeProgrammedIsNot, "EESAVE"));
    EXPECT_EQ(ui.Events().back().icon, BoxIcon::Error);

    // The other direction, and the lock mode.
    ui.Clear();
    LockFuseSettings other;
    other.lockMode = 1;
    c.LockFuse().Verify(other);
    EXPECT_EQ(Boxes()[0], std::string(Translate(msg::LockFuseBitsVerifyFailed)) +
                              Text(msg::LockModeShouldBe, Translate(msg::LockWriteProtect), Translate(msg::No)) +
                              Text(msg::FuseShouldBeUnprogrammedIs, "SPIEN"));

    // The verify boxes are not written to the project's log.
    const std::string log = ReadFile(dir / "project.log");
    EXPECT_EQ(log.find(Translate(msg::LockFuseBitsVerifyFailed)), std::string::npos);
    EXPECT_EQ(log.find(Translate(msg::LockFuseBitsVerifyOK)), std::string::npos);
}

TEST_F(LockFuseTest, VerifyNamesBootLockBits)
{
    Use("ATmega8/8A");
    board.readReplies[{0x58, 0x00, 0x00}] = 0xEF;  // BLB11 programmed
    LockFuseSettings expected;
    expected.bootLocks[0] = 1;
    c.LockFuse().Verify(expected);
    EXPECT_EQ(Boxes()[0], std::string(Translate(msg::LockFuseBitsVerifyFailed)) + Text(msg::FuseShouldBeProgrammedIsNot, "BLB01") +
                              Text(msg::FuseShouldBeUnprogrammedIs, "BLB11"));
}

TEST_F(LockFuseTest, VerifyWithoutAReadReportsNothing)
{
    Use("ATmega8/8A");
    board.signature = {0x1E, 0x95, 0x0F};
    ui.answers = {false};
    c.LockFuse().Verify(LockFuseSettings{});
    EXPECT_EQ(ui.Count(UiEvent::Box), 0);
}

// ---- A link that fails anywhere --------------------------------------------

TEST_F(LockFuseTest, EveryDroppedReplyEndsCleanly)
{
    for (const char* device : {"ATmega328/328P", "AT89S51", "AT89S8253", "AT86RF401"}) {
        Use(device);
        const bool at89s = DeviceAt(c.Bench().DeviceIndex()).interfaceKind != kInterfaceAvr;
        LockFuseSettings s;
        s.lockMode = 2;
        s.bootLocks[0] = 1;
        LockFuseSettings r;
        auto programAndRead = [&] {
            c.LockFuse().Program({.settings = s, .consent = GuardConsent::Given, .quiet = false});
            c.LockFuse().Read(r);
        };
        // Number every reply of a clean run.
        FakeBoard clean;
        clean.signature = board.signature;
        active = &clean;
        programAndRead();
        active = &board;
        ASSERT_GT(clean.repliesSent, 10);

        for (const FakeFrame& dropped : clean.frames) {
            if (dropped.reply < 0)
                continue;
            SCOPED_TRACE(std::string(device) + " reply " + std::to_string(dropped.reply) +
                         " to '" + static_cast<char>(dropped.bytes[0]) + "'");
            const auto signature = board.signature;
            board = FakeBoard{};
            board.signature = signature;
            board.dropReply = dropped.reply;
            ui.Clear();
            programAndRead();
            EXPECT_FALSE(c.Session().Port().IsOpen());
            EXPECT_EQ(board.opens, board.closes);
            EXPECT_EQ(ui.waitCursorDepth, 0);
            // At most a few serial time-outs were waited.
            EXPECT_LT(board.nowMs, 4 * 2800 + 3000);
            // The user was told, except where the board's answer is not
            // examined: the AT89S programming-enable instruction.
            const bool unexamined = at89s && dropped.bytes[0] == '4' &&
                                    dropped.bytes[1] == 0xAC && dropped.bytes[2] == 0x53;
            int problems = 0;
            for (const std::string& b : Boxes())
                problems += b != Translate(msg::LockFuseBitsProgrammed) && b != Translate(msg::NoReadLockFuseFunction);
            if (!unexamined) {
                EXPECT_GE(problems, 1);
            }
        }
    }
}

// ---- The guard inside Program ----------------------------------------------

// A change that locks the programmer out reaches the chip only with consent;
// without it nothing is sent, not even the session's first packet. A change
// that only warns is written whatever the consent.
TEST_F(LockFuseTest, GuardDecidesBeforeAnythingIsSent)
{
    struct Case {
        const char* what;
        const char* fuse;      // programmed on top of SPIEN (nullptr: none)
        int lockMode;
        GuardConsent consent;
        std::vector<bool> answers;
        CommandOutcome outcome;
        bool refused;          // the guard stopped it
        int questions;
    } const cases[] = {
        {"risky, nobody to ask", "RSTDISBL", 0, GuardConsent::Refuse, {}, CommandOutcome::Failed, true, 0},
        {"risky, the user says No", "RSTDISBL", 0, GuardConsent::Ask, {false}, CommandOutcome::Cancelled, true, 1},
        {"risky, the user says Yes", "RSTDISBL", 0, GuardConsent::Ask, {true}, CommandOutcome::Done, false, 1},
        {"risky, consent given", "DWEN", 0, GuardConsent::Given, {}, CommandOutcome::Done, false, 0},
        {"a lock only warns", nullptr, 2, GuardConsent::Refuse, {}, CommandOutcome::Done, false, 0},
        {"nothing to say", "EESAVE", 0, GuardConsent::Refuse, {}, CommandOutcome::Done, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        board = FakeBoard{};
        ui.Clear();
        Use("ATmega328/328P");
        LockFuseSettings chip;
        chip.readable = true;
        SetFuse(chip, "SPIEN");
        LockFuseSettings planned = chip;
        if (k.fuse)
            SetFuse(planned, k.fuse);
        planned.lockMode = k.lockMode;
        ui.answers = {k.answers.begin(), k.answers.end()};

        LockFuseProgramReport report;
        const Result r = c.LockFuse().Program({planned, chip, k.consent, false}, &report);
        EXPECT_EQ(r.outcome, k.outcome);
        EXPECT_EQ(report.refusedByGuard, k.refused);
        EXPECT_EQ(ui.Count(UiEvent::YesNo), k.questions);
        if (k.refused) {
            EXPECT_EQ(board.opens, 0);
            EXPECT_TRUE(board.ChipWrites().empty());
            EXPECT_TRUE(NeedsConsent(report.findings));
            EXPECT_FALSE(report.written.AnyWritten());
        } else {
            EXPECT_FALSE(board.ChipWrites().empty());
            EXPECT_TRUE(report.written.AnyWritten());
        }
        if (k.lockMode == 2) {
            ASSERT_EQ(report.findings.size(), 1u);
            EXPECT_EQ(report.findings[0].kind, GuardFinding::Kind::Warn);
        }
    }
}

}  // namespace
}  // namespace zelko::test
