// SPDX-License-Identifier: GPL-3.0-or-later
// zelko-cli's memory commands: output, exit status, and files, against the
// simulator in the program and, for a chip that keeps its contents from one
// command to the next, against zi1sim on a pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/text/Messages.h"
#include "core/link/OpenBoard.h"
#include "support/TestSupport.h"
#include "CliTestSupport.h"

extern char** environ;

namespace zelko::test {
namespace {

bool Contains(const std::string& s, const std::string& part)
{
    return s.find(part) != std::string::npos;
}

const std::string kBlink = std::string(ZELKO_FIXTURES) + "/blink.hex";

TEST(MemoryCli, CommandsOnAFreshSimulatedChip)
{
    struct Case {
        std::string args;
        int status;
        std::string lastLine;  // of stdout
    };
    const Case cases[] = {
        {"--port sim blank", 0, "Blank check: Flash is blank"},
        {"--port sim blank eeprom", 0, "Blank check: EEPROM is blank"},
        {"--port sim erase", 0, "Device erased"},
        // Programming verifies what it wrote.
        {"--port sim program flash '" + kBlink + "'", 0, "Flash verify: OK (116 bytes verified)"},
        {"--port sim --no-verify program flash '" + kBlink + "'", 0, "Flash program: Done (116 bytes programmed)"},
        // A fresh chip does not hold the program: a difference is a failure.
        {"--port sim verify flash '" + kBlink + "'", 5, "Flash verify: ERROR at byte 0 (0x0)"},
        // A locked chip is erased when the device is named: the erase unlocks it...
        {"--port sim:ATmega8/8A,locked=1 --device ATmega8 erase", 0, "Device erased"},
        // ... unless it stays locked.
        {"--port sim:ATmega8/8A,locked=1,stuck=1 --device ATmega8 erase", 4, "Chip not erased - device is locked"},
        {"--port sim:ATmega8/8A,noreply=}:1 verify flash '" + kBlink + "'", 1, "Verifying Flash"},
        {"--port sim:ATmega8/8A,noreply=}:1 --device ATmega8 blank", 1, Translate(msg::BlankCheckError)},
        // A chip without EEPROM says so (not that it takes only 0 bytes).
        {"--port sim:AT89S52 --yes program eeprom '" + kBlink + "'", 1, "This device doesn't have Eeprom on-chip"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args);
        const CliResult r = RunCli(k.args);
        EXPECT_EQ(r.status, k.status) << r.out << r.err;
        ASSERT_FALSE(r.out.empty());
        std::string out = r.out.substr(0, r.out.size() - 1);
        EXPECT_EQ(out.substr(out.rfind('\n') + 1), k.lastLine);
    }
}

// blank checks either memory and names the first byte that is not erased; a
// chip without EEPROM has no EEPROM to call blank.
TEST(MemoryCli, BlankNamesTheFirstUsedByte)
{
    const CliResult none = RunCli("--port sim:AT89S52 blank eeprom");
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(Contains(none.err, "zelko-cli: error: This device doesn't have Eeprom on-chip")) << none.err;
    EXPECT_EQ(RunCli("--port sim blank rom").status, 2);

    if (!Zi1simProcess::Available())
        GTEST_SKIP() << "zi1sim is not built";
    Zi1simProcess sim({"--device", "ATmega8/8A"});
    const std::string port = "--port " + ShellQuote(sim.Path()) + " ";
    ASSERT_EQ(RunCli(port + "program flash '" + kBlink + "'").status, 0);
    const CliResult r = RunCli(port + "blank");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // blink.hex starts with the vector table's rjmp: 0x12 0xC0
    EXPECT_TRUE(Contains(r.out, "Blank check: Flash is not empty (0x0 holds 0x12)\n")) << r.out;
    EXPECT_EQ(RunCli(port + "blank eeprom").status, 0);
}

// A HEX file that is not valid Intel HEX is never programmed or compared as
// its text, whatever its name: the command stops before it talks to the
// board, names the file, the line and the reason, and fails. --raw asks for
// the text after all (a warning, exit 0).
TEST(MemoryCli, BrokenHexFilesStopTheCommand)
{
    TempDir dir;
    const std::string text = ReadFile(std::string(ZELKO_FIXTURES) + "/badsum.hex");
    for (const char* name : {"badsum.hex", "badck.ihx", "badck", "BADCK.EEP"}) {
        const std::string bad = (dir / name).string();
        WriteFile(bad, text);
        const std::string message = "zelko-cli: error: " + Text(msg::NotValidIntelHEXFile, bad.c_str(), 3, Translate(msg::ChecksumError)) + "\n";
        // Every command that reads an image, with and without --yes; the other
        // names with the first one.
        const bool first = std::string(name) == "badsum.hex";
        for (const char* command : {"program flash", "verify flash", "program eeprom"}) {
            for (const char* yes : {"--yes ", ""}) {
                if (!first && (*yes == '\0' || std::string(command) != "program flash"))
                    continue;
                const CliResult r = RunCli(std::string(yes) + "--port sim " + command + " '" + bad + "'");
                EXPECT_EQ(r.status, 6) << command << " " << name;
                EXPECT_EQ(r.out, "") << command << " " << name;  // no session was opened
                EXPECT_EQ(r.err, message) << command << " " << name;
            }
        }
        const CliResult r = RunCli("--raw --port sim program flash '" + bad + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Contains(r.err, "zelko-cli: warning: " + Text(msg::NotValidIntelHEX, bad.c_str(), 349))) << r.err;
        EXPECT_FALSE(Contains(r.err, "error:")) << r.err;
        EXPECT_TRUE(Contains(r.out, "Flash program: Done (350 bytes programmed)")) << r.out;
    }
}

TEST(MemoryCli, ReadSavesOnlyWhatWasRead)
{
    TempDir dir;
    const auto file = dir / "chip.bin";
    CliResult r = RunCli("--port sim:ATmega8/8A read flash '" + file.string() + "'");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(file), std::string(8192, '\xFF'));

