// SPDX-License-Identifier: GPL-3.0-or-later
// Lock/fuse bits and the auto-program sequence end to end, against the
// simulated board in this process.
#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/commands/Commands.h"
#include "core/storage/IniFile.h"
#include "core/text/Messages.h"
#include "core/buffers/CounterState.h"
#include "core/devices/DeviceTable.h"
#include "core/devices/LockFuseTable.h"
#include "core/link/Clock.h"
#include "sim/SimBoard.h"
#include "core/app/ProductionLog.h"
#include "core/app/StopSignals.h"
#include "sim/SimTransport.h"
#include "support/TestSupport.h"
#include "support/BufferContents.h"

namespace zelko::test {
namespace {

// Writes settings already judged (no guard): true unless no session could be
// opened.
bool WrittenWithoutGuard(Commands& c, const LockFuseSettings& s, bool quiet)
{
    LockFuseProgramReport report;
    c.LockFuse().Program({.settings = s, .consent = GuardConsent::Given, .quiet = quiet}, &report);
    return report.written.result;
}

// Commands wired to a simulated board; the protocol's pauses take no time.
class SimFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::ResetSimBoards();
        SetSleeper([](int) {});
        c.Bench().Port().port = 1;
        c.Bench().Project().Log = (dir / "project.log").string();
    }
    void TearDown() override
    {
        SetSleeper(nullptr);
        EXPECT_FALSE(c.Session().Port().IsOpen());
        EXPECT_EQ(ui.waitCursorDepth, 0);
        sim::ResetSimBoards();
    }

    // Selects `device` and puts it on a fresh simulated board with the given
    // options (as zi1sim takes them).
    sim::SimBoard& Board(const std::string& device, const std::string& options = "")
    {
        sim::ResetSimBoards();
        board.reset();
        spec = "sim:" + device;
        if (!options.empty())
            spec += "," + options;
        c.Bench().Project().DeviceIndex = FindByName(device);
        EXPECT_GE(c.Bench().Project().DeviceIndex, 0) << device;
        c.Session().Port().SetTransportFactory([this](int, std::string& name) {
            name = spec;
            return sim::MakeSimTransport(spec, c.Bench().DeviceIndex());
        });
        std::string error;
        board = sim::SimBoardFor(spec, c.Bench().DeviceIndex(), error);
        EXPECT_TRUE(board) << error;
        return *board;
    }

    // A fresh project for the selected device, wired to the buffers.
    void ResetProject()
    {
        const int device = c.Bench().Project().DeviceIndex;
        c.Bench().Project() = ProjectSettings{};
        c.Bench().Project().FlashBuffer = &c.Bench().Flash();
        c.Bench().Project().EepromBuffer = &c.Bench().Eeprom();
        c.Bench().Project().DeviceIndex = device;
    }

    const LockFuseTable& Table() const
    {
        return LockFuseTableAt(c.Bench().SelectedDevice().lockFuseTableIndex);
    }
    int FuseIndex(const std::string& name) const
    {
        for (int i = 0; i < Table().fuseCount; ++i)
            if (name == Table().fuseNames[static_cast<size_t>(i)])
                return i;
        ADD_FAILURE() << "no fuse " << name;
        return 0;
    }
    // Loads a buffer from a binary file of these bytes.
    void Load(bool eeprom, const std::vector<uint8_t>& bytes, const std::string& name)
    {
        WriteFile(dir / name, std::string(bytes.begin(), bytes.end()));
        ASSERT_TRUE(c.Files().LoadFile(c.Bench().Buffer(eeprom), (dir / name).string()));
        ASSERT_EQ(c.Bench().Buffer(eeprom).Length(), static_cast<int>(bytes.size()));
    }

    std::vector<std::string> Statuses() const { return ui.Texts(UiEvent::Status); }
    std::vector<std::string> Boxes() const { return ui.Texts(UiEvent::Box); }
    int CountStatus(const std::string& text) const
    {
        const auto s = Statuses();
        return static_cast<int>(std::count(s.begin(), s.end(), text));
    }
    std::string LogText() const { return ReadFile(dir / "project.log"); }

    TempDir dir;
    RecordingUi ui;
    Commands c{ui};
    std::string spec;
    std::shared_ptr<sim::SimBoard> board;
};

// ---- Lock and fuse round trips ---------------------------------------------

TEST_F(SimFixture, LockFuseProgramReadVerifyRoundTrips)
{
    struct Case {
        const char* device;
        int lockMode;
        std::vector<std::string> fuses;
        std::vector<int> bootLocks;
    };
    const Case cases[] = {
        {"ATmega328/328P", 0, {"CKSEL0", "CKSEL2", "CKSEL3", "SPIEN", "BODLEVEL1"}, {}},
        {"ATmega328/328P", 2, {"SPIEN"}, {1, 0, 0, 1}},
        {"ATmega8/8A", 1, {"SPIEN", "BOOTSZ0"}, {0, 1}},
        {"ATtiny13/13A", 0, {"SPIEN", "CKDIV8"}, {}},
        {"ATmega2560/2561", 0, {"SPIEN", "JTAGEN", "BODLEVEL0"}, {}},
        {"AT89S51", 2, {}, {}},
        {"AT89S52", 3, {}, {}},
        {"AT89S2051", 1, {}, {}},
        {"AT89S8253", 2, {"SerialPrgEn", "Extern Clock En"}, {}},
        {"AT89S8253", 0, {"SerialPrgEn"}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.device) + " mode " + std::to_string(k.lockMode));
        Board(k.device);
        LockFuseSettings s;
        s.lockMode = k.lockMode;
        for (const std::string& f : k.fuses)
            s.fuses[static_cast<size_t>(FuseIndex(f))] = 1;
        for (size_t j = 0; j < k.bootLocks.size(); ++j)
            s.bootLocks[j] = static_cast<uint8_t>(k.bootLocks[j]);

        ui.Clear();
        ASSERT_TRUE(WrittenWithoutGuard(c, s, false));
        EXPECT_EQ(Boxes(), std::vector<std::string>{Translate(msg::LockFuseBitsProgrammed)});

        LockFuseSettings r;
        ASSERT_TRUE(LockFuseReadOk(c.LockFuse().Read(r)));
        EXPECT_TRUE(r.readable);
        EXPECT_EQ(r.lockMode, s.lockMode);
        EXPECT_EQ(r.fuses, s.fuses);
        EXPECT_EQ(r.bootLocks, s.bootLocks);

        ui.Clear();
        c.LockFuse().Verify(s);
        EXPECT_EQ(Boxes(), std::vector<std::string>{Translate(msg::LockFuseBitsVerifyOK)});
    }
}

TEST_F(SimFixture, LockFuseReadOfAChipThatCannotReportItsBits)
{
    Result last;
    Board("AT86RF401");
    LockFuseSettings s;
    s.lockMode = 1;
    ASSERT_TRUE(WrittenWithoutGuard(c, s, false));
    ui.Clear();
    LockFuseSettings r;
    EXPECT_TRUE(LockFuseReadOk(c.LockFuse().Read(r)));
    EXPECT_EQ(r, LockFuseSettings{});
    EXPECT_EQ(Boxes(), std::vector<std::string>{Translate(msg::NoReadLockFuseFunction)});

    // A verify has nothing to compare: no verdict, not even for settings that
    // happen to equal the empty record read.
    for (const LockFuseSettings& expected : {LockFuseSettings{}, s}) {
        ui.Clear();
        last = c.LockFuse().Verify(expected);
        EXPECT_EQ(Boxes(), (std::vector<std::string>{Translate(msg::NoReadLockFuseFunction), Translate(msg::LockFuseBitsVerifyNo)}));
        EXPECT_EQ(last.outcome, CommandOutcome::Unreadable);
    }
}

TEST_F(SimFixture, LockFuseVerifyNamesTheDifference)
{
    Board("ATmega8/8A", "hfuse=0xD9");
    LockFuseSettings expected;
    expected.fuses[static_cast<size_t>(FuseIndex("SPIEN"))] = 1;
    expected.fuses[static_cast<size_t>(FuseIndex("BOOTSZ0"))] = 1;
    expected.fuses[static_cast<size_t>(FuseIndex("BOOTSZ1"))] = 1;
    expected.fuses[static_cast<size_t>(FuseIndex("EESAVE"))] = 1;
    c.LockFuse().Verify(expected);
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{std::string(Translate(msg::LockFuseBitsVerifyFailed)) + Text(msg::FuseShouldBeProgrammedIsNot, "EESAVE")});
}

