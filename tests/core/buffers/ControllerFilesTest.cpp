// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "core/commands/Commands.h"
#include "core/text/Messages.h"
#include "core/buffers/ImageFile.h"
#include "support/TestSupport.h"
#include "support/BufferContents.h"

namespace zelko {
namespace {

using test::RecordingUi;
using test::TempDir;
using test::UiEvent;
using test::ReadFile;
using test::WriteFile;

std::vector<uint8_t> Bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::string Hex(const std::vector<uint8_t>& image)
{
    std::string text;
    WriteIntelHex(image.data(), image.size(), text);
    return text;
}

struct Files : ::testing::Test {
    Files() : c(ui) { c.Bench().Project().Log = (dir / "log.txt").string(); }

    std::string Path(const std::string& name, const std::string& content)
    {
        const std::string p = (dir / name).string();
        WriteFile(p, content);
        return p;
    }
    std::vector<std::string> Boxes() { return ui.Texts(UiEvent::Box); }
    std::string Log()
    {
        return std::filesystem::exists(dir / "log.txt") ? ReadFile(dir / "log.txt") : "";
    }

    TempDir dir;
    RecordingUi ui;
    Commands c;
};

TEST_F(Files, LoadingPadsFlashToWholeWordsButNotEeprom)
{
    const std::string p = Path("three.hex", ":03000000010203F7\r\n:00000001FF\r\n");
    c.Bench().Project().Modified = true;
    ASSERT_TRUE(c.Files().LoadFile(c.Bench().Flash(), p));
    ASSERT_TRUE(c.Files().LoadFile(c.Bench().Eeprom(), p));
    EXPECT_EQ(ContentsOf(c.Bench().Flash()), (std::vector<uint8_t>{1, 2, 3, 0xFF}));
    EXPECT_EQ(ContentsOf(c.Bench().Eeprom()), (std::vector<uint8_t>{1, 2, 3}));
    for (MemoryBuffer* b : {&c.Bench().Flash(), &c.Bench().Eeprom()}) {
        EXPECT_EQ(b->FileName(), p);
        EXPECT_FALSE(b->Modified());
        EXPECT_EQ(StatesOf(*b), std::vector<uint8_t>(b->Bytes().size(), Loaded));
    }
    EXPECT_FALSE(c.Bench().Project().Modified);  // both buffers clean: the project is too
    EXPECT_TRUE(Boxes().empty());

    c.Files().ReportLength(c.Bench().Flash());
    EXPECT_EQ(ui.LastStatus(), Text(msg::FlashLength0xBytes, 4, 4, 0x105u));
    c.Files().Close(true);
    c.Files().ReportLength(c.Bench().Eeprom());
    EXPECT_EQ(ui.LastStatus(), Text(msg::EepromLength0xBytes, 0, 0, 0u));
    EXPECT_NE(ui.LastStatus().find("0x0000"), std::string::npos);
}

TEST_F(Files, OnlyAnEndRecordGivesAnEmptyNamedBuffer)
{
    const std::string p = Path("empty.eep", ":00000001FF\n");
    c.Files().Load(true);  // cancelled dialog: nothing happens
    EXPECT_EQ(ui.Count(UiEvent::Status), 0);
    ui.fileNames.push_back(p);
    c.Files().Load(true);
    EXPECT_EQ(c.Bench().Eeprom().Length(), 0);
    EXPECT_EQ(c.Bench().Eeprom().FileName(), p);
    EXPECT_EQ(ui.LastStatus(), Text(msg::EepromLength0xBytes, 0, 0, 0u));
}

// A HEX-named file the reader rejects is still loaded byte for byte, but the
// user is told and the log says so.
TEST_F(Files, BrokenHexFilesFallBackToRawWithANotice)
{
    struct Case {
        std::string name, content;
        bool hexError;   // "Error in HEX file" first
        bool question;   // the checksum question, answered No
        bool notice;
    } cases[] = {
        {"noend.hex", ":03000000010203F7\r\n", false, false, true},
        {"digits.hex", ":0300000001G203F7\r\n:00000001FF\r\n", true, false, true},
        {"count.eep", ":09000000010203F7\r\n:00000001FF\r\n", true, false, true},
        {"sum.hex", ":03000000010203F8\r\n:00000001FF\r\n", false, true, true},
        // Other names: HEX when the text looks like it, whatever the name says.
        {"noend.dat", ":03000000010203F7\r\n", false, false, true},
        {"badck.ihx", ":03000000010203F8\r\n:00000001FF\r\n", false, true, true},
        {"noext", "\r\n:03000000010203F7\r\n:00000001FF\r\n", false, false, true},
        {"code.dat", std::string("\x0C\x94\x34\x00:0", 6), false, false, false},
        {"notes.txt", "Hello\n", false, false, false},
    };
    for (const Case& t : cases) {
        ui.Clear();
        const std::string p = Path(t.name, t.content);
        ASSERT_TRUE(c.Files().LoadFile(c.Bench().Eeprom(), p));
        EXPECT_EQ(ContentsOf(c.Bench().Eeprom()), Bytes(t.content)) << t.name;
        EXPECT_EQ(c.Bench().Eeprom().FileName(), p);
        const auto boxes = Boxes();
        size_t k = 0;
        if (t.hexError) {
            ASSERT_GT(boxes.size(), k) << t.name;
            EXPECT_EQ(boxes[k++], Translate(msg::ErrorInHEXFile));
        }
        EXPECT_EQ(ui.Count(UiEvent::YesNo), t.question ? 1 : 0) << t.name;
        if (t.notice) {
            ASSERT_GT(boxes.size(), k) << t.name;
            EXPECT_EQ(boxes[k], Text(msg::NotValidIntelHEX, p.c_str(), static_cast<int>(t.content.size())));
            EXPECT_NE(Log().find(boxes[k]), std::string::npos) << t.name;
            ++k;
        }
        EXPECT_EQ(boxes.size(), k) << t.name;
    }
    const auto events = ui.Events();
    for (const UiEvent& e : events) {
        if (e.kind == UiEvent::Box) {
            EXPECT_EQ(e.title, Translate(msg::ProgramTitle));
        }
    }
}

// Where nobody can answer, a HEX-named file the reader rejects is not loaded
// at all: no question, no raw bytes, the buffer as it was, and a message that
// names the file, the line and the reason, in the log as well.
TEST_F(Files, UnattendedLoadsRefuseBrokenHexFiles)
{
    Result last;
    struct Case {
        std::string name, content;
        int line;
        int reason;  // 0: loaded after all
    } cases[] = {
        {"noend.hex", ":03000000010203F7\r\n", 2, msg::FileEndsWithoutEnd},
        {"digits.hex", ":03000000010203F7\r\n:0300000001G203F7\r\n:00000001FF\r\n", 2, msg::CharacterNotHexadecimalDigit},
        {"count.eep", ":09000000010203F7\r\n:00000001FF\r\n", 1, msg::RecordShorterThanByte},
        {"sum.hex", ":03000000010203F7\r\n:02000300AABBFF\r\n:00000001FF\r\n", 2, msg::ChecksumError},
        {"text.HEX", "Hello\n", 1, msg::LineDoesNotStart},
        {"good.hex", ":03000000010203F7\r\n:00000001FF", 0, 0},
        // Whatever the name, text that looks like HEX is held to it.
        {"badck.ihx", ":03000000010203F8\r\n:00000001FF\r\n", 1, msg::ChecksumError},
        {"badck", ":03000000010203F7\r\n:03000300010203F7\r\n:00000001FF\r\n", 2, msg::ChecksumError},
        {"noend.dat", ":03000000010203F7\r\n", 2, msg::FileEndsWithoutEnd},
        {"bom.a90", "\xEF\xBB\xBF:03000000010203F7\r\n:00000001FF\r\n", 1, msg::LineDoesNotStart},
        {"good.ihx", ":03000000010203F7\r\n:00000001FF\r\n", 0, 0},
        // Bytes that do not look like HEX are raw bytes under such names.
        {"code.dat", std::string("\x0C\x94\x34\x00:0", 6), 0, 0},
        {"notes.txt", "Hello\n", 0, 0},
        {"colon.txt", ":-)\n", 0, 0},
    };
    ASSERT_TRUE(c.Files().LoadFile(c.Bench().Eeprom(), Path("before.bin", "AB")));
    FileCommands::UnattendedScope unattended(c.Files());
    ASSERT_EQ(c.Files().BrokenHexPolicy(), FileCommands::BrokenHex::Refuse);
    for (const Case& t : cases) {
        ui.Clear();
        const int refusedBefore = c.Files().RefusedLoads();
        const std::string p = Path(t.name, t.content);
        const auto outcome = c.Files().LoadImageFile(c.Bench().Eeprom(), p);
        EXPECT_EQ(ui.Count(UiEvent::YesNo), 0) << t.name;
        if (t.reason == 0) {
            EXPECT_EQ(outcome, FileCommands::LoadOutcome::Read) << t.name;
            EXPECT_EQ(c.Files().RefusedLoads(), refusedBefore);
            ASSERT_TRUE(c.Files().LoadFile(c.Bench().Eeprom(), (dir / "before.bin").string()));
            continue;
        }
        EXPECT_EQ(outcome, FileCommands::LoadOutcome::NotRead) << t.name;
        EXPECT_TRUE(c.Files().LoadFile(c.Bench().Eeprom(), p));  // LoadFile's "done"
        EXPECT_EQ(ContentsOf(c.Bench().Eeprom()), Bytes("AB")) << t.name;
        EXPECT_EQ(c.Bench().Eeprom().FileName(), (dir / "before.bin").string());
        const std::string message = Text(msg::NotValidIntelHEXFile, p.c_str(), t.line, Translate(t.reason));
        EXPECT_EQ(Boxes(), (std::vector<std::string>{message, message})) << t.name;
        EXPECT_NE(Log().find(message), std::string::npos) << t.name;
        EXPECT_EQ(c.Files().LastRefusedLoad(), message);
        EXPECT_EQ(c.Files().RefusedLoads(), refusedBefore + 2);
    }

    // A Reload fails the same way and leaves the buffer closed.
    ASSERT_TRUE(c.Files().LoadFile(c.Bench().Flash(), Path("later.hex", Hex(Bytes("1234")))));
    Path("later.hex", ":0400000031323334FF\n:00000001FF\n");
    last = c.Files().Reload(false);
    EXPECT_FALSE(last.Done());
    EXPECT_FALSE(c.Bench().Flash().HasData());
}

// The guard makes loads strict only where nobody asked for raw reading, and
// puts back what was there.
TEST_F(Files, RawReadingAskedForStaysRaw)
{
    const std::string text = ":03000000010203F8\r\n:00000001FF\r\n";
    const std::string p = Path("sum.hex", text);
    c.Files().SetBrokenHex(FileCommands::BrokenHex::LoadRaw);
    {
        FileCommands::UnattendedScope unattended(c.Files());
        EXPECT_EQ(c.Files().BrokenHexPolicy(), FileCommands::BrokenHex::LoadRaw);
        ASSERT_EQ(c.Files().LoadImageFile(c.Bench().Flash(), p), FileCommands::LoadOutcome::Read);
    }
    EXPECT_EQ(ui.Count(UiEvent::YesNo), 1);  // answered No: raw, with the notice
    EXPECT_EQ(Boxes().back(), Text(msg::NotValidIntelHEX, p.c_str(), static_cast<int>(text.size())));
    EXPECT_EQ(ContentsOf(c.Bench().Flash()), Bytes(text));
    c.Files().SetBrokenHex(FileCommands::BrokenHex::AskThenRaw);
    {
        FileCommands::UnattendedScope unattended(c.Files());
        EXPECT_EQ(c.Files().BrokenHexPolicy(), FileCommands::BrokenHex::Refuse);
    }
    EXPECT_EQ(c.Files().BrokenHexPolicy(), FileCommands::BrokenHex::AskThenRaw);
}

TEST_F(Files, ChecksumQuestionYesLoadsAsHex)
{
    const std::string p = Path("sum.hex", ":0100000001FF\n:0100010002FF\n:00000001FF\n");
    ui.answers = {true};
    ASSERT_TRUE(c.Files().LoadFile(c.Bench().Eeprom(), p));
    EXPECT_EQ(ContentsOf(c.Bench().Eeprom()), (std::vector<uint8_t>{1, 2}));
    const auto q = ui.Texts(UiEvent::YesNo);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0], Translate(msg::HexChecksumLoadAnyway));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Files, AnUnreadableFileLeavesTheBufferAsItWas)
{
    const std::string p = Path("a.bin", "AB");
    ASSERT_TRUE(c.Files().LoadFile(c.Bench().Flash(), p));
    const std::string missing = (dir / "missing.hex").string();
    EXPECT_TRUE(c.Files().LoadFile(c.Bench().Flash(), missing));  // counts as done
    EXPECT_EQ(c.Files().LoadImageFile(c.Bench().Flash(), dir.path().string()), FileCommands::LoadOutcome::NotRead);
    EXPECT_EQ(ContentsOf(c.Bench().Flash()), Bytes("AB"));
    EXPECT_EQ(c.Bench().Flash().FileName(), p);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], Text(msg::CannotReadFileStatus, missing.c_str()));
}

