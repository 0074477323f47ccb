// SPDX-License-Identifier: GPL-3.0-or-later
// zelko-cli fuses and autoprogram against the simulator built into the program.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/commands/Commands.h"
#include "core/text/Messages.h"
#include "core/devices/DeviceTable.h"
#include "support/TestSupport.h"
#include "CliTestSupport.h"

namespace zelko::test {
namespace {

class LockFuseCli : public ::testing::Test {
protected:
    CliResult Fuses(const std::string& port, const std::string& device, const std::string& rest)
    {
        return RunCli("--port '" + port + "' --device '" + device + "' fuses " + rest, dir.path());
    }
    TempDir dir;
};

TEST_F(LockFuseCli, ReadShowsEveryBit)
{
    const CliResult r = Fuses("sim:ATmega8/8A,lfuse=0xE1,hfuse=0xD9,lock=0xEC", "ATmega8/8A", "read");
    EXPECT_EQ(r.status, 0) << r.err;
    // Each byte in hex, its bits beneath it.
    EXPECT_TRUE(Has(r.out, "Lock mode: 2 (LB1+LB2: R&W protect)\n"
                           "Lock byte: 0xEC\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "  BLB01            unprogrammed\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "  BLB11            programmed\n"));
    EXPECT_TRUE(Has(r.out, "Low fuse byte: 0xE1\n"
                           "  CKSEL0           unprogrammed\n"
                           "  CKSEL1           programmed\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "High fuse byte: 0xD9\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "  SPIEN            programmed\n"));
    EXPECT_EQ(r.err, "");

    // A chip whose bits cannot be read back reads nothing.
    const CliResult rf = Fuses("sim:AT86RF401", "AT86RF401", "read");
    EXPECT_EQ(rf.status, 1);
    EXPECT_EQ(rf.err, "zelko-cli: error: AT86RF401: the lock and fuse bits of this device cannot be read back\n");

    // Another chip than the selection: the safe answer to the question stops.
    const CliResult other = Fuses("sim:ATmega8/8A", "ATmega328/328P", "read");
    EXPECT_EQ(other.status, 4);
    EXPECT_TRUE(Has(other.err, Translate(msg::DeviceSignatureDoesNotMatch)));
    EXPECT_TRUE(Has(other.out, Translate(msg::OperationCancelled)));
}

// --force accepts another chip for the whole command: the bits written to it
// are read back and compared without a question whose safe answer would
// call the written chip a failure.
TEST_F(LockFuseCli, ForcedProgramOnAnotherChipReadsBackWithoutAQuestion)
{
    const CliResult forced =
        RunCli("--force --port sim:ATmega8/8A --device ATmega16/16A fuses program BODLEVEL=1", dir.path());
    EXPECT_EQ(forced.status, 0) << forced.out << forced.err;
    EXPECT_FALSE(Has(forced.err, Translate(msg::DeviceSignatureDoesNotMatch))) << forced.err;
    EXPECT_TRUE(Has(forced.err, "Going on (--force).")) << forced.err;
}

TEST_F(LockFuseCli, ProgramRefusesBitsThatLockOutTheProgrammer)
{
    const std::string port = "sim:ATmega328/328P";
    const std::string device = "ATmega328/328P";
    const CliResult plain = Fuses(port, device, "program lock=1 BLB01=1 BODLEVEL1=1");
    EXPECT_EQ(plain.status, 0) << plain.err;
    const CliResult before = Fuses(port, device, "read");

    const CliResult risky = Fuses(port, device, "program CKSEL1=1 RSTDISBL=1");
    EXPECT_EQ(risky.status, 1);
    // One error line naming every risky change and what it does.
    EXPECT_EQ(risky.err,
              "zelko-cli: error: ATmega328/328P: these changes can lock a serial programmer out of the chip: "
              "RSTDISBL programmed turns the reset pin into an I/O pin: no serial programmer reaches the chip "
              "again; CKSEL 0000 selects an external clock on XTAL1: without one the chip stops answering. "
              "Nothing was written; --unsafe-fuses writes them anyway.\n");
    EXPECT_EQ(Fuses(port, device, "read").out, before.out);  // nothing was written

    // --force is about another chip, not about the bits.
    const CliResult forced = RunCli("--force --port '" + port + "' --device '" + device +
                               "' fuses program CKSEL1=1 RSTDISBL=1",
                           dir.path());
    EXPECT_EQ(forced.status, 1);
    const CliResult unsafe = RunCli("--unsafe-fuses --port '" + port + "' --device '" + device +
                               "' fuses program CKSEL1=1 RSTDISBL=1",
                           dir.path());
    EXPECT_EQ(unsafe.status, 0) << unsafe.err;
    EXPECT_TRUE(Has(unsafe.err, "Writing them anyway (--unsafe-fuses).")) << unsafe.err;

    // The chip refuses a write: reported, and the exit status says so. (The
    // fourth '4' is the low fuse byte: the check, the read and the write
    // session each begin with a programming-enable instruction.)
    const CliResult refused = Fuses(port + ",wrongreply=4:4", device, "program BODLEVEL0=1");
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Has(refused.err, Translate(msg::ErrorProgrammingLockFuse)));