// ---- The auto-program sequence ---------------------------------------------

TEST_F(SimFixture, NothingEnabled)
{
    Result last;
    Board("ATmega8/8A");
    last = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
    EXPECT_EQ(Statuses(), (std::vector<std::string>{Translate(msg::Autoprogram), Translate(msg::NoActionsInAutoprogram)}));
    EXPECT_FALSE(last.Done());
    const std::vector<std::string> log = SplitLines(LogText());
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(std::regex_match(
        log[0], std::regex(R"(Autoprogram \[Unspecified\] at \d{4}/\d\d/\d\d \d\d:\d\d:\d\d)")))
        << log[0];
}

TEST_F(SimFixture, NoBoardConfigured)
{
    Board("ATmega8/8A");
    c.Bench().Port().port = 0;
    c.Bench().Project().AutoErase = true;
    c.Bench().Project().ProgramFuse = true;
    c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
    const std::vector<std::string> log = SplitLines(LogText());
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], Translate(msg::SelectCOMPortClick));
    EXPECT_EQ(log[2], Translate(msg::NoBoardSpecified));
    EXPECT_EQ(Boxes(), std::vector<std::string>{Translate(msg::NoBoardSpecified)});
    EXPECT_EQ(board->Chip().ChipErases(), 0);
}

TEST_F(SimFixture, FusesOnlyWritesTheBitsButIsNoAction)
{
    Result last;
    sim::SimBoard& b = Board("ATmega8/8A");
    ProjectSettings& p = c.Bench().Project();
    p.ProgramFuse = true;
    ApplyRecommendedPresets(Table(), p.LockFuse);
    p.LockFuse.fuses[0] = 1;  // CKSEL0
    last = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
    EXPECT_EQ(b.Chip().FuseByteValue(FuseByte::Low), 0xFE);
    EXPECT_EQ(b.Chip().FuseByteValue(FuseByte::High), 0xDF);
    EXPECT_EQ(CountStatus(Translate(msg::LockBitsEllipsis)), 1);
    EXPECT_EQ(Statuses().back(), Translate(msg::NoActionsInAutoprogram));
    EXPECT_FALSE(last.Done());
}

TEST_F(SimFixture, TypicalRun)
{
    Result last;
    sim::SimBoard& b = Board("ATmega8/8A", "lfuse=0xE1");
    b.Chip().Flash()[10] = 0x00;  // something for the erase to clear
    ProjectSettings& p = c.Bench().Project();
    p.AutoErase = p.AutoFlashProgram = p.AutoFlashVerify = p.ProgramFuse = true;
    ApplyRecommendedPresets(Table(), p.LockFuse);
    std::vector<uint8_t> image(300);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7);
    Load(false, image, "app.bin");
    Load(true, {1, 2, 3}, "data.bin");
    p.ResetStrobeLength = 200;
    // The pause before each step is the project's reset strobe length.
    std::mutex mutex;
    std::vector<int> pauses;
    SetSleeper([&](int ms) {
        std::lock_guard lock(mutex);
        if (ui.LastStatus() == Translate(msg::PausingEllipsis))
            pauses.push_back(ms);
    });

    // The chip runs from its internal oscillator and the project selects a
    // crystal: the window asks first, and the operator agrees.
    ui.answers = {true};
    last = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
    SetSleeper([](int) {});
    EXPECT_EQ(ui.Count(UiEvent::YesNo), 1);
    EXPECT_EQ(pauses, (std::vector<int>{200, 200, 200}));
    EXPECT_TRUE(last.Done());
    const std::vector<std::string> st = Statuses();
    EXPECT_EQ(st.front(), Translate(msg::Autoprogram));
    EXPECT_EQ(st.back(), Text(msg::AutoprogramDONEFlashBytes, 300));
    EXPECT_EQ(CountStatus(Translate(msg::PausingEllipsis)), 3);  // before erase, program and verify
    // The fuses come last.
    const auto fuses = std::find(st.begin(), st.end(), Translate(msg::LockBitsEllipsis));
    ASSERT_NE(fuses, st.end());
    EXPECT_EQ(std::count(fuses, st.end(), Translate(msg::PausingEllipsis)), 0);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), b.Chip().Flash().begin()));
    EXPECT_EQ(b.Chip().Flash()[image.size() + 10], 0xFF);
    EXPECT_EQ(b.Chip().FuseByteValue(FuseByte::Low), 0xFF);
    EXPECT_EQ(b.Chip().Eeprom()[0], 0xFF);  // no EEPROM step was enabled
    // The final confirmation of the lock and fuse step.
    EXPECT_EQ(Boxes().back(), Translate(msg::LockFuseBitsProgrammed));
}

TEST_F(SimFixture, FusesFirstComeBeforeTheMemories)
{
    Board("ATmega8/8A");
    ProjectSettings& p = c.Bench().Project();
    p.AutoFlashProgram = p.ProgramFuse = p.ProgramFuseBeforeAll = true;
    ApplyRecommendedPresets(Table(), p.LockFuse);
    Load(false, {0x11, 0x22}, "app.bin");
    c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
    const std::vector<std::string> st = Statuses();
    const auto fuses = std::find(st.begin(), st.end(), Translate(msg::LockBitsEllipsis));
    const auto pause = std::find(st.begin(), st.end(), Translate(msg::PausingEllipsis));
    ASSERT_NE(fuses, st.end());
    EXPECT_LT(fuses, pause);
    EXPECT_EQ(st.back(), Text(msg::AutoprogramDONEFlashBytes, 2));
}

TEST_F(SimFixture, EepromCounterStepsOnlyAfterItsStepsSucceeded)
{
    Result last;
    sim::SimBoard& b = Board("ATmega8/8A");
    ProjectSettings& p = c.Bench().Project();
    p.AutoEepromProgram = p.AutoEepromVerify = p.AutoIncrement = true;
    p.AutoIncAddress = 2;
    Load(true, {0xAA, 0x12, 0xFF, 0x55}, "serial.bin");

    last = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
    EXPECT_TRUE(last.Done());
    EXPECT_EQ(Statuses().back(), Text(msg::AutoprogramDONEEepromBytes, 4));
    // The chip got the number before the step; the buffer holds the next one.
    EXPECT_EQ(std::vector<uint8_t>(b.Chip().Eeprom().begin(), b.Chip().Eeprom().begin() + 4),
              (std::vector<uint8_t>{0xAA, 0x12, 0xFF, 0x55}));
    EXPECT_EQ(ContentsOf(c.Bench().Eeprom()), (std::vector<uint8_t>{0xAA, 0x13, 0x00, 0x55}));
    EXPECT_TRUE(p.AutoIncrement);
    // Stepped once, by the sequence only (Program EEPROM was kept from it).
    EXPECT_EQ(c.Bench().Eeprom().States()[1], Changed);
    EXPECT_EQ(c.Bench().Eeprom().States()[3], Verified);
}

