// SPDX-License-Identifier: GPL-3.0-or-later
// autoprogram --loop, a programming station, against simulated boards whose
// chip is taken out and another put in after a number of sessions: each chip
// is programmed once with its own serial number, a wrong chip fails without
// ending the station, a stop signal ends it after the chip in the socket.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "CliTestSupport.h"

extern char** environ;

namespace zelko::test {
namespace {

// An ATmega8 job: erase, program and verify Flash and EEPROM, a serial number
// counter in the EEPROM at address 3, the images beside the project.
std::string SaveJob(const TempDir& dir)
{
    WriteFile(dir / "app.bin", std::string("\x0C\x94\x2A\x00\x0C\x94\x00\x00", 8));
    WriteFile(dir / "serial.bin", std::string("\x00\x00\x00\x01", 4));
    const std::string project =
        "[Files]\nFlash=app.bin\nEeprom=serial.bin\n"
        "[Settings]\nCheckSign=1\nResetStrobeLength=20\nSPIPeriod=4\n"
        "[AutoProgram]\nAutoErase=1\nAutoFlashReload=1\nAutoFlashProgram=1\nAutoFlashVerify=1\n"
        "AutoEepromReload=1\nAutoEepromProgram=1\nAutoEepromVerify=1\nAutoIncrement=1\nAutoIncAddress=3\n"
        "[Device]\nDeviceNo=17\n";
    WriteFile(dir / "job.zk2", project);
    return (dir / "job.zk2").string();
}

// A simulated ATmega8 board on which the operator takes the chip out after
// enough sessions for a whole job and puts a fresh one in a little later.
std::string SwappingBoard(int id, const std::string& more = "")
{
    return "sim:ATmega8/8A,id=" + std::to_string(id) + ",swap=12,swapgap=1" + more;
}

// The fields of a production-log line (the port, second, may be quoted).
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// The lines of `text` that hold `part`, in order.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part)
{
    std::vector<std::string> out;
    for (const std::string& line : SplitLines(text))
        if (Has(line, part))
            out.push_back(line);
    return out;
}

TEST(StationCli, EachChipIsProgrammedOnceWithItsOwnSerialNumber)
{
    TempDir dir;
    const std::string job = SaveJob(dir);
    const std::string log = (dir / "line.csv").string();
    const CliResult r = RunCli("--port " + ShellQuote(SwappingBoard(1)) + " --log " + ShellQuote(log) +
                               " autoprogram --loop --count 3 " + ShellQuote(job));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(Has(r.err, "zelko-cli:")) << r.err;
    // Off a terminal, plain lines: a chip is awaited, programmed, and taken
    // out before the next one counts.
    std::vector<std::string> expected;
    for (int chip = 1; chip <= 3; ++chip) {
        expected.push_back("put in the next chip");
        expected.push_back("chip " + std::to_string(chip) + ": OK, ");
        if (chip < 3)
            expected.push_back("take the chip out");
    }
    std::vector<std::string> got;
    for (const std::string& line : SplitLines(r.out))
        for (const char* part : {"put in the next chip", ": OK, ", "take the chip out"})
            if (Has(line, part))
                got.push_back(line);
    ASSERT_EQ(got.size(), expected.size()) << r.out;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].rfind(expected[i], 0), 0u) << got[i];
    EXPECT_TRUE(Has(r.out, ": 3 chips programmed, 0 failed (")) << r.out;

    // one production-log line per chip, numbers 1, 2, 3
    const std::vector<std::string> lines = SplitLines(ReadFile(log));
    ASSERT_EQ(lines.size(), 4u) << ReadFile(log);
    std::vector<std::string> numbers;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = Fields(lines[i]);
        ASSERT_GT(f.size(), 10u) << lines[i];
        EXPECT_EQ(f[9], "OK") << lines[i];
        numbers.push_back(f[8]);
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3"}));
}