    const auto failed = dir / "failed.bin";
    r = RunCli("--port sim:ATmega8/8A,noreply=}:3 read flash '" + failed.string() + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, Translate(msg::ErrorReadingFlash))) << r.err;
    EXPECT_FALSE(std::filesystem::exists(failed));
}

TEST(MemoryCli, UsageErrors)
{
    for (const char* args : {"program", "program rom x.hex", "read flash", "verify eeprom",
                             "erase now", "update-firmware a b"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(RunCli(std::string("--port sim ") + args).status, 2);
    }
    const CliResult missing = RunCli("--port sim program flash /nonexistent/image.hex");
    EXPECT_EQ(missing.status, 6);
}

TEST(MemoryCli, FirmwareUpdateAsksAndChecksTheImage)
{
    const std::string loader = "--port sim:ATmega8/8A,firmware=0,bootloader=1 ";
    // Without --yes the question gets the safe answer: nothing is sent.
    CliResult r = RunCli(loader + "update-firmware");
    EXPECT_EQ(r.status, 7);
    EXPECT_TRUE(Contains(r.err, "New version: 1.0c")) << r.err;

    r = RunCli(loader + "--yes update-firmware");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, Translate(msg::VersionSuccessfullyUpdated)));

    TempDir dir;
    WriteFile(dir / "short.bin", "ZI1F");
    r = RunCli(loader + "--yes update-firmware '" + (dir / "short.bin").string() + "'");
    EXPECT_EQ(r.status, 6);
    EXPECT_TRUE(Contains(r.err, "is 4 bytes long instead of 12288")) << r.err;
    EXPECT_FALSE(Contains(r.out, "Reading firmware version"));
}