    // Usage errors.
    for (const char* bad : {"program NOSUCH=1", "program SPIEN=2", "program lock=3", "program low=0x1FF",
                            "program ext=1x", "program SPIEN", "read SPIEN=1", "erase"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Fuses(port, device, bad).status, 2);
    }
}

int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t i = text.find(part); i != std::string::npos; i = text.find(part, i + 1))
        ++n;
    return n;
}

// program starts from what the chip holds and changes only what is named,
// by bit or by whole byte, then reads the chip back: one summary line. (zi1sim
// keeps the chip from one command to the next.)
TEST_F(LockFuseCli, ProgramChangesOnlyWhatIsNamed)
{
    if (!Zi1simProcess::Available())
        GTEST_SKIP() << "zi1sim is not built";
    Zi1simProcess sim({"--device", "ATmega8/8A", "--lfuse", "0xE1", "--hfuse", "0xD9", "--lock", "0xFF"});
    ASSERT_FALSE(sim.Path().empty());
    const std::string port = sim.Path();
    CliResult r = Fuses(port, "m8", "program CKOPT=1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(r.out, "Lock/fuse bits"), 1) << r.out;
    EXPECT_TRUE(Has(r.out, "Lock/fuse bits of ATmega8/8A programmed and read back: low 0xE1, high 0xC9, "
                           "lock 0xFF\n"))
        << r.out;

    r = Fuses(port, "m8", "program low=0xE4 lock=0xFC");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "programmed and read back: low 0xE4, high 0xC9, lock 0xFC\n")) << r.out;
    r = Fuses(port, "m8", "read");
    EXPECT_TRUE(Has(r.out, "Lock byte: 0xFC\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "Low fuse byte: 0xE4\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "High fuse byte: 0xC9\n")) << r.out;

    // What the chip holds already is not written again.
    r = Fuses(port, "m8", "program low=0xE4");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Lock/fuse bits of ATmega8/8A unchanged: low 0xE4, high 0xC9, lock 0xFC\n"))
        << r.out;

    // Lock bits open only with a chip erase: the read-back finds them set.
    r = Fuses(port, "m8", "program lock=0");
    EXPECT_EQ(r.status, 5);
    EXPECT_TRUE(Has(r.err, "the lock and fuse bits read back differ from those programmed: "
                           "Lock&Fuse bits verify: Failed  - lock mode should be 'No', is 'LB1+LB2: R&W protect'"))
        << r.err;
}

