// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/buffers/ProjectFile.h"

#include <filesystem>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "core/commands/Commands.h"
#include "core/text/Messages.h"
#include "core/storage/SettingsStore.h"
#include "core/devices/DeviceTable.h"
#include "support/TestSupport.h"

namespace zelko {
namespace {

using test::ReadFile;
using test::RecordingUi;
using test::TempDir;
using test::UiEvent;
using test::WriteFile;

// One byte 0x55 at address 0.
constexpr const char* kTinyHex = ":0100000055AA\n:00000001FF\n";

// Each Fixture has its own temporary directory and points the settings store at a file inside it,
// so the recent list and other stored settings stay within that directory. Dialog answers come
// from ui.fileNames in the order they were pushed.
struct Fixture {
    TempDir dir;
    RecordingUi ui;
    Commands c{ui};
    Fixture() { c.Settings().Store() = SettingsStore(dir / "zelko.conf"); }
    // Builds an absolute path inside the fixture's directory.
    std::string Path(const std::string& name) const { return (dir / name).string(); }
};

// The file a fresh project with empty buffers and the ATmega8/8A writes.
std::string FreshProjectText()
{
    // Sections come in a fixed order, with one blank line between sections and none after the
    // last.
    std::string s =
        "[Files]\nFlash=[Unspecified]\nEeprom=[Unspecified]\nFlashInvert=0\n\n"
        "[Settings]\nPolling=0\nCheckSign=0\nNoSynchronization=0\nResetStrobeLength=20\nSPIPeriod=4\n\n"
        "[AutoProgram]\nAutoErase=0\nAutoEmptyCheck=0\nAutoFlashReload=0\nAutoFlashProgram=0\n"
        "AutoFlashVerify=0\nAutoEepromReload=0\nAutoEepromProgram=0\nAutoEepromVerify=0\n"
        "AutoIncrementFlash=0\nAutoIncrement=0\nProgramFuse=0\nProgramFuseBeforeAll=0\nLockMode=0\n";
    // There are 32 Fuse keys and 16 BootLock keys, each numbered from 0.
    for (int i = 0; i < 32; ++i)
        s += "Fuse" + std::to_string(i) + "=0\n";
    for (int i = 0; i < 16; ++i)
        s += "BootLock" + std::to_string(i) + "=0\n";
    s += "AutoIncAddressFlash=0\nAutoIncAddress=0\n\n"
         "[Device]\nDeviceNo=17\n\n"
         "[Delays]\nDelayByte=0\nDelayPage=0\nDelayByteValue=15\nDelayPageValue=15\n"
         "DelayByte2=0\nDelayPage2=0\nDelayByteValue2=10\nDelayPageValue2=10\n";
    return s;
}

TEST(ProjectFileTest, NewFileHasTheStandardLayout)
{
    Fixture f;
    // Modified is set first so the test shows that a successful save clears it. No message box is
    // expected.
    f.c.Bench().Project().Modified = true;
    f.c.Project().SaveProject(f.Path("new.zk2"));
    EXPECT_EQ(ReadFile(f.dir / "new.zk2"), FreshProjectText());
    EXPECT_FALSE(f.c.Bench().Project().Modified);
    EXPECT_EQ(f.ui.Count(UiEvent::Box), 0);
}

// Any key the file lacks takes its read default, which can differ from what a fresh save writes.
// ResetStrobeLength reads as 400 against the 20 written, and the delay values read as 0 against 15
// and 10. Flash=[Unspecified] empties the flash buffer that held {1,2,3,4}.
TEST(ProjectFileTest, FilesOnlyProjectTakesTheReadDefaults)
{
    Fixture f;
    WriteFile(f.dir / "min.zk2", "[Files]\nFlash=[Unspecified]\n");
    ProjectSettings& p = f.c.Bench().Project();
    // Values a load must replace, including ones New would keep.
    p.CheckSign = p.NoSynchronization = p.ProgramFuseBeforeAll = p.AutoErase = true;
    p.DelayByte = true;
    p.SPIPeriod = 1;
    p.DeviceIndex = 3;
    p.LockFuse.fuses[5] = 1;
    p.Modified = true;
    p.Log = f.Path("old.log");
    f.c.Bench().Flash().SetContents({1, 2, 3, 4}, Loaded);

    // ASSERT stops the test if the load fails, since every later check reads the loaded state.
    ASSERT_TRUE(f.c.Project().LoadProject(f.Path("min.zk2")));
    EXPECT_EQ(f.ui.Count(UiEvent::Box), 0);
    EXPECT_EQ(p.ResetStrobeLength, 400);
    EXPECT_EQ(p.SPIPeriod, 4);
    EXPECT_EQ(p.DeviceIndex, kDefaultDeviceIndex);
    EXPECT_STREQ(DeviceAt(p.DeviceIndex).name, "ATmega8/8A");
    EXPECT_FALSE(p.CheckSign || p.NoSynchronization || p.ProgramFuseBeforeAll || p.AutoErase);
    EXPECT_FALSE(p.DelayByte);
    EXPECT_EQ(p.DelayByteValue, 0);
    EXPECT_EQ(p.DelayPageValue2, 0);
    EXPECT_EQ(p.LockFuse, LockFuseSettings{});
    EXPECT_EQ(p.Log, "");
    EXPECT_FALSE(p.Modified);
    EXPECT_EQ(p.ProjectFile, f.Path("min.zk2"));
    EXPECT_FALSE(f.c.Bench().Flash().HasData());
    EXPECT_FALSE(f.c.Bench().Eeprom().HasData());
}

// An empty file name in a project means "no file", as "[Unspecified]" does:
// the other buffer still loads, nothing is reported, and a save writes the
// usual "[Unspecified]".
TEST(ProjectFileTest, EmptyImageKeyMeansNoFile)
{
    // The test runs once with the Flash key empty and once with the Eeprom key empty, each in a
    // fresh Fixture.
    for (bool emptyFlash : {false, true}) {
        Fixture f;
        WriteFile(f.dir / "tiny.hex", kTinyHex);
        const std::string path = f.Path("empty.zk2");
        WriteFile(path, emptyFlash ? "[Files]\nFlash=\nEeprom=tiny.hex\n"
                                   : "[Files]\nFlash=tiny.hex\nEeprom=\n");
        f.c.Bench().Eeprom().SetContents({9, 9}, Loaded);  // a load must replace it
        ASSERT_TRUE(f.c.Project().LoadProject(path)) << emptyFlash;
        EXPECT_EQ(f.ui.Count(UiEvent::Box), 0) << emptyFlash;
        MemoryBuffer& empty = emptyFlash ? f.c.Bench().Flash() : f.c.Bench().Eeprom();
        MemoryBuffer& loaded = emptyFlash ? f.c.Bench().Eeprom() : f.c.Bench().Flash();
        EXPECT_FALSE(empty.HasData());
        EXPECT_EQ(empty.FileName(), kUnspecified);
        ASSERT_TRUE(loaded.HasData());
        EXPECT_EQ(loaded.Bytes()[0], 0x55);

        f.c.Project().SaveProject(path);
        // The empty key comes back from the save as "[Unspecified]", not as an empty value.
        EXPECT_NE(ReadFile(path).find(emptyFlash ? "Flash=[Unspecified]\n" : "Eeprom=[Unspecified]\n"),
                  std::string::npos);
    }
}

// A save over an existing file rewrites the keys it owns in place. A leading line, a comment, a
// Log key after FlashInvert and a trailing section of the user's all stay where they were put.
TEST(ProjectFileTest, SecondSaveKeepsHandAddedLinesInPlace)
{
    Fixture f;
    const std::string path = f.Path("p.zk2");
    f.c.Project().SaveProject(path);
    std::string text = ReadFile(path);
    // The user adds a log, a comment and a section of their own.
    text.insert(text.find("FlashInvert=0\n") + 14, "Log=/tmp/prog.log\n; keep me\n");
    text.insert(0, "# project for board rev B\n");
    text += "\n[Notes]\nWho=me\n";
    WriteFile(path, text);

    f.c.Bench().Project().SPIPeriod = 2;
    f.c.Bench().Project().LockFuse.fuses[31] = 1;
    f.c.Project().SaveProject(path);

    std::string expected = FreshProjectText();
    expected.insert(expected.find("FlashInvert=0\n") + 14, "Log=/tmp/prog.log\n; keep me\n");
    expected.insert(0, "# project for board rev B\n");
    // 11 and 8 are the lengths of "SPIPeriod=4" and "Fuse31=0", so each replaces just that key and
    // value.
    expected.replace(expected.find("SPIPeriod=4"), 11, "SPIPeriod=2");
    expected.replace(expected.find("Fuse31=0"), 8, "Fuse31=1");
    expected += "\n[Notes]\nWho=me\n";
    EXPECT_EQ(ReadFile(path), expected);
}

TEST(ProjectFileTest, WindowsFileReadsAndKeepsCrLf)
{
    Fixture f;
    const std::string path = f.Path("win.zk2");
    // Section and key names here differ in case from the standard layout and lines end in CRLF.
    // The load must still find each key and read the backslashed log path as written.
    WriteFile(path,
              "\xEF\xBB\xBF[FILES]\r\nFLASH=[Unspecified]\r\neeprom=[Unspecified]\r\n"
              "log=C:\\Logs\\zelko.log\r\n\r\n[settings]\r\nspiperiod=2\r\nresetstrobelength=50\r\n"
              "[device]\r\ndeviceno=47\r\n");
    ASSERT_TRUE(f.c.Project().LoadProject(path));
    EXPECT_EQ(f.c.Bench().Project().SPIPeriod, 2);
    EXPECT_EQ(f.c.Bench().Project().ResetStrobeLength, 50);
    EXPECT_EQ(f.c.Bench().Project().Log, "C:\\Logs\\zelko.log");
    EXPECT_STREQ(DeviceAt(f.c.Bench().Project().DeviceIndex).name, "ATtiny43U");

    f.c.Bench().Project().Log.clear();  // no log file written during the test
    f.c.Project().SaveProject(path);
    const std::string text = ReadFile(path);
    // The save keeps the file's leading bytes, its spellings of section and key names, and CRLF.
    // Keys the section lacked are added after the existing ones, so Polling follows
    // resetstrobelength.
    EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF[FILES]\r\nFLASH=[Unspecified]\r\n")) << text;
    EXPECT_NE(text.find("[settings]\r\nspiperiod=2\r\nresetstrobelength=50\r\nPolling=0\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[device]\r\ndeviceno=47\r\n"), std::string::npos) << text;
    // The device number is updated under deviceno, so no DeviceNo line is added.
    EXPECT_EQ(text.find("DeviceNo"), std::string::npos);  // no second key under another case
    // This counts line feeds not preceded by a carriage return. Any such count would mean a line
    // was written with LF alone.
    size_t lf = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            ++lf;
    EXPECT_EQ(lf, 0u) << text;
}

TEST(ProjectFileTest, OverwriteLogOnlyForItsExactWords)
{
    struct Case {
        const char* text;
        bool on;
    };
    // Only "1", "yes", "Yes", "true" and "True" turn the option on. Other casings, other numbers,
    // "on", empty text and longer text are off.
    const Case cases[] = {{"1", true},     {"yes", true},   {"Yes", true},  {"true", true},
                          {"True", true},  {"TRUE", false}, {"YES", false}, {"0", false},
                          {"2", false},    {"on", false},   {"", false},    {"yes please", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(OverwriteLogEnabled(c.text), c.on) << c.text;
        // The value goes through IniFile with spaces around '=' and a trailing space. The parse
        // must drop these so the bare word is compared, while the space inside "yes please" stays.
        const IniFile ini = IniFile::Parse(std::string("[Files]\nOverwriteLog = ") + c.text + " \n");
        EXPECT_EQ(OverwriteLogEnabled(ini.ReadString("Files", "OverwriteLog", "")), c.on) << c.text;
    }
}

// With OverwriteLog=True, the first status after the load replaces the old log text and the second
// is appended, each as its own line.
TEST(ProjectFileTest, LogOverwrittenOnceAfterLoadThenAppended)
{
    Fixture f;
    const std::string log = f.Path("run.log");
    WriteFile(log, "old run\n");
    WriteFile(f.dir / "p.zk2", "[Files]\nFlash=[Unspecified]\nLog=" + log + "\nOverwriteLog=True\n");
    ASSERT_TRUE(f.c.Project().LoadProject(f.Path("p.zk2")));
    EXPECT_TRUE(f.c.Bench().Project().OverwriteLog);
    f.c.Messages().ShowStatus("first");
    f.c.Messages().ShowStatus("second");
    EXPECT_EQ(ReadFile(log), "first\nsecond\n");
}

TEST(ProjectFileTest, DeviceNumberSelectsTheDevice)
{
    struct Case {
        const char* device;  // text of the [Device] section
        const char* expected;
    };
    // The table's first record is taken at run time, so the cases do not depend on which device
    // comes first.
    const std::string first = DeviceAt(0).name;
    // A missing, empty or non-numeric number gives ATmega8/8A, the default record, which the test
    // also finds under 17. A number no device has gives the first record. A shared number gives
    // its first record unless DeviceName names another record with that same number.
    const Case cases[] = {
        {"", "ATmega8/8A"},                                   // key missing
        {"DeviceNo=\n", "ATmega8/8A"},                        // no number
        {"DeviceNo=abc\n", "ATmega8/8A"},
        {"DeviceNo=17\n", "ATmega8/8A"},
        {"DeviceNo=9999\n", first.c_str()},                   // no device has it
        {"DeviceNo=-5\n", first.c_str()},
        {"DeviceNo=47\n", "ATtiny43U"},                       // shared number: first record
        {"DeviceNo=47\nDeviceName=ATmega328PB\n", "ATmega328PB"},
        {"DeviceNo=95\nDeviceName=ATmega649P/6490P\n", "ATmega649P/6490P"},
        {"DeviceNo=95\n", "ATmega3250A/3250PA"},
        {"DeviceNo=47\nDeviceName=ATmega649P/6490P\n", "ATtiny43U"},  // name of another number
        {"DeviceNo=47\nDeviceName=NoSuchChip\n", "ATtiny43U"},
    };
    for (const Case& c : cases) {
        const IniFile ini = IniFile::Parse(std::string("[Device]\n") + c.device);
        EXPECT_STREQ(DeviceAt(ProjectDeviceIndex(ini)).name, c.expected) << c.device;
    }
}

TEST(ProjectFileTest, EveryDeviceSurvivesSaveAndLoad)
{
    Fixture f;
    const std::string path = f.Path("d.zk2");
    // For each index, the test saves and checks that DeviceName appears exactly when the record is
    // not the first with its number. It then sets the index to 0 and loads, which must give back
    // the same index.
    for (int i = 0; i < kDeviceCount; ++i) {
        // The file is removed first because a save keeps lines already in a file, so a DeviceName
        // left from the previous device could otherwise remain.
        std::filesystem::remove(path);
        f.c.Bench().Project().DeviceIndex = i;
        f.c.Project().SaveProject(path);
        const std::string text = ReadFile(path);
        // The name is written only for a record that is not the first with its number.
        const bool named = FindByDeviceNo(DeviceAt(i).deviceNo) != i;
        EXPECT_EQ(text.find("DeviceName=") != std::string::npos, named) << DeviceAt(i).name;
        f.c.Bench().Project().DeviceIndex = 0;
        ASSERT_TRUE(f.c.Project().LoadProject(path));
        EXPECT_EQ(f.c.Bench().Project().DeviceIndex, i) << DeviceAt(i).name;
    }

    // Switching a named file back to the first record of the number must not
    // leave the old name behind to win at the next load.
    std::filesystem::remove(path);
    // ATmega328PB shares number 47 with ATtiny43U and is not the first record, so this save writes
    // DeviceName. The next save over the same file must drop it.
    f.c.Bench().Project().DeviceIndex = FindByName("ATmega328PB");
    f.c.Project().SaveProject(path);
    f.c.Bench().Project().DeviceIndex = FindByName("ATtiny43U");
    f.c.Project().SaveProject(path);
    ASSERT_TRUE(f.c.Project().LoadProject(path));
    EXPECT_STREQ(DeviceAt(f.c.Bench().Project().DeviceIndex).name, "ATtiny43U");
}

TEST(ProjectFileTest, SettingsRoundTripAndOutOfRangeIndexesAreTamed)
{
    Fixture f;
    ProjectSettings& p = f.c.Bench().Project();
    // Every kind of key gets a non-default value, so the load after New shows that each one made
    // the round trip.
    p.FlashInvert = p.Polling = p.CheckSign = p.NoSynchronization = true;
    p.AutoErase = p.AutoEepromVerify = p.AutoIncrementFlash = p.ProgramFuseBeforeAll = true;
    p.ResetStrobeLength = 123;
    p.SPIPeriod = 6;
    p.LockFuse.lockMode = 3;
    p.LockFuse.fuses[0] = p.LockFuse.fuses[31] = 1;
    p.LockFuse.bootLocks[15] = 1;
    p.AutoIncAddressFlash = 0x1FFFE;
    p.AutoIncAddress = 0x7FFFFF;
    p.DelayPage2 = true;
    p.DelayByteValue = 36;
    p.DelayPageValue2 = -5;  // the EEPROM page delay has no range
    // The copy is taken before saving, since New and the load both overwrite p.
    const ProjectSettings saved = p;
    f.c.Project().SaveProject(f.Path("r.zk2"));

    // New resets the settings first, so equal values cannot come from what was left in memory.
    f.c.Project().New();
    ASSERT_TRUE(f.c.Project().LoadProject(f.Path("r.zk2")));
    const ProjectSettings& q = f.c.Bench().Project();
    EXPECT_EQ(q.FlashInvert, saved.FlashInvert);
    EXPECT_EQ(q.Polling, saved.Polling);
    EXPECT_EQ(q.CheckSign, saved.CheckSign);
    EXPECT_EQ(q.NoSynchronization, saved.NoSynchronization);
    EXPECT_EQ(q.AutoErase, saved.AutoErase);
    EXPECT_EQ(q.AutoEepromVerify, saved.AutoEepromVerify);
    EXPECT_EQ(q.AutoIncrementFlash, saved.AutoIncrementFlash);
    EXPECT_EQ(q.ProgramFuseBeforeAll, saved.ProgramFuseBeforeAll);
    EXPECT_EQ(q.ResetStrobeLength, 123);
    EXPECT_EQ(q.SPIPeriod, 6);
    EXPECT_EQ(q.LockFuse, saved.LockFuse);
    EXPECT_EQ(q.AutoIncAddressFlash, 0x1FFFE);
    EXPECT_EQ(q.AutoIncAddress, 0x7FFFFF);
    EXPECT_TRUE(q.DelayPage2);
    EXPECT_EQ(q.DelayByteValue, 36);
    // DelayPageValue was never changed, so it keeps its default 15 through the save and the load.
    EXPECT_EQ(q.DelayPageValue, 15);
    EXPECT_EQ(q.DelayPageValue2, -5);

    // SPIPeriod and LockMode index fixed tables; values no dialog can produce
    // fall back to the defaults instead of reaching past them.
    struct Case {
        const char* settings;
        int spi;
        int lockMode;
    };
    // SPIPeriod 7 or -1 falls back to 4, while 0 is accepted. LockMode 4 or -1 falls back to 0,
    // and "2x" reads as 2. In the LockMode cases the [Settings] section has no SPIPeriod, so it
    // reads as its default 4.
    const Case cases[] = {{"SPIPeriod=7\n", 4, 0},        {"SPIPeriod=-1\n", 4, 0},
                          {"SPIPeriod=0\n", 0, 0},        {"[AutoProgram]\nLockMode=4\n", 4, 0},
                          {"[AutoProgram]\nLockMode=-1\n", 4, 0},
                          {"[AutoProgram]\nLockMode=2x\n", 4, 2}};
    for (const Case& c : cases) {
        // Each case reads into fresh settings so no value carries over.
        ProjectSettings r;
        ReadProjectKeys(IniFile::Parse(std::string("[Settings]\n") + c.settings), r);
        EXPECT_EQ(r.SPIPeriod, c.spi) << c.settings;
        EXPECT_EQ(r.LockFuse.lockMode, c.lockMode) << c.settings;
    }
}

// Hand-edited values that become waits or counter addresses are brought into
// what the Project Settings dialog offers: no session sleeps for days, no
// counter is stepped at some other byte.
TEST(ProjectFileTest, HandEditedValuesAreKeptInTheirRanges)
{
    struct Case {
        const char* text;
        int strobe, byteDelay, pageDelay, byteDelay2, flashCounter, eepromCounter;
    };
    // 0x800000 is the expected result for any counter address outside 0 to 0x7FFFFF, including
    // negatives and the int32 maximum. 8388607 (0x7FFFFF) is kept.
    const int32_t bound = 0x800000;
    // Strobe values above 2000, including 99999999999, which is beyond int32, become 2000, while 0
    // and negatives become 20. Both byte delays are kept within 0..36, and the page delay within
    // 3..50, which is also its value when the key is absent. The other columns show the read
    // defaults.
    const Case cases[] = {
        {"[Settings]\nResetStrobeLength=99999999999\n", 2000, 0, 3, 0, 0, 0},
        {"[Settings]\nResetStrobeLength=-5\n", 20, 0, 3, 0, 0, 0},
        {"[Settings]\nResetStrobeLength=0\n", 20, 0, 3, 0, 0, 0},
        {"[Settings]\nResetStrobeLength=400\n", 400, 0, 3, 0, 0, 0},  // the read default stays
        {"[Settings]\nResetStrobeLength=2001\n", 2000, 0, 3, 0, 0, 0},
        {"[Delays]\nDelayByteValue=37\nDelayPageValue=51\nDelayByteValue2=-1\n", 400, 36, 50, 0, 0, 0},
        {"[Delays]\nDelayByteValue=-3\nDelayPageValue=2\nDelayByteValue2=99999\n", 400, 0, 3, 36, 0, 0},
        {"[Delays]\nDelayByteValue=36\nDelayPageValue=50\nDelayByteValue2=12\n", 400, 36, 50, 12, 0, 0},
        {"[AutoProgram]\nAutoIncAddressFlash=-2\nAutoIncAddress=2147483647\n", 400, 0, 3, 0, bound, bound},
        {"[AutoProgram]\nAutoIncAddressFlash=8388607\nAutoIncAddress=8388609\n", 400, 0, 3, 0, bound - 1,
         bound},
    };
    for (const Case& c : cases) {
        ProjectSettings r;
        ReadProjectKeys(IniFile::Parse(std::string("[Files]\nFlash=[Unspecified]\n") + c.text), r);
        EXPECT_EQ(r.ResetStrobeLength, c.strobe) << c.text;
        EXPECT_EQ(r.DelayByteValue, c.byteDelay) << c.text;
        EXPECT_EQ(r.DelayPageValue, c.pageDelay) << c.text;
        EXPECT_EQ(r.DelayByteValue2, c.byteDelay2) << c.text;
        EXPECT_EQ(r.AutoIncAddressFlash, c.flashCounter) << c.text;
        EXPECT_EQ(r.AutoIncAddress, c.eepromCounter) << c.text;
    }
}

TEST(ProjectFileTest, LongImagePathIsReadWhole)
{
    Fixture f;
    std::filesystem::path deep = f.dir.path();
    // Components of 100 characters are added until the path passes 600 characters. The project
    // must save that whole path and read it back after Close.
    while (deep.string().size() < 600)
        deep /= std::string(100, 'd');
    std::filesystem::create_directories(deep);
    const std::string image = (deep / "image.hex").string();
    ASSERT_GT(image.size(), 600u);
    WriteFile(image, kTinyHex);

    ASSERT_TRUE(f.c.Files().LoadFile(f.c.Bench().Flash(), image));
    f.c.Project().SaveProject(f.Path("long.zk2"));
    f.c.Project().Close();
    ASSERT_FALSE(f.c.Bench().Flash().HasData());

    ASSERT_TRUE(f.c.Project().LoadProject(f.Path("long.zk2")));
    EXPECT_EQ(f.c.Bench().Flash().FileName(), image);
    ASSERT_TRUE(f.c.Bench().Flash().HasData());
    EXPECT_EQ(f.c.Bench().Flash().Bytes()[0], 0x55);
    EXPECT_EQ(f.ui.Count(UiEvent::Box), 0);
}

TEST(ProjectFileTest, FileWithoutFlashKeyIsRefusedWithNothingChanged)
{
    Fixture f;
    WriteFile(f.dir / "image.hex", kTinyHex);
    ASSERT_TRUE(f.c.Files().LoadFile(f.c.Bench().Flash(), f.Path("image.hex")));
    f.c.Bench().Project().ProjectFile = "/keep/me.zk2";
    f.c.Bench().Project().SPIPeriod = 1;
    f.c.Bench().Project().Modified = true;

    WriteFile(f.dir / "nokey.zk2", "[Files]\nEeprom=[Unspecified]\n[Settings]\nSPIPeriod=3\n");
    WriteFile(f.dir / "wrongsection.zk2", "[Settings]\nFlash=[Unspecified]\n");
    WriteFile(f.dir / "empty.zk2", "");
    std::filesystem::create_directory(f.dir / "dir.zk2");
    // mkfifo returns 0 on success, and ASSERT stops the test if the pipe cannot be made.
    ASSERT_EQ(mkfifo(f.Path("fifo.zk2").c_str(), 0600), 0);
    // A file that is there but cannot be read says why; a FIFO is not waited on.
    const std::pair<const char*, std::string> cases[] = {
        {"missing.zk2", ""}, {"nokey.zk2", ""}, {"wrongsection.zk2", ""}, {"empty.zk2", ""},
        {"dir.zk2", SystemErrorText(EISDIR)}, {"fifo.zk2", Translate(msg::IsFifo)},
    };
    // A missing file, a file with no Flash key in [Files], a Flash key in another section and an
    // empty file give ProjectFileReadError. The directory and the FIFO give ProjectUnreadable with
    // their reason. Each case shows exactly one error box and leaves the project file name, the
    // settings, the mark and the loaded flash buffer unchanged.
    for (const auto& [name, reason] : cases) {
        // The recorded events are cleared so each case's box count starts at zero.
        f.ui.Clear();
        const std::string path = f.Path(name);
        EXPECT_FALSE(f.c.Project().LoadProject(path)) << name;
        const auto boxes = f.ui.Events();
        ASSERT_EQ(boxes.size(), 1u) << name;
        EXPECT_EQ(boxes[0].text, reason.empty() ? Text(msg::ProjectFileReadError, path.c_str())
                                                : Text(msg::ProjectUnreadable, path.c_str(), reason.c_str()));
        EXPECT_EQ(boxes[0].icon, BoxIcon::Error);
        EXPECT_EQ(boxes[0].title, Translate(msg::ProgramTitle));
        EXPECT_EQ(f.c.Bench().Project().ProjectFile, "/keep/me.zk2");
        EXPECT_EQ(f.c.Bench().Project().SPIPeriod, 1);
        EXPECT_TRUE(f.c.Bench().Project().Modified);
        EXPECT_EQ(f.c.Bench().Flash().FileName(), f.Path("image.hex"));
        EXPECT_TRUE(f.c.Bench().Flash().HasData());
    }
}

TEST(ProjectFileTest, FailedProjectSaveIsReportedAndKeepsTheOldFile)
{
    Fixture f;
    f.c.Bench().Project().Modified = true;
    const std::string nowhere = f.Path("no/such/dir/p.zk2");
    // A save into a directory that does not exist reports CannotSaveProjectFile for that path and
    // leaves Modified set.
    f.c.Project().SaveProject(nowhere);
    EXPECT_EQ(f.ui.Texts(UiEvent::Box), std::vector<std::string>{Text(msg::CannotSaveProjectFile, nowhere.c_str())});
    EXPECT_TRUE(f.c.Bench().Project().Modified);

    // A path that exists but cannot be read as a file is not replaced.
    std::filesystem::create_directory(f.dir / "d.zk2");
    f.c.Project().SaveProject(f.Path("d.zk2"));
    EXPECT_TRUE(std::filesystem::is_directory(f.dir / "d.zk2"));
    EXPECT_TRUE(f.c.Bench().Project().Modified);

    // A file name that would break the file apart is not written either.
    f.c.Bench().Flash().SetContents({1, 2}, Loaded);
    // The image name holds a newline. The save must leave old.zk2 byte for byte as it was and
    // report the failure for that path.
    f.c.Bench().Flash().SetFileName(f.Path("a\nb.hex"));
    WriteFile(f.dir / "old.zk2", "[Files]\nFlash=[Unspecified]\n");
    f.c.Project().SaveProject(f.Path("old.zk2"));
    EXPECT_EQ(ReadFile(f.dir / "old.zk2"), "[Files]\nFlash=[Unspecified]\n");
    EXPECT_EQ(f.ui.Texts(UiEvent::Box).back(), Text(msg::CannotSaveProjectFile, f.Path("old.zk2").c_str()));
    EXPECT_TRUE(f.c.Bench().Project().Modified);
}

// Buffers with data are written to their image files during the project save. Flash goes to its
// own name, and the unnamed EEPROM buffer takes the name the dialog returns. The project file then
// names both.
TEST(ProjectFileTest, SaveWritesNonEmptyBuffersFirst)
{
    Fixture f;
    f.c.Bench().Flash().SetContents({0x11, 0x22}, Loaded);
    f.c.Bench().Flash().SetFileName(f.Path("flash.bin"));
    f.c.Bench().Eeprom().SetContents({0x33}, Loaded);  // unnamed: asked for a name
    // The dialog answer is queued before the save that asks for it.
    f.ui.fileNames.push_back(f.Path("ee.bin"));
    f.c.Project().SaveProject(f.Path("p.zk2"));
    EXPECT_EQ(ReadFile(f.dir / "flash.bin"), std::string("\x11\x22"));
    EXPECT_EQ(ReadFile(f.dir / "ee.bin"), std::string("\x33"));
    const IniFile ini = IniFile::Parse(ReadFile(f.dir / "p.zk2"));
    EXPECT_EQ(ini.ReadString("Files", "Flash", ""), f.Path("flash.bin"));
    EXPECT_EQ(ini.ReadString("Files", "Eeprom", ""), f.Path("ee.bin"));
}

// Reload of a project file that can no longer be read, and a Save As that
// cannot write: the project in memory, its name and the recent list stay, and
// a later Save writes what the user had.
TEST(ProjectCommandsTest, FailedReloadAndSaveAsKeepTheProject)
{
    Fixture f;
    // The recent list is loaded from the fixture's store, so the later comparison starts from the
    // stored state.
    f.c.Settings().LoadRecentProjects();
    WriteFile(f.dir / "image.hex", kTinyHex);
    const std::string path = f.Path("p.zk2");
    WriteFile(path, "[Files]\nFlash=" + f.Path("image.hex") +
                        "\n[Settings]\nSPIPeriod=2\n[AutoProgram]\nAutoErase=1\nFuse3=1\n");
    f.ui.fileNames.push_back(path);
    f.c.Project().Open();
    ASSERT_EQ(f.ui.LastStatus(), "Project loaded");
    ProjectSettings& p = f.c.Bench().Project();
    p.AutoFlashProgram = true;  // changed by the user since
    p.Modified = true;

    // The file is moved away so Reload finds nothing at the project's path.
    std::filesystem::rename(path, f.Path("away.zk2"));
    f.ui.Clear();
    f.c.Project().Reload();
    EXPECT_EQ(f.ui.Texts(UiEvent::Box), std::vector<std::string>{Text(msg::ProjectFileReadError, path.c_str())});
    EXPECT_EQ(f.ui.LastStatus(), "Project not loaded");
    EXPECT_EQ(p.ProjectFile, path);
    EXPECT_EQ(p.SPIPeriod, 2);
    EXPECT_TRUE(p.AutoErase && p.AutoFlashProgram);
    EXPECT_EQ(p.LockFuse.fuses[3], 1);
    EXPECT_TRUE(p.Modified);
    EXPECT_EQ(f.c.Bench().Flash().FileName(), f.Path("image.hex"));
    EXPECT_TRUE(f.c.Bench().Flash().HasData());

    // Save writes to the kept path both the loaded values, such as Fuse3, and the change made
    // since, AutoFlashProgram, then clears Modified.
    f.c.Project().Save();
    const IniFile ini = IniFile::Parse(ReadFile(path));
    EXPECT_EQ(ini.ReadInt("Settings", "SPIPeriod", -1), 2);
    EXPECT_EQ(ini.ReadInt("AutoProgram", "AutoErase", -1), 1);
    EXPECT_EQ(ini.ReadInt("AutoProgram", "AutoFlashProgram", -1), 1);
    EXPECT_EQ(ini.ReadInt("AutoProgram", "Fuse3", -1), 1);
    EXPECT_EQ(ini.ReadString("Files", "Flash", ""), f.Path("image.hex"));
    EXPECT_FALSE(p.Modified);

    // Save As into a directory that does not exist.
    const auto recent = f.c.Settings().RecentProjects();
    p.Modified = true;
    const std::string nowhere = f.Path("no/such/dir/q.zk2");
    f.ui.Clear();
    f.ui.fileNames.push_back(nowhere);
    f.c.Project().SaveAs();
    EXPECT_EQ(f.ui.Texts(UiEvent::Box), std::vector<std::string>{Text(msg::CannotSaveProjectFile, nowhere.c_str())});
    EXPECT_EQ(p.ProjectFile, path);
    EXPECT_EQ(f.c.Settings().RecentProjects(), recent);
    EXPECT_TRUE(p.Modified);
}

TEST(ProjectCommandsTest, OpenSaveAsNewCloseReload)
{
    Fixture f;
    f.c.Settings().LoadRecentProjects();
    WriteFile(f.dir / "image.hex", kTinyHex);
    WriteFile(f.dir / "p.zk2",
              "[Files]\nFlash=" + f.Path("image.hex") + "\n[Settings]\nSPIPeriod=2\n[Device]\nDeviceNo=47\n");

    // Open cancelled, then opened.
    f.ui.fileNames.push_back(std::nullopt);
    f.c.Project().Open();
    EXPECT_EQ(f.ui.LastStatus(), "Project not loaded");
    EXPECT_EQ(f.c.Settings().RecentProjects()[0], "[Unspecified]");

    f.ui.fileNames.push_back(f.Path("p.zk2"));
    f.c.Project().Open();
    EXPECT_EQ(f.ui.LastStatus(), "Project loaded");
    EXPECT_EQ(f.c.Settings().RecentProjects()[0], f.Path("p.zk2"));
    // A successful open stores LoadMostRecent as 1. New, Close and a failed Reload store 0.
    EXPECT_EQ(f.c.Settings().Store().ReadInt("Recent", "LoadMostRecent", -1), 1);
    EXPECT_EQ(f.c.Bench().Project().SPIPeriod, 2);
    EXPECT_TRUE(f.c.Bench().Flash().HasData());

    // New keeps the buffers and forgets the project.
    f.c.Project().New();
    EXPECT_EQ(f.c.Bench().Project().ProjectFile, "[Unspecified]");
    EXPECT_EQ(f.c.Bench().Project().SPIPeriod, 4);
    EXPECT_TRUE(f.c.Bench().Flash().HasData());
    EXPECT_EQ(f.c.Settings().Store().ReadInt("Recent", "LoadMostRecent", -1), 0);

    // Save As cancelled on an unnamed project: the recent list is unchanged.
    const auto recent = f.c.Settings().RecentProjects();
    f.ui.fileNames.push_back(std::nullopt);
    // Save on an unnamed project asks for a name through the queued dialog answer, and cancelling
    // leaves the name and the recent list unchanged.
    f.c.Project().Save();
    EXPECT_EQ(f.c.Settings().RecentProjects(), recent);
    EXPECT_EQ(f.c.Bench().Project().ProjectFile, "[Unspecified]");

    f.ui.fileNames.push_back(f.Path("q.zk2"));
    f.c.Project().SaveAs();
    EXPECT_EQ(f.c.Bench().Project().ProjectFile, f.Path("q.zk2"));
    EXPECT_EQ(f.c.Settings().RecentProjects()[0], f.Path("q.zk2"));
    // Save As puts the new name first and moves the previous project to second.
    EXPECT_EQ(f.c.Settings().RecentProjects()[1], f.Path("p.zk2"));

    // Close empties the buffers.
    f.c.Bench().Project().Modified = true;
    f.c.Project().Close();
    EXPECT_FALSE(f.c.Bench().Flash().HasData());
    EXPECT_TRUE(f.c.Bench().Project().Modified);
    EXPECT_EQ(f.c.Settings().Store().ReadInt("Recent", "LoadMostRecent", -1), 0);

    // Reload of a project that has since disappeared says so instead of
    // "Project loaded".
    f.c.Bench().Project().ProjectFile = f.Path("q.zk2");
    std::filesystem::remove(f.dir / "q.zk2");
    f.ui.Clear();
    f.c.Project().Reload();
    EXPECT_EQ(f.ui.Texts(UiEvent::Box), std::vector<std::string>{Text(msg::ProjectFileReadError, f.Path("q.zk2").c_str())});
    EXPECT_EQ(f.ui.LastStatus(), "Project not loaded");
    EXPECT_EQ(f.c.Settings().Store().ReadInt("Recent", "LoadMostRecent", -1), 0);

    f.c.Bench().Project().ProjectFile = f.Path("p.zk2");
    f.c.Project().Reload();
    EXPECT_EQ(f.ui.LastStatus(), "Project loaded");
    EXPECT_EQ(f.c.Bench().Project().SPIPeriod, 2);
    EXPECT_EQ(f.c.Settings().Store().ReadInt("Recent", "LoadMostRecent", -1), 1);
}

}  // namespace
}  // namespace zelko

namespace zelko {
namespace {

// Restores the current directory at the end of a test.
class CurrentDirectory {
public:
    // The current directory is saved before moving to dir. The destructor moves back, so every way
    // out of the scope, including a failed ASSERT's return, restores it.
    explicit CurrentDirectory(const std::filesystem::path& dir) : saved_(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~CurrentDirectory() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

// A project names its images relative to its own folder, so it works from
// any directory; a name that exists only relative to the current directory
// (as projects were written before) is still found there.
TEST(ProjectPathsTest, RelativeNamesAreTakenFromTheProjectsFolder)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "job" / "img");
    std::filesystem::create_directories(dir / "work" / "old");
    WriteFile(dir / "job" / "img" / "app.bin", "\x01\x02");
    WriteFile(dir / "work" / "old" / "cal.bin", "\x07");
    WriteFile(dir / "job" / "j.zk2",
              "[Files]\nFlash=img/app.bin\nEeprom=old/cal.bin\nLog=job.log\nProductionLog=line.csv\n");
    // The current directory is now dir/work, where old/cal.bin exists and img/app.bin does not.
    CurrentDirectory cd(dir / "work");