// Project lock/fuse bits that would lock a serial programmer out are judged
// against the chip before the run erases or writes anything: they go ahead
// only with the request's consent. Refused or declined, the chip is as it was
// and no serial number is used up.
TEST_F(SimFixture, RiskyProjectFusesNeedConsentBeforeTheRunTouchesTheChip)
{
    struct Case {
        const char* what;
        const char* lockOut;  // the bit whose change locks the programmer out
        bool programmed;      // the project's value of that bit
        GuardConsent consent;
        bool quiet;
        std::deque<bool> answers;
        CommandOutcome outcome;
        int questions;
    };
    const Case cases[] = {
        {"asked, No", "SPIEN", false, GuardConsent::Ask, false, {false}, CommandOutcome::Cancelled, 1},
        {"asked, Yes", "SPIEN", false, GuardConsent::Ask, false, {true}, CommandOutcome::Done, 1},
        {"unattended", "SPIEN", false, GuardConsent::Refuse, false, {}, CommandOutcome::Failed, 0},
        {"a quiet run asks nobody", "SPIEN", false, GuardConsent::Ask, true, {true}, CommandOutcome::Failed, 0},
        {"given beforehand", "SPIEN", false, GuardConsent::Given, false, {}, CommandOutcome::Done, 0},
        {"reset pin disabled, unattended", "RSTDISBL", true, GuardConsent::Refuse, false, {},
         CommandOutcome::Failed, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The chip runs from the crystal the project selects: only the
        // lock-out is news.
        sim::SimBoard& b = Board("ATmega8/8A", "lfuse=0xFF,hfuse=0xDF");
        ResetProject();
        c.Files().CloseBuffer(c.Bench().Flash());
        c.Files().CloseBuffer(c.Bench().Eeprom());
        ProjectSettings& p = c.Bench().Project();
        p.AutoErase = p.AutoEepromProgram = p.AutoIncrement = p.ProgramFuse = true;
        p.AutoIncAddress = 2;
        ApplyRecommendedPresets(Table(), p.LockFuse);
        p.LockFuse.fuses[static_cast<size_t>(FuseIndex(k.lockOut))] = k.programmed ? 1 : 0;
        Load(true, {0xAA, 0x12, 0x34, 0x55}, "serial.bin");
        ui.Clear();
        ui.answers = k.answers;
        std::vector<GuardFinding> told;
        AutoProgramRequest request;
        request.quiet = k.quiet;
        request.fuseConsent = k.consent;
        request.fuseFindings = [&](const std::vector<GuardFinding>& f) { told = f; };

        const Result run = c.AutoProgram().Run(request);
        EXPECT_EQ(run.outcome, k.outcome) << run.text;
        EXPECT_EQ(ui.Count(UiEvent::YesNo), k.questions);
        ASSERT_TRUE(NeedsConsent(told));
        const std::string finding = FindingsOneLine(told, GuardFinding::Kind::Refuse);
        EXPECT_NE(finding.find(k.lockOut), std::string::npos) << finding;
        if (k.questions > 0) {
            EXPECT_EQ(ui.Texts(UiEvent::YesNo).front(), GuardQuestion(told));
        }
        const bool written = k.outcome == CommandOutcome::Done;
        if (written) {
            EXPECT_EQ(b.Chip().ChipErases(), 1);
            EXPECT_EQ(b.Chip().Eeprom()[2], 0x34);
            EXPECT_NE(b.Chip().FuseByteValue(FuseByte::High), 0xDF);
            continue;
        }
        // The run names the guard's reason, and nothing reached the chip.
        EXPECT_EQ(run.text, Text(msg::FusesRisky, "ATmega8/8A", finding.c_str()) + " " +
                                Translate(msg::FuseGuardStoppedRun));
        EXPECT_EQ(run.failure, k.outcome == CommandOutcome::Cancelled ? FailureClass::Cancelled : FailureClass::Other);
        EXPECT_EQ(b.Chip().ChipErases(), 0);
        EXPECT_EQ(b.Chip().Eeprom()[2], 0xFF);
        EXPECT_EQ(b.Chip().FuseByteValue(FuseByte::Low), 0xFF);
        EXPECT_EQ(b.Chip().FuseByteValue(FuseByte::High), 0xDF);
        EXPECT_EQ(b.CommandCount('4'), 1);  // the pre-flight's programming enable, no more
        // The serial number was not used up.
        EXPECT_EQ(ContentsOf(c.Bench().Eeprom()), (std::vector<uint8_t>{0xAA, 0x12, 0x34, 0x55}));
        EXPECT_EQ(CountStatus(Translate(msg::LockBitsEllipsis)), 0);
    }
}

// A change the guard only warns about (a lock mode that stops reading the
// chip, a normal production step) is written without a question.
TEST_F(SimFixture, ALockModeAloneIsWrittenWithoutAQuestion)
{
    sim::SimBoard& b = Board("ATmega8/8A", "lfuse=0xFF,hfuse=0xDF");
    ProjectSettings& p = c.Bench().Project();
    p.ProgramFuse = p.AutoErase = true;
    ApplyRecommendedPresets(Table(), p.LockFuse);
    p.LockFuse.lockMode = 3;
    AutoProgramRequest request;
    request.fuseConsent = GuardConsent::Refuse;
    std::vector<GuardFinding> told;
    request.fuseFindings = [&](const std::vector<GuardFinding>& f) { told = f; };
    c.AutoProgram().Run(request);
    EXPECT_FALSE(NeedsConsent(told));
    EXPECT_FALSE(told.empty());
    EXPECT_EQ(ui.Count(UiEvent::YesNo), 0);
    EXPECT_EQ(b.Chip().ChipErases(), 1);
    EXPECT_NE(b.Chip().LockByte(), 0xFF);
}

// An image the chip cannot hold, or a serial number stepped beyond the chip,
// is found before the run erases or writes anything: the chip is as it was.
TEST_F(SimFixture, WhatTheChipCannotHoldIsRefusedBeforeTheErase)
{
    Result last;
    struct Case {
        const char* what;
        int eepromBytes, flashBytes;
        std::function<void(ProjectSettings&)> setUp;
        std::function<std::string()> verdict;  // empty: the run goes on
    };
    const auto file = [&](const char* name) { return (dir / name).string(); };
    const Case cases[] = {
        {"EEPROM image longer than the chip's EEPROM", 513, 4, nullptr,
         [&] { return Text(msg::AutoprogramERRORImageBytes, "EEPROM", file("e.bin").c_str(), 513, "EEPROM", "ATmega8/8A", 512); }},
        {"Flash image longer than the chip's Flash", 4, 9000, nullptr,
         [&] { return Text(msg::AutoprogramERRORImageBytes, "Flash", file("f.bin").c_str(), 9000, "Flash", "ATmega8/8A", 8192); }},
        {"EEPROM serial number beyond the chip", 4, 4,
         [](ProjectSettings& p) {
             p.AutoIncrement = true;
             p.AutoIncAddress = 0x200;
         },
         [] { return Text(msg::AutoprogramERRORSerialNumber, "EEPROM", 0x200u, "EEPROM", "ATmega8/8A", 512); }},
        {"Flash serial number beyond the chip", 4, 4,
         [](ProjectSettings& p) {
             p.AutoIncrementFlash = true;
             p.AutoIncAddressFlash = 0x2000;
         },
         [] { return Text(msg::AutoprogramERRORSerialNumber, "Flash", 0x2000u, "Flash", "ATmega8/8A", 8192); }},
        // The Reload reads what the run will write before the erase.
        {"Flash image grown past the chip before its Reload", 4, 4,
         [&](ProjectSettings& p) {
             p.AutoFlashReload = true;
             WriteFile(dir / "f.bin", std::string(8194, '\x24'));
         },
         [&] { return Text(msg::AutoprogramERRORImageBytes, "Flash", file("f.bin").c_str(), 8194, "Flash", "ATmega8/8A", 8192); }},
        // Programmed only when its step is on.
        {"a long image that is only verified", 4, 9000,
         [](ProjectSettings& p) { p.AutoFlashProgram = false; }, nullptr},
        {"images exactly as large as the chip", 512, 8192, nullptr, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        sim::SimBoard& b = Board("ATmega8/8A");
        b.Chip().Eeprom()[0] = 0x5A;  // what the chip held before
        ResetProject();
        ProjectSettings& p = c.Bench().Project();
        p.AutoErase = true;
        p.AutoEepromProgram = p.AutoFlashProgram = true;
        Load(true, std::vector<uint8_t>(static_cast<size_t>(k.eepromBytes), 0x42), "e.bin");
        Load(false, std::vector<uint8_t>(static_cast<size_t>(k.flashBytes), 0x24), "f.bin");
        if (k.setUp)
            k.setUp(p);
        ui.Clear();
        last = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
        if (!k.verdict) {
            EXPECT_TRUE(last.Done()) << Statuses().back();
            continue;
        }
        EXPECT_EQ(Statuses().back(), k.verdict());
        EXPECT_EQ(last.text, k.verdict());
        EXPECT_FALSE(last.Done());
        EXPECT_EQ(ui.Count(UiEvent::OkCancel) + ui.Count(UiEvent::YesNo), 0);
        EXPECT_EQ(b.Chip().ChipErases(), 0);
        EXPECT_EQ(b.Chip().PageWrites(), 0);
        EXPECT_EQ(b.Chip().Eeprom()[0], 0x5A);
        EXPECT_EQ(b.Chip().Eeprom()[1], 0xFF);
        EXPECT_EQ(b.CommandCount('%'), 0) << "the board was not even asked";
    }
}

// With a production log each run appends one line: the board, the chip, the
// images and the serial number it got, and why a run failed.
TEST_F(SimFixture, ProductionLogRecordsEachChip)
{
    Result last;
    Board("ATtiny13/13A", "cal=5A4F,serial=0102030405");
    ProjectSettings& p = c.Bench().Project();
    p.ProductionLog = (dir / "line.csv").string();
    p.AutoEepromProgram = p.AutoEepromVerify = p.AutoIncrement = true;
    p.AutoIncAddress = 2;
    p.AutoFlashProgram = p.AutoFlashVerify = true;
    Load(true, {0xAA, 0x12, 0xFF, 0x55}, "serial.bin");
    Load(false, {0x01, 0x02}, "app.bin");
    last = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
    EXPECT_EQ(last.outcome, CommandOutcome::Done);
    last = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
    EXPECT_EQ(last.outcome, CommandOutcome::Done);

    // The chip that fails its EEPROM verify.
    Board("ATtiny13/13A", "cal=5A4F,serial=0102030405,truncate=<:1");
    last = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
    EXPECT_EQ(last.outcome, CommandOutcome::Failed);

    const std::vector<std::string> lines = SplitLines(ReadFile(dir / "line.csv"));
    ASSERT_EQ(lines.size(), 4u) << ReadFile(dir / "line.csv");
    EXPECT_EQ(lines[0], ProductionLogHeader());
    // time,port,board_serial,device,signature,calibration,flash,eeprom,serial_number,result,reason,
    // and the lock and fuse bytes, which this job does not write
    // ... then the operator and lot (none here) and the SHA-256 of the images
    // as written, the EEPROM's with this chip's serial number
    const uint8_t flash[] = {0x01, 0x02}, eeprom[] = {0xAA, 0x12, 0xFF, 0x55};
    EXPECT_EQ(lines[1].substr(25), ",\"sim:ATtiny13/13A,cal=5A4F,serial=0102030405\",01 02 03 04 05,"
                                   "ATtiny13/13A,1E 90 07,5A 4F,0x0003,0x0210,11145983,OK,,,,,,,," +
                                       Sha256Hex(flash, 2) + "," + Sha256Hex(eeprom, 4))
        << lines[1];
    EXPECT_TRUE(lines[2].find(",0x0003,0x0112,11145984,OK,") != std::string::npos) << lines[2];
    EXPECT_TRUE(lines[3].find(",FAILED,") != std::string::npos) << lines[3];
    EXPECT_TRUE(lines[3].find(Translate(msg::AutoprogramERRORVerifyingEeprom)) != std::string::npos) << lines[3];
}

// A run stopped by a signal is recorded as cancelled, not as a failed chip.
TEST_F(SimFixture, AStoppedRunIsLoggedAsCancelled)
{
    Result last;
    Board("ATmega8/8A");
    ProjectSettings& p = c.Bench().Project();
    p.ProductionLog = (dir / "line.csv").string();
    p.AutoErase = p.AutoFlashProgram = p.AutoFlashVerify = true;
    Load(false, {0x01, 0x02}, "app.bin");
    InstallStopSignals();
    ::raise(SIGTERM);
    last = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
    ForgetStopRequest();
    EXPECT_EQ(last.outcome, CommandOutcome::Cancelled);
    const std::vector<std::string> lines = SplitLines(ReadFile(dir / "line.csv"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find(",CANCELLED,"), std::string::npos) << lines[1];
    EXPECT_EQ(board->Chip().ChipErases(), 0);
}

// Every run that writes lock and fuse bits says which bytes the chip took,
// in the log and in the production log, for each way a family writes them.
TEST_F(SimFixture, TheBytesWrittenAreLoggedAndRecorded)
{
    Result last;
    struct Case {
        const char* device;
        const char* options;
        int lockMode;
        std::vector<std::string> fuses;  // programmed
        const char* line;                // after "Fuses written: "
        const char* columns;             // the four last columns
    } const cases[] = {
        {"ATmega8/8A", "", 2, {"SPIEN", "CKSEL0"}, "low FE high DF, lock FC", "FE,DF,,FC"},
        {"ATmega328/328P", "", 0, {"SPIEN", "EESAVE"}, "low FF high D7 ext FF", "FF,D7,FF,"},
        {"AT89S51", "", 2, {}, "lock mode 2", ",,,mode 2"},
        {"AT89S8253", "", 1, {"SerialPrgEn"}, "low FE, lock FE", "FE,,,FE"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.device);
        Board(k.device, k.options);
        ResetProject();
        const std::filesystem::path log = dir / (std::string("line-") + std::to_string(&k - cases) + ".csv");
        ProjectSettings& p = c.Bench().Project();
        p.ProductionLog = log.string();
        p.AutoErase = true;
        p.ProgramFuse = true;
        p.LockFuse.lockMode = k.lockMode;
        for (const std::string& f : k.fuses)
            p.LockFuse.fuses[static_cast<size_t>(FuseIndex(f))] = 1;
        ui.Clear();
        ui.defaultAnswer = true;  // the operator agrees to the project's clock fuses
        last = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
        EXPECT_EQ(last.outcome, CommandOutcome::Done);
        const auto status = ui.Texts(UiEvent::Status);
        EXPECT_NE(std::find(status.begin(), status.end(), std::string("Fuses written: ") + k.line), status.end())
            << k.line;
        const std::vector<std::string> lines = SplitLines(ReadFile(log));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(lines[1].ends_with(std::string(",OK,,") + k.columns + ",,,,")) << lines[1];
    }
}

// The AT89S chips answer their signature only to their own instruction (the
// AT89S8253 at other addresses); the record shows what the chip said.
TEST_F(SimFixture, ProductionLogReadsAnAt89sSignatureAsItsFamilyDoes)
{
    Result last;
    const std::pair<const char*, const char*> cases[] = {
        {"AT89S51", ",AT89S51,1E 51 06,,"},
        {"AT89S8253", ",AT89S8253,1E 73 FF,,"},
    };
    for (const auto& [device, expected] : cases) {
        SCOPED_TRACE(device);
        const std::filesystem::path log = dir / (std::string(device) + ".csv");
        Board(device);
        ResetProject();
        c.Bench().Project().ProductionLog = log.string();
        c.Bench().Project().AutoFlashProgram = c.Bench().Project().AutoFlashVerify = true;
        Load(false, {0x01, 0x02, 0x03, 0x04}, "app.bin");
        last = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
        EXPECT_EQ(last.outcome, CommandOutcome::Done);
        const std::vector<std::string> lines = SplitLines(ReadFile(log));
        ASSERT_EQ(lines.size(), 2u) << ReadFile(log);
        EXPECT_NE(lines[1].find(expected), std::string::npos) << lines[1];
    }
}

TEST_F(SimFixture, CounterIsNotSteppedWhenVerifyFails)
{
    Result last;
    Board("ATmega8/8A", "truncate=<:1");
    ProjectSettings& p = c.Bench().Project();
    p.AutoEepromProgram = p.AutoEepromVerify = p.AutoIncrement = true;
    p.AutoFlashProgram = true;
    p.AutoIncAddress = 2;
    Load(true, {0xAA, 0x12, 0xFF, 0x55}, "serial.bin");
    Load(false, {0x01, 0x02}, "app.bin");
    last = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
    EXPECT_FALSE(last.Done());
    EXPECT_EQ(Statuses().back(), Translate(msg::AutoprogramERRORVerifyingEeprom));
    EXPECT_EQ(ContentsOf(c.Bench().Eeprom()), (std::vector<uint8_t>{0xAA, 0x12, 0xFF, 0x55}));
    EXPECT_TRUE(p.AutoIncrement);
    EXPECT_EQ(board->Chip().PageWrites(), 0);  // Flash never started
}

// A failure at each step ends the run with that step's message; nothing after
// it runs, and the counter flags are back as configured.
TEST_F(SimFixture, FailureAtEachStep)
{
    struct Case {
        const char* name;
        const char* options;
        std::function<void(ProjectSettings&)> enable;
        int message;
        std::function<void()> prepare;
        FailureClass failure = FailureClass::Other;
        bool differs = false;  // the verify read the chip and found other bytes
    };
    auto all = [](ProjectSettings& p) {
        p.AutoErase = p.AutoEmptyCheck = true;
        p.AutoEepromReload = p.AutoEepromProgram = p.AutoEepromVerify = true;
        p.AutoFlashReload = p.AutoFlashProgram = p.AutoFlashVerify = true;
        p.AutoIncrement = p.AutoIncrementFlash = true;
    };
    auto noErase = [&](ProjectSettings& p) {
        all(p);
        p.AutoErase = false;
    };
    // Without the blank check, the first Flash block read is the verify's.
    auto noBlankCheck = [&](ProjectSettings& p) {
        all(p);
        p.AutoEmptyCheck = false;
    };
    const Case cases[] = {
        {"erase", "noreply=%:1", all, msg::AutoprogramERRORErasingDevice, nullptr},
        {"blank check finds data", "", noErase, msg::AutoprogramERRORFlashNot,
         [this] { board->Chip().Flash()[100] = 0x00; }},
        {"blank check fails", "noreply=%:1", noErase, msg::AutoprogramERRORCheckingDevice, nullptr},
        {"EEPROM reload", "", all, msg::AutoprogramERRORReloadingEeprom,
         [this] { std::filesystem::remove(dir / "e.bin"); }, FailureClass::File},
        {"EEPROM program", "noreply=>:1", all, msg::AutoprogramERRORProgrammingEeprom, nullptr},
        {"EEPROM verify", "truncate=<:1", all, msg::AutoprogramERRORVerifyingEeprom, nullptr,
         FailureClass::Verify},
        {"EEPROM verify finds a difference", "wrongreply=<:1:0x00", all, msg::AutoprogramERRORVerifyingEeprom,
         nullptr, FailureClass::Verify, true},
        {"Flash reload", "", all, msg::AutoprogramERRORReloadingFlash,
         [this] { std::filesystem::remove(dir / "f.bin"); }, FailureClass::File},
        {"Flash program", "noreply={:1", all, msg::AutoprogramERRORProgrammingFlash, nullptr},
        {"Flash verify", "truncate=}:1", noBlankCheck, msg::AutoprogramERRORVerifyingFlash, nullptr,
         FailureClass::Verify},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Board("ATmega8/8A", k.options);
        ResetProject();
        k.enable(c.Bench().Project());
        Load(true, {1, 2, 3, 4}, "e.bin");
        Load(false, {5, 6, 7, 8}, "f.bin");
        if (k.prepare)
            k.prepare();
        ui.Clear();
        const Result run = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
        EXPECT_EQ(Statuses().back(), Translate(k.message));
        EXPECT_FALSE(run.Done());
        // The result says why in values: the class, and for a verify the
        // memory (the window lists its differences) and the differences.
        EXPECT_EQ(run.outcome, CommandOutcome::Failed);
        EXPECT_EQ(run.failure, k.failure);
        EXPECT_EQ(run.messageId, k.message);
        EXPECT_EQ(k.differs, run.mismatchCount > 0);
        EXPECT_EQ(k.differs, !run.mismatches.empty());
        EXPECT_TRUE(c.Bench().Project().AutoIncrement);
        EXPECT_TRUE(c.Bench().Project().AutoIncrementFlash);
        EXPECT_FALSE(c.Session().Port().IsOpen());
    }
}

// An enabled Program or Verify step whose buffer is empty cannot do its work:
// the run fails, naming the buffer and its file, before it touches the chip.
TEST_F(SimFixture, AStepWithNothingToWorkOnFailsTheRun)
{
    Result last;
    struct Case {
        const char* what;
        std::function<void(ProjectSettings&)> setUp;
        std::string verdict;
        int erases;  // chip erases the run did
    };
    const std::string missing = (dir / "missing.hex").string();
    const Case cases[] = {
        {"Flash file not found",
         [&](ProjectSettings& p) {
             p.AutoFlashProgram = p.AutoFlashVerify = true;
             EXPECT_FALSE(c.Files().LoadFile(c.Bench().Flash(), missing) && c.Bench().Flash().HasData());
         },
         Text(msg::AutoprogramERRORBufferEmpty, "Flash", missing.c_str()), 0},
        {"no EEPROM file at all", [](ProjectSettings& p) { p.AutoEepromVerify = true; },
         Text(msg::AutoprogramERRORBufferEmptyNo, "EEPROM"), 0},
        // The image was there when the project was opened; its Reload finds
        // the file empty.
        {"Flash file emptied before the Reload",
         [&](ProjectSettings& p) {
             p.AutoFlashReload = p.AutoFlashProgram = true;
             Load(false, {1, 2, 3, 4}, "app.bin");
             WriteFile(dir / "app.bin", "");
         },
         Text(msg::AutoprogramERRORBufferEmpty, "Flash", (dir / "app.bin").c_str()), 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        sim::SimBoard& b = Board("ATmega8/8A");
        c.Files().CloseBuffer(c.Bench().Flash());
        c.Files().CloseBuffer(c.Bench().Eeprom());
        ResetProject();
        c.Bench().Project().AutoErase = true;
        k.setUp(c.Bench().Project());
        ui.Clear();
        last = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
        EXPECT_EQ(Statuses().back(), k.verdict);
        EXPECT_EQ(last.text, k.verdict);
        EXPECT_FALSE(last.Done());
        EXPECT_EQ(last.outcome, CommandOutcome::Failed);
        EXPECT_EQ(b.Chip().ChipErases(), k.erases);
        EXPECT_EQ(b.Chip().PageWrites(), 0);
    }
}

// Another chip than the project's device: whichever step reads its signature
// ends the run with the mismatch, and the project's device stays selected.
TEST_F(SimFixture, AnotherChipEndsTheRun)
{
    Result last;
    struct Case {
        const char* what;
        const char* device;
        const char* options;
        bool erase, checkSign;
        std::array<int, 3> signature;
        int erases;  // what the erase did before anyone knew
    };
    const Case cases[] = {
        {"an AT89S chip of another type", "AT89S51", "device=AT89S52", true, true, {0x1E, 0x52, 0x06}, 0},
        {"the erase reads it", "ATmega8/8A", "signature=1E950F", true, false, {0x1E, 0x95, 0x0F}, 1},
        {"an unknown chip", "ATmega8/8A", "signature=1E9999", true, false, {0x1E, 0x99, 0x99}, 1},
        {"Auto check signature reads it", "ATmega8/8A", "signature=1E950F", false, true,
         {0x1E, 0x95, 0x0F}, 0},
        // With "Auto check signature" the chip is asked before the erase.
        {"both: checked before the erase", "ATmega8/8A", "device=ATmega16/16A", true, true,
         {0x1E, 0x94, 0x03}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Board(k.device, k.options);
        ResetProject();
        ProjectSettings& p = c.Bench().Project();
        p.AutoErase = k.erase;
        p.CheckSign = k.checkSign;
        p.AutoFlashProgram = p.AutoFlashVerify = true;
        Load(false, {0x11, 0x22, 0x33, 0x44}, "app.bin");
        ui.Clear();
        const Result run = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
        const std::string mismatch = c.Memory().ChipMismatchText(k.signature);
        EXPECT_EQ(Statuses().back(), mismatch);
        EXPECT_EQ(run.text, mismatch);
        EXPECT_FALSE(run.Done());
        EXPECT_STREQ(c.Bench().SelectedDevice().name, k.device);
        EXPECT_FALSE(p.Modified);
        EXPECT_EQ(ui.Count(UiEvent::YesNo), 0);
        EXPECT_EQ(board->Chip().PageWrites(), 0);
        EXPECT_EQ(board->Chip().ChipErases(), k.erases);
        if (k.erases == 0) {
            EXPECT_EQ(CountStatus(Translate(msg::ErasingDevice)), 0) << "no erase was started";
        }
        EXPECT_EQ(run.failure, FailureClass::WrongChip);
    }
    EXPECT_EQ(c.Memory().ChipMismatchText({0x1E, 0x95, 0x0F}),
              Text(msg::AutoprogramERRORWrongChip, 0x1E, 0x95, 0x0F, DeviceAt(FindBySignature(0x1E, 0x95, 0x0F)).name,
                     "ATmega8/8A"));
    EXPECT_EQ(c.Memory().ChipMismatchText({0x1E, 0x99, 0x99}),
              Text(msg::AutoprogramERRORWrongChip, 0x1E, 0x99, 0x99, Translate(msg::UnknownATMELDevice), "ATmega8/8A"));

    // A chip that carries one of the project's record's signatures is the
    // project's device, and a locked one that the erase opens is too.
    for (const char* options : {"device=ATA6602/6612", "locked=1"}) {
        SCOPED_TRACE(options);
        const char* device = std::string(options) == "locked=1" ? "ATmega8/8A" : "ATA6602/6612";
        Board(device, options);
        c.Bench().Project().AutoErase = c.Bench().Project().CheckSign = true;
        last = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
        EXPECT_TRUE(last.Done()) << Statuses().back();
        EXPECT_STREQ(c.Bench().SelectedDevice().name, device);
    }
    // A locked chip that the run does not erase cannot be told from another.
    sim::SimBoard& locked = Board("ATmega8/8A", "locked=1");
    c.Bench().Project().AutoErase = false;
    last = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
    EXPECT_EQ(last.failure, FailureClass::LockedChip);
    EXPECT_EQ(last.text, Text(msg::AutoprogramERRORChipLocked, "ATmega8/8A"));
    EXPECT_EQ(ui.Count(UiEvent::YesNo), 0);
    EXPECT_EQ(locked.Chip().PageWrites(), 0);
}

// Steps that need no image (a Reload, a counter) are passed over with a
// word when their buffer is empty; a memory with no step enabled without one.
TEST_F(SimFixture, StepsThatNeedNoImageAreSkippedWhenTheBufferIsEmpty)
{
    Result last;
    Board("ATmega8/8A");
    ProjectSettings& p = c.Bench().Project();
    p.AutoErase = p.AutoFlashReload = p.AutoIncrement = true;
    last = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
    EXPECT_EQ(CountStatus(Translate(msg::AutoprogramFlashStepsSkipped)), 1);
    EXPECT_EQ(CountStatus(Translate(msg::AutoprogramEEPROMStepsSkipped)), 1);
    EXPECT_EQ(Statuses().back(), Translate(msg::AutoprogramDONENoBuffers));
    EXPECT_TRUE(last.Done());

    ui.Clear();
    p.AutoFlashReload = p.AutoIncrement = false;
    last = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
    EXPECT_EQ(CountStatus(Translate(msg::AutoprogramFlashStepsSkipped)) + CountStatus(Translate(msg::AutoprogramEEPROMStepsSkipped)), 0);
}

TEST_F(SimFixture, FailedLockFuseStepSpoilsTheVerdict)
{
    Result last;
    struct Case {
        const char* name;
        const char* options;
        bool before;
        int boxes1132;
    };
    const Case cases[] = {
        // The chip does not acknowledge the low fuse byte (the third '4': the
        // pre-flight's session, which reads the chip's bits, has one, and the
        // lock and fuse session's programming enable the second).
        {"fuse write refused, first", "wrongreply=4:3", true, 0},
        // The session for the lock bits cannot be opened (the pre-flight's
        // is the first).
        {"no session, first", "noreply=%:2", true, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Board("ATmega8/8A", k.options);
        ProjectSettings& p = c.Bench().Project();
        p.AutoFlashProgram = p.ProgramFuse = true;
        p.ProgramFuseBeforeAll = k.before;
        ApplyRecommendedPresets(Table(), p.LockFuse);
        Load(false, {0x11, 0x22, 0x33, 0x44}, "app.bin");
        ui.Clear();
        ui.defaultAnswer = true;  // the project's crystal: the operator agrees
        last = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
        // The run went on and programmed the Flash ...
        EXPECT_EQ(board->Chip().Flash()[3], 0x44);
        // ... but does not claim success.
        EXPECT_EQ(Statuses().back(), Translate(msg::ErrorProgrammingLockBits));
        EXPECT_FALSE(last.Done());
        const auto boxes = Boxes();
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), Translate(msg::ErrorProgrammingLockBits)), k.boxes1132);
    }

    // The same failure with the fuses last: the low fuse byte is the second
    // '4' of the session after those of Program Flash.
    c.Bench().Project().ProgramFuse = false;
    sim::SimBoard& probe = Board("ATmega8/8A");
    last = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
    ASSERT_TRUE(last.Done());
    const int programFlashWrites = probe.CommandCount('4');
    // The pre-flight's session adds its programming enable.
    Board("ATmega8/8A", "wrongreply=4:" + std::to_string(programFlashWrites + 3));
    c.Bench().Project().ProgramFuse = true;
    c.Bench().Project().ProgramFuseBeforeAll = false;
    ui.Clear();
    last = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
    EXPECT_EQ(Statuses().back(), Translate(msg::ErrorProgrammingLockBits));
    EXPECT_FALSE(last.Done());
}

// ---- The unattended command-line run ---------------------------------------

class QuietRunTest : public SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
    }
    void TearDown() override
    {
        std::filesystem::current_path(oldCwd);
        SimFixture::TearDown();
    }
    // Saves the current settings as a project and runs it as the command line
    // does, in a fresh program.
    // `fresh` keeps the port number and the project given here.
    bool RunSaved(bool quiet, RecordingUi& ui2)
    {
        c.Project().SaveProject((dir / "job.zelko").string());
        Commands run(ui2);
        run.Bench().Port().port = fresh.comPort;
        run.Session().Port().SetTransportFactory([this, &run](int, std::string& name) {
            name = spec;
            return sim::MakeSimTransport(spec, run.Bench().DeviceIndex());
        });
        const Result result = run.AutoProgram().RunProject(
            project, {.quiet = quiet, .fuseConsent = quiet ? GuardConsent::Refuse : GuardConsent::Ask},
            run.Settings().Notice());
        EXPECT_FALSE(run.Session().Port().IsOpen());
        lastOutcome = result.outcome;
        return result.Done();
    }
    std::filesystem::path oldCwd;
    CommandOutcome lastOutcome = CommandOutcome::None;
    std::string project = (dir / "job.zelko").string();
    struct {
        int comPort = 1;
    } fresh;
};

TEST_F(QuietRunTest, WritesTheVerdictToLogTxt)
{
    // The chip already runs from the crystal the project selects: nothing
    // for the lock/fuse guard to refuse.
    const std::string crystal = "lfuse=0xFF,hfuse=0xDF";
    sim::SimBoard& b = Board("ATmega8/8A", crystal);
    ProjectSettings& p = c.Bench().Project();
    // The lock and fuse session comes first, so its faults are easy to aim.
    p.AutoFlashProgram = p.AutoFlashVerify = true;
    p.ProgramFuse = p.ProgramFuseBeforeAll = true;
    ApplyRecommendedPresets(Table(), p.LockFuse);
    Load(false, {0xDE, 0xAD, 0xBE, 0xEF}, "app.bin");

    RecordingUi quietUi;
    EXPECT_TRUE(RunSaved(true, quietUi));
    EXPECT_EQ(b.Chip().Flash()[1], 0xAD);
    // The bytes written are on record, for an unattended run too.
    EXPECT_EQ(ReadFile(dir / "log.txt"),
              "ZELKO started in quietautoprogram mode.\nFuses written: low FF high DF\nAUTOPROGRAM: OK\n");
    // The first lock and fuse step of a quiet run shows no confirmation box.
    const auto boxes = quietUi.Texts(UiEvent::Box);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), Translate(msg::LockFuseBitsProgrammed)), 0);

    // A failing run says so, and why: the boxes it would have shown, then the
    // step that failed.
    Board("ATmega8/8A", crystal + ",noreply={:1");
    RecordingUi failingUi;
    EXPECT_FALSE(RunSaved(true, failingUi));
    EXPECT_EQ(ReadFile(dir / "log.txt"),
              "ZELKO started in quietautoprogram mode.\nFuses written: low FF high DF\nAUTOPROGRAM: OK\n"
              "ZELKO started in quietautoprogram mode.\nFuses written: low FF high DF\n" +
                  std::string(Translate(msg::ConnectionError)) + "\n" + Translate(msg::ErrorProgrammingFlash) + "\n" +
                  Translate(msg::AutoprogramERRORProgrammingFlash) + "\nAUTOPROGRAM: Error\n");
    EXPECT_EQ(failingUi.Count(UiEvent::Box), 0);

    // A lock/fuse failure alone is enough (the third '4', after the
    // programming enables of the pre-flight's session and of its own).
    Board("ATmega8/8A", crystal + ",wrongreply=4:3");
    RecordingUi fuseUi;
    EXPECT_FALSE(RunSaved(true, fuseUi));
    EXPECT_EQ(SplitLines(ReadFile(dir / "log.txt")).back(), "AUTOPROGRAM: Error");
}