// A chip of another device is refused and logged as failed; the station goes
// on with the next chip, and the run exits 1.
TEST(StationCli, AWrongChipFailsAndTheStationGoesOn)
{
    TempDir dir;
    const std::string job = SaveJob(dir);
    const std::string log = (dir / "line.csv").string();
    const CliResult r = RunCli("--port " + ShellQuote(SwappingBoard(2, ",swapdevice=ATmega88A/88PA")) + " --log " +
                               ShellQuote(log) + " autoprogram --loop --count 3 " + ShellQuote(job));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(LinesWith(r.out, ": OK, ").size(), 1u) << r.out;
    const std::vector<std::string> failed = LinesWith(r.err, ": FAILED, ");
    ASSERT_EQ(failed.size(), 2u) << r.err;
    EXPECT_EQ(failed[0].rfind("zelko-cli: error: chip 2: FAILED, ", 0), 0u) << failed[0];
    EXPECT_TRUE(Has(failed[0], "ATmega88A/88PA")) << failed[0];
    EXPECT_TRUE(Has(r.out, ": 1 chips programmed, 2 failed (")) << r.out;
    const std::vector<std::string> lines = SplitLines(ReadFile(log));
    ASSERT_EQ(lines.size(), 4u) << ReadFile(log);
    EXPECT_EQ(Fields(lines[2])[9], "FAILED");
    EXPECT_EQ(Fields(lines[2])[8], "");  // no serial number given to a refused chip
}

// Two boards, one station: the count is the station's, the serial numbers
// stay unique across the boards, the lines name each board.
TEST(StationCli, SeveralBoardsShareTheCountAndTheNumbers)
{
    TempDir dir;
    const std::string job = SaveJob(dir);
    const std::string log = (dir / "line.csv").string();
    const CliResult r = RunCli("--port " + ShellQuote(SwappingBoard(3)) + " --port " + ShellQuote(SwappingBoard(4)) +
                               " --log " + ShellQuote(log) + " autoprogram --loop --count 4 " + ShellQuote(job));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> ok = LinesWith(r.out, ": OK, ");
    ASSERT_EQ(ok.size(), 4u) << r.out;
    std::set<std::string> boards;
    for (const std::string& line : ok)
        boards.insert(line.substr(0, line.find("] ") + 1));
    EXPECT_EQ(boards, (std::set<std::string>{"[" + SwappingBoard(3) + "]", "[" + SwappingBoard(4) + "]"}));
    std::set<std::string> numbers;
    const std::vector<std::string> lines = SplitLines(ReadFile(log));
    ASSERT_EQ(lines.size(), 5u) << ReadFile(log);
    for (size_t i = 1; i < lines.size(); ++i)
        numbers.insert(Fields(lines[i])[8]);
    EXPECT_EQ(numbers, (std::set<std::string>{"1", "2", "3", "4"}));
}