    const std::string project = (dir / "job" / "j.zk2").string();
    struct Case {
        std::string name, resolved;
    };
    // A relative name is taken from the project's folder when it exists there. Otherwise it is
    // taken from the current directory when it exists there, and otherwise it is placed beside the
    // project. Absolute names, a drive-letter path, kUnspecified and an empty name come back as
    // given.
    const Case cases[] = {
        {"img/app.bin", (dir / "job" / "img" / "app.bin").string()},
        {"old/cal.bin", "old/cal.bin"},  // only beside the current directory
        {"new.csv", (dir / "job" / "new.csv").string()},  // neither: beside the project
        {"/abs/x.hex", "/abs/x.hex"},
        {"C:\\Images\\x.hex", "C:\\Images\\x.hex"},
        {kUnspecified, kUnspecified},
        {"", ""},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ResolveProjectPath(project, k.name), k.resolved) << k.name;
    // A project named without a folder keeps names as they are.
    EXPECT_EQ(ResolveProjectPath("j.zk2", "img/app.bin"), "img/app.bin");

    RecordingUi ui;
    Commands c(ui);
    // Loading applies the same rule to both images and to the Log and ProductionLog names. The
    // logs do not exist, so they are placed beside the project.
    ASSERT_TRUE(c.Project().LoadProject(project));
    EXPECT_EQ(c.Bench().Flash().Length(), 2);
    EXPECT_EQ(c.Bench().Eeprom().Length(), 1);
    EXPECT_EQ(c.Bench().Project().Log, (dir / "job" / "job.log").string());
    EXPECT_EQ(c.Bench().Project().ProductionLog, (dir / "job" / "line.csv").string());
}

}  // namespace
}  // namespace zelko

namespace zelko {
namespace {

// A project saved with images named relative to the current directory (as
// they are after opening "sub/p.zk2") names them relative to its own folder,
// so it opens from any directory afterwards.
TEST(ProjectPathsTest, SavedNamesWorkFromAnyDirectory)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "w" / "sub");
    std::filesystem::create_directories(dir / "w" / "other");
    std::filesystem::create_directories(dir / "elsewhere");
    WriteFile(dir / "w" / "sub" / "app.hex", kTinyHex);
    struct Case {
        std::string project;  // as given, relative to dir/w
        std::string image;    // the buffer's name, relative to dir/w
        std::string written;  // the Flash key afterwards
    };
    const std::string absImage = (dir / "w" / "sub" / "app.hex").string();
    // From dir/w, image sub/app.hex is written as "app.hex" for sub/p.zk2, "sub/app.hex" for r.zk2
    // and "../sub/app.hex" for other/q.zk2. "./sub/../other/s.zk2" also lies in other, so it gets
    // "../sub/app.hex". An absolute image name is written unchanged.
    const Case cases[] = {
        {"sub/p.zk2", "sub/app.hex", "app.hex"},
        {"r.zk2", "sub/app.hex", "sub/app.hex"},
        {"other/q.zk2", "sub/app.hex", "../sub/app.hex"},
        {"./sub/../other/s.zk2", "./sub/app.hex", "../sub/app.hex"},
        {(dir / "w" / "sub" / "t.zk2").string(), "sub/app.hex", "app.hex"},
        {"sub/u.zk2", absImage, absImage},
    };
    for (const Case& k : cases) {
        {
            CurrentDirectory cd(dir / "w");
            RecordingUi ui;
            Commands c(ui);
            ASSERT_TRUE(c.Files().LoadFile(c.Bench().Flash(), k.image)) << k.project;
            ASSERT_EQ(c.Bench().Flash().Length(), 2) << k.project;
            ASSERT_TRUE(c.Project().SaveProject(k.project)) << k.project;
            c.Bench().Project().ProjectFile = k.project;
            EXPECT_EQ(c.Bench().Flash().FileName(), k.image) << "the buffer keeps its name";
            IniFile ini;
            // The project name is relative to dir/w, which is still the current directory here.
            ASSERT_TRUE(ini.Load(std::filesystem::path(k.project)));
            EXPECT_EQ(ini.ReadString("Files", "Flash", ""), k.written) << k.project;
        }
        CurrentDirectory cd(dir / "elsewhere");
        // A relative project name is joined to dir/w because the current directory is now
        // elsewhere.
        const std::filesystem::path project = std::filesystem::path(k.project).is_absolute()
                                                  ? std::filesystem::path(k.project)
                                                  : dir / "w" / k.project;
        RecordingUi ui;
        Commands c(ui);
        ASSERT_TRUE(c.Project().LoadProject(project.string()));
        EXPECT_EQ(c.Bench().Flash().Length(), 2) << k.project;
    }
}

}  // namespace
}  // namespace zelko