// A chip whose production record cannot be written is no finished unit: the
// run does not end "AUTOPROGRAM: OK", in a window or in log.txt.
TEST_F(QuietRunTest, AProductionLogThatCannotBeWrittenFailsTheRun)
{
    ProjectSettings& p = c.Bench().Project();
    p.AutoFlashProgram = p.AutoFlashVerify = true;
    const std::string logPath = (dir / "no such folder" / "line.csv").string();
    ASSERT_TRUE(IniWriteString(project, "Files", "ProductionLog", logPath));  // kept by the saves
    Load(false, {0xDE, 0xAD, 0xBE, 0xEF}, "app.bin");
    Board("ATmega8/8A");

    RecordingUi ui2;
    EXPECT_FALSE(RunSaved(false, ui2));
    EXPECT_EQ(lastOutcome, CommandOutcome::Failed);
    const auto boxes = ui2.Texts(UiEvent::Box);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), Translate(msg::AUTOPROGRAMOK)), 0);

    RecordingUi quietUi;
    EXPECT_FALSE(RunSaved(true, quietUi));
    const std::vector<std::string> log = SplitLines(ReadFile(dir / "log.txt"));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back(), "AUTOPROGRAM: Error");
    EXPECT_NE(log[log.size() - 2].find(logPath), std::string::npos) << log[log.size() - 2];
}