// Ctrl-C or SIGTERM while the station waits ends it at once; while a chip is
// programmed, after that chip; a second signal cancels the chip.
TEST(StationCli, StopSignalsEndTheStationAfterTheChipInTheSocket)
{
    TempDir dir;
    const std::string job = SaveJob(dir);
    struct Case {
        const char* what;
        std::string port;
        const char* waitFor;  // in the output, before the signal
        std::vector<int> signals;
        int status;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"SIGTERM while waiting for a chip", "sim:ATmega8/8A,id=5,empty=1", "put in the next chip", {SIGTERM}, 0,
         {"SIGTERM received: the station stops", ": 0 chips programmed, 0 failed ("}},
        {"Ctrl-C while programming", "sim:ATmega8/8A,id=6,slow=2", "Programming Flash", {SIGINT}, 0,
         {"SIGINT received: the station stops", "chip 1: OK, ", ": 1 chips programmed, 0 failed ("}},
        {"Ctrl-C twice while programming", "sim:ATmega8/8A,id=7,slow=2", "Programming Flash", {SIGINT, SIGINT}, 7,
         {"chip 1: FAILED, ", "stopping after the current block", ": 0 chips programmed, 1 failed ("}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // each case its own files: an earlier case's lines are no sign
        const auto out = dir / (std::string("out-") + std::to_string(&k - cases) + ".txt");
        const auto err = dir / (std::string("err-") + std::to_string(&k - cases) + ".txt");
        const std::string shell = "exec " + ShellQuote(ZELKO_CLI) + " --port " + ShellQuote(k.port) +
                                  " autoprogram --loop " + ShellQuote(job) + " >" + ShellQuote(out.string()) +
                                  " 2>" + ShellQuote(err.string()) + " </dev/null";
        pid_t pid = -1;
        const char* argv[] = {"/bin/sh", "-c", shell.c_str(), nullptr};
        ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        for (int i = 0; i < 600 && !Has(ReadFile(out) + ReadFile(err), k.waitFor); ++i)
            usleep(50 * 1000);
        EXPECT_TRUE(Has(ReadFile(out) + ReadFile(err), k.waitFor)) << ReadFile(out) << ReadFile(err);
        for (int sig : k.signals) {
            kill(pid, sig);
            usleep(300 * 1000);
        }
        int raw = 0;
        ASSERT_EQ(waitpid(pid, &raw, 0), pid);
        const std::string text = ReadFile(out) + ReadFile(err);
        ASSERT_TRUE(WIFEXITED(raw)) << "killed by signal " << WTERMSIG(raw) << "\n" << text;
        EXPECT_EQ(WEXITSTATUS(raw), k.status) << text;
        for (const std::string& part : k.said)
            EXPECT_TRUE(Has(text, part)) << part << "\n" << text;
    }
}

// A board that cannot be reached when the station starts fails it at once,
// with the port's reason; it does not wait for a board that is not there.
TEST(StationCli, AnUnreachableBoardFailsAtTheStart)
{
    TempDir dir;
    const std::string job = SaveJob(dir);
    const std::string missing = (dir / "ttyUSB9").string();
    const CliResult r = RunCli("--port " + ShellQuote(missing) + " autoprogram --loop " + ShellQuote(job));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, "zelko-cli: error: Cannot open " + missing + ": No such file or directory")) << r.err;
    EXPECT_TRUE(Has(r.out, ": 0 chips programmed, 0 failed (")) << r.out;
}

TEST(StationCli, LoopOptionsThatDoNotGoTogether)
{
    TempDir dir;
    const std::string job = SaveJob(dir);
    for (const std::string& args : {"--count 3 autoprogram " + ShellQuote(job),
                                    "--loop --dry-run autoprogram " + ShellQuote(job),
                                    "--loop --count 0 autoprogram " + ShellQuote(job),
                                    "--loop --count x autoprogram " + ShellQuote(job),
                                    std::string("--loop --port sim signature")}) {
        SCOPED_TRACE(args);
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_TRUE(Has(r.err, "zelko-cli: error: ")) << r.err;
    }
}

// On a terminal, each board has a live line with its counts and what it does.
TEST(StationCli, LiveLineOnATerminal)
{
    TempDir dir;
    const std::string job = SaveJob(dir);
    const TerminalResult r =
        RunCliOnTerminal("--port " + ShellQuote(SwappingBoard(8)) + " autoprogram --loop --count 1 " + ShellQuote(job),
                         "", 200);
    EXPECT_EQ(r.status, 0) << r.terminal;
    EXPECT_TRUE(Has(r.terminal, SwappingBoard(8) + ": 0 done, 0 failed; put in the next chip")) << r.terminal;
    EXPECT_TRUE(Has(r.terminal, SwappingBoard(8) + ": 0 done, 0 failed; chip 1: ")) << r.terminal;
    EXPECT_TRUE(Has(r.out, "chip 1: OK, ")) << r.out;
}

}  // namespace
}  // namespace zelko::test