// The program carries no firmware for a real board: a serial port gets only
// the image named on the command line.
TEST(MemoryCli, FirmwareUpdateOfARealPortNeedsTheImageNamed)
{
    if (!Zi1simProcess::Available())
        GTEST_SKIP() << "zi1sim is not built";
    Zi1simProcess sim({"--device", "ATmega8/8A", "--firmware", "0", "--bootloader", "1"});
    ASSERT_FALSE(sim.Path().empty());
    CliResult r = RunCli("--port " + sim.Path() + " --yes update-firmware");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, std::string("zelko-cli: error: ") + Translate(msg::NoFirmwareImageChosen))) << r.err;
    EXPECT_FALSE(Contains(r.out, Translate(msg::NoFirmwareImageChosen))) << r.out;
    EXPECT_FALSE(Contains(r.out, Translate(msg::VersionSuccessfullyUpdated)));

    const std::string image = std::string(ZELKO_DATA_DIR) + "/zi1-firmware.bin";
    r = RunCli("--port " + sim.Path() + " --yes update-firmware '" + image + "'");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, Text(msg::FirmwareImageBytes, image.c_str(), 12288LL))) << r.out;
    EXPECT_TRUE(Contains(r.out, Translate(msg::VersionSuccessfullyUpdated)));
}

// The open board: a program run at 921600 runs its sessions at 115200 and
// says so once; update-firmware tells how the board is loaded instead.
TEST(MemoryCli, OpenBoard)
{
    const std::string port = "--port 'sim:ATmega8/8A,open=1' ";
    CliResult r = RunCli(port + "--speed 921600 --yes program flash '" + kBlink + "'");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string notice = Text(msg::OpenBoardSpeedCapped, "ZI1-open 328P", 921600);
    const size_t first = r.out.find(notice);
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(notice, first + 1), std::string::npos) << "said once";

    r = RunCli(port + "--yes update-firmware");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, "avrdude -c arduino -p m328p -P sim:ATmega8/8A,open=1")) << r.err;
    EXPECT_FALSE(Contains(r.err, Translate(msg::NoFirmwareImageChosen))) << r.err;
    EXPECT_FALSE(Contains(r.out + r.err, "New version")) << r.out;
}

// Ctrl-C and SIGTERM during a transfer are the Cancel button: the transfer
// stops after the block in progress, the command says so (and what the chip
// holds) and exits 1. The board is left out of programming mode at 19200
// bit/s with the port closed, so the next command works at once; so it does
// after a kill that gave the program no say, while the board is still sending
// the rest of a block.
TEST(MemoryCli, StopSignalsCancelTheTransfer)
{
    TempDir dir;
    std::string image(8192, '\0');
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 7);
    WriteFile(dir / "image.bin", image);
    const std::string file = (dir / "chip.bin").string();
    struct Case {
        const char* what;
        int sig;
        bool pty;  // zi1sim with every byte taking its time on the line
        std::string command;
        const char* started;  // printed once the transfer runs
        std::vector<std::string> said;
    };
    const std::string readBig = "--device ATmega2560/2561 read flash " + ShellQuote(file);
    const std::string readSmall = "--device ATmega8 read flash " + ShellQuote(file);
    const Case cases[] = {
        {"Ctrl-C during a read", SIGINT, false, "--port sim:ATmega2560/2561,slow=1 " + readBig,
         "Reading Flash",
         // The buffer is given back as it was before the read: empty.
         {"Flash read cancelled", "Flash length: 0 (0x0) bytes",
          "zelko-cli: warning: SIGINT received: stopping after the current block"}},
        {"SIGTERM during a read", SIGTERM, false, "--port sim:ATmega2560/2561,slow=1 " + readBig,
         "Reading Flash", {"Flash read cancelled", "SIGTERM received"}},
        {"SIGTERM while programming", SIGTERM, true,
         "--device ATmega8 program flash " + ShellQuote((dir / "image.bin").string()), "Programming Flash",
         {"Programming cancelled", "Flash programmed up to 0x", "of 0x1FFF; the chip is not usable as it is."}},
        {"killed during a read", SIGKILL, true, readSmall, "Reading Flash", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.pty && !Zi1simProcess::Available())
            GTEST_SKIP() << "zi1sim is not built";
        std::unique_ptr<Zi1simProcess> sim;
        std::string command = k.command;
        if (k.pty) {
            sim = std::make_unique<Zi1simProcess>(
                std::vector<std::string>{"--device", "ATmega8/8A", "--pace"});
            ASSERT_FALSE(sim->Path().empty());
            command = "--port " + ShellQuote(sim->Path()) + " " + command;
        }
        std::filesystem::remove(file);
        const auto out = dir / "out.txt";
        const auto err = dir / "err.txt";
        const std::string shell = "exec " + ShellQuote(ZELKO_CLI) + " " + command + " >" +
                                  ShellQuote(out.string()) + " 2>" + ShellQuote(err.string()) +
                                  " </dev/null";
        pid_t pid = -1;
        const char* argv[] = {"/bin/sh", "-c", shell.c_str(), nullptr};
        ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        for (int i = 0; i < 400 && !Contains(ReadFile(out), k.started); ++i)
            usleep(50 * 1000);
        ASSERT_TRUE(Contains(ReadFile(out), k.started)) << ReadFile(out) << ReadFile(err);
        usleep(500 * 1000);  // the transfer is under way
        kill(pid, k.sig);
        int raw = 0;
        ASSERT_EQ(waitpid(pid, &raw, 0), pid);
        const std::string text = ReadFile(out) + ReadFile(err);
        if (k.sig == SIGKILL) {
            EXPECT_TRUE(WIFSIGNALED(raw));
        } else {
            ASSERT_TRUE(WIFEXITED(raw)) << "killed by the signal instead of cancelling";
            EXPECT_EQ(WEXITSTATUS(raw), 7);  // cancelled
            for (const std::string& part : k.said)
                EXPECT_TRUE(Contains(text, part)) << part << "\n" << text;
            EXPECT_FALSE(std::filesystem::exists(file));
        }
        if (k.pty) {
            // The next command, at once: the port is free, the board listens
            // at 19200 bit/s, and whatever it still sends is no answer.
            const CliResult next = RunCli("--port " + ShellQuote(sim->Path()) + " " + readSmall);
            EXPECT_EQ(next.status, 0) << next.out << next.err;
            EXPECT_FALSE(Contains(next.out + next.err, Translate(msg::ProgrammerNoFirmwareShould))) << next.out << next.err;
        }
    }
}