// Nobody is there to answer a quiet run: whatever would have been a box or a
// question goes to log.txt, and the line before the verdict says why the run
// failed.
TEST_F(QuietRunTest, NeverWaitsOnABox)
{
    struct Case {
        const char* what;
        std::function<void(ProjectSettings&)> setUp;
        std::string options;
        bool ok;
        std::vector<std::string> logTail;  // log.txt's last lines
        int erases = -1;                   // the chip erases the run did, where that matters
    };
    const std::string missingProject = (dir / "missing.zelko").string();
    const Case cases[] = {
        {"no board", [this](ProjectSettings&) { fresh.comPort = 0; }, "", false,
         {Translate(msg::NoBoardSpecified), "AUTOPROGRAM: Error"}},
        {"the last lock/fuse step confirms nothing",
         [](ProjectSettings& p) { p.ProgramFuse = true; }, "lfuse=0xFF,hfuse=0xDF", true, {"AUTOPROGRAM: OK"}},
        {"its failure is told",
         [](ProjectSettings& p) {
             p.ProgramFuse = true;
             p.AutoErase = false;
         },
         // The low fuse byte: the third '4', after the programming enables of
         // the pre-flight's session and of the lock and fuse session.
         "lfuse=0xFF,hfuse=0xDF,wrongreply=4:3", false,
         {Translate(msg::ErrorProgrammingLockFuse), Translate(msg::ErrorProgrammingLockBits), "AUTOPROGRAM: Error"}},
        // The image is longer than the chip's EEPROM: refused before the
        // erase, and the line before the verdict says why.
        {"an image the chip cannot hold",
         [this](ProjectSettings& p) {
             p.AutoEepromProgram = true;
             Load(true, std::vector<uint8_t>(600, 0x42), "big.bin");
         },
         "", false,
         {Text(msg::AutoprogramERRORImageBytes, "EEPROM", (dir / "big.bin").c_str(), 600, "EEPROM", "ATmega8/8A", 512),
          "AUTOPROGRAM: Error"},
         0},
        // "Auto check signature" meets another chip before the erase.
        {"another chip", [](ProjectSettings& p) { p.CheckSign = true; }, "signature=1E950F", false,
         {Text(msg::AutoprogramERRORWrongChip, 0x1E, 0x95, 0x0F, "ATmega328/328P", "ATmega8/8A"), "AUTOPROGRAM: Error"},
         0},
        {"a project that cannot be read", [&](ProjectSettings&) { project = missingProject; },
         "", false,
         {"ZELKO started in quietautoprogram mode.", Text(msg::ProjectFileReadError, missingProject.c_str()),
          "AUTOPROGRAM: Error"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Board("ATmega8/8A", k.options);
        ResetProject();
        c.Files().CloseBuffer(c.Bench().Flash());
        c.Files().CloseBuffer(c.Bench().Eeprom());
        c.Bench().Project().AutoErase = true;
        project = (dir / "job.zelko").string();
        fresh.comPort = 1;
        k.setUp(c.Bench().Project());
        ApplyRecommendedPresets(Table(), c.Bench().Project().LockFuse);
        std::filesystem::remove(dir / "log.txt");
        RecordingUi quietUi;
        EXPECT_EQ(RunSaved(true, quietUi), k.ok);
        EXPECT_EQ(quietUi.Count(UiEvent::Box), 0);
        EXPECT_EQ(quietUi.Count(UiEvent::YesNo), 0);
        EXPECT_EQ(quietUi.Count(UiEvent::OkCancel), 0);
        if (k.erases >= 0) {
            EXPECT_EQ(board->Chip().ChipErases(), k.erases);
        }
        const std::vector<std::string> log = SplitLines(ReadFile(dir / "log.txt"));
        ASSERT_GE(log.size(), k.logTail.size());
        EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(k.logTail.size()),
                                           log.end()),
                  k.logTail);
    }
}