TEST_F(LockFuseCli, VerifyExitStatus)
{
    // A fresh ATmega8 carries the recommended bits: SPIEN programmed.
    const std::string port = "sim:ATmega8/8A,lfuse=0xFF,hfuse=0xDF,lock=0xFF";
    const CliResult same = Fuses(port, "ATmega8/8A", "verify");
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_TRUE(Has(same.out, Translate(msg::LockFuseBitsVerifyOK)));

    const CliResult differs = Fuses(port, "ATmega8/8A", "verify EESAVE=1");
    EXPECT_EQ(differs.status, 5);
    EXPECT_TRUE(Has(differs.err, "zelko-cli: error: sim:ATmega8/8A,lfuse=0xFF,hfuse=0xDF,lock=0xFF: "
                                 "Lock&Fuse bits verify: Failed  - EESAVE should be programmed, is unprogrammed\n"))
        << differs.err;

    const CliResult noBoard = Fuses("sim:ATmega8/8A,firmware=0", "ATmega8/8A", "verify");
    EXPECT_EQ(noBoard.status, 3);

    // Bits that cannot be read give no verdict.
    const CliResult unreadable = Fuses("sim:AT86RF401", "AT86RF401", "verify");
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_TRUE(Has(unreadable.err, Translate(msg::LockFuseBitsVerifyNo))) << unreadable.err;
    EXPECT_FALSE(Has(unreadable.err, Translate(msg::LockFuseBitsVerifyOK)));
}

// A project for an ATmega8 that programs and verifies a small Flash image,
// with the lock and fuse bits first when `fuses` is set.
std::string SaveProject(const TempDir& dir, bool fuses, bool flash)
{
    RecordingUi ui;
    Commands c(ui);
    c.Bench().Project().DeviceIndex = FindByName("ATmega8/8A");
    WriteFile(dir / "app.bin", std::string("\x0C\x94\x2A\x00\x0C\x94", 6));
    EXPECT_TRUE(c.Files().LoadFile(c.Bench().Flash(), (dir / "app.bin").string()));
    c.Bench().Project().AutoFlashProgram = flash;
    c.Bench().Project().AutoFlashVerify = flash;
    c.Bench().Project().ProgramFuse = fuses;
    c.Bench().Project().ProgramFuseBeforeAll = true;
    c.Bench().Project().LockFuse.fuses[13] = 1;  // SPIEN
    const std::string path = (dir / "job.zelko").string();
    c.Project().SaveProject(path);
    return path;
}

TEST_F(LockFuseCli, AutoProgram)
{
    const std::string project = SaveProject(dir, true, true);

    const CliResult ok = RunCli("--port sim:ATmega8/8A autoprogram '" + project + "'", dir.path());
    EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
    EXPECT_TRUE(Has(ok.out, Text(msg::AutoprogramDONEFlashBytes, 6))) << ok.out;
    EXPECT_TRUE(Has(ok.out, Translate(msg::AUTOPROGRAMOK)));
    EXPECT_FALSE(std::filesystem::exists(dir / "log.txt"));

    const CliResult quiet = RunCli("--port sim:ATmega8/8A autoprogram '" + project + "' --quiet",
                          dir.path());
    EXPECT_EQ(quiet.status, 0) << quiet.out << quiet.err;
    EXPECT_EQ(ReadFile(dir / "log.txt"),
              "ZELKO started in quietautoprogram mode.\nFuses written: low FF high DF\nAUTOPROGRAM: OK\n");

    // Flash programming fails.
    const CliResult failed =
        RunCli("--port 'sim:ATmega8/8A,noreply={:1' --quiet autoprogram '" + project + "'",
            dir.path());
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(Has(failed.err, Translate(msg::AutoprogramERRORProgrammingFlash))) << failed.err;  // --quiet shows errors only
    EXPECT_EQ(failed.out, "");

    // The fuse write is refused: the run goes on but is no success. (The
    // fourth '4' is the low fuse byte: the signature check, the read of the
    // chip's bits and the lock/fuse session each begin with a
    // programming-enable instruction.)
    const CliResult fuse =
        RunCli("--port 'sim:ATmega8/8A,wrongreply=4:4' --quiet autoprogram '" + project + "'",
            dir.path());
    EXPECT_EQ(fuse.status, 1);
    EXPECT_TRUE(Has(fuse.out, Text(msg::AutoprogramDONEFlashBytes, 6)) == false);
    // log.txt takes what would have been boxes, and the line before each
    // verdict says why the run failed.
    EXPECT_EQ(ReadFile(dir / "log.txt"),
              "ZELKO started in quietautoprogram mode.\nFuses written: low FF high DF\nAUTOPROGRAM: OK\n"
              "ZELKO started in quietautoprogram mode.\nFuses written: low FF high DF\n" +
                  std::string(Translate(msg::ConnectionError)) + "\n" + Translate(msg::ErrorProgrammingFlash) + "\n" +
                  Translate(msg::AutoprogramERRORProgrammingFlash) + "\nAUTOPROGRAM: Error\n" +
                  "ZELKO started in quietautoprogram mode.\n" + Translate(msg::ErrorProgrammingLockFuse) + "\n" +
                  Translate(msg::ErrorProgrammingLockBits) + "\nAUTOPROGRAM: Error\n");
}