// Nothing is written or erased on a chip that is not the selected device, or
// that does not answer like a chip at all, unless --force.
TEST(MemoryCli, SignatureCheckedBeforeEveryWrite)
{
    struct Case {
        std::string args;
        int status;
        std::string err;  // part of stderr
    };
    const std::string image = " flash '" + kBlink + "'";
    const Case cases[] = {
        {"--port sim:ATmega328/328P --device ATmega8 program" + image, 4,
         "sim:ATmega328/328P: the chip's signature 1E 95 14 (ATmega328/328P) is not that of ATmega8/8A "
         "(1E 93 07). Nothing was written; --force goes on anyway."},
        {"--port sim:ATmega8/8A,signature=FFFFFF --device ATmega8 program" + image, 4,
         "the chip's signature FF FF FF (Unknown device) is not that of ATmega8/8A"},
        {"--port sim:ATmega8/8A,signature=000000 --device ATmega8 erase", 4,
         "the chip's signature 00 00 00 (Unknown device) is not that of ATmega8/8A"},
        {"--port sim:ATmega328/328P --device ATmega8 erase", 4, "Nothing was written"},
        {"--port sim:ATmega328/328P --device ATmega8 program eeprom '" + kBlink + "'", 4, "Nothing was written"},
        {"--port sim:ATmega328/328P --device ATmega8 fuses program SPIEN=1", 4, "Nothing was written"},
        // A locked chip cannot be checked; only an erase opens it.
        {"--port sim:ATmega8/8A,locked=1 --device ATmega8 --no-erase program" + image, 4,
         "the chip is locked (signature 00 01 02), so it cannot be checked to be ATmega8/8A; erase it first."},
        // --force: a warning, and the work is done.
        {"--force --port sim:ATmega328/328P --device ATmega8 program" + image, 0,
         "zelko-cli: warning: sim:ATmega328/328P: the chip's signature 1E 95 14 (ATmega328/328P) is not "
         "that of ATmega8/8A (1E 93 07). Going on (--force)."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args);
        const CliResult r = RunCli(k.args);
        EXPECT_EQ(r.status, k.status) << r.out << r.err;
        EXPECT_TRUE(Contains(r.err, k.err)) << r.err;
        if (k.status != 0) {
            EXPECT_FALSE(Contains(r.out, "Erasing device")) << r.out;
            EXPECT_FALSE(Contains(r.out, "Programming")) << r.out;
        }
    }

    // A locked chip is erased first; once open it tells which it is, and a
    // chip of another device than the one named gets nothing written.
    const CliResult opened = RunCli("--port sim:ATmega328/328P,locked=1 --device ATmega8 program" + image);
    EXPECT_EQ(opened.status, 4) << opened.out << opened.err;
    EXPECT_TRUE(Contains(opened.err, "the chip's signature 1E 95 14 (ATmega328/328P) is not that of ATmega8/8A"))
        << opened.err;
    EXPECT_FALSE(Contains(opened.out, "Programming Flash")) << opened.out;
    const CliResult forced = RunCli("--force --port sim:ATmega328/328P,locked=1 --device ATmega8 program" + image);
    EXPECT_EQ(forced.status, 0) << forced.out << forced.err;
    EXPECT_TRUE(Contains(forced.err, "Going on (--force).")) << forced.err;
    EXPECT_TRUE(Contains(forced.out, "Flash verify: OK (116 bytes verified)")) << forced.out;
}