// Unattended runs of a project with a serial-number counter, each in a new
// program: every chip gets its own number, a failed chip leaves a gap, and
// neither the image file nor the project file is written.
TEST_F(QuietRunTest, SerialNumbersGoOnFromRunToRun)
{
    Board("ATmega8/8A");
    ProjectSettings& p = c.Bench().Project();
    p.AutoEepromReload = p.AutoEepromProgram = p.AutoEepromVerify = p.AutoIncrement = true;
    p.AutoIncAddress = 3;
    Load(true, {0xAB, 0x00, 0x00, 0x07, 0xCD}, "serial.bin");
    c.Project().SaveProject(project);
    // The board is simulated: its numbers are kept apart from those of real
    // chips, which it never consumes.
    const std::string counters = SimulatedCounterBase(project);
    const std::string projectText = ReadFile(project);
    const std::string imageText = ReadFile(dir / "serial.bin");

    struct Run {
        const char* options;
        bool ok;
        uint8_t chipByte3;  // the counter's low byte in the chip afterwards
    };
    const Run runs[] = {
        {"", true, 0x07},
        {"", true, 0x08},
        {"truncate=<:1", false, 0x09},  // the verify fails: number 9 is spent
        {"", true, 0x0A},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(static_cast<int>(r.chipByte3));
        Board("ATmega8/8A", r.options);
        RecordingUi runUi;
        EXPECT_EQ(RunSaved(true, runUi), r.ok);
        EXPECT_EQ(board->Chip().Eeprom()[3], r.chipByte3);
        EXPECT_EQ(board->Chip().Eeprom()[4], 0xCD);
        const auto status = runUi.Texts(UiEvent::Status);
        EXPECT_NE(std::find(status.begin(), status.end(),
                            Text(msg::SerialNumberForChip, FormatText("AB0000%02X", r.chipByte3).c_str(), "EEPROM", 3u)),
                  status.end());
    }
    EXPECT_EQ(IniReadString(CounterStatePath(counters), "EEPROM", "0x0003", ""), "AB00000B");
    EXPECT_FALSE(std::filesystem::exists(CounterStatePath(project)));
    EXPECT_EQ(ReadFile(project), projectText);
    EXPECT_EQ(ReadFile(dir / "serial.bin"), imageText);

    // A damaged state file: the numbering goes on from its copy, and the log
    // says so.
    const std::string state = CounterStatePath(counters);
    WriteFile(state, "[EEPROM]\n0x0003=junk\n");
    {
        Board("ATmega8/8A");
        RecordingUi runUi;
        EXPECT_TRUE(RunSaved(true, runUi));
        EXPECT_EQ(board->Chip().Eeprom()[3], 0x0B);
        const std::string log = ReadFile(dir / "log.txt");
        EXPECT_NE(log.find(Text(msg::CounterDamagedCopyUsed, state.c_str(),
                                  Text(msg::CounterReasonBadLine, 2).c_str(),
                                  CounterCopyPath(counters).c_str())),
                  std::string::npos);
    }

    // Both damaged: no number is given, and the chip stays blank.
    WriteFile(state, "");
    WriteFile(CounterCopyPath(counters), "");
    Board("ATmega8/8A");
    RecordingUi runUi;
    EXPECT_FALSE(RunSaved(true, runUi));
    EXPECT_EQ(board->Chip().Eeprom()[0], 0xFF);
    const std::vector<std::string> log = SplitLines(ReadFile(dir / "log.txt"));
    ASSERT_GE(log.size(), 2u);
    const char* empty = Translate(msg::CounterReasonEmpty);
    EXPECT_EQ(log[log.size() - 2], Text(msg::CounterDamagedCopyDamaged, state.c_str(), empty,
                                          CounterCopyPath(counters).c_str(), empty));
}