TEST_F(LockFuseCli, AutoProgramWithoutActionsOrProject)
{
    const std::string fusesOnly = SaveProject(dir, true, false);
    const CliResult r = RunCli("--port sim:ATmega8/8A autoprogram '" + fusesOnly + "'", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, Translate(msg::NoActionsInAutoprogram))) << r.err;

    const CliResult missing = RunCli("--port sim:ATmega8/8A autoprogram nosuch.zelko", dir.path());
    EXPECT_EQ(missing.status, 6);

    EXPECT_EQ(RunCli("autoprogram", dir.path()).status, 2);
    EXPECT_EQ(RunCli("--device ATmega8/8A autoprogram '" + fusesOnly + "'", dir.path()).status, 2);
}

// The lock and fuse instructions a zi1sim board passed to its chip, from its
// trace: "AC A0 00 62" for each '4' instruction that writes (the
// programming-enable instruction AC 53 and the chip erase AC 80 left out
// unless `withErase`).
std::vector<std::string> WritesInTrace(const std::filesystem::path& trace, bool withErase = false)
{
    std::vector<int> sent;
    for (const std::string& line : SplitLines(ReadFile(trace))) {
        const size_t arrow = line.find(" -> ");
        if (arrow != std::string::npos)
            sent.push_back(std::stoi(line.substr(arrow + 4, 2), nullptr, 16));
    }
    std::vector<std::string> writes;
    for (size_t i = 0; i + 4 < sent.size(); ++i) {
        if (sent[i] != 0x34 || sent[i + 1] != 0xAC || sent[i + 2] == 0x53 ||
            (sent[i + 2] == 0x80 && !withErase))
            continue;
        char text[16];
        std::snprintf(text, sizeof text, "%02X %02X %02X %02X", sent[i + 1], sent[i + 2], sent[i + 3],
                      sent[i + 4]);
        writes.push_back(text);
        i += 4;
    }
    return writes;
}

std::string Joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& x : v)
        s += (s.empty() ? "" : ", ") + x;
    return s;
}

