// SPDX-License-Identifier: GPL-3.0-or-later
// Several boards at once: autoprogram JOB --port A,B,C runs the job on every
// board in parallel, prints one result line per port and a summary, exits 0
// only when every board succeeded, and all of them share one production log.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/commands/Commands.h"
#include "core/text/Messages.h"
#include "core/app/ProductionLog.h"
#include "core/devices/DeviceTable.h"
#include "support/TestSupport.h"
#include "CliTestSupport.h"

namespace zelko::test {
namespace {

// The CSV fields of one production-log line (no field of these tests holds a
// quoted comma except the port, which comes second).
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted) {
            fields.push_back(field);
            field.clear();
        } else
            field += c;
    }
    fields.push_back(field);
    return fields;
}

// An ATmega8 job: erase, program and verify Flash and EEPROM, with a serial
// number counter in the EEPROM image; the images beside the project, named
// relative to it.
std::string SaveJob(const TempDir& dir)
{
    RecordingUi ui;
    Commands c(ui);
    c.Bench().Project().DeviceIndex = FindByName("ATmega8/8A");
    WriteFile(dir / "app.bin", std::string("\x0C\x94\x2A\x00\x0C\x94\x00\x00", 8));
    WriteFile(dir / "serial.bin", std::string("\x00\x00\x00\x01", 4));
    EXPECT_TRUE(c.Files().LoadFile(c.Bench().Flash(), (dir / "app.bin").string()));
    EXPECT_TRUE(c.Files().LoadFile(c.Bench().Eeprom(), (dir / "serial.bin").string()));
    ProjectSettings& p = c.Bench().Project();
    p.AutoErase = true;
    p.AutoFlashReload = p.AutoFlashProgram = p.AutoFlashVerify = true;
    p.AutoEepromReload = p.AutoEepromProgram = p.AutoEepromVerify = true;
    p.AutoIncrement = true;
    p.AutoIncAddress = 3;
    const std::string path = (dir / "job.zk2").string();
    EXPECT_TRUE(c.Project().SaveProject(path));
    return path;
}

std::string SimPort(int board, const std::string& options = "")
{
    // Each name is a board of its own in this process.
    return "sim:ATmega8/8A,serial=00000000" + std::to_string(10 + board) + options;
}

TEST(GangCli, TwoAndThreeBoardsAtOnceShareOneProductionLog)
{
    TempDir dir;
    const std::string job = SaveJob(dir);
    const std::string log = (dir / "line.csv").string();
    for (int boards : {2, 3}) {
        SCOPED_TRACE(boards);
        std::string ports;
        for (int b = 0; b < boards; ++b)
            ports += " --port " + ShellQuote(SimPort(b + 10 * boards));
        const CliResult r = RunCli(ports + " --log " + ShellQuote(log) + " --operator 'Ivanova, A.'" +
                                   " --lot L-0412 autoprogram " + ShellQuote(job));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        // no error or warning; progress lines, each board's with its port
        EXPECT_FALSE(Has(r.err, "zelko-cli:")) << r.err;
        for (const std::string& line : SplitLines(r.err))
            EXPECT_EQ(line.rfind("[sim:ATmega8/8A,serial=", 0), 0u) << line;
        for (int b = 0; b < boards; ++b)
            EXPECT_TRUE(Has(r.err, "[" + SimPort(b + 10 * boards) + "] Programming Flash: 100%\n"))
                << r.err;
        const std::vector<std::string> out = SplitLines(r.out);
        ASSERT_EQ(out.size(), static_cast<size_t>(boards + 1)) << r.out;
        for (int b = 0; b < boards; ++b) {
            EXPECT_TRUE(Has(out[b], SimPort(b + 10 * boards) + ": OK, " + Text(msg::AutoprogramDONEFlashEeprom, 8, 4))) << out[b];
        }
        EXPECT_EQ(out.back(), "All " + std::to_string(boards) + " boards succeeded.");
    }
    // One header, then one line per chip, each naming its board.
    const std::vector<std::string> lines = SplitLines(ReadFile(log));
    ASSERT_EQ(lines.size(), 6u) << ReadFile(log);
    EXPECT_EQ(lines[0], ProductionLogHeader());
    std::set<std::string> ports;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = Fields(lines[i]);
        ASSERT_EQ(f.size(), 19u) << lines[i];
        ports.insert(f[1]);
        EXPECT_EQ(f[3], "ATmega8/8A");
        EXPECT_EQ(f[4], "1E 93 07");
        EXPECT_EQ(f[9], "OK");
        EXPECT_EQ(f[15], "Ivanova, A.");
        EXPECT_EQ(f[16], "L-0412");
        // the images as written: the Flash image is the same on every chip,
        // the EEPROM's holds each chip's own serial number
        EXPECT_EQ(f[17], Sha256Hex(reinterpret_cast<const uint8_t*>("\x0C\x94\x2A\x00\x0C\x94\x00\x00"), 8));
        EXPECT_EQ(f[18].size(), 64u);
    }
    EXPECT_EQ(ports.size(), 5u);
}