// A failed verify lists the first differing bytes, expected and read, and how
// many differ in all.
TEST(MemoryCli, VerifyFailuresShowTheBytes)
{
    const CliResult r = RunCli("--port sim:ATmega8/8A verify flash '" + kBlink + "'");
    EXPECT_EQ(r.status, 5);
    EXPECT_TRUE(Contains(r.err, "zelko-cli: error: sim:ATmega8/8A: Flash differs from " + kBlink +
                                    " in 115 bytes; the first:\n"
                                    "  0x00000: expected 0x12, chip 0xFF\n"
                                    "  0x00001: expected 0xC0, chip 0xFF\n"))
        << r.err;
    EXPECT_TRUE(Contains(r.err, "  ... and 105 more\n")) << r.err;

    // An image with bytes past the end of the chip's memory: the chip holds
    // the bytes it has room for, but not the image.
    TempDir dir;
    WriteFile(dir / "beyond.bin", std::string(8192, '\xFF') + "\x77\x77");
    const std::string beyond = (dir / "beyond.bin").string();
    const CliResult longer = RunCli("--port sim:ATmega8/8A verify flash " + ShellQuote(beyond));
    EXPECT_EQ(longer.status, 1) << longer.out << longer.err;
    EXPECT_TRUE(Contains(longer.err, "zelko-cli: error: " + beyond + " holds 8194 bytes, more than the 8192 bytes"))
        << longer.err;
}