TEST_F(Files, LargeFiles)
{
    // A raw file is read up to the 8 MiB bound.
    std::string big(kImageLimit + 3, 'x');
    ASSERT_TRUE(c.Files().LoadFile(c.Bench().Eeprom(), Path("big.bin", big)));
    EXPECT_EQ(c.Bench().Eeprom().Length(), static_cast<int32_t>(kImageLimit));

    // HEX text is about three times its image: a 4 MiB image is read whole
    // even though its text is larger than the bound.
    std::vector<uint8_t> image(4 << 20);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7);
    const std::string text = Hex(image);
    ASSERT_GT(text.size(), kImageLimit);
    ASSERT_TRUE(c.Files().LoadFile(c.Bench().Flash(), Path("big.hex", text)));
    EXPECT_EQ(ContentsOf(c.Bench().Flash()), image);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Files, LoadAtMergesAtTheGivenStart)
{
    const std::string base = Path("base.bin", "ABCDEF");
    const std::string part = Path("part.hex", Hex(Bytes("xyz")));
    ASSERT_TRUE(c.Files().LoadFile(c.Bench().Eeprom(), base));

    // Appending at the proposal asks nothing; the merged image has no file, so
    // it stays marked modified.
    ui.loadAddresses = {6};
    ASSERT_TRUE(c.Files().LoadFileAt(c.Bench().Eeprom(), part));
    EXPECT_EQ(ContentsOf(c.Bench().Eeprom()), Bytes("ABCDEFxyz"));
    EXPECT_EQ(ui.Texts(UiEvent::LoadAddress), std::vector<std::string>{"6"});
    EXPECT_EQ(ui.Count(UiEvent::YesNo), 0);
    EXPECT_TRUE(c.Bench().Eeprom().Modified());
    EXPECT_TRUE(c.Bench().Project().Modified);
    EXPECT_EQ(c.Bench().Eeprom().FileName(), part);
    EXPECT_EQ(c.Bench().Eeprom().LabelText(), part + "*");
    EXPECT_EQ(StatesOf(c.Bench().Eeprom()), std::vector<uint8_t>(9, Loaded));

    // Beyond the end: a gap of 0xFF.
    ui.loadAddresses = {11};
    ASSERT_TRUE(c.Files().LoadFileAt(c.Bench().Eeprom(), part));
    EXPECT_EQ(ContentsOf(c.Bench().Eeprom()), Bytes("ABCDEFxyz\xFF\xFFxyz"));

    // Overlap: asked; Yes overwrites.
    ui.loadAddresses = {1};
    ui.answers = {true};
    ASSERT_TRUE(c.Files().LoadFileAt(c.Bench().Eeprom(), part));
    EXPECT_EQ(ContentsOf(c.Bench().Eeprom()), Bytes("AxyzEFxyz\xFF\xFFxyz"));
    EXPECT_EQ(ui.Texts(UiEvent::YesNo), std::vector<std::string>{Translate(msg::WarningFileOverlap)});

    // Flash is padded after the merge.
    ASSERT_TRUE(c.Files().LoadFile(c.Bench().Flash(), base));
    ui.loadAddresses = {6};
    ASSERT_TRUE(c.Files().LoadFileAt(c.Bench().Flash(), part));
    EXPECT_EQ(ContentsOf(c.Bench().Flash()), Bytes("ABCDEFxyz\xFF"));
}