namespace zelko {
namespace {

// An image the project names but that cannot be read when the project opens
// (not built yet, a drive not mounted) stays named in the project when it is
// saved; closing the buffer on purpose drops the name.
TEST(ProjectPathsTest, SaveKeepsTheNameOfAnImageThatWasMissing)
{
    TempDir dir;
    WriteFile(dir / "p.zk2", "[Files]\nFlash=app.hex\nEeprom=data.eep\n");
    WriteFile(dir / "data.eep", kTinyHex);
    const std::string project = (dir / "p.zk2").string();
    const std::string missing = (dir / "app.hex").string();
    {
        RecordingUi ui;
        Commands c(ui);
        ASSERT_TRUE(c.Project().LoadProject(project));
        EXPECT_FALSE(c.Bench().Flash().HasData());
        // The missing image gives one CannotReadFileStatus box for its resolved path, yet the
        // project load still succeeds.
        EXPECT_EQ(ui.Texts(UiEvent::Box), std::vector<std::string>{Text(msg::CannotReadFileStatus, missing.c_str())});
        ASSERT_TRUE(c.Project().SaveProject(project));
        IniFile ini;
        ASSERT_TRUE(ini.Load(dir / "p.zk2"));
        // Both image names were resolved against the project's folder at load, and the save writes
        // them as those full paths.
        EXPECT_EQ(ini.ReadString("Files", "Flash", ""), missing);
        EXPECT_EQ(ini.ReadString("Files", "Eeprom", ""), (dir / "data.eep").string());
    }
    // Once the image is there the project loads it.
    WriteFile(dir / "app.hex", kTinyHex);
    RecordingUi ui;
    Commands c(ui);
    ASSERT_TRUE(c.Project().LoadProject(project));
    EXPECT_EQ(c.Bench().Flash().Length(), 2);

    // Flash > Close, then Save: no Flash image any more.
    std::filesystem::remove(dir / "app.hex");
    // The image is gone again. After the buffer is closed through Files().Close, the next save
    // writes kUnspecified for Flash.
    ASSERT_TRUE(c.Project().LoadProject(project));
    c.Files().Close(false);
    ASSERT_TRUE(c.Project().SaveProject(project));
    IniFile ini;
    ASSERT_TRUE(ini.Load(dir / "p.zk2"));
    EXPECT_EQ(ini.ReadString("Files", "Flash", ""), kUnspecified);
}

}  // namespace
}  // namespace zelko
