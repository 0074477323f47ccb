// SPDX-License-Identifier: GPL-3.0-or-later
// The memory commands end to end against the simulated board: what reaches
// the chip, what the user is told, the result indicators.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/text/Messages.h"
#include "core/operations/SimBench.h"
#include "core/operations/ZI1Operations.h"
#include "support/BufferContents.h"

namespace zelko {
namespace {

using test::Contains;
using test::SimBench;
using test::UiEvent;

// Deterministic test bytes: the low byte of (i*13 + seed) XOR (i >> 8). For example, seed 1 gives
// 1 at i=0 and 14 at i=1. At i=256, (3328+1)^1 = 3328, whose low byte is 0x00. The i >> 8 term
// makes each 256-byte stretch differ from the one before it.
std::vector<uint8_t> Pattern(size_t n, int seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>((i * 13 + seed) ^ (i >> 8));
    return v;
}

// True when t is among the recorded texts, in any position.
bool Has(const std::vector<std::string>& texts, const std::string& t)
{
    return std::find(texts.begin(), texts.end(), t) != texts.end();
}

// Program, verify, read back and blank-check each kind of device. The
// ATmega2560 image has data only above 128 KiB: without the extended address
// its program, read, verify or blank check would miss it.
TEST(MemoryCommandsTest, ProgramVerifyReadRoundTrip)
{
    // Holds each command's result in turn; it is reassigned at every step.
    Result last;
    struct Case {
        const char* device;
        // flashAt is where the pattern starts in the Flash image, with 0xFF below it. flashLen and
        // eepromLen are the pattern lengths; eepromLen 0 marks a chip without EEPROM.
        size_t flashAt, flashLen, eepromLen;
    };
    const Case cases[] = {
        {"ATmega8/8A", 0, 3000, 300},
        {"ATmega2560/2561", 0x20000, 700, 100},
        {"AT86RF401", 0, 2048, 128},      // no pages: Flash in blocks
        {"AT89S51", 0, 300, 0},           // byte by byte, no EEPROM
        {"AT89S8253", 0, 1000, 200},      // blocks
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.device);
        SimBench<> b(std::string("device=") + k.device);
        b.board->SetTraceEnabled(false);  // 256 KiB read three times
        Commands& c = b.c;
        // A reference to the device chosen from the bench options; its flashSize and eepromSize
        // give the buffer lengths Read must produce.
        const DeviceRecord& d = c.Bench().SelectedDevice();

        // Establishes that the fresh simulated chip starts erased, so the NotBlank verdict after
        // programming can only come from the image.
        last = c.Memory().BlankCheck(false);
        EXPECT_EQ(last.outcome, CommandOutcome::Done);
        EXPECT_EQ(b.ui.LastStatus(), "Blank check: Flash is blank");

        // The image covers everything below the data as well. For the ATmega2560 it is 0x20000 +
        // 700 = 131772 bytes, of which only the last 700 are not 0xFF.
        std::vector<uint8_t> flash(k.flashAt + k.flashLen, 0xFF);
        const auto data = Pattern(k.flashLen, 1);
        std::copy(data.begin(), data.end(), flash.begin() + k.flashAt);
        c.Bench().Flash().SetContents(flash, Loaded);
        last = c.Memory().Program({.eeprom = false, .checkSignature = c.Bench().Project().CheckSign});
        ASSERT_EQ(last.outcome, CommandOutcome::Done) << b.ui.LastStatus();
        // The done message counts the whole buffer, 0xFF padding included, not just the pattern.
        EXPECT_TRUE(Has(b.ui.Texts(UiEvent::Status),
                        Text(msg::FlashProgramDoneBytes, static_cast<int>(flash.size()))));
        {
            std::lock_guard lock(b.board->Mutex());
            const auto& chip = b.board->Chip().Flash();
            // Only the image's length is compared; the chip beyond it is not checked here.
            ASSERT_TRUE(std::equal(flash.begin(), flash.end(), chip.begin()));
        }

        last = c.Memory().Verify(false);
        EXPECT_EQ(last.outcome, CommandOutcome::Done);
        EXPECT_EQ(b.ui.LastStatus(), Text(msg::FlashVerifyOKBytes, static_cast<int>(flash.size())));

        last = c.Memory().BlankCheck(false);
        EXPECT_EQ(last.outcome, CommandOutcome::NotBlank) << "data above 128 KiB must be seen";
        // rfind with position 0 tests for a prefix; the address and value after it differ from
        // device to device.
        EXPECT_EQ(b.ui.LastStatus().rfind("Blank check: Flash is not empty (0x", 0), 0u) << b.ui.LastStatus();

        // The buffer is emptied first so that its contents and length after Read can only come
        // from the chip.
        c.Bench().Flash().SetContents({}, Loaded);
        c.Memory().Read(false);
        // Read returns the whole chip, so the length is the device's flashSize, not the image's.
        ASSERT_EQ(c.Bench().Flash().Length(), d.flashSize);
        EXPECT_TRUE(std::equal(flash.begin(), flash.end(), c.Bench().Flash().Bytes().begin()));
        // Everything past the programmed image reads back as erased 0xFF.
        EXPECT_TRUE(std::all_of(c.Bench().Flash().Bytes().begin() + flash.size(), c.Bench().Flash().Bytes().end(),
                                [](uint8_t v) { return v == 0xFF; }));
        EXPECT_TRUE(Has(b.ui.Texts(UiEvent::Status), "Flash read: OK"));

        // A changed byte in the image is found at its offset.
        const size_t diff = k.flashAt + k.flashLen - 1;
        flash[diff] ^= 0x01;
        c.Bench().Flash().SetContents(flash, Loaded);
        last = c.Memory().Verify(false);
        EXPECT_EQ(last.outcome, CommandOutcome::Differs);
        EXPECT_EQ(last.firstMismatch, static_cast<int>(diff));
        // The offset is passed twice, filling both of the message's places for the mismatch
        // position.
        EXPECT_EQ(b.ui.LastStatus(), Text(msg::FlashVerifyERRORAt, static_cast<int>(diff), static_cast<int>(diff)));

        // Only the AT89S51 case has no EEPROM. Programming it is refused, and continue skips the
        // EEPROM round trip.
        if (k.eepromLen == 0) {
            c.Bench().Eeprom().SetContents(Pattern(10, 2), Loaded);
            last = c.Memory().Program({.eeprom = true, .checkSignature = c.Bench().Project().CheckSign});
            EXPECT_EQ(b.ui.LastStatus(), Translate(msg::NoEepromOnChip));
            EXPECT_FALSE(last.Done());
            continue;
        }
        const auto eeprom = Pattern(k.eepromLen, 3);
        c.Bench().Eeprom().SetContents(eeprom, Loaded);
        last = c.Memory().Program({.eeprom = true, .checkSignature = c.Bench().Project().CheckSign});
        ASSERT_EQ(last.outcome, CommandOutcome::Done) << b.ui.LastStatus();
        // The EEPROM just programmed is verified against the same buffer.
        last = c.Memory().Verify(true);
        EXPECT_TRUE(last.Done());
        c.Memory().Read(true);
        // Read fills the buffer to the device's EEPROM size; only the first eepromLen bytes are
        // compared with the pattern.
        ASSERT_EQ(c.Bench().Eeprom().Length(), d.eepromSize);
        EXPECT_TRUE(std::equal(eeprom.begin(), eeprom.end(), c.Bench().Eeprom().Bytes().begin()));
        EXPECT_TRUE(Has(b.ui.Texts(UiEvent::Status), "Read Eeprom: OK"));
    }
}

// A chip whose only data lies above 128 KiB is not blank. Without the extended
// address before each block, the check would read the lower half twice.
TEST(MemoryCommandsTest, BlankCheckSeesDataAbove128KiB)
{
    Result last;
    SimBench<> b("device=ATmega2560/2561");
    b.board->SetTraceEnabled(false);
    {
        std::lock_guard lock(b.board->Mutex());
        // 0x3FFFF is the last byte of 256 KiB. It is set straight in the simulated chip, bypassing
        // the programmer.
        b.board->Chip().Flash()[0x3FFFF] = 0x00;
    }
    last = b.c.Memory().BlankCheck(false);
    EXPECT_EQ(last.outcome, CommandOutcome::NotBlank);
    EXPECT_EQ(b.ui.LastStatus(), "Blank check: Flash is not empty (0x3FFFF holds 0x00)");
}

// The EEPROM has its own check; both name the first byte that is not erased.
TEST(MemoryCommandsTest, BlankCheckOfEitherMemoryNamesTheFirstUsedByte)
{
    Result last;
    SimBench<> b("device=ATmega328P");
    // The first check runs on the untouched chip, so it must call the EEPROM blank.
    last = b.c.Memory().BlankCheck(true);
    EXPECT_EQ(last.outcome, CommandOutcome::Done);
    EXPECT_EQ(b.ui.LastStatus(), "Blank check: EEPROM is blank");
    {
        std::lock_guard lock(b.board->Mutex());
        // Both memories get a used byte, so each check below can be shown to report only its own
        // memory's address.
        b.board->Chip().Eeprom()[0x1A5] = 0x42;
        b.board->Chip().Flash()[0x101] = 0x00;
    }
    last = b.c.Memory().BlankCheck(true);
    EXPECT_EQ(last.outcome, CommandOutcome::NotBlank);
    EXPECT_EQ(b.ui.LastStatus(), "Blank check: EEPROM is not empty (0x1A5 holds 0x42)");
    // The Flash check on the same chip names only the Flash byte at 0x101, not the EEPROM one.
    b.c.Memory().BlankCheck(false);
    EXPECT_EQ(b.ui.LastStatus(), "Blank check: Flash is not empty (0x101 holds 0x00)");

    // A second bench whose device has no EEPROM: asking for an EEPROM blank check must fail, not
    // call it blank.
    SimBench<> at89("device=AT89S52");
    last = at89.c.Memory().BlankCheck(true);
    EXPECT_FALSE(last.Done()) << "no EEPROM is not a blank one";
    EXPECT_EQ(at89.ui.LastStatus(), Translate(msg::NoEepromOnChip));
}

// One used byte at offset 100 in an 8192-byte image. With skipping, only its page is written. With
// NoSynchronization set, all 128 = 8192 / 64 pages are written.
TEST(MemoryCommandsTest, ErasedPagesAreSkippedUnlessDisabled)
{
    Result last;
    for (bool noSkip : {false, true}) {
        SimBench<> b;
        std::vector<uint8_t> flash(8192, 0xFF);
        flash[100] = 0x00;
        b.c.Bench().Flash().SetContents(flash, Loaded);
        // NoSynchronization is the option that turns off the skipping of erased pages.
        b.c.Bench().Project().NoSynchronization = noSkip;
        last = b.c.Memory().Program({.eeprom = false, .checkSignature = b.c.Bench().Project().CheckSign});
        ASSERT_EQ(last.outcome, CommandOutcome::Done);
        std::lock_guard lock(b.board->Mutex());
        EXPECT_EQ(b.board->Chip().PageWrites(), noSkip ? 128 : 1);
    }
}

// Each case must be refused with its status message before the port is opened: no host bytes are
// sent and no box is shown.
TEST(MemoryCommandsTest, EmptyBuffersAreRefusedBeforeTheBoardIsTouched)
{
    struct Case {
        const char* device;
        std::function<Result(Commands&)> command;
        int message;
    };
    // Builds a case's command with the eeprom flag captured, so one helper serves both memories.
    const auto program = [](bool eeprom) {
        return [eeprom](Commands& c) { return c.Memory().Program({.eeprom = eeprom, .checkSignature = c.Bench().Project().CheckSign}); };
    };
    const auto verify = [](bool eeprom) { return [eeprom](Commands& c) { return c.Memory().Verify(eeprom); }; };
    const Case cases[] = {
        {"ATmega8/8A", program(false), msg::NoFlashFileSelected},
        {"ATmega8/8A", verify(false), msg::NoFlashFileSelected},
        {"ATmega8/8A", program(true), msg::NoEepromFileSelected},
        {"ATmega8/8A", verify(true), msg::NoEepromFileSelected},
        {"AT89S51", program(true), msg::NoEepromOnChip},  // even with an image loaded
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        SimBench<> b(std::string("device=") + k.device);
        // Only the AT89S51 case loads an EEPROM image, so its refusal comes from the chip and not
        // from an empty buffer.
        if (k.message == msg::NoEepromOnChip)
            b.c.Bench().Eeprom().SetContents({1, 2, 3}, Loaded);
        const Result last = k.command(b.c);
        EXPECT_EQ(b.ui.LastStatus(), Translate(k.message));
        EXPECT_FALSE(last.Done());
        // An empty host byte list shows that nothing reached the board.
        EXPECT_TRUE(b.HostBytes().empty());
        EXPECT_EQ(b.ui.Count(UiEvent::Box), 0);
    }
}

// Port 0 means no board is configured: the command shows a box and a status telling the user to
// pick a port.
TEST(MemoryCommandsTest, NoPortConfigured)
{
    SimBench<> b;
    b.c.Bench().Port().port = 0;
    b.c.Bench().Flash().SetContents({1, 2}, Loaded);
    b.c.Memory().Program({.eeprom = false, .checkSignature = b.c.Bench().Project().CheckSign});
    EXPECT_EQ(b.ui.Texts(UiEvent::Box), std::vector<std::string>{Translate(msg::NoBoardSpecified)});
    EXPECT_EQ(b.ui.LastStatus(), Translate(msg::SelectCOMPortClick));
    // A depth of 0 shows that every wait cursor pushed was popped, even on this early exit.
    EXPECT_EQ(b.ui.waitCursorDepth, 0);
}

// The length question of the command: OK programs the chip's size, Cancel
// sends nothing and reports the cancel.
TEST(MemoryCommandsTest, LengthQuestion)
{
    // A 600-byte EEPROM image on the default device raises the warning that only the first 512
    // bytes will be processed. OK programs 512 bytes; Cancel sends nothing.
    Result last;
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        SimBench<> b;
        b.c.Bench().Eeprom().SetContents(Pattern(600, 4), Loaded);
        b.ui.answers = {ok};
        last = b.c.Memory().Program({.eeprom = true, .checkSignature = b.c.Bench().Project().CheckSign});
        std::lock_guard lock(b.board->Mutex());
        EXPECT_EQ(b.ui.Texts(UiEvent::OkCancel),
                  std::vector<std::string>{"Warning: only first 512 bytes Eeprom will be processed."});
        if (ok) {
            EXPECT_EQ(last.outcome, CommandOutcome::Done);
            EXPECT_EQ(b.ui.LastStatus(), Text(msg::EepromProgramDoneBytes, 512));
            // With OK the board sees 8 '>' commands. With Cancel below it sees none, and no 'W'
            // either.
            EXPECT_EQ(b.board->CommandCount('>'), 8);
        } else {
            EXPECT_FALSE(last.Done());
            EXPECT_TRUE(Has(b.ui.Texts(UiEvent::Status), Translate(msg::EepromProgramCancelled)));
            EXPECT_EQ(b.ui.Count(UiEvent::Box), 0);
            EXPECT_EQ(b.board->CommandCount('>'), 0);
            EXPECT_EQ(b.board->CommandCount('W'), 0);
            const auto& states = StatesOf(b.c.Bench().Eeprom());
            // After a cancel, all 600 bytes, including the 88 past the chip's size, are marked
            // Failed.
            EXPECT_EQ(std::count(states.begin(), states.end(), Failed), 600);
        }
        EXPECT_FALSE(b.c.Session().Port().IsOpen());
        EXPECT_FALSE(b.c.Bench().Eeprom().Busy());
    }
}

