// SPDX-License-Identifier: GPL-3.0-or-later
// The firmware update command against the simulated board and its bootloader.
#include <gtest/gtest.h>

#include "core/text/Messages.h"
#include "core/link/PortMap.h"
#include "core/operations/FirmwareImage.h"
#include "core/operations/SimBench.h"

namespace zelko {
namespace {

using test::SimBench;
using test::UiEvent;

// Reports whether t occurs anywhere in texts, so a status or box line can be found even when later
// lines follow it.
bool Has(const std::vector<std::string>& texts, const std::string& t)
{
    return std::find(texts.begin(), texts.end(), t) != texts.end();
}

// Path built from ZELKO_DATA_DIR at compile time. One test registers it as the simulator's image
// and another names it as the user's file. Both expect it to be reported as 12288 bytes.
const std::string kSimImage = std::string(ZELKO_DATA_DIR) + "/zi1-firmware.bin";

// A port of the map that names a real serial device (the bench's board is
// still the simulator behind it).
struct RealPortName {
    // Points the bench's port entry at a device path so the command treats the port as real, while
    // the board behind it stays the simulator. The destructor empties the entry again. It keeps a
    // reference to the Commands, so it must be declared after the bench that owns them; locals are
    // destroyed in reverse order.
    RealPortName(Commands& c, int port) : c_(c), port_(port) { c_.Bench().Ports().Override(port, "/dev/ttyUSB7"); }
    ~RealPortName() { c_.Bench().Ports().Override(port_, ""); }
    Commands& c_;
    int port_;
};

// The simulator's own image goes only to a simulated port.
TEST(FirmwareUpdateTest, ASimulatedBoardGetsTheSimulatorsImage)
{
    Result last;
    // Registers the simulator, supplies the image provider and empties the board registry in that
    // order. Emptying the registry lets FindSimBoard below return the board this run created
    // rather than one left by another test.
    sim::RegisterBuiltInSimulator();
    RegisterSimulatorFirmwareImage([] { return kSimImage; });
    sim::ResetSimBoards();
    // A sleeper that returns at once keeps the command's waits from slowing the test. It is
    // cleared straight after the command, before any ASSERT could leave the test early with the
    // hook still set.
    SetSleeper([](int) {});
    const std::string port = "sim:ATmega8/8A,firmware=0,bootloader=1";
    test::RecordingUi ui;
    // The single Yes answers the one version question that is checked below.
    ui.answers = {true};
    Commands c(ui);
    // Port 9 is mapped to the simulator spec and selected, so the command opens that simulated
    // board.
    c.Bench().Ports().Override(9, port);
    c.Bench().Port().port = 9;
    last = c.Memory().UpdateFirmware({});
    SetSleeper(nullptr);

    EXPECT_EQ(last.outcome, CommandOutcome::Done);
    // No file-name question is asked: a simulated port is given the registered image without
    // asking the user.
    EXPECT_EQ(ui.Count(UiEvent::FileName), 0);
    const std::string shown = Text(msg::FirmwareImageBytes, kSimImage.c_str(), 12288LL);
    EXPECT_TRUE(Has(ui.Texts(UiEvent::Status), shown));
    const auto questions = ui.Texts(UiEvent::YesNo);
    ASSERT_EQ(questions.size(), 1u);
    // The question repeats the status line about the image, then the board's current and new
    // versions on a second line.
    EXPECT_EQ(questions[0], shown + "\n" + Text(msg::CurrentVersionNewVersion, "ZI1 Bootloader", "1.0c"));
    EXPECT_TRUE(Has(ui.Texts(UiEvent::Box), Translate(msg::DetachThenAttachPower)));
    EXPECT_TRUE(Has(ui.Texts(UiEvent::Status), Translate(msg::VersionSuccessfullyUpdated)));
    const auto board = sim::FindSimBoard(port);
    ASSERT_TRUE(board);
    std::lock_guard lock(board->Mutex());
    EXPECT_TRUE(board->HasFirmware());
    EXPECT_EQ(board->FirmwareVersion(), "10c");
    // Emptied again so that this board does not stay registered for later tests.
    sim::ResetSimBoards();
}

// A real port gets only the image the user names: without one nothing is sent.
TEST(FirmwareUpdateTest, ARealBoardGetsOnlyTheImageTheUserNames)
{
    Result last;
    RegisterSimulatorFirmwareImage([] { return kSimImage; });
    // Each run uses its own bench, so the board in the named case has received no bytes from the
    // unnamed one.
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named);
        SimBench<> b("firmware=0,bootloader=1");
        // Must come after the bench: it borrows the bench's Commands and its port number.
        RealPortName real(b.c, b.c.Bench().Port().port);
        b.ui.answers = {true};
        if (named)
            b.ui.fileNames = {kSimImage};
        last = b.c.Memory().UpdateFirmware({});
        // The file question comes in both cases. Without a name, the command stops at that point.
        EXPECT_EQ(b.ui.Count(UiEvent::FileName), 1);
        // The host bytes are copied before the board's mutex is taken below.
        const std::vector<uint8_t> sent = b.HostBytes();
        std::lock_guard lock(b.board->Mutex());
        if (!named) {
            EXPECT_EQ(b.ui.LastStatus(), Translate(msg::NoFirmwareImageChosen));
            EXPECT_EQ(last.outcome, CommandOutcome::Cancelled);
            // Only its name was asked (is it the open board?); no version, no upload.
            EXPECT_EQ(sent, (std::vector<uint8_t>{'?', 0x1B}));
            EXPECT_TRUE(b.board->UploadedImage().empty());
        } else {
            EXPECT_EQ(last.outcome, CommandOutcome::Done);
            EXPECT_TRUE(Has(b.ui.Texts(UiEvent::Status), Text(msg::FirmwareImageBytes, kSimImage.c_str(), 12288LL)));
            EXPECT_TRUE(b.board->HasFirmware());
        }
    }
}