// Serial numbers stay unique across the boards of one run and across runs:
// three boards, then two, each chip's number in the shared log.
TEST(GangCli, SerialNumbersStayUniqueAcrossBoardsAndRuns)
{
    TempDir dir;
    const std::string job = SaveJob(dir);
    const std::string log = (dir / "line.csv").string();
    for (int boards : {3, 2}) {
        std::string ports;
        for (int b = 0; b < boards; ++b)
            ports += " --port " + ShellQuote(SimPort(b + 10 * boards));
        const CliResult r = RunCli(ports + " --log " + ShellQuote(log) + " autoprogram " + ShellQuote(job));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    const std::vector<std::string> lines = SplitLines(ReadFile(log));
    ASSERT_EQ(lines.size(), 6u) << ReadFile(log);
    std::set<std::string> numbers;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = Fields(lines[i]);
        ASSERT_EQ(f.size(), 19u) << lines[i];
        EXPECT_FALSE(f[8].empty()) << lines[i];
        numbers.insert(f[8]);
    }
    EXPECT_EQ(numbers, (std::set<std::string>{"1", "2", "3", "4", "5"}));
}

// Unattended (-q), the boards share the job's log.txt: each line names its
// board. Simulated boards use none of the real serial numbers.
TEST(GangCli, SharedLogLinesCarryThePortAndSimulatedNumbersStayApart)
{
    TempDir dir;
    const std::string job = SaveJob(dir);
    const CliResult r = RunCli("-q --port " + ShellQuote(SimPort(1)) + " --port " + ShellQuote(SimPort(2)) +
                                   " autoprogram " + ShellQuote(job),
                               dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> log = SplitLines(ReadFile(dir / "log.txt"));
    ASSERT_FALSE(log.empty());
    std::set<std::string> boards;
    for (const std::string& line : log) {
        const bool first = line.rfind("[" + SimPort(1) + "] ", 0) == 0;
        const bool second = line.rfind("[" + SimPort(2) + "] ", 0) == 0;
        EXPECT_TRUE(first || second) << line;
        boards.insert(first ? "1" : "2");
    }
    EXPECT_EQ(boards.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(job + ".counters"));
    EXPECT_TRUE(std::filesystem::exists(job + ".sim.counters"));
}

// --dry-run checks every board and the job, and leaves the chips, the
// serial numbers and the production log as they were.
TEST(GangCli, DryRunWritesNothingAndTakesNoNumber)
{
    if (!Zi1simProcess::Available())
        GTEST_SKIP() << "zi1sim is not built";
    TempDir dir;
    const std::string job = SaveJob(dir);
    const std::string log = (dir / "line.csv").string();
    Zi1simProcess a({"--device", "ATmega8/8A"}), b({"--device", "ATmega8/8A"});
    const std::string ports = " --port " + ShellQuote(a.Path()) + " --port " + ShellQuote(b.Path());
    CliResult r = RunCli("--dry-run --log " + ShellQuote(log) + ports + " autoprogram " + ShellQuote(job));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, a.Path() + ": OK, Dry run: ")) << r.out;
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_FALSE(std::filesystem::exists(job + ".counters"));
    for (const Zi1simProcess* sim : {&a, &b})
        EXPECT_EQ(RunCli("--port " + ShellQuote(sim->Path()) + " blank eeprom").status, 0);

    // a job whose image no longer fits is refused without touching the chip
    WriteFile(dir / "app.bin", std::string(9000, '\x11'));
    r = RunCli("--dry-run --port " + ShellQuote(a.Path()) + " autoprogram " + ShellQuote(job));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(RunCli("--port " + ShellQuote(a.Path()) + " blank").status, 0);
}