// Changes judged against what the chip holds, per family: a change that can
// lock the programmer out is refused with nothing sent to the chip; allowed
// ones and --unsafe-fuses reach it byte for byte.
TEST_F(LockFuseCli, GuardedChangesReachTheChipOnlyWithUnsafeFuses)
{
    if (!Zi1simProcess::Available())
        GTEST_SKIP() << "zi1sim is not built";
    struct Case {
        const char* device;
        std::vector<std::string> chip;  // zi1sim options
        const char* args;               // options and STATE words
        int status;
        const char* writes;             // the instructions the chip received
        const char* err;                // part of standard error ("" for none at all)
    } const cases[] = {
        // An ATmega328P as shipped: SPIEN and DWEN have no recommendation in its table.
        {"ATmega328/328P", {"--lfuse", "0x62", "--hfuse", "0xD9", "--efuse", "0xFF"}, "SPIEN=0", 1, "",
         "SPIEN unprogrammed switches serial programming off"},
        {"ATmega328/328P", {"--lfuse", "0x62", "--hfuse", "0xD9", "--efuse", "0xFF"}, "DWEN=1", 1, "",
         "DWEN programmed turns the reset pin into a debugWIRE line"},
        {"ATmega328/328P", {"--lfuse", "0x62", "--hfuse", "0xD9", "--efuse", "0xFF"},
         "--unsafe-fuses DWEN=1", 0, "AC A0 FF 62, AC A8 FF 99, AC A4 FF FF", "Writing them anyway"},
        {"ATmega328/328P", {"--lfuse", "0x62", "--hfuse", "0xD9", "--efuse", "0xFF"}, "--force SPIEN=0",
         1, "", "--unsafe-fuses writes them anyway"},
        // The clock fuses are not touched, so they are not judged.
        {"ATmega328/328P", {"--lfuse", "0xFF", "--hfuse", "0xDA", "--efuse", "0xFD"}, "EESAVE=1", 0,
         "AC A0 FF FF, AC A8 FF D2, AC A4 FF FD", ""},
        // ATmega8 from its internal oscillator to a crystal; a lock that stops reading is said only.
        {"ATmega8/8A", {"--lfuse", "0xE1", "--hfuse", "0xD9"}, "low=0xEF", 1, "",
         "CKSEL 1111, CKOPT 1 selects a crystal or ceramic resonator, 3–8 MHz"},
        {"ATmega8/8A", {"--lfuse", "0xE1", "--hfuse", "0xD9"}, "lock=2", 0,
         "AC A0 FF E1, AC A8 FF D9, AC FF FF FC", "warning: ATmega8/8A: lock mode 2"},
        // An ATtiny's reset pin.
        {"ATtiny85", {"--lfuse", "0x62", "--hfuse", "0xDF", "--efuse", "0xFF"}, "RSTDISBL=1", 1, "",
         "RSTDISBL programmed turns the reset pin into an I/O pin"},
        {"ATtiny85", {"--lfuse", "0x62", "--hfuse", "0xDF", "--efuse", "0xFF"}, "EESAVE=1", 0,
         "AC A0 FF 62, AC A8 FF D7, AC A4 FF FF", ""},
        // AT89S51: locking level by level, with a warning from the level that stops verifying.
        {"AT89S51", {}, "lock=2", 0, "AC E1 00 FF, AC E2 00 FF", "warning: AT89S51: lock mode 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + c.args);
        const std::filesystem::path trace = dir / "trace.txt";
        std::vector<std::string> simArgs = {"--device", c.device, "--trace", trace.string()};
        simArgs.insert(simArgs.end(), c.chip.begin(), c.chip.end());
        Zi1simProcess sim(simArgs);
        ASSERT_FALSE(sim.Path().empty());
        const CliResult r = RunCli("--port " + sim.Path() + " --device '" + c.device + "' fuses program " +
                                       c.args,
                                   dir.path());
        EXPECT_EQ(sim.Stop(), 0);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(Joined(WritesInTrace(trace)), c.writes);
        if (*c.err)
            EXPECT_TRUE(Has(r.err, c.err)) << r.err;
        else
            EXPECT_EQ(r.err, "");
    }
}

// A chip that answers 00 01 02 once it is locked: the read-back after a lock
// write takes it for the chip asked for and checks the lock byte.
TEST_F(LockFuseCli, ALockWriteIsVerifiedAsALockWrite)
{
    const CliResult r = Fuses("sim:ATmega8/8A,lfuse=0xE1,hfuse=0xD9,lockhides=1", "ATmega8/8A",
                              "program lock=2");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Lock/fuse bits of ATmega8/8A programmed and read back: low 0xE1, high 0xD9, "
                           "lock 0xFC\n"))
        << r.out;
    EXPECT_FALSE(Has(r.err, Translate(msg::DeviceSignatureDoesNotMatch)));
    EXPECT_FALSE(Has(r.out + r.err, Translate(msg::OperationCancelled)));

    // A lock byte that reads back otherwise: the difference, not a question.
    const CliResult other = Fuses("sim:ATmega8/8A,lock=0xFC,lockhides=1", "ATmega8/8A", "program lock=1");
    EXPECT_EQ(other.status, 5);
    EXPECT_TRUE(Has(other.err, "lock mode should be 'LB1: Write protect', is 'LB1+LB2: R&W protect'")) << other.err;
    EXPECT_FALSE(Has(other.err, Translate(msg::DeviceSignatureDoesNotMatch))) << other.err;
}