// Erase across chip states. result 0 means Done is expected and -1 means it is not. deviceAfter
// nullptr means the selected device must follow the chip's signature.
TEST(MemoryCommandsTest, ChipErase)
{
    Result last;
    struct Case {
        const char* what;
        std::string options;
        int result;
        std::vector<std::string> lastStatuses;  // the tail of the status lines
        std::vector<std::string> boxes;
        const char* deviceAfter;
    };
    const Case cases[] = {
        {"plain", "", 0,
         {"Chip erased; signature: 1E 93 07 - ATmega8/8A", "Device erased"}, {}, "ATmega8/8A"},
        {"locked, erase helps", "locked=1", 0,
         {"Chip erased; signature: 1E 93 07 - ATmega8/8A", "Device erased"}, {}, "ATmega8/8A"},
        {"locked for good", "locked=1,stuck=1", -1,
         {"Chip not erased - device is locked"}, {Translate(msg::DeviceStillLocked)}, "ATmega8/8A"},
        // The button follows the chip and says so.
        {"another device answers", "signature=1E930A", 0,
         {"Chip erased; signature: 1E 93 0A - ATmega88A/88PA",
          Text(msg::DeviceChangedMatchChip, "ATmega88A/88PA"), "Device erased"}, {}, nullptr},
        {"record sharing its signature stays selected", "device=ATA6602/6612", 0,
         {"Chip erased; signature: 1E 93 0A - ATA6602/6612", "Device erased"}, {}, "ATA6602/6612"},
        {"signature read-back fails", "noreply=5:2", 0,
         {"Connection accepted", Translate(msg::ErasedSignatureNotChecked)}, {Translate(msg::ErrorReadingSignature)}, "ATmega8/8A"},
        {"erase not acknowledged", "noreply=4:2", -1,
         {Translate(msg::ConnectionError)}, {Translate(msg::ConnectionError)}, "ATmega8/8A"},
        {"AT89S: no signature check", "device=AT89S51", 0, {"Device erased"}, {}, "AT89S51"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SimBench<> b(k.options);
        {
            std::lock_guard lock(b.board->Mutex());
            // The first 10 Flash bytes are cleared so that the chip holds data before the erase.
            std::fill(b.board->Chip().Flash().begin(), b.board->Chip().Flash().begin() + 10, 0);
        }
        last = b.c.Memory().Erase();
        EXPECT_EQ(last.Done(), k.result == 0);
        const auto status = b.ui.Texts(UiEvent::Status);
        // Only the tail of the status lines is compared, since earlier lines depend on the
        // session.
        ASSERT_GE(status.size(), k.lastStatuses.size());
        EXPECT_EQ(std::vector<std::string>(status.end() - k.lastStatuses.size(), status.end()),
                  k.lastStatuses);
        EXPECT_EQ(b.ui.Texts(UiEvent::Box), k.boxes);
        const char* expectedDevice = k.deviceAfter;
        // For the signature case, the expected device is looked up from the signature itself, and
        // it must differ from the ATmega8 the bench started with.
        if (!expectedDevice) {
            const int found = FindBySignature(0x1E, 0x93, 0x0A);
            ASSERT_GE(found, 0);
            expectedDevice = DeviceAt(found).name;
            EXPECT_NE(std::string(expectedDevice), "ATmega8/8A");
        }
        EXPECT_STREQ(b.c.Bench().SelectedDevice().name, expectedDevice);
        EXPECT_FALSE(b.c.Session().Port().IsOpen());
        EXPECT_EQ(b.ui.waitCursorDepth, 0);
    }
}

TEST(MemoryCommandsTest, ChipEraseOfAnATtiny26WritesWordZeroBetweenTwoErases)
{
    Result last;
    SimBench<> b("device=ATtiny26");
    last = b.c.Memory().Erase();
    EXPECT_EQ(last.outcome, CommandOutcome::Done);
    // The bytes must appear as one unbroken run: an erase, a write of word zero, then a second
    // erase.
    EXPECT_TRUE(Contains(b.HostBytes(), {'4', 0xAC, 0x80, 0x04, 0x00, '4', 0x40, 0x00, 0x00, 0xFF,
                                         '4', 0xAC, 0x80, 0x04, 0x00}));
    // 7 ms between the first erase and the write; 10 ms, then 15 ms, after
    // the second; 85 ms before the signature is read.
    const auto s = b.Sleeps();
    // The sleeps are checked in order: the first 7, then 10 directly followed by 15 somewhere
    // after it, then an 85 after that pair.
    const auto seven = std::find(s.begin(), s.end(), 7);
    ASSERT_NE(seven, s.end());
    const std::vector<int> settle = {10, 15};
    const auto after = std::search(seven, s.end(), settle.begin(), settle.end());
    ASSERT_NE(after, s.end());
    EXPECT_NE(std::find(after, s.end(), 85), s.end());
}

// "Auto check signature" before programming: the chip's answers and the
// user's.
// The chip check a command asks for before it uses the chip: one decision
// for the window, unattended runs and zelko-cli, by what the command does and
// who answers for another chip. Nothing but the signature reaches the chip.
TEST(MemoryCommandsTest, ChipCheckDecidesByUseAndPolicy)
{
    // Each case fixes the chip's state through options, the use, the policy and the answers given.
    // It then expects the outcome, failure class, number of questions and whether the other chip
    // was accepted.
    struct Case {
        const char* what;
        std::string options;
        ChipUse use;
        OtherChip policy;
        std::deque<bool> answers;
        CommandOutcome outcome;
        FailureClass failure;
        int questions;
        bool otherChipAccepted;
    };
    using U = ChipUse;
    using P = OtherChip;
    using O = CommandOutcome;
    using F = FailureClass;
    const Case cases[] = {
        {"the device, written", "", U::Write, P::Refuse, {}, O::Done, F::None, 0, false},
        {"another chip, refused", "signature=1E950F", U::EraseAndWrite, P::Refuse, {}, O::Failed, F::WrongChip, 0, false},
        {"another chip, accepted beforehand", "signature=1E950F", U::Write, P::Accept, {}, O::Done, F::None, 0, true},
        {"another chip, asked: No", "signature=1E950F", U::Write, P::Ask, {false}, O::Cancelled, F::Cancelled, 1, false},
        {"another chip, asked: Yes", "signature=1E950F", U::Write, P::Ask, {true}, O::Done, F::None, 1, true},
        {"another chip, read anyway", "signature=1E950F", U::Read, P::Ask, {}, O::Done, F::None, 0, true},
        {"another chip, read refused", "signature=1E950F", U::Read, P::Refuse, {}, O::Failed, F::WrongChip, 0, false},
        {"locked, erased first", "locked=1", U::EraseAndWrite, P::Refuse, {}, O::Done, F::None, 0, false},
        {"locked, not erased first", "locked=1", U::Write, P::Refuse, {}, O::Failed, F::LockedChip, 0, false},
        {"locked, forced", "locked=1", U::Write, P::Accept, {}, O::Done, F::None, 0, true},
        {"locked, asked: No", "locked=1", U::Write, P::Ask, {false}, O::Cancelled, F::Cancelled, 1, false},
        // The erase the user wants is not this command's to make.
        {"locked, asked: Yes", "locked=1", U::Write, P::Ask, {true}, O::Failed, F::LockedChip, 1, false},
        {"locked, read even when accepted", "locked=1", U::Read, P::Accept, {}, O::Failed, F::LockedChip, 0, false},
        // All ones or all zeros: no chip answers, and a read would give the
        // lines' level. A write treats it as another chip.
        {"empty socket, read even when accepted", "signature=FFFFFF", U::Read, P::Accept, {}, O::Failed, F::WrongChip, 0, false},
        {"chip held low, read even when accepted", "signature=000000", U::Read, P::Accept, {}, O::Failed, F::WrongChip, 0, false},
        {"empty socket, written when accepted", "signature=FFFFFF", U::Write, P::Accept, {}, O::Done, F::None, 0, true},
        {"empty socket, write refused", "signature=FFFFFF", U::EraseAndWrite, P::Refuse, {}, O::Failed, F::WrongChip, 0, false},
        {"no signature", "noreply=5:1", U::Read, P::Accept, {}, O::Failed, F::NoBoard, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SimBench<> b(k.options);
        b.ui.answers = k.answers;
        // CheckChip is the only call here; the erase and write counters below confirm that it
        // changed nothing on the chip.
        const Result r = b.c.Memory().CheckChip({.use = k.use, .otherChip = k.policy});
        EXPECT_EQ(r.outcome, k.outcome) << r.text;
        EXPECT_EQ(r.failure, k.failure);
        EXPECT_EQ(r.otherChipAccepted, k.otherChipAccepted);
        EXPECT_EQ(b.ui.Count(UiEvent::YesNo), k.questions);
        EXPECT_FALSE(b.c.Session().Port().IsOpen());
        // A wrong-chip verdict carries the signature that was read, and its text is the mismatch
        // message built from that signature.
        if (k.failure == F::WrongChip) {
            ASSERT_TRUE(r.signature);
            EXPECT_EQ(r.text, b.c.Memory().ChipMismatchText(*r.signature));
        }
        if (k.failure == F::LockedChip) {
            EXPECT_EQ(r.text, Text(msg::AutoprogramERRORChipLocked, "ATmega8/8A"));
        }
        // Whenever the signature could be read, both the signature and the chip verdict are filled
        // in.
        if (k.failure != F::NoBoard) {
            ASSERT_TRUE(r.signature);
            ASSERT_TRUE(r.chip);
        }
        std::lock_guard lock(b.board->Mutex());
        EXPECT_EQ(b.board->Chip().ChipErases(), 0);
        EXPECT_EQ(b.board->Chip().PageWrites(), 0);
    }
    // The signature the command chose its device from is judged without a
    // second session; the same rule holds for it.
    SimBench<> b("signature=1E950F");
    // The third field supplies a signature already known, so no session is opened. All ones is
    // judged NoChip, and nothing is written to the status line.
    const Result known = b.c.Memory().CheckChip({ChipUse::Read, OtherChip::Accept, std::array<int, 3>{0xFF, 0xFF, 0xFF}});
    EXPECT_EQ(known.failure, FailureClass::WrongChip);
    EXPECT_EQ(known.chip, ChipFit::NoChip);
    EXPECT_EQ(b.ui.LastStatus(), "");
    // The ATmega8's own signature passes even under Refuse with a Write use.
    EXPECT_TRUE(b.c.Memory().CheckChip({ChipUse::Write, OtherChip::Refuse, std::array<int, 3>{0x1E, 0x93, 0x07}}).Done());
}

// Program's check inside its own session and the check before a command
// decide alike for the same chip and policy: the same questions, going on or
// stopping for the same reason. Only a Yes to erasing a locked chip differs:
// Program erases it in its session, the check alone has no erase to make.
TEST(MemoryCommandsTest, ProgramJudgesTheChipAsTheChipCheckDoes)
{
    struct Case {
        const char* what;
        std::string options;
        OtherChip policy;
        std::deque<bool> answers;
    };
    using P = OtherChip;
    const Case cases[] = {
        {"the device", "", P::Refuse, {}},
        {"another chip, refused", "signature=1E950F", P::Refuse, {}},
        {"another chip, accepted", "signature=1E950F", P::Accept, {}},
        {"another chip, asked: No", "signature=1E950F", P::Ask, {false}},
        {"another chip, asked: Yes", "signature=1E950F", P::Ask, {true}},
        {"empty socket, refused", "signature=FFFFFF", P::Refuse, {}},
        {"empty socket, asked: No", "signature=FFFFFF", P::Ask, {false}},
        {"locked, refused", "locked=1", P::Refuse, {}},
        {"locked, asked: No", "locked=1", P::Ask, {false}},
        {"locked, asked: Yes", "locked=1", P::Ask, {true}},
    };
    // Reduces a result to the reason it stopped: cancel, wrong chip or locked chip. Everything
    // else maps to None, so only these verdicts are compared between the two calls.
    const auto stoppedBy = [](const Result& r) {
        return r.outcome == CommandOutcome::Cancelled || r.failure == FailureClass::WrongChip ||
                       r.failure == FailureClass::LockedChip
                   ? r.failure
                   : FailureClass::None;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The check and Program run on separate benches with the same options and answers, so
        // neither call sees the other's effects.
        SimBench<> checked(k.options);
        checked.ui.answers = k.answers;
        const Result check = checked.c.Memory().CheckChip({.use = ChipUse::Write, .otherChip = k.policy});

        SimBench<> programmed(k.options);
        programmed.ui.answers = k.answers;
        programmed.c.Bench().Flash().SetContents(Pattern(64, 3), Loaded);
        const Result program =
            programmed.c.Memory().Program({.eeprom = false, .checkSignature = true, .otherChip = k.policy});

        EXPECT_EQ(programmed.ui.Texts(UiEvent::YesNo), checked.ui.Texts(UiEvent::YesNo));
        std::lock_guard lock(programmed.board->Mutex());
        // The only case where they differ: Program erases the locked chip after the Yes and goes
        // on, while the check still reports LockedChip.
        if (std::string(k.what) == "locked, asked: Yes") {
            EXPECT_EQ(check.failure, FailureClass::LockedChip);
            EXPECT_TRUE(program.Done()) << program.text;
            EXPECT_EQ(programmed.board->Chip().ChipErases(), 1);
            continue;
        }
        EXPECT_EQ(stoppedBy(program), stoppedBy(check)) << program.text;
        // Pages are written exactly when the check would not have stopped the command.
        EXPECT_EQ(programmed.board->Chip().PageWrites() > 0, stoppedBy(check) == FailureClass::None);
        // For a stopped check, Program reports the same chip verdict and signature.
        if (!check.Done()) {
            EXPECT_EQ(program.chip, check.chip);
            EXPECT_EQ(program.signature, check.signature);
        }
        if (check.failure == FailureClass::WrongChip || check.failure == FailureClass::LockedChip) {
            // The run's verdict, in the status line.
            EXPECT_EQ(program.text, check.text);
            EXPECT_EQ(programmed.ui.LastStatus(), check.text);
        }
    }
}

// After an erase opened a locked chip, the chip it turned out to be must be
// the device the command was for.
TEST(MemoryCommandsTest, ChipOpenedByEraseMustBeTheDevice)
{
    // The chip is locked and its signature is 1E950F. The erase with Accept opens it, and the
    // mismatch text below names the chip as ATmega328/328P.
    SimBench<> b("locked=1,signature=1E950F");
    ASSERT_TRUE(b.c.Memory().Erase({OtherChip::Accept}).Done());
    const DeviceRecord& atmega8 = DeviceAt(FindByName("ATmega8/8A"));
    // Under Refuse, the opened chip must match the device the command was for: ATmega8 fails, and
    // ATmega328/328P passes below.
    const Result refused = b.c.Memory().CheckChipOpenedByErase(atmega8, OtherChip::Refuse);
    EXPECT_EQ(refused.failure, FailureClass::WrongChip);
    EXPECT_EQ(refused.text, Text(msg::AutoprogramERRORWrongChip, 0x1E, 0x95, 0x0F, "ATmega328/328P", "ATmega8/8A"));
    // Accept lets the same mismatch through.
    EXPECT_TRUE(b.c.Memory().CheckChipOpenedByErase(atmega8, OtherChip::Accept).Done());
    const DeviceRecord& atmega328 = DeviceAt(FindByName("ATmega328/328P"));
    EXPECT_TRUE(b.c.Memory().CheckChipOpenedByErase(atmega328, OtherChip::Refuse).Done());
}

TEST(MemoryCommandsTest, ProgramFlashChecksTheSignature)
{
    Result last;
    struct Case {
        const char* what;
        std::string options;
        std::deque<bool> answers;
        std::vector<std::string> questions;
        int result;
        bool programmed;
    };
    // The question names the chip found, by its device or as unknown.
    const std::string atmega8 = Text(msg::DeviceSignatureDoesNot, 0x1E, 0x93, 0x07, "ATmega8/8A", "ATmega16/16A");
    const std::string atmega88 = Text(msg::DeviceSignatureDoesNot, 0x1E, 0x93, 0x0A, "ATmega88A/88PA", "ATmega8/8A");
    const std::string unknown = Text(msg::DeviceSignatureDoesNot, 0x1E, 0x99, 0x99, Translate(msg::UnknownATMELDevice), "ATmega8/8A");
    const std::string locked = Translate(msg::DeviceLockedEraseNow);
    const Case cases[] = {
        {"matches", "", {}, {}, 0, true},
        {"other chip, go on", "signature=1E9307,device=ATmega16/16A", {true}, {atmega8}, 0, true},
        {"other chip, stop", "signature=1E930A", {false}, {atmega88}, -1, false},
        {"unknown chip, stop", "signature=1E9999", {false}, {unknown}, -1, false},
        {"locked, erase", "locked=1", {true}, {locked}, 0, true},
        {"locked, leave it", "locked=1", {false}, {locked}, -1, false},
        {"AT89S with another signature: no question", "device=AT89S51,signature=1E5207", {}, {}, 0, true},
        {"record sharing its signature with an earlier one", "device=ATA6602/6612", {}, {}, 0, true},
        {"signature unreadable", "noreply=5:1", {}, {}, -1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SimBench<> b(k.options);
        b.c.Bench().Project().CheckSign = true;
        b.ui.answers = k.answers;
        const auto image = Pattern(200, 9);
        b.c.Bench().Flash().SetContents(image, Loaded);
        // The signature check is on for every case through CheckSign, which is set above.
        last = b.c.Memory().Program({.eeprom = false, .checkSignature = b.c.Bench().Project().CheckSign});
        EXPECT_EQ(last.Done(), k.result == 0) << b.ui.LastStatus();
        EXPECT_EQ(b.ui.Texts(UiEvent::YesNo), k.questions);
        // Enter answers No: neither the other chip nor the erase of a locked
        // one is the default.
        for (const UiEvent& e : b.ui.Events())
            if (e.kind == UiEvent::YesNo) {
                EXPECT_FALSE(e.defaultYes) << e.text;
            }
        std::lock_guard lock(b.board->Mutex());
        const auto& chip = b.board->Chip().Flash();
        // The image reaches the chip only in cases that go on.
        EXPECT_EQ(std::equal(image.begin(), image.end(), chip.begin()), k.programmed);
        if (std::string(k.what) == "signature unreadable") {
            EXPECT_EQ(b.ui.LastStatus(), Translate(msg::ConnectionErrorWhileVerifying));
            EXPECT_TRUE(Has(b.ui.Texts(UiEvent::Box), Translate(msg::ConnectionErrorWhileVerifying)));
        }
        // A No answer stops the command with the programming-cancelled status, not an error.
        if (!k.programmed && !k.answers.empty()) {
            EXPECT_EQ(b.ui.LastStatus(), Translate(msg::ProgrammingCancelled));
        }
        EXPECT_FALSE(b.c.Session().Port().IsOpen());
    }
}

// The erase of a locked chip is given its time before programming starts:
// the session's last pause (10 ms before programming enable) is followed by
// the erase's 10 and 15 ms, then the first page's write time.
TEST(MemoryCommandsTest, ProgramFlashWaitsAfterErasingALockedChip)
{
    Result last;
    // The 10 ms pause before programming enable, then the erase's 10 and 15 ms, then a 15 ms page
    // write. The sequence must appear only when the chip was locked.
    const std::vector<int> withErase = {10, 10, 15, 15};
    for (bool locked : {true, false}) {
        SCOPED_TRACE(locked);
        SimBench<> b(locked ? "locked=1" : "");
        b.c.Bench().Project().CheckSign = true;
        b.ui.answers = {true};
        b.c.Bench().Flash().SetContents(Pattern(64, 1), Loaded);
        last = b.c.Memory().Program({.eeprom = false, .checkSignature = b.c.Bench().Project().CheckSign});
        ASSERT_EQ(last.outcome, CommandOutcome::Done);
        const auto s = b.Sleeps();
        EXPECT_EQ(std::search(s.begin(), s.end(), withErase.begin(), withErase.end()) != s.end(),
                  locked);
    }
}

TEST(MemoryCommandsTest, SerialNumberStepsAfterEveryRunOfTheOperation)
{
    for (const char* options : {"", "pollfail=1"}) {
        SCOPED_TRACE(options);
        SimBench<> b(options);
        b.c.Bench().Project().AutoIncrementFlash = true;
        // Address 3 holds 0x09, so every run, even one that fails polling, must leave it at 0x0A.
        b.c.Bench().Project().AutoIncAddressFlash = 3;
        b.c.Bench().Flash().SetContents({0x11, 0x22, 0x00, 0x09}, Loaded);
        b.c.Bench().Flash().SetFileName("/tmp/x.hex");
        b.c.Memory().Program({.eeprom = false, .checkSignature = b.c.Bench().Project().CheckSign});
        EXPECT_EQ(b.c.Bench().Flash().Bytes()[3], 0x0A);
    }
    // ... but not when the command stopped before it ran.
    SimBench<> b;
    // Port 0 stops the command before it runs, so the byte stays 0x09.
    b.c.Bench().Port().port = 0;
    b.c.Bench().Project().AutoIncrementFlash = true;
    b.c.Bench().Flash().SetContents({0x09}, Loaded);
    b.c.Bench().Flash().SetFileName("/tmp/x.hex");
    b.c.Memory().Program({.eeprom = false, .checkSignature = b.c.Bench().Project().CheckSign});
    EXPECT_EQ(b.c.Bench().Flash().Bytes()[0], 0x09);
}

TEST(MemoryCommandsTest, PollingFailureIsReportedAsSuch)
{
    Result last;
    SimBench<> b("pollfail=2");
    b.c.Bench().Eeprom().SetContents(Pattern(200, 1), Loaded);
    last = b.c.Memory().Program({.eeprom = true, .checkSignature = b.c.Bench().Project().CheckSign});
    EXPECT_FALSE(last.Done());
    EXPECT_EQ(b.ui.Texts(UiEvent::Box), std::vector<std::string>{Translate(msg::ErrorDuringPolling)});
    EXPECT_EQ(b.ui.LastStatus(), Translate(msg::ErrorDuringPolling));
    const auto& states = StatesOf(b.c.Bench().Eeprom());
    // Exactly 64 of the 200 EEPROM bytes stay marked Programmed after the polling failure.
    EXPECT_EQ(std::count(states.begin(), states.end(), Programmed), 64);
}

// A blank check that loses the link has no verdict: the worker's "Connection
// error", then the command's own box and status line, and a failure.
TEST(MemoryCommandsTest, BlankCheckOnAFailingLink)
{
    Result last;
    // The lost reply makes the worker fail; the command must then report the error and not a blank
    // or not-blank verdict.
    SimBench<> b("noreply=}:3");
    last = b.c.Memory().BlankCheck(false);
    EXPECT_FALSE(last.Done());
    EXPECT_EQ(last.outcome, CommandOutcome::Failed);
    EXPECT_EQ(b.ui.Texts(UiEvent::Box),
              (std::vector<std::string>{Translate(msg::ConnectionError), Translate(msg::ErrorCheckingFlash)}));
    EXPECT_EQ(b.ui.LastStatus(), Translate(msg::BlankCheckError));
    EXPECT_FALSE(b.c.Session().Port().IsOpen());
}

// Presses Cancel as soon as the progress view shows.
class CancellingUi : public test::RecordingUi {
public:
    // Requests cancel at once, then waits in 50 ms steps until the worker ends. RunOperation
    // therefore returns only after the operation has finished its cleanup.
    void RunOperation(OperationControl& op) override
    {
        op.RequestCancel();
        while (!op.WaitFinished(50)) {
        }
    }
};

// Each command says it was cancelled, in its own words, and counts as
// cancelled, not as done or failed.
TEST(MemoryCommandsTest, CancelledCommandsSaySo)
{
    struct Case {
        std::function<Result(Commands&)> command;
        int message;
    };
    const Case cases[] = {
        {[](Commands& c) { return c.Memory().Verify(false); }, msg::FlashVerificationCancelled},
        {[](Commands& c) { return c.Memory().Verify(true); }, msg::EepromVerificationCancelled},
        {[](Commands& c) { return c.Memory().Read(true); }, msg::ReadEepromCancelled},
        {[](Commands& c) { return c.Memory().BlankCheck(false); }, msg::BlankCheckCancelled},
        {[](Commands& c) { return c.Memory().Read(false); }, msg::FlashReadCancelled},
        {[](Commands& c) { return c.Memory().Program({.eeprom = false, .checkSignature = c.Bench().Project().CheckSign}); }, msg::ProgrammingCancelled},
        {[](Commands& c) { return c.Memory().Program({.eeprom = true, .checkSignature = c.Bench().Project().CheckSign}); }, msg::EepromProgramCancelled},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        // The bench is built with CancellingUi, so every command is cancelled as soon as its
        // operation starts.
        SimBench<CancellingUi> b;
        // Both buffers are loaded so that no command is refused for an empty buffer before it can
        // be cancelled.
        b.c.Bench().Flash().SetContents(Pattern(1000, 1), Loaded);
        b.c.Bench().Eeprom().SetContents(Pattern(300, 2), Loaded);
        const Result last = k.command(b.c);
        EXPECT_TRUE(Has(b.ui.Texts(UiEvent::Status), Translate(k.message)));
        EXPECT_EQ(last.outcome, CommandOutcome::Cancelled);
        EXPECT_FALSE(last.Done());
        EXPECT_EQ(b.ui.Count(UiEvent::Box), 0);
        EXPECT_FALSE(b.c.Session().Port().IsOpen());
    }
}

// A read that fails reports the length of the buffer it gave back: the
// image loaded before, not a chip-sized buffer of 0xFF.
TEST(MemoryCommandsTest, ReadOnAFailingLinkStillReportsTheLength)
{
    SimBench<> b("device=ATmega328PB,noreply=}:1");
    b.c.Bench().Flash().SetContents({1, 2, 3, 4}, Loaded);
    b.c.Bench().Flash().SetFileName("app.bin");
    b.c.Memory().Read(false);
    const auto status = b.ui.Texts(UiEvent::Status);
    ASSERT_GE(status.size(), 2u);
    EXPECT_EQ(status[status.size() - 2], "Flash read: ERROR");
    // The checksum is the byte sum of the kept buffer: 1 + 2 + 3 + 4 = 10 = 0x000A.
    EXPECT_EQ(status.back(), "Flash length: 4 (0x4) bytes, Checksum = 0x000A");
    EXPECT_EQ(ContentsOf(b.c.Bench().Flash()), (std::vector<uint8_t>{1, 2, 3, 4}));
    // The file name of the earlier image is kept as well.
    EXPECT_EQ(b.c.Bench().Flash().FileName(), "app.bin");
    EXPECT_EQ(b.ui.Texts(UiEvent::Box),
              (std::vector<std::string>{"Connection error", Translate(msg::ErrorReadingFlash)}));
}

// A request carries its answers: the command asks nothing it was told, and
// its result says what became of the chip.
TEST(MemoryCommandsTest, RequestsAnswerTheirOwnQuestions)
{
    struct Case {
        const char* what;
        std::string options;
        ProgramRequest request;
        CommandOutcome outcome;
        FailureClass failure;
        long long written;
    };
    // Each request answers a question in advance: Truncate for an image longer than the EEPROM,
    // Refuse or Accept for another chip.
    ProgramRequest truncate;
    truncate.eeprom = true;
    truncate.oversize = Oversize::Truncate;
    ProgramRequest refuse;
    refuse.otherChip = OtherChip::Refuse;
    ProgramRequest accept;
    accept.otherChip = OtherChip::Accept;
    const Case cases[] = {
        {"image longer than the chip, cut", "", truncate, CommandOutcome::Done, FailureClass::None, 512},
        {"other chip refused", "signature=1E930A", refuse, CommandOutcome::Failed, FailureClass::WrongChip, 0},
        {"other chip accepted", "signature=1E930A", accept, CommandOutcome::Done, FailureClass::None, 200},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SimBench<> b(k.options);
        b.c.Bench().Eeprom().SetContents(Pattern(600, 4), Loaded);
        b.c.Bench().Flash().SetContents(Pattern(200, 9), Loaded);
        // With false as the default, any unplanned question would stop the command and make the
        // outcome differ.
        b.ui.defaultAnswer = false;  // a question nobody expects stops the command
        const Result r = b.c.Memory().Program(k.request);
        EXPECT_EQ(r.outcome, k.outcome) << r.text;
        EXPECT_EQ(r.failure, k.failure);
        EXPECT_EQ(r.bytesWritten, k.written);
        // No question of either kind is asked, since each request already holds its answer.
        EXPECT_EQ(b.ui.Count(UiEvent::YesNo) + b.ui.Count(UiEvent::OkCancel), 0);
        if (k.failure == FailureClass::WrongChip) {
            ASSERT_TRUE(r.signature.has_value());
            EXPECT_EQ(r.text, b.c.Memory().ChipMismatchText(*r.signature));
            EXPECT_EQ(b.ui.LastStatus(), r.text);
            std::lock_guard lock(b.board->Mutex());
            const auto image = Pattern(200, 9);
            const auto& chip = b.board->Chip().Flash();
            // Under Refuse the image never reached the chip.
            EXPECT_FALSE(std::equal(image.begin(), image.end(), chip.begin()));
        }
        EXPECT_FALSE(b.c.Session().Port().IsOpen());
    }
}

}  // namespace
}  // namespace zelko
