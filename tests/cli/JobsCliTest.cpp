// SPDX-License-Identifier: GPL-3.0-or-later
// avrdude's -U operations: a whole job in one board session, in the order
// given, with the files checked before the board is touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "support/TestSupport.h"

namespace zelko::test {
namespace {

const std::string kBlink = std::string(ZELKO_FIXTURES) + "/blink.hex";
const std::string kBlinkEep = std::string(ZELKO_FIXTURES) + "/blink.eep";

// The bytes zelko-cli sent (->) and the board sent back (<-), from a zi1sim
// trace, in their order.
struct Traffic {
    std::vector<std::pair<bool, int>> bytes;  // (to the board, byte)
};

Traffic ReadTrace(const std::filesystem::path& trace)
{
    Traffic t;
    for (const std::string& line : SplitLines(ReadFile(trace))) {
        const size_t to = line.find(" -> ");
        const size_t from = line.find(" <- ");
        if (to != std::string::npos)
            t.bytes.emplace_back(true, std::stoi(line.substr(to + 4, 2), nullptr, 16));
        else if (from != std::string::npos)
            t.bytes.emplace_back(false, std::stoi(line.substr(from + 4, 2), nullptr, 16));
    }
    return t;
}

// How many times the board was synchronised ('%' answered '+') and how many
// times the chip was put into programming mode (the AC 53 instruction).
int Synchronisations(const Traffic& t)
{
    int n = 0;
    for (size_t i = 0; i + 1 < t.bytes.size(); ++i)
        n += t.bytes[i] == std::pair(true, 0x25) && t.bytes[i + 1] == std::pair(false, 0x2B);
    return n;
}

int ProgrammingEnables(const Traffic& t)
{
    int n = 0;
    for (size_t i = 0; i + 2 < t.bytes.size(); ++i)
        n += t.bytes[i] == std::pair(true, 0x34) && t.bytes[i + 1] == std::pair(true, 0xAC) &&
             t.bytes[i + 2] == std::pair(true, 0x53);
    return n;
}

// The issue's own job on a board that keeps its chip: Flash, EEPROM, a fuse
// and the lock byte written, with reads between them that show the order.
// One session unless an erase comes first, which enters the chip once more.
TEST(JobsCli, AJobRunsInOneSessionInTheOrderGiven)
{
    if (!Zi1simProcess::Available())
        GTEST_SKIP() << "zi1sim is not built";
    struct Case {
        const char* erase;  // the switch before the operations
        int sessions;
    } const cases[] = {{"-D", 1}, {"", 2}, {"-e", 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string("erase switch '") + k.erase + "'");
        TempDir dir;
        const std::filesystem::path trace = dir / "trace.txt";
        Zi1simProcess sim({"--device", "ATmega328/328P", "--trace", trace.string(), "--lfuse", "0x62",
                           "--hfuse", "0xD9", "--efuse", "0xFF"});
        ASSERT_FALSE(sim.Path().empty());
        const CliResult r = RunCli(std::string("-p m328p -P ") + ShellQuote(sim.Path()) + " " + k.erase +
                                       " -U flash:r:before.bin:r -U flash:w:" + ShellQuote(kBlink) +
                                       " -U eeprom:w:" + ShellQuote(kBlinkEep) +
                                       " -U lfuse:w:0xE2:m -U flash:r:after.hex:i -U eeprom:r:eeprom.bin:r"
                                       " -U lfuse:r:lfuse.txt:h -U lock:w:0xFC:m -U lock:r:-:d",
                                   dir.path());
        EXPECT_EQ(sim.Stop(), 0);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        // read before the write: the fresh chip; after it: the program
        const std::string before = ReadFile(dir / "before.bin");
        EXPECT_EQ(before, std::string(32768, '\xFF'));
        const CliResult image = RunCli("image convert after.hex --bin -", dir.path());
        const CliResult blink = RunCli("image convert " + ShellQuote(kBlink) + " --bin -");
        ASSERT_FALSE(blink.out.empty());
        EXPECT_EQ(image.out.substr(0, blink.out.size()), blink.out);
        const CliResult eep = RunCli("--eeprom image convert " + ShellQuote(kBlinkEep) + " --bin -");
        EXPECT_EQ(ReadFile(dir / "eeprom.bin").substr(0, eep.out.size()), eep.out);
        EXPECT_EQ(ReadFile(dir / "lfuse.txt"), "0xe2\n");
        // the lock byte, read last, to standard output: the data alone
        EXPECT_EQ(r.out, "252\n");
        const Traffic t = ReadTrace(trace);
        EXPECT_EQ(Synchronisations(t), k.sessions);
        EXPECT_EQ(ProgrammingEnables(t), k.sessions);
    }
}

// Nothing reaches the board when a file of the job is missing or cannot be
// written, whichever operation names it.
TEST(JobsCli, FilesAreCheckedBeforeTheBoardIsTouched)
{
    if (!Zi1simProcess::Available())
        GTEST_SKIP() << "zi1sim is not built";
    TempDir dir;
    WriteFile(dir / "two.bin", "\x01\x02");
    const std::string jobs[] = {
        "-U flash:w:" + ShellQuote(kBlink) + " -U eeprom:w:missing.eep",
        "-U flash:w:" + ShellQuote(kBlink) + " -U flash:r:nodir/out.hex",
        "-U flash:w:" + ShellQuote(kBlink) + " -U hfuse:w:two.bin:r",
    };
    for (const std::string& job : jobs) {
        SCOPED_TRACE(job);
        const std::filesystem::path trace = dir / "trace.txt";
        Zi1simProcess sim({"--device", "ATmega8/8A", "--trace", trace.string()});
        const CliResult r = RunCli("-p m8 -P " + ShellQuote(sim.Path()) + " " + job, dir.path());
        EXPECT_EQ(sim.Stop(), 0);
        EXPECT_EQ(r.status, 6) << r.err;
        EXPECT_TRUE(Has(r.err, "zelko-cli: error: ")) << r.err;
        EXPECT_EQ(ReadTrace(trace).bytes.size(), 0u);
    }
}

// What the job says about the chip: a verify that differs, a value read in
// each text format, the signature and the calibration bytes.
TEST(JobsCli, ReadsAndVerifies)
{
    struct Case {
        std::string args;
        int status;
        std::string out;  // standard output
        std::string err;  // part of standard error
    } const cases[] = {
        {"-U signature:r:-:h", 0, "0x1e,0x93,0x07\n", ""},
        {"-U signature:v:0x1E,0x93,0x07:m", 0, "", ""},
        {"-U signature:v:0x1E,0x93,0x08:m", 5, "", "byte 2 of the chip is 0x07, not 0x08"},
        {"-U hfuse:r:-:b -U lfuse:r:-:o", 0, "0b11011001\n0341\n", ""},
        {"-U lfuse:v:0xE1:m", 0, "", ""},
        {"-U lfuse:v:0xE4:m", 5, "", "byte 0 of the chip is 0xE1, not 0xE4"},
        {"-U calibration:r:-:d", 0, "*", ""},
        // values for Flash and EEPROM, from address 0; Flash keeps whole words
        {"-U eeprom:w:0x42:m -U eeprom:v:0x42:m", 0, "", ""},
        {"-U eeprom:w:0x01,0x02,0x03:m -U eeprom:v:1,2,4:m", 5, "", "0x00002: expected 0x04, chip 0x03"},
        {"-U flash:w:1,2,3:m -U flash:v:1,2,3,0xFF:m", 0, "", ""},
        {"-U flash:v:0x00:m", 5, "", "0x00000: expected 0x00, chip 0xFF"},
        {"-U flash:v:" + ShellQuote(kBlink), 5, "", "Flash"},
        // a fuse the chip does not have
        {"-U efuse:r:-:h", 1, "", "ext"},
        // a write the guard refuses: the serial interface switched off
        {"-U hfuse:w:0xF9:m", 1, "", "SPIEN"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args);
        const CliResult r = RunCli("-p m8 -P 'sim:ATmega8/8A,lfuse=0xE1,hfuse=0xD9' " + k.args);
        EXPECT_EQ(r.status, k.status) << r.out << r.err;
        if (k.out == "*")
            EXPECT_FALSE(r.out.empty());
        else
            EXPECT_EQ(r.out, k.out) << r.err;
        if (!k.err.empty()) {
            EXPECT_TRUE(Has(r.err, k.err)) << r.err;
        }
    }
}

// avrdude's switches that mean nothing to this board are taken with a note;
// mistakes in a -U operand stop the line before anything is done.
TEST(JobsCli, AvrdudeSwitchesAndMistakes)
{
    CliResult r = RunCli("-p m8 -P sim -c usbasp -B 10 -U signature:r:-:h");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "-c usbasp is accepted for avrdude's sake and ignored")) << r.err;
    EXPECT_TRUE(Has(r.err, "-B 10 is accepted")) << r.err;
    EXPECT_EQ(r.out, "0x1e,0x93,0x07\n");

    const std::string mistakes[] = {
        "-U fuse:w:0xE2:m",         // avrdude's name of a one-fuse part's byte
        "-U flash:x:app.hex",       // no such operation
        "-U flash:w:app.srec:s",    // Motorola S-records
        "-U lfuse:r:0xE2:m",        // an immediate value cannot be read
        "-U lfuse:w:0x1E2:m",       // not a byte
        "-U eeprom:w:0x01,zz:m",    // nor is this
        "-U signature:w:1:m",       // read-only
        "-U flash:r:-:h signature", // a command word besides the job
    };
    for (const std::string& m : mistakes) {
        SCOPED_TRACE(m);
        r = RunCli("-p m8 -P sim " + m);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(Has(r.err, "zelko-cli: error: ")) << r.err;
    }
}

}  // namespace
}  // namespace zelko::test