// verify with named bits judges those bits only; the others may be anything.
TEST_F(LockFuseCli, VerifyJudgesTheNamedBitsOnly)
{
    // CKDIV8 unprogrammed and EESAVE programmed; SUT0, BOOTSZ and the rest as shipped.
    const std::string port = "sim:ATmega328/328P,lfuse=0xE2,hfuse=0xD1,efuse=0xFF";
    const CliResult same = Fuses(port, "ATmega328/328P", "verify CKDIV8=0 EESAVE=1");
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_TRUE(Has(same.out, Translate(msg::LockFuseBitsVerifyOK))) << same.out;

    const CliResult differs = Fuses(port, "ATmega328/328P", "verify CKDIV8=1 EESAVE=1");
    EXPECT_EQ(differs.status, 5);
    EXPECT_TRUE(Has(differs.err, "Lock&Fuse bits verify: Failed  - CKDIV8 should be programmed, is "
                                 "unprogrammed\n"))
        << differs.err;

    // A locked chip with the lock mode named: no question about its signature.
    const CliResult locked = Fuses("sim:ATmega8/8A,locked=1,lock=0xFC", "ATmega8/8A", "verify lock=2");
    EXPECT_EQ(locked.status, 0) << locked.err;
}

// An auto-program whose lock/fuse step would move an ATmega8 from its
// internal oscillator to a crystal stops before the erase; with
// --unsafe-fuses it runs and says which bytes it wrote, here and in the
// production log.
TEST_F(LockFuseCli, AutoProgramChecksTheFusesBeforeTheErase)
{
    if (!Zi1simProcess::Available())
        GTEST_SKIP() << "zi1sim is not built";
    RecordingUi recording;
    Commands job(recording);
    job.Bench().Project().DeviceIndex = FindByName("ATmega8/8A");
    job.Bench().Project().AutoErase = true;
    job.Bench().Project().ProgramFuse = true;
    job.Bench().Project().LockFuse.fuses[13] = 1;  // SPIEN only: CKSEL 1111
    const std::string project = (dir / "fuses.zelko").string();
    job.Project().SaveProject(project);
    const std::filesystem::path trace = dir / "trace.txt";
    const std::string log = (dir / "line.csv").string();
    {
        Zi1simProcess sim({"--device", "ATmega8/8A", "--lfuse", "0xE1", "--hfuse", "0xD9", "--trace",
                           trace.string()});
        ASSERT_FALSE(sim.Path().empty());
        const CliResult r = RunCli("--port " + sim.Path() + " --log '" + log + "' autoprogram '" + project + "'",
                                   dir.path());
        EXPECT_EQ(sim.Stop(), 0);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Has(r.err, "ATmega8/8A: these changes can lock a serial programmer out of the chip: CKSEL "
                               "1111, CKOPT 1 selects a crystal or ceramic resonator, 3–8 MHz: without one "
                               "the chip stops answering. Nothing was erased or written; --unsafe-fuses writes "
                               "them anyway."))
            << r.err;
        EXPECT_EQ(Joined(WritesInTrace(trace, true)), "");  // not even the erase
        EXPECT_FALSE(Has(r.out, Translate(msg::AUTOPROGRAMOK)));
    }
    {
        Zi1simProcess sim({"--device", "ATmega8/8A", "--lfuse", "0xE1", "--hfuse", "0xD9", "--trace",
                           trace.string()});
        ASSERT_FALSE(sim.Path().empty());
        const CliResult r = RunCli("--unsafe-fuses --port " + sim.Path() + " --log '" + log +
                                       "' autoprogram '" + project + "'",
                                   dir.path());
        EXPECT_EQ(sim.Stop(), 0);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Has(r.out, "Fuses written: low FF high DF\n")) << r.out;
        EXPECT_EQ(Joined(WritesInTrace(trace, true)), "AC 80 04 00, AC A0 FF FF, AC A8 FF DF");
    }
    const std::vector<std::string> lines = SplitLines(ReadFile(log));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(Has(lines[0], ",result,reason,fuse_low,fuse_high,fuse_ext,lock,")) << lines[0];
    EXPECT_TRUE(Has(lines[1], ",FAILED,")) << lines[1];
    EXPECT_TRUE(Has(lines[1], "CKSEL 1111")) << lines[1];
    EXPECT_TRUE(Has(lines[2], ",OK,,FF,DF,,,")) << lines[2];
}

