// SPDX-License-Identifier: GPL-3.0-or-later
// zelko-cli's identification commands and how it reports a board or a port
// that fails: one "zelko-cli: error:" line on stderr naming the port and why.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "core/text/Messages.h"
#include "support/TestSupport.h"
#include "CliTestSupport.h"

namespace zelko::test {
namespace {

// Every line of stderr is one message with the program's prefix, or progress.
void ExpectErrorLines(const std::string& err)
{
    size_t start = 0;
    while (start < err.size()) {
        const size_t end = err.find('\n', start);
        const std::string line = err.substr(start, end - start);
        EXPECT_TRUE(line.rfind("zelko-cli: error: ", 0) == 0 || line.rfind("zelko-cli: warning: ", 0) == 0 ||
                    line.rfind("Try 'zelko-cli", 0) == 0 || IsProgressLine(line))
            << line;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

TEST(LinkCli, SignatureOfASimulatedChip)
{
    const CliResult r = RunCli("--port sim:ATmega8/8A signature");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Reading signature\nSignature: 1E 93 07 - ATmega8/8A\n");
    EXPECT_EQ(r.err, "");

    // -v adds the steps of the session; -q leaves the result alone.
    const CliResult verbose = RunCli("-v --port sim:ATmega8/8A signature");
    EXPECT_EQ(verbose.out,
              "Reading signature\nReset strobe... (20 ms)\nConnection accepted\n"
              "Signature: 1E 93 07 - ATmega8/8A\n");
    const CliResult quiet = RunCli("-q --port sim:ATmega8/8A signature");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "Signature: 1E 93 07 - ATmega8/8A\n");
    // an empty socket answers FF FF FF: no chip of the table, and no result
    const CliResult empty = RunCli("-q --port sim:ATmega8/8A,empty=1 signature");
    EXPECT_EQ(empty.status, 4);
    EXPECT_EQ(empty.out, "");
    EXPECT_TRUE(Has(empty.err, "FF FF FF")) << empty.err;
}

// signature exits 0 only for a chip of the table, and the one --device names;
// 4 for another chip, none, or a locked one.
TEST(LinkCli, SignatureExitStatus)
{
    struct Case {
        std::string args;
        int status;
        std::string out;  // a line of stdout: the bytes are printed either way
        std::string err;  // a part of stderr
    };
    const Case cases[] = {
        {"--port sim:ATmega328/328P --device m328p signature", 0, "Signature: 1E 95 14 - ATmega328/328P", ""},
        {"--port sim:ATmega328/328P --device ATmega8 signature", 4, "Signature: 1E 95 14 - ATmega328/328P",
         "is not that of ATmega8/8A (1E 93 07)"},
        {"--port sim:ATmega8/8A,signature=FFFFFF signature", 4, "Signature: FF FF FF - Unknown device",
         "which is no device of the table"},
        {"--port sim:ATmega8/8A,signature=000000 signature", 4, "Signature: 00 00 00 - Unknown device",
         "which is no device of the table"},
        {"--port sim:ATmega8/8A,locked=1 signature", 4, "Device is locked", "the chip is locked (signature 00 01 02)"},
        // The AT89S chips answer only their own signature instructions.
        {"--port sim:AT89S52 signature", 0, "Signature: 1E 52 06 - AT89S52", ""},
        {"--port sim:AT89S8253 signature", 0, "Signature: 1E 73 FF - AT89S8253", ""},
        {"--port sim:AT89S2051 program flash " + ShellQuote(std::string(ZELKO_FIXTURES) + "/blink.hex"), 0,
         "Flash verify: OK (116 bytes verified)", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args);
        const CliResult r = RunCli(k.args);
        EXPECT_EQ(r.status, k.status) << r.out << r.err;
        EXPECT_TRUE(Has(r.out, k.out + "\n")) << r.out;
        EXPECT_TRUE(Has(r.err, k.err)) << r.err;
        ExpectErrorLines(r.err);
    }
}

TEST(LinkCli, PortsThatFailSayWhichDeviceAndWhy)
{
    const CliResult noFirmware = RunCli("--port sim:ATmega8/8A,firmware=0 signature");
    EXPECT_EQ(noFirmware.status, 3);
    EXPECT_TRUE(Has(noFirmware.err, "zelko-cli: error: sim:ATmega8/8A,firmware=0: " +
                                        std::string(Translate(msg::ProgrammerNoFirmwareShould))))
        << noFirmware.err;

    const CliResult missing = RunCli("--port /nonexistent/ttyUSB7 signature");
    EXPECT_EQ(missing.status, 3);
    EXPECT_EQ(missing.err,
              "zelko-cli: error: Cannot open /nonexistent/ttyUSB7: No such file or directory\n");

    // Held by another program: the port is busy.
    TempDir dir;
    const auto device = dir / "ttyFake0";
    WriteFile(device, "");
    const int fd = open(device.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const CliResult busy = RunCli("--port " + ShellQuote(device.string()) + " signature");
    close(fd);
    EXPECT_EQ(busy.status, 3);
    EXPECT_TRUE(Has(busy.err, "zelko-cli: error: Cannot open " + device.string())) << busy.err;
    ExpectErrorLines(busy.err);

    // No port given and none in the settings: an error before anything.
    const CliResult noPort = RunCli("signature");
    EXPECT_EQ(noPort.status, 3);
    EXPECT_TRUE(Has(noPort.err, "zelko-cli: error: no programmer port")) << noPort.err;
    EXPECT_EQ(noPort.out, "");

    // A board that stops answering, and one that answers something else.
    const CliResult silent = RunCli("--port sim:ATmega8/8A,noreply=5:2 --device m8 signature");
    EXPECT_EQ(silent.status, 3);
    EXPECT_EQ(silent.err, "zelko-cli: error: sim:ATmega8/8A,noreply=5:2: " + std::string(Translate(msg::ErrorReadingSignature)) +
                              " (the board did not answer)\n");
    const CliResult wrong = RunCli("--port sim:ATmega8/8A,wrongreply=Q:1 --device m8 signature");
    EXPECT_EQ(wrong.status, 3);
    EXPECT_EQ(wrong.err, "zelko-cli: error: sim:ATmega8/8A,wrongreply=Q:1: " + std::string(Translate(msg::ConnectionError)) +
                             " (the board answered, but not as expected)\n");
}

TEST(LinkCli, CalibrationAndBoardInfo)
{
    const CliResult cal = RunCli("--port sim:ATtiny13/13A,cal=5A4F --device t13 calibration");
    EXPECT_EQ(cal.status, 0) << cal.err;
    EXPECT_TRUE(Has(cal.out, "Calibration bytes: 5A 4F\n")) << cal.out;
    EXPECT_TRUE(Has(cal.out, "    1 MHz: 0x5A\n    2 MHz: 0x4F\n")) << cal.out;
    EXPECT_EQ(cal.err, "");

    // Without --device the chip says which it is.
    const CliResult fromChip = RunCli("--port sim:ATtiny13/13A,cal=5A4F calibration");
    EXPECT_EQ(fromChip.status, 0) << fromChip.err;
    EXPECT_TRUE(Has(fromChip.out, "Calibration bytes: 5A 4F\n")) << fromChip.out;

    const CliResult info = RunCli("--port sim info");
    EXPECT_EQ(info.status, 0);
    // the board's name once, then its details
    EXPECT_EQ(info.out, "ZI1 programmer ZK-01 (simulated)\nVoltage: 3.3 ... 5.0 V\n"
                        "Serial number: 20 26 12 00 01\n");

    // A board that stops answering halfway is an error on standard error,
    // also with -q, never a result on standard output.
    for (const char* args : {"-q --port sim:ATmega8/8A,noreply=5:4 calibration",
                             "-q --port sim:ATmega8/8A,noreply=N:1 info",
                             "-q --port sim:ATmega8/8A,noreply=@:1 info"}) {
        SCOPED_TRACE(args);
        const CliResult failed = RunCli(args);
        EXPECT_EQ(failed.status, 3);
        EXPECT_EQ(failed.out, "");
        EXPECT_TRUE(Has(failed.err, "zelko-cli: error: sim:ATmega8/8A,noreply=")) << failed.err;
        EXPECT_TRUE(Has(failed.err, "(the board did not answer)\n")) << failed.err;
    }

    const CliResult none = RunCli("--port sim --device AT89S52 calibration");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "zelko-cli: error: AT89S52 has no calibration bytes\n");
}

}  // namespace
}  // namespace zelko::test