TEST_F(Files, LoadAtRefusalsLeaveTheBufferUnchanged)
{
    const std::string base = Path("base.bin", "ABCD");
    const std::string part = Path("part.bin", "xy");
    // On an empty buffer nothing happens and nothing is said.
    EXPECT_FALSE(c.Files().LoadFileAt(c.Bench().Eeprom(), part));
    EXPECT_TRUE(ui.Events().empty());

    ASSERT_TRUE(c.Files().LoadFile(c.Bench().Eeprom(), base));
    struct Case {
        std::optional<long long> start;
        std::deque<bool> answers;
    } cases[] = {
        {std::nullopt, {}},     // dialog cancelled
        {-1, {}},               // negative start
        {-0x800000, {}},
        {2, {false}},           // overlap declined
        {0x7FFFFFFF, {}},       // the end would not fit a length
    };
    for (const Case& t : cases) {
        ui.Clear();
        ui.loadAddresses = {t.start};
        ui.answers = t.answers;
        EXPECT_FALSE(c.Files().LoadFileAt(c.Bench().Eeprom(), part));
        EXPECT_EQ(Boxes(), std::vector<std::string>{Translate(msg::CannotLoadFile)});
        EXPECT_EQ(ContentsOf(c.Bench().Eeprom()), Bytes("ABCD"));
        EXPECT_EQ(c.Bench().Eeprom().FileName(), base);
        EXPECT_FALSE(c.Bench().Eeprom().Modified());
    }
}