// A file one byte short and a file that does not exist are both refused with a box. Only the name
// query reaches the board in either case.
TEST(FirmwareUpdateTest, NothingIsSentWithoutAWholeImage)
{
    Result last;
    test::TempDir dir;
    // 12287 bytes, one fewer than the 12288 the other tests report for the full image.
    test::WriteFile(dir / "short.bin", std::string(12287, 'x'));
    struct Case {
        std::string path;
        std::string box;
    };
    const Case cases[] = {
        {(dir / "short.bin").string(), Text(msg::FirmwareImageBytesLong, (dir / "short.bin").c_str(), 12287LL)},
        {(dir / "none.bin").string(), Text(msg::FirmwareImageNotFound, (dir / "none.bin").c_str())},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        SimBench<> b("firmware=0,bootloader=1");
        b.ui.answers = {true};
        // The path is passed in, so no file-name question is asked.
        last = b.c.Memory().UpdateFirmware(k.path);
        EXPECT_EQ(b.ui.Texts(UiEvent::Box), std::vector<std::string>{k.box});
        EXPECT_EQ(b.HostBytes(), (std::vector<uint8_t>{'?', 0x1B})) << "only the board's name";
        EXPECT_FALSE(last.Done());
    }
}

// Two ways the update stops without an upload: the user declines, or the board is not in its
// bootloader.
TEST(FirmwareUpdateTest, BoardOutcomes)
{
    Result last;
    struct Case {
        const char* what;
        std::string options;
        std::deque<bool> answers;
    };
    const Case cases[] = {
        {"the user says No", "firmware=0,bootloader=1", {false}},
        // A board running its firmware does not answer '^': no image byte.
        {"board not in its bootloader", "", {true}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SimBench<> b(k.options);
        b.ui.answers = k.answers;
        last = b.c.Memory().UpdateFirmware(kSimImage);
        EXPECT_FALSE(last.Done());
        EXPECT_FALSE(b.c.Session().Port().IsOpen());
        std::lock_guard lock(b.board->Mutex());
        // Only after a Yes does the command reach the board and fail there. The status after a No
        // is not checked.
        if (k.answers.front()) {
            EXPECT_EQ(b.ui.LastStatus(), Translate(msg::ErrorWhileVersionUpdating));
        }
        // Neither case leaves any uploaded image on the board.
        EXPECT_TRUE(b.board->UploadedImage().empty());
    }
}

}  // namespace
}  // namespace zelko