TEST(GangCli, OneFailingBoardFailsTheRunAndSaysWhich)
{
    TempDir dir;
    const std::string job = SaveJob(dir);
    const std::string bad = SimPort(2, ",noreply={:1");
    const CliResult r = RunCli("--port " + ShellQuote(SimPort(1)) + " --port " + ShellQuote(bad) +
                               " --port " + ShellQuote(SimPort(3)) + " autoprogram " + ShellQuote(job));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, SimPort(1) + ": OK, ")) << r.out;
    EXPECT_TRUE(Has(r.out, SimPort(3) + ": OK, ")) << r.out;
    EXPECT_TRUE(Has(r.err, "zelko-cli: error: [" + bad + "] ")) << r.err;
    EXPECT_TRUE(Has(r.err, "zelko-cli: error: " + bad + ": FAILED, " + Translate(msg::AutoprogramERRORProgrammingFlash))) << r.err;
    EXPECT_TRUE(Has(r.err, "zelko-cli: error: 1 of 3 boards failed.\n")) << r.err;
}

// A board holding another chip is refused before anything is written; the
// shared log still gets that unit's line, with the chip's signature and why.
TEST(GangCli, AWrongChipIsRefusedAndLogged)
{
    TempDir dir;
    const std::string job = SaveJob(dir);
    const std::string log = (dir / "line.csv").string();
    const std::string wrong = SimPort(2, ",signature=1E9514");
    const CliResult r = RunCli("--port " + ShellQuote(SimPort(1)) + " --port " + ShellQuote(wrong) + " --log " +
                               ShellQuote(log) + " autoprogram " + ShellQuote(job));
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    const std::string verdict = Text(msg::AutoprogramERRORWrongChip, 0x1E, 0x95, 0x14, "ATmega328/328P", "ATmega8/8A");
    EXPECT_TRUE(Has(r.err, "zelko-cli: error: " + wrong + ": FAILED, " + verdict)) << r.err;

    const std::vector<std::string> lines = SplitLines(ReadFile(log));
    ASSERT_EQ(lines.size(), 3u) << ReadFile(log);
    int failed = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = Fields(lines[i]);
        ASSERT_EQ(f.size(), 19u) << lines[i];
        if (f[1] != wrong)
            continue;
        ++failed;
        EXPECT_EQ(f[2], "00 00 00 00 12");  // the board
        EXPECT_EQ(f[4], "1E 95 14");        // the chip found
        EXPECT_EQ(f[8], "");                // no serial number given out
        EXPECT_EQ(f[9], "FAILED");
        EXPECT_EQ(f[10], verdict);
    }
    EXPECT_EQ(failed, 1);
}