// The counter commands warn, in the status line and the log, when the
// project's counter address lies outside the image.
TEST_F(Files, CounterOutsideTheImageIsAWarning)
{
    ASSERT_TRUE(c.Files().LoadFile(c.Bench().Eeprom(), Path("e.bin", "ABC")));
    EXPECT_FALSE(c.Bench().Eeprom().IncrementCounter(3));
    const std::string warning = Text(msg::CounterAddressOutsideImage, "EEPROM", 3u, 3);
    EXPECT_EQ(ui.LastStatus(), warning);
    EXPECT_NE(Log().find(warning), std::string::npos);
    EXPECT_EQ(ContentsOf(c.Bench().Eeprom()), Bytes("ABC"));
    EXPECT_FALSE(c.Bench().Eeprom().Modified());
}

TEST_F(Files, ReloadCountsOnlyAFileActuallyRead)
{
    Result last;
    const std::string p = Path("r.hex", Hex(Bytes("1234")));
    ASSERT_TRUE(c.Files().LoadFile(c.Bench().Flash(), p));
    c.Bench().Flash().IncrementCounter(3);
    last = c.Files().Reload(false);
    EXPECT_EQ(last.outcome, CommandOutcome::Done);
    EXPECT_EQ(ContentsOf(c.Bench().Flash()), Bytes("1234"));
    EXPECT_FALSE(c.Bench().Flash().Modified());

    std::filesystem::remove(p);
    last = c.Files().Reload(false);
    EXPECT_FALSE(last.Done());
    EXPECT_EQ(Boxes(), std::vector<std::string>{Text(msg::CannotReadFileStatus, p.c_str())});
    EXPECT_EQ(c.Bench().Flash().Length(), 0);
    EXPECT_EQ(c.Bench().Flash().FileName(), kUnspecified);
}