TEST_F(QuietRunTest, WithoutQuietTheVerdictIsABox)
{
    Board("ATmega8/8A");
    c.Bench().Project().AutoErase = true;
    RecordingUi ui2;
    EXPECT_TRUE(RunSaved(false, ui2));
    EXPECT_EQ(ui2.Texts(UiEvent::Box).back(), Translate(msg::AUTOPROGRAMOK));
    EXPECT_FALSE(std::filesystem::exists(dir / "log.txt"));
}

// A project whose image file is not valid Intel HEX: the unattended run stops
// before it talks to the board, says which file, line and reason, and ends
// with an error; a run started by hand refuses the broken file at its Reload.
TEST_F(QuietRunTest, ABrokenImageFileStopsTheRunBeforeTheChip)
{
    Result last;
    sim::SimBoard& b = Board("ATmega8/8A");
    b.Chip().Flash()[0] = 0x12;  // what the chip holds must stay
    ProjectSettings& p = c.Bench().Project();
    p.AutoErase = p.AutoFlashReload = p.AutoFlashProgram = p.AutoFlashVerify = true;
    const std::string good = (dir / "app.hex").string();
    const std::string broken = ":020000000C9400\n:00000001FF\n";  // checksum should be 5E
    WriteFile(good, broken);
    c.Bench().Flash().SetFileName(good);  // the project names it; saving it leaves it alone
    const std::string message = Text(msg::NotValidIntelHEXFile, good.c_str(), 1, Translate(msg::ChecksumError));

    for (const bool quiet : {true, false}) {
        RecordingUi runUi;
        EXPECT_FALSE(RunSaved(quiet, runUi));
        EXPECT_EQ(runUi.Count(UiEvent::YesNo), 0);
        // A quiet run has no boxes: the message goes to log.txt and the status line.
        const auto shown = runUi.Texts(quiet ? UiEvent::Status : UiEvent::Box);
        EXPECT_NE(std::find(shown.begin(), shown.end(), message), shown.end());
        EXPECT_EQ(runUi.LastStatus(), Translate(msg::AutoprogramERRORLoadingProject));
        EXPECT_EQ(lastOutcome, CommandOutcome::Failed);
        EXPECT_EQ(b.Chip().ChipErases(), 0);
        EXPECT_EQ(b.Chip().Flash()[0], 0x12);
    }
    EXPECT_EQ(ReadFile(dir / "log.txt"),
              "ZELKO started in quietautoprogram mode.\n" + message + "\n" + Translate(msg::AutoprogramERRORLoadingProject) +
                  "\nAUTOPROGRAM: Error\n");

    // Started from the window: the project's image was loaded when it was
    // still good; the Reload finds it broken and asks nobody.
    WriteFile(good, ":020000000C945E\n:00000001FF\n");
    ASSERT_TRUE(c.Files().LoadFile(c.Bench().Flash(), good));
    WriteFile(good, broken);
    ui.Clear();
    last = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
    EXPECT_FALSE(last.Done());
    EXPECT_EQ(ui.Count(UiEvent::YesNo), 0);
    const auto boxes = Boxes();
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), message), boxes.end());
    EXPECT_EQ(ui.LastStatus(), Translate(msg::AutoprogramERRORReloadingFlash));
    EXPECT_NE(b.Chip().Flash()[0], ':');  // the text never reached the chip
    EXPECT_EQ(c.Files().BrokenHexPolicy(), FileCommands::BrokenHex::AskThenRaw);
}