// read: the output is checked before the chip is read, '-' is standard
// output, and --hex/--bin hold whatever the name.
TEST(MemoryCli, ReadOutputs)
{
    TempDir dir;
    const std::string port = "--port sim:ATmega8/8A --device ATmega8 ";
    WriteFile(dir / "golden.hex", "GOLD\n");
    std::filesystem::permissions(dir / "golden.hex", std::filesystem::perms::owner_read);
    const bool protectedFileIsRefused = geteuid() != 0;  // root may write anything
    for (const std::string& bad : {(dir / "no/such/dir/x.hex").string(), dir.path().string(), std::string(),
                                   (dir / "golden.hex").string()}) {
        if (bad == (dir / "golden.hex").string() && !protectedFileIsRefused)
            continue;
        SCOPED_TRACE(bad);
        const CliResult r = RunCli(port + "read flash " + ShellQuote(bad));
        EXPECT_EQ(r.status, 6);
        EXPECT_TRUE(Contains(r.err, "zelko-cli: error: ")) << r.err;
        EXPECT_EQ(r.out, "");  // the chip was never asked
    }

    CliResult r = RunCli(port + "read eeprom -");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 11), ":10000000FF") << r.out;
    EXPECT_TRUE(Contains(r.out, ":00000001FF")) << r.out;
    EXPECT_TRUE(Contains(r.err, "Read Eeprom: OK"));  // status lines keep out of the data

    r = RunCli(port + "--bin read eeprom -");
    EXPECT_EQ(r.out, std::string(512, '\xFF'));

    r = RunCli(port + "--bin read eeprom " + ShellQuote((dir / "e.hex").string()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "e.hex"), std::string(512, '\xFF'));
    r = RunCli(port + "--hex read eeprom " + ShellQuote((dir / "e.bin").string()));
    EXPECT_EQ(ReadFile(dir / "e.bin").substr(0, 1), ":");

    // A locked chip answers filler: nothing is saved or compared.
    r = RunCli("--port sim:ATmega8/8A,locked=1 --device ATmega8 read flash " + ShellQuote((dir / "l.bin").string()));
    EXPECT_EQ(r.status, 4);
    EXPECT_TRUE(Contains(r.err, "zelko-cli: error: sim:ATmega8/8A,locked=1: the chip is locked (signature 00 01 02): "
                                "what it answers is not its memory"))
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "l.bin"));
    r = RunCli("--port sim:ATmega8/8A,locked=1 --device ATmega8 verify flash '" + kBlink + "'");
    EXPECT_EQ(r.status, 4);
    EXPECT_TRUE(Contains(r.err, "the chip is locked")) << r.err;
    EXPECT_FALSE(Contains(r.out, "Verifying Flash")) << r.out;
    r = RunCli("--port sim:ATmega8/8A,locked=1 --device ATmega8 blank");
    EXPECT_EQ(r.status, 4);
    EXPECT_TRUE(Contains(r.err, "the chip is locked")) << r.err;
    EXPECT_FALSE(Contains(r.out, "Blank check")) << r.out;

    r = RunCli("--port sim:AT89S51 --device AT89S51 read eeprom " + ShellQuote((dir / "x.bin").string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zelko-cli: error: AT89S51 has no EEPROM\n");

    // No room for the new file (here the process's file size limit): the
    // file already there stays whole, nothing is left beside it, and the
    // program says so instead of being killed halfway.
    WriteFile(dir / "keep.hex", "KEEP\n");
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    r = RunCli(port + "read flash " + ShellQuote((dir / "keep.hex").string()));
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(r.status, 6) << r.err;
    EXPECT_EQ(WithoutProgress(r.err), "zelko-cli: error: cannot write " + (dir / "keep.hex").string() +
                                          ": " + std::strerror(EFBIG) + "\n");
    EXPECT_EQ(ReadFile(dir / "keep.hex"), "KEEP\n");
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string().rfind(".keep.hex", 0), 0u) << e.path();
}

// A board running its firmware: update-firmware asks for it to be switched
// off and on and waits for its bootloader (here the power cycle is zi1sim's
// SIGUSR2), then loads the image; Ctrl-C ends the wait.
TEST(MemoryCli, FirmwareUpdateWaitsForTheBootloader)
{
    if (!Zi1simProcess::Available())
        GTEST_SKIP() << "zi1sim is not built";
    const std::string image = std::string(ZELKO_SOURCE_DIR) + "/src/sim/data/zi1-firmware.bin";
    for (bool powerCycle : {true, false}) {
        SCOPED_TRACE(powerCycle ? "switched off and on" : "Ctrl-C");
        Zi1simProcess sim({"--device", "ATmega8/8A"});
        ASSERT_FALSE(sim.Path().empty());
        TempDir dir;
        const auto out = dir / "out.txt";
        const auto err = dir / "err.txt";
        const std::string command = "exec " + ShellQuote(ZELKO_CLI) + " --yes --port " + ShellQuote(sim.Path()) +
                                    " update-firmware " + ShellQuote(image) + " >" + ShellQuote(out.string()) +
                                    " 2>" + ShellQuote(err.string()) + " </dev/null";
        pid_t pid = -1;
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        for (int i = 0; i < 200 && !Contains(ReadFile(out), "switch the programmer off and on now"); ++i)
            usleep(50 * 1000);
        ASSERT_TRUE(Contains(ReadFile(out), sim.Path() + ": switch the programmer off and on now; waiting up to 60 s"))
            << ReadFile(out) << ReadFile(err);
        usleep(1500 * 1000);  // still waiting: the board runs its firmware
        if (powerCycle)
            sim.Signal(SIGUSR2);
        else
            kill(pid, SIGINT);
        int raw = 0;
        ASSERT_EQ(waitpid(pid, &raw, 0), pid);
        ASSERT_TRUE(WIFEXITED(raw));
        if (powerCycle) {
            EXPECT_EQ(WEXITSTATUS(raw), 0) << ReadFile(out) << ReadFile(err);
            EXPECT_TRUE(Contains(ReadFile(out), "Version successfully updated")) << ReadFile(out);
        } else {
            EXPECT_EQ(WEXITSTATUS(raw), 7);
            EXPECT_EQ(ReadFile(err),
                      "zelko-cli: warning: SIGINT received: stopping after the current block, as with "
                      "Cancel. A second signal ends the program at once.\n"
                      "zelko-cli: error: Waiting for the bootloader cancelled; the update was not "
                      "started.\n");
        }
    }
}