TEST_F(LockFuseCli, RoundTripThroughAPseudoTerminal)
{
    if (std::string(ZELKO_SIM_BIN).empty() || !std::filesystem::exists(ZELKO_SIM_BIN))
        GTEST_SKIP() << "zi1sim is not built";
    {
        // Mode 2 of an AT89S51 reads back as mode 2.
        Zi1simProcess sim({"--device", "AT89S51"});
        ASSERT_FALSE(sim.Path().empty());
        EXPECT_EQ(Fuses(sim.Path(), "AT89S51", "program lock=2").status, 0);
        const CliResult read = Fuses(sim.Path(), "AT89S51", "read");
        EXPECT_EQ(read.status, 0) << read.err;
        EXPECT_TRUE(Has(read.out, "Lock mode: 2 (LB1+LB2)\n")) << read.out;
        EXPECT_EQ(Fuses(sim.Path(), "AT89S51", "verify lock=2").status, 0);
        EXPECT_EQ(Fuses(sim.Path(), "AT89S51", "verify lock=1").status, 5);
    }
    {
        Zi1simProcess sim({"--device", "ATmega8/8A"});
        ASSERT_FALSE(sim.Path().empty());
        const CliResult program = RunCli("--speed 2 --port " + sim.Path() +
                                          " --device ATmega8/8A fuses program lock=1 BLB12=1 "
                                          "BOOTSZ0=0 CKOPT=1",
                                      dir.path());
        EXPECT_EQ(program.status, 0) << program.err;
        EXPECT_EQ(Fuses(sim.Path(), "ATmega8/8A", "verify lock=1 BLB12=1 BOOTSZ0=0 CKOPT=1").status,
                  0);
        // Only the named bits are judged: CKOPT, programmed above, is not named here.
        EXPECT_EQ(Fuses(sim.Path(), "ATmega8/8A", "verify lock=1 BLB12=1").status, 0);
        const CliResult differs = Fuses(sim.Path(), "ATmega8/8A", "verify lock=1 CKOPT=0");
        EXPECT_EQ(differs.status, 5);
        EXPECT_TRUE(Has(differs.err, "CKOPT should be unprogrammed, is programmed")) << differs.err;
    }
}

}  // namespace
}  // namespace zelko::test
