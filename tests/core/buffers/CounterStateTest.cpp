// SPDX-License-Identifier: GPL-3.0-or-later
// The serial-number counters kept beside a project: numbers across runs and
// across programs running at once.
#include "core/buffers/CounterState.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <cstring>
#include <random>
#include <set>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "core/storage/IniFile.h"
#include "core/text/Messages.h"
#include "core/buffers/MemoryBuffer.h"
#include "support/TestSupport.h"
#include "support/BufferContents.h"

namespace zelko::test {
namespace {

class CounterStateTest : public ::testing::Test {
protected:
    // A buffer as freshly loaded from an image file.
    MemoryBuffer Image(std::vector<uint8_t> bytes)
    {
        MemoryBuffer b;
        b.SetContents(std::move(bytes), Loaded);
        return b;
    }
    std::string Recorded(const char* memory, const char* key) const
    {
        IniFile f;
        if (!f.Load(CounterStatePath(project)))
            return "(no file)";
        return f.ReadString(memory, key, "(no key)");
    }

    TempDir dir;
    std::string project = (dir / "job.zelko").string();
};

// Each run starts from the image again, as a new program would: the numbers
// go on from the file, for counters of every width.
TEST_F(CounterStateTest, EachRunGetsTheNextNumber)
{
    struct Case {
        int32_t address;
        std::vector<uint8_t> image;
        std::vector<std::string> numbers;  // taken by three runs
        const char* key;
        const char* next;
    };
    const Case cases[] = {
        {0, {0xFD, 0x11}, {"FD", "FE"}, "0x0000", "FF"},
        {1, {0x12, 0xFF, 0x77}, {"12FF", "1300", "1301"}, "0x0001", "1302"},
        {5, {0xAA, 0xBB, 0x00, 0x00, 0x01, 0xFF, 0xCC}, {"000001FF", "00000200", "00000201"},
         "0x0005", "00000202"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.address);
        std::filesystem::remove(CounterStatePath(project));
        for (const std::string& expected : k.numbers) {
            MemoryBuffer b = Image(k.image);
            const TakenNumber t = TakeSerialNumber(project, "Flash", b, k.address);
            ASSERT_TRUE(t.ok) << t.error;
            EXPECT_EQ(t.number, expected);
            // The buffer holds the number the chip gets; nothing else changed.
            const size_t width = std::min<size_t>(k.address + 1, 4);
            std::string inBuffer;
            for (size_t i = k.address + 1 - width; i <= static_cast<size_t>(k.address); ++i)
                inBuffer += FormatText("%02X", b.Bytes()[i]);
            EXPECT_EQ(inBuffer, expected);
            EXPECT_EQ(b.Bytes().back(), k.image.back());
            EXPECT_EQ(b.Length(), static_cast<int32_t>(k.image.size()));
        }
        EXPECT_EQ(Recorded("Flash", k.key), k.next);
    }
    // Flash and EEPROM counters are kept apart.
    MemoryBuffer e = Image({0x05});
    EXPECT_EQ(TakeSerialNumber(project, "EEPROM", e, 0).number, "05");
    EXPECT_EQ(Recorded("EEPROM", "0x0000"), "06");
    EXPECT_EQ(Recorded("Flash", "0x0005"), "00000202");
}

// A number set higher in the buffer (a new batch) wins over the file; a lower
// one (the image again, after runs) never gives a number twice.
TEST_F(CounterStateTest, TheLargerNumberWins)
{
    MemoryBuffer b = Image({0x00, 0x10});
    ASSERT_EQ(TakeSerialNumber(project, "Flash", b, 1).number, "0010");
    MemoryBuffer ahead = Image({0x50, 0x00});
    EXPECT_EQ(TakeSerialNumber(project, "Flash", ahead, 1).number, "5000");
    MemoryBuffer behind = Image({0x00, 0x10});
    EXPECT_EQ(TakeSerialNumber(project, "Flash", behind, 1).number, "5001");
    EXPECT_EQ(behind.States()[0], Changed);
    EXPECT_EQ(Recorded("Flash", "0x0001"), "5002");
}

// Whenever no number can be recorded, none is given: the buffer and the file
// stay as they were and the caller is told why.
TEST_F(CounterStateTest, NoNumberWithoutARecord)
{
    struct Case {
        const char* what;
        std::string project;
        std::string fileBefore;  // the state file's text; empty = none
        std::vector<uint8_t> image;
        std::string error;
    };
    const std::string state = CounterStatePath(project);
    const std::string nowhere = (dir / "no such dir" / "job.zelko").string();
    const Case cases[] = {
        {"damaged value", project, "[Flash]\n0x0001=12G4\n", {0x00, 0x10},
         Text(msg::CounterDamagedNoCopy, state.c_str(), Text(msg::CounterReasonBadLine, 2).c_str(),
                CounterCopyPath(project).c_str())},
        {"value of another width", project, "[Flash]\n0x0001=000012\n", {0x00, 0x10},
         Text(msg::SerialNumberFileDamaged, state.c_str(), "Flash", "0x0001", 2)},
        {"largest number reached", project, "[Flash]\n0x0001=FFFF\n", {0x00, 0x10},
         Text(msg::SerialNumberAtLargest, "Flash", 1u, state.c_str())},
        {"directory missing", nowhere, "", {0x00, 0x10},
         Text(msg::CannotRecordSerialNumber, (nowhere + ".counters").c_str(), std::strerror(ENOENT))},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::filesystem::remove(state);
        if (!k.fileBefore.empty())
            WriteFile(state, k.fileBefore);
        MemoryBuffer b = Image(k.image);
        const TakenNumber t = TakeSerialNumber(k.project, "Flash", b, 1);
        EXPECT_FALSE(t.ok);
        EXPECT_EQ(t.error, k.error);
        EXPECT_EQ(ContentsOf(b), k.image);
        EXPECT_FALSE(b.Modified());
        if (!k.fileBefore.empty()) {
            EXPECT_EQ(ReadFile(state), k.fileBefore);
        }
    }

    // Another program holds the lock for longer than the wait.
    std::filesystem::remove(state);
    const int fd = ::open((state + ".lock").c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    MemoryBuffer b = Image({0x00, 0x10});
    const TakenNumber t = TakeSerialNumber(project, "Flash", b, 1, 50);
    ::close(fd);
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.error, Text(msg::SerialNumberFileHeld, state.c_str()));
    EXPECT_FALSE(std::filesystem::exists(state));
}

// The state file damaged in every way a crash, a full disk or a stray program
// may leave it, with and without its copy: a number is given only when one of
// the two still says where the numbering stands, and it is never one that
// was given before. Two runs gave 0001 and 0002; the next must be 0003.
TEST_F(CounterStateTest, DamageNeverRestartsTheNumbering)
{
    const std::string state = CounterStatePath(project);
    const std::string copy = CounterCopyPath(project);
    const std::vector<uint8_t> image{0x00, 0x01};
    for (const char* expected : {"0001", "0002"}) {
        MemoryBuffer b = Image(image);
        const TakenNumber t = TakeSerialNumber(project, "Flash", b, 1);
        ASSERT_TRUE(t.ok) << t.error;
        ASSERT_EQ(t.number, expected);
        EXPECT_TRUE(t.notices.empty());
    }
    const std::string good = ReadFile(state);
    ASSERT_EQ(ReadFile(copy), good);

    std::mt19937 random(22);
    std::string noise(good.size(), '\0');
    for (char& ch : noise)
        ch = static_cast<char>(random());
    std::string renamed = good;
    renamed.replace(renamed.find("[Flash]"), 7, "[Flsah]");
    std::string renamedToOther = good;
    renamedToOther.replace(renamedToOther.find("[Flash]"), 7, "[EEPROM]");
    std::string lowered = good;  // an edit that keeps the file's shape
    lowered.replace(lowered.find("=0003"), 5, "=0001");

    struct Damage {
        std::string what;
        std::optional<std::string> text;  // nullopt: the file is deleted
    };
    std::vector<Damage> damages = {
        {"empty", ""},
        {"random bytes", noise},
        {"NUL bytes", std::string(good.size(), '\0')},
        {"section renamed", renamed},
        {"section renamed to the other memory", renamedToOther},
        {"number lowered", lowered},
        {"deleted", std::nullopt},
    };
    // Cut short in the comment, and before, inside and after every line that
    // carries something: the check, the section, the record.
    damages.push_back({"truncated in the comment", good.substr(0, 40)});
    for (size_t eol = good.find("[State]"); eol != std::string::npos && eol < good.size();
         eol = good.find('\n', eol + 1)) {
        for (size_t length : {eol - 3, eol, eol + 1})
            if (length > 0 && length < good.size())
                damages.push_back({"truncated to " + std::to_string(length), good.substr(0, length)});
    }

    for (const bool withCopy : {true, false}) {
        for (const Damage& d : damages) {
            SCOPED_TRACE(d.what + (withCopy ? ", copy kept" : ", no copy"));
            std::filesystem::remove(copy);
            if (withCopy)
                WriteFile(copy, good);
            if (d.text)
                WriteFile(state, *d.text);
            else
                std::filesystem::remove(state);

            MemoryBuffer b = Image(image);
            const TakenNumber t = TakeSerialNumber(project, "Flash", b, 1);
            if (!withCopy && !d.text) {
                // Deleted with its copy: the documented way to start again.
                EXPECT_EQ(t.number, "0001");
                continue;
            }
            if (t.ok) {
                EXPECT_GE(t.number, "0003") << "a number was given twice";
            } else {
                // No number: the image and the damaged file stay as they were.
                EXPECT_EQ(ContentsOf(b), image);
                EXPECT_EQ(ReadFile(state), *d.text);
                EXPECT_NE(t.error.find(state), std::string::npos) << t.error;
            }
            if (withCopy) {
                // The copy carries the numbering on, and the user is told.
                ASSERT_TRUE(t.ok) << t.error;
                EXPECT_EQ(t.number, "0003");
                for (const std::string& notice : t.notices)
                    EXPECT_NE(notice.find(copy), std::string::npos) << notice;
                // The file is whole again: the next run needs no copy.
                std::filesystem::remove(copy);
                MemoryBuffer again = Image(image);
                const TakenNumber next = TakeSerialNumber(project, "Flash", again, 1);
                EXPECT_EQ(next.number, "0004") << next.error;
                EXPECT_TRUE(next.notices.empty());
            } else if (t.ok) {
                // Only a cut that leaves the check and every record whole.
                EXPECT_TRUE(t.notices.empty());
                EXPECT_NE(d.text->find("=0003"), std::string::npos);
            }
        }
    }
}

// Which message the user gets when the file cannot help, and that a copy in
// use is named. The reason says what is wrong with each file.
TEST_F(CounterStateTest, TheMessagesNameTheFilesAndTheReason)
{
    const std::string state = CounterStatePath(project);
    const std::string copy = CounterCopyPath(project);
    const std::string record = "[Flash]\n0x0001=0005\n";  // as an earlier version wrote it
    struct Case {
        const char* what;
        std::optional<std::string> stateText, copyText;  // nullopt: no such file
        std::string error;                               // empty: a number is given
        std::string notice;
    };
    const Case cases[] = {
        {"an earlier version's file", record, std::nullopt, "", ""},
        {"empty, no copy", "", std::nullopt,
         Text(msg::CounterDamagedNoCopy, state.c_str(), Translate(msg::CounterReasonEmpty), copy.c_str()), ""},
        {"comments only, no copy", "; nothing\n", std::nullopt,
         Text(msg::CounterDamagedNoCopy, state.c_str(), Translate(msg::CounterReasonNoRecord), copy.c_str()),
         ""},
        {"both damaged", "x", "[Flash]\n0x0001\n",
         Text(msg::CounterDamagedCopyDamaged, state.c_str(), Text(msg::CounterReasonBadLine, 1).c_str(),
                copy.c_str(), Text(msg::CounterReasonBadLine, 2).c_str()),
         ""},
        {"missing, copy damaged", std::nullopt, "",
         Text(msg::CounterMissingCopyDamaged, state.c_str(), copy.c_str(), Translate(msg::CounterReasonEmpty)),
         ""},
        {"damaged, copy good", "[State]\nCheck=00000000\n[Flash]\n0x0001=0005\n", record, "",
         Text(msg::CounterDamagedCopyUsed, state.c_str(), Translate(msg::CounterReasonCheck), copy.c_str())},
        {"missing, copy good", std::nullopt, record, "",
         Text(msg::CounterMissingCopyUsed, state.c_str(), copy.c_str())},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::filesystem::remove(state);
        std::filesystem::remove(copy);
        if (k.stateText)
            WriteFile(state, *k.stateText);
        if (k.copyText)
            WriteFile(copy, *k.copyText);
        MemoryBuffer b = Image({0x00, 0x01});
        const TakenNumber t = TakeSerialNumber(project, "Flash", b, 1);
        EXPECT_EQ(t.error, k.error);
        if (k.error.empty()) {
            EXPECT_EQ(t.number, "0005");
            EXPECT_EQ(t.notices, k.notice.empty() ? std::vector<std::string>{}
                                                  : std::vector<std::string>{k.notice});
        }
    }
}

// A state path that is no file gets the system's own reason, and a named
// pipe is not waited on.
TEST_F(CounterStateTest, AStatePathThatIsNoFileIsNamed)
{
    const std::string state = CounterStatePath(project);
    struct Case {
        const char* what;
        std::string path;  // made a directory or a pipe
        bool pipe;
        std::string error;
    };
    const Case cases[] = {
        {"directory", state, false, Text(msg::CannotRecordSerialNumber, state.c_str(), std::strerror(EISDIR))},
        {"pipe", state, true, Text(msg::CannotRecordSerialNumber, state.c_str(), Translate(msg::NotRegularFile))},
        {"pipe as the lock", state + ".lock", true,
         Text(msg::CannotRecordSerialNumber, (state + ".lock").c_str(), Translate(msg::NotRegularFile))},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::filesystem::remove(k.path);
        if (k.pipe)
            ASSERT_EQ(::mkfifo(k.path.c_str(), 0644), 0);
        else
            std::filesystem::create_directory(k.path);
        MemoryBuffer b = Image({0x00, 0x01});
        const TakenNumber t = TakeSerialNumber(project, "Flash", b, 1);
        EXPECT_FALSE(t.ok);
        EXPECT_EQ(t.error, k.error);
        std::filesystem::remove(k.path);
    }
    // A copy that is no file costs the copy, not the number.
    std::filesystem::create_directory(CounterCopyPath(project));
    MemoryBuffer b = Image({0x00, 0x01});
    const TakenNumber t = TakeSerialNumber(project, "Flash", b, 1);
    EXPECT_TRUE(t.ok) << t.error;
    EXPECT_EQ(t.notices, std::vector<std::string>{Text(msg::CounterCopyNotKept,
                                                         CounterCopyPath(project).c_str(),
                                                         std::strerror(EISDIR))});
}

TEST_F(CounterStateTest, AnAddressOutsideTheImageTakesNothing)
{
    for (int32_t address : {-1, 2, 1000}) {
        MemoryBuffer b = Image({0x00, 0x10});
        const TakenNumber t = TakeSerialNumber(project, "Flash", b, address);
        EXPECT_TRUE(t.ok);
        EXPECT_FALSE(t.inImage);
        EXPECT_FALSE(std::filesystem::exists(CounterStatePath(project)));
    }
}

// Gang programming: several programs take numbers from one project at the
// same moment. Every number is given once, and none is skipped.
TEST_F(CounterStateTest, ProgramsRunningAtOnceNeverShareANumber)
{
    constexpr int kPrograms = 4;
    constexpr int kEach = 40;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kPrograms; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipeFds[0]);
            for (int i = 0; i < kEach; ++i) {
                MemoryBuffer b;
                b.SetContents({0x00, 0x00, 0x00, 0x01}, Loaded);
                const TakenNumber t = TakeSerialNumber(project, "EEPROM", b, 3);
                const std::string line = (t.ok ? t.number : "error") + "\n";
                if (::write(pipeFds[1], line.data(), line.size()) < 0)
                    ::_exit(2);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    ::close(pipeFds[1]);
    std::string all;
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        all.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const std::vector<std::string> lines = SplitLines(all);
    const std::multiset<std::string> numbers(lines.begin(), lines.end());
    ASSERT_EQ(numbers.size(), static_cast<size_t>(kPrograms * kEach));
    std::set<std::string> expected;
    for (int i = 1; i <= kPrograms * kEach; ++i)
        expected.insert(FormatText("%08X", i));
    EXPECT_EQ(std::set<std::string>(numbers.begin(), numbers.end()), expected);
    EXPECT_EQ(numbers.size(), expected.size()) << "a number was given twice";
    EXPECT_EQ(Recorded("EEPROM", "0x0003"), FormatText("%08X", kPrograms * kEach + 1));
}

}  // namespace
}  // namespace zelko::test