// zi1sim keeps its chip between the commands: program, verify and read back
// the sample program through a pseudo-terminal.
TEST(MemoryCli, ProgramVerifyReadThroughAPseudoTerminal)
{
    if (std::string(ZELKO_SIM_BIN).empty())
        GTEST_SKIP() << "zi1sim is not built";
    Zi1simProcess sim({"--device", "ATmega8/8A"});
    ASSERT_FALSE(sim.Path().empty());
    const std::string port = "--port '" + sim.Path() + "' --speed 230400 ";

    // Over an old image: without the erase the chip keeps the AND of both,
    // which the verify finds; the default erases first.
    TempDir dir;
    WriteFile(dir / "old.bin", std::string(116, '\x0F'));
    CliResult r = RunCli(port + "program flash " + ShellQuote((dir / "old.bin").string()));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = RunCli(port + "-D program flash '" + kBlink + "'");
    EXPECT_EQ(r.status, 5) << r.out << r.err;
    EXPECT_TRUE(Contains(r.err, "Flash differs from")) << r.err;
    r = RunCli(port + "-D -V program flash '" + kBlink + "'");
    EXPECT_EQ(r.status, 0) << r.out << r.err;  // nothing said it would check
    r = RunCli(port + "program flash '" + kBlink + "'");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "Device erased\n")) << r.out;
    r = RunCli(port + "verify flash '" + kBlink + "'");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "Flash verify: OK (116 bytes verified)"));
    r = RunCli(port + "blank");
    EXPECT_EQ(r.status, 1);
    // A broken file leaves the chip as it was.
    r = RunCli(port + "program flash '" + std::string(ZELKO_FIXTURES) + "/badsum.hex'");
    EXPECT_EQ(r.status, 6);
    r = RunCli(port + "verify flash '" + kBlink + "'");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // So does an image file without any byte in it: nothing to write is no
    // reason to erase.
    WriteFile(dir / "empty.bin", "");
    WriteFile(dir / "eof.hex", ":00000001FF\n");
    for (const char* name : {"empty.bin", "eof.hex"}) {
        const std::string empty = (dir / name).string();
        for (const char* command : {"program flash ", "verify flash "}) {
            r = RunCli(port + command + ShellQuote(empty));
            EXPECT_EQ(r.status, 6) << r.out << r.err;
            EXPECT_EQ(r.out, "") << r.out;
            EXPECT_EQ(r.err, "zelko-cli: error: " + empty + " holds no data: nothing was written or compared\n");
        }
    }
    r = RunCli(port + "verify flash '" + kBlink + "'");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // So does an image longer than the chip when nobody agrees to cut it:
    // the question comes before the erase.
    WriteFile(dir / "long.bin", std::string(8192 + 16, '\x55'));
    r = RunCli(port + "program flash " + ShellQuote((dir / "long.bin").string()));
    EXPECT_EQ(r.status, 7) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, Translate(msg::ProgrammingCancelled))) << r.out;
    EXPECT_FALSE(Contains(r.out, "Device erased")) << r.out;
    r = RunCli(port + "verify flash '" + kBlink + "'");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The same program without the last line feed.
    r = RunCli(port + "verify flash '" + std::string(ZELKO_FIXTURES) + "/nofinallf.hex'");
    EXPECT_EQ(r.status, 0) << r.out << r.err;

    r = RunCli(port + "read flash '" + (dir / "back.hex").string() + "'");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = RunCli(port + "verify flash '" + (dir / "back.hex").string() + "'");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace
}  // namespace zelko::test