// One board with another chip: refused before the erase, also with --force,
// which could only have erased it (the run's steps never write another chip).
TEST(GangCli, AWrongChipIsNeverErasedEvenWithForce)
{
    TempDir dir;
    const std::string job = SaveJob(dir);
    for (const char* force : {"", "--force "}) {
        SCOPED_TRACE(force);
        const CliResult r =
            RunCli(std::string(force) + "--port sim:ATmega8/8A,signature=1E9514 autoprogram " + ShellQuote(job));
        EXPECT_EQ(r.status, 4) << r.out << r.err;
        EXPECT_FALSE(Has(r.out, Translate(msg::ErasingDevice))) << r.out;  // "Erasing device"
        EXPECT_TRUE(Has(r.err, "the chip's signature 1E 95 14 (ATmega328/328P) is not that of ATmega8/8A")) << r.err;
        EXPECT_TRUE(Has(r.err, Translate(msg::AutoProgramNeverForced))) << r.err;
        EXPECT_FALSE(Has(r.err, "warning")) << r.err;
    }
}

// A locked chip is erased by the job and only then found to be another
// device: the run fails and says so once.
TEST(GangCli, ALockedWrongChipIsFoundAfterTheErase)
{
    TempDir dir;
    const std::string job = SaveJob(dir);
    const CliResult r = RunCli("--port sim:ATmega328/328P,locked=1 autoprogram " + ShellQuote(job));
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    const std::string verdict = Text(msg::AutoprogramERRORWrongChip, 0x1E, 0x95, 0x14, "ATmega328/328P", "ATmega8/8A");
    const std::string line = "zelko-cli: error: sim:ATmega328/328P,locked=1: " + verdict + "\n";
    EXPECT_EQ(r.err, line);
    EXPECT_FALSE(Has(r.out, "Programming")) << r.out;
}

// A board that cannot be reached touched no chip, but the unit still failed:
// its line says why, with nothing read from the board.
TEST(GangCli, AnUnreachableBoardIsLogged)
{
    TempDir dir;
    const std::string job = SaveJob(dir);
    const std::string log = (dir / "line.csv").string();
    const std::string missing = (dir / "ttyUSB9").string();
    const CliResult r = RunCli("--port " + ShellQuote(SimPort(1)) + " --port " + ShellQuote(missing) +
                               " --log " + ShellQuote(log) + " autoprogram " + ShellQuote(job));
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, "zelko-cli: error: 1 of 2 boards failed.\n")) << r.err;
    // the summary gives the port's own reason, not the step it was at
    EXPECT_TRUE(Has(r.err, "zelko-cli: error: " + missing + ": FAILED, Cannot open " + missing +
                               ": No such file or directory"))
        << r.err;

    const std::vector<std::string> lines = SplitLines(ReadFile(log));
    ASSERT_EQ(lines.size(), 3u) << ReadFile(log);
    int failed = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = Fields(lines[i]);
        ASSERT_EQ(f.size(), 19u) << lines[i];
        if (f[9] != "FAILED")
            continue;
        ++failed;
        EXPECT_EQ(f[1], missing);
        EXPECT_EQ(f[2], "");  // no board serial, no chip
        EXPECT_EQ(f[4], "");
        EXPECT_TRUE(Has(f[10], missing)) << f[10];
    }
    EXPECT_EQ(failed, 1);
}

// A chip whose line cannot be written to the production log failed, and the
// reason is shown also with -q, on one board or several.
TEST(GangCli, AProductionLogThatCannotBeWrittenFailsTheBoard)
{
    TempDir dir;
    const std::string job = SaveJob(dir);
    const std::string log = (dir / "no such folder" / "line.csv").string();
    for (const std::string& ports : {"--port " + ShellQuote(SimPort(1)),
                                     "--port " + ShellQuote(SimPort(1)) + " --port " + ShellQuote(SimPort(2))}) {
        for (const char* quiet : {"", "-q "}) {
            SCOPED_TRACE(quiet + ports);
            const CliResult r = RunCli(quiet + ports + " --log " + ShellQuote(log) + " autoprogram " + ShellQuote(job));
            EXPECT_EQ(r.status, 6) << r.out << r.err;
            EXPECT_FALSE(Has(r.out, "AUTOPROGRAM: OK")) << r.out;
            EXPECT_TRUE(Has(r.err, "Cannot write the production log " + log)) << r.err;
        }
    }
}