// ---- A link that fails anywhere --------------------------------------------

// Every reply of a whole auto-program run, dropped in turn: the run always
// ends, with the port closed and a step's message or a visible warning.
TEST_F(SimFixture, EveryDroppedReplyOfAWholeRun)
{
    Result last;
    auto configure = [this] {
        ProjectSettings& p = c.Bench().Project();
        p = ProjectSettings{};
        p.FlashBuffer = &c.Bench().Flash();
        p.EepromBuffer = &c.Bench().Eeprom();
        p.DeviceIndex = FindByName("ATmega8/8A");
        p.Log = (dir / "project.log").string();
        p.AutoErase = p.AutoEmptyCheck = p.ProgramFuse = p.ProgramFuseBeforeAll = true;
        p.AutoEepromProgram = p.AutoEepromVerify = true;
        p.AutoFlashProgram = p.AutoFlashVerify = true;
        ApplyRecommendedPresets(LockFuseTableAt(c.Bench().SelectedDevice().lockFuseTableIndex),
                                p.LockFuse);
        ui.defaultAnswer = true;  // the project's crystal: the operator agrees
    };
    configure();
    Load(true, {1, 2, 3, 4, 5, 6, 7, 8}, "e.bin");
    std::vector<uint8_t> image(130, 0x5A);
    Load(false, image, "f.bin");

    // Count the commands of a clean run.
    sim::SimBoard& clean = Board("ATmega8/8A");
    last = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
    ASSERT_TRUE(last.Done());
    const uint8_t highFuse = clean.Chip().FuseByteValue(FuseByte::High);
    ASSERT_NE(highFuse, 0xFF);
    std::map<uint8_t, int> counts;
    for (uint8_t cmd : {'%', '@', '&', ':', '#', 'Q', 'L', 'U', '4', '5', '-', 'W', '{', '>',
                        '}', '<'})
        counts[cmd] = clean.CommandCount(cmd);

    std::set<int> allowed;
    for (int id = msg::AutoprogramERRORErasingDevice; id <= msg::AutoprogramERRORVerifyingEeprom; ++id)
        allowed.insert(id);
    int runs = 0;
    for (const auto& [cmd, count] : counts) {
        for (int k = 1; k <= count; ++k) {
            char option[32];
            std::snprintf(option, sizeof option, "noreply=0x%02X:%d", cmd, k);
            SCOPED_TRACE(option);
            Board("ATmega8/8A", option);
            configure();
            ui.Clear();
            last = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask});
            ++runs;
            EXPECT_FALSE(c.Session().Port().IsOpen());
            EXPECT_EQ(ui.waitCursorDepth, 0);
            const std::string lastStatus = Statuses().back();
            bool stepFailed = lastStatus == Translate(msg::ErrorProgrammingLockBits);
            for (int id : allowed)
                stepFailed = stepFailed || lastStatus == Translate(id);
            // The pre-flight reads the chip's lock and fuse bits before
            // anything is erased: a reply lost there ends the run untouched.
            if (lastStatus == Translate(msg::ConnectionError)) {
                EXPECT_EQ(board->Chip().ChipErases(), 0);
                stepFailed = true;
            }
            if (stepFailed) {
                EXPECT_FALSE(last.Done());
            } else {
                // Some replies are read and ignored (the extended address
                // before each block, a close the board did not confirm); a run
                // that still says DONE must have put everything on the chip.
                EXPECT_TRUE(last.Done()) << lastStatus;
                const sim::SimChip& chip = board->Chip();
                EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.Flash().begin()));
                EXPECT_EQ(chip.Eeprom()[7], 8);
                EXPECT_EQ(chip.FuseByteValue(FuseByte::High), highFuse);
            }
        }
    }
    EXPECT_GT(runs, 50);
}

}  // namespace
}  // namespace zelko::test