TEST_F(Files, SaveChoosesTheKindByExtension)
{
    ASSERT_TRUE(c.Files().LoadFile(c.Bench().Eeprom(), Path("in.bin", std::string("\x01\x02\x03", 3))));
    const std::string hexText = ":03000000010203F7\r\n:00000001FF\r\n";
    struct Case {
        const char* name;
        std::deque<bool> answers;
        bool hex;
    } cases[] = {
        {"o.hex", {}, true}, {"o.EEP", {}, true}, {"o.BIN", {}, false},
        {"o.txt", {false}, false}, {"o.txt2", {true}, true},
    };
    for (const Case& t : cases) {
        ui.Clear();
        ui.answers = t.answers;
        const std::string p = (dir / t.name).string();
        ASSERT_TRUE(c.Files().SaveFile(c.Bench().Eeprom(), p));
        EXPECT_EQ(ReadFile(p), t.hex ? hexText : std::string("\x01\x02\x03", 3)) << t.name;
        EXPECT_EQ(ui.Count(UiEvent::YesNo), t.answers.empty() ? 0 : 1) << t.name;
        if (!t.answers.empty()) {
            EXPECT_EQ(ui.Texts(UiEvent::YesNo)[0], Text(msg::SaveInIntelHEX, p.c_str()));
        }
    }
    EXPECT_EQ(StatesOf(c.Bench().Eeprom()), std::vector<uint8_t>(3, Saved));
    // No stray temporary files beside the targets.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

TEST_F(Files, SaveMarksBothBufferAndProjectClean)
{
    ASSERT_TRUE(c.Files().LoadFile(c.Bench().Flash(), Path("in.bin", "ABCD")));
    c.Bench().Flash().IncrementCounter(3);
    ASSERT_TRUE(c.Bench().Project().Modified);
    ui.fileNames = {(dir / "out.hex").string()};
    c.Files().SaveAs(false);
    EXPECT_FALSE(c.Bench().Flash().Modified());
    EXPECT_FALSE(c.Bench().Project().Modified);
    EXPECT_EQ(c.Bench().Flash().FileName(), (dir / "out.hex").string());
    EXPECT_EQ(ui.LastStatus(), Text(msg::FlashLength0xBytes, 4, 4, static_cast<unsigned>(c.Bench().Flash().Checksum())));
}

// A failed save must leave the previous file and the buffer exactly as they were.
TEST_F(Files, FailedSavesKeepTheOldFileAndTheBuffer)
{
    ASSERT_TRUE(c.Files().LoadFile(c.Bench().Eeprom(), Path("in.bin", std::string(4000, 'A'))));
    c.Bench().Eeprom().IncrementCounter(0);
    const std::string old = Path("old.hex", "precious");
    const auto before = ContentsOf(c.Bench().Eeprom());
    const auto states = StatesOf(c.Bench().Eeprom());
    const std::string name = c.Bench().Eeprom().FileName();

    auto expectUnchanged = [&](const char* what) {
        EXPECT_EQ(Boxes(), std::vector<std::string>{Translate(msg::CannotSaveFile)}) << what;
        EXPECT_EQ(ContentsOf(c.Bench().Eeprom()), before) << what;
        EXPECT_EQ(StatesOf(c.Bench().Eeprom()), states) << what;
        EXPECT_EQ(c.Bench().Eeprom().FileName(), name) << what;
        EXPECT_TRUE(c.Bench().Eeprom().Modified()) << what;
        EXPECT_EQ(ReadFile(old), "precious") << what;
        ui.Clear();
    };

    EXPECT_FALSE(c.Files().SaveFile(c.Bench().Eeprom(), (dir / "no/such/dir/x.hex").string()));
    expectUnchanged("missing directory");
    EXPECT_FALSE(c.Files().SaveFile(c.Bench().Eeprom(), old + "/x.hex"));
    expectUnchanged("a file as directory");

    // The disk fills up while the file is written.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = c.Files().SaveFile(c.Bench().Eeprom(), old);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    expectUnchanged("disk full");
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string()[0], '.') << "temporary file left: " << e.path();

    // Save As to a place that cannot be written keeps the old name too.
    ui.fileNames = {(dir / "no/such/dir/y.hex").string()};
    EXPECT_FALSE(c.Files().SaveFileAs(c.Bench().Eeprom()));
    expectUnchanged("save as");
}

TEST_F(Files, SaveOfAnUnnamedBufferAsksForAName)
{
    c.Bench().Eeprom().CreateBuffer(4);
    c.Files().Save(true);  // dialog cancelled
    EXPECT_EQ(ui.Count(UiEvent::FileName), 1);
    EXPECT_EQ(c.Bench().Eeprom().FileName(), kUnspecified);
    ui.fileNames = {(dir / "e.eep").string()};
    c.Files().Save(true);
    EXPECT_EQ(ReadFile(dir / "e.eep"), ":04000000FFFFFFFF00\r\n:00000001FF\r\n");
    c.Files().Save(true);  // named now: saved without asking
    EXPECT_EQ(ui.Count(UiEvent::FileName), 2);
}

}  // namespace
}  // namespace zelko