// One board named twice, however it is named, is a mistake on the command
// line: nothing is sent to any board, nothing is logged. Simulated boards
// that are otherwise alike differ by an id.
TEST(GangCli, OneBoardNamedTwiceIsAUsageError)
{
    TempDir dir;
    const std::string job = SaveJob(dir);
    const std::string log = (dir / "line.csv").string();
    std::filesystem::create_symlink("/dev/null", dir / "by-id-link");
    std::filesystem::create_directories(dir / "cfg" / "ZELKO");
    WriteFile(dir / "cfg" / "ZELKO" / "zelko.conf", "[Ports]\nCOM3=/dev/null\nCOM4=sim:ATmega8/8A\n");
    const std::string env = "XDG_CONFIG_HOME=" + ShellQuote((dir / "cfg").string());
    const std::string link = (dir / "by-id-link").string();
    struct Case {
        std::string ports;
        std::string first, second, board;
    } cases[] = {
        {"--port 3,3", "3", "3", "/dev/null"},
        {"--port /dev/null --port " + ShellQuote(link), "/dev/null", link, "/dev/null"},
        {"--port 3 --port /dev/null", "3", "/dev/null", "/dev/null"},
        {"--port sim --port 1 --port sim", "sim", "sim", "sim"},
        {"--port sim,sim", "sim", "sim", "sim"},
        {"--port 'sim:ATmega8/8A,slow=1,sim:ATmega8/8A,slow=1'", "sim:ATmega8/8A,slow=1",
         "sim:ATmega8/8A,slow=1", "sim:ATmega8/8A,slow=1"},
        {"--port sim:ATmega8/8A --port sim:ATmega8/8A", "sim:ATmega8/8A", "sim:ATmega8/8A", "sim:ATmega8/8A"},
        {"--port 4 --port sim:ATmega8/8A", "4", "sim:ATmega8/8A", "sim:ATmega8/8A"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ports);
        const CliResult r = RunCli(k.ports + " --log " + ShellQuote(log) + " autoprogram " + ShellQuote(job), {}, env);
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(Has(r.err, "zelko-cli: error: " + Text(msg::SamePortTwice, k.first.c_str(), k.second.c_str(), k.board.c_str())))
            << r.err;
        EXPECT_FALSE(std::filesystem::exists(log));
    }
    const CliResult r = RunCli("--port 'sim:ATmega8/8A,id=1' --port 'sim:ATmega8/8A,id=2' autoprogram " + ShellQuote(job));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, Text(msg::GangAllOk, 2))) << r.out;
}

TEST(GangCli, ThreeBoardsThroughPseudoTerminals)
{
    if (!Zi1simProcess::Available())
        GTEST_SKIP() << "zi1sim is not built";
    TempDir dir;
    const std::string job = SaveJob(dir);
    std::vector<std::unique_ptr<Zi1simProcess>> sims;
    std::string ports;
    for (int b = 0; b < 3; ++b) {
        sims.push_back(std::make_unique<Zi1simProcess>(std::vector<std::string>{"--device", "ATmega8/8A"}));
        ASSERT_FALSE(sims.back()->Path().empty());
        ports += (b ? "," : "") + sims.back()->Path();
    }
    const CliResult r = RunCli("--port " + ports + " --speed 921600 autoprogram " + ShellQuote(job));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "All 3 boards succeeded.")) << r.out;
    // Each chip holds the program.
    for (const auto& sim : sims) {
        const CliResult v = RunCli("--port " + sim->Path() + " verify flash " + ShellQuote((dir / "app.bin").string()));
        EXPECT_EQ(v.status, 0) << v.out << v.err;
    }
}

}  // namespace
}  // namespace zelko::test
