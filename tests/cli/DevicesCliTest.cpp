// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "CliTestSupport.h"

namespace {

using zelko::test::CliResult;
using zelko::test::Has;
using zelko::test::RunCli;
using zelko::test::ShellQuote;
using zelko::test::TempDir;

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

TEST(DevicesCli, ListsEveryDeviceInTableOrder)
{
    const CliResult r = RunCli("devices");
    ASSERT_EQ(r.status, 0);
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n');
    const auto lines = Split(r.out, '\n');
    ASSERT_EQ(lines.size(), 86u);
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto fields = Split(lines[i], '\t');
        ASSERT_EQ(fields.size(), 11u) << lines[i];
        EXPECT_EQ(fields[0], std::to_string(i));
    }

    const char* rows[] = {
        "0\tATtiny...\tATtiny13/13A\t1E 90 07\t1E 90 07\t1024\t64\t16\t2\t1\t0",
        "26\tATmega_sub1...\tATmega88A/88PA\t1E 93 0A\t1E 93 0F\t8192\t512\t32\t1\t18\t25",
        "48\tATmega_sub2...\tATmega328PB\t1E 95 16\t1E 95 16\t32768\t1024\t64\t1\t47\t27",
        "66\tATmega_sub2...\tATmega256xRFR2\t1E A8 02\t1E A8 03\t262144\t8192\t128\t1\t78\t35",
        "71\tAT89S...\tAT89S8253\t1E 73 FF\t1E 73 FF\t12288\t2048\t0\t0\t43\t28",
        "72\tAT86...\tAT86RF401\t1E 91 81\t1E 91 81\t2048\t128\t0\t0\t44\t7",
        "80\tAT90...\tAT90USB82\t1E 93 82\t1E 93 82\t8192\t512\t64\t4\t51\t37",
        "85\tATA...\tATA6603/6613\t1E 94 06\t1E 94 06\t16384\t512\t32\t1\t75\t25",
    };
    for (const char* row : rows) {
        const size_t index = std::stoul(row);
        EXPECT_EQ(lines[index], row);
    }
}

TEST(DevicesCli, HelpNamesTheCommandAndExtraWordsAreRefused)
{
    const CliResult help = RunCli("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("  devices "), std::string::npos);

    const CliResult extra = RunCli("devices ATmega8");
    EXPECT_EQ(extra.status, 2);
    EXPECT_EQ(extra.out, "");
}

// --device takes what people type; a name that fits several devices or none
// stops before the board is touched, with the candidates.
TEST(DevicesCli, DeviceChosenByNameVariantOrShortName)
{
    struct Case {
        std::string device;
        int status;
        std::string err;  // part of stderr
    };
    const Case cases[] = {
        {"ATmega328/328P", 0, ""},
        {"ATmega328P", 0, ""},
        {"atmega328p", 0, ""},
        {"m328p", 0, ""},
        {"ATmega324", 2, "the name 'ATmega324' fits several devices: ATmega324A/324PA, ATmega324PB"},
        // avrdude's part id of a chip outside the table is no near name.
        {"m324p", 2, "'m324p' is avrdude's part ATmega324P (signature 1E 95 08), which is not among the supported devices"},
        {"ATmega382P", 2, "unknown device 'ATmega382P'; did you mean: ATmega328/328P"},
        {"Z80", 2, "unknown device 'Z80' (see 'zelko-cli devices')"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.device);
        const CliResult r = RunCli("--port sim:ATmega328/328P --device " + k.device + " signature");
        EXPECT_EQ(r.status, k.status) << r.out << r.err;
        EXPECT_TRUE(Has(r.err, k.err)) << r.err;
        if (k.status == 2) {
            EXPECT_EQ(r.out, "");  // nothing was sent
        }
    }
}

// Without --device (or with --device auto) the chip's signature chooses; a
// chip that names no device, or a locked one, stops.
TEST(DevicesCli, DeviceTakenFromTheChip)
{
    TempDir dir;
    const std::string file = (dir / "chip.bin").string();
    CliResult r = RunCli("--port sim:ATmega328/328P read flash " + ShellQuote(file));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(zelko::test::ReadFile(file).size(), 32768u);  // the 328P's Flash, not the ATmega8's

    r = RunCli("-v --port sim:ATmega328/328P --device auto read flash " + ShellQuote(file));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Device: ATmega328/328P (from the chip's signature 1E 95 14)")) << r.out;

    r = RunCli("--port sim:ATmega8/8A,signature=FFFFFF read flash " + ShellQuote(file + "2"));
    EXPECT_EQ(r.status, 4);
    EXPECT_TRUE(Has(r.err, "answers the signature FF FF FF, which is no device of the table")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(file + "2"));

    r = RunCli("--port sim:ATmega8/8A,locked=1 read flash " + ShellQuote(file + "3"));
    EXPECT_EQ(r.status, 4);
    EXPECT_TRUE(Has(r.err, "the chip is locked (signature 00 01 02)")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(file + "3"));
}

// The chip is asked who it is once per command: the device taken from its
// signature is the chip check's answer too, and a device given is checked
// once; either way one "Signature:" line.
TEST(DevicesCli, OneSignatureLinePerCommand)
{
    TempDir dir;
    const std::string blink = ShellQuote(std::string(ZELKO_FIXTURES) + "/blink.hex");
    const std::string out = ShellQuote((dir / "chip.hex").string());
    const auto count = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    for (const char* device : {"", "--device auto ", "--device ATmega328/328P "}) {
        for (const std::string& command : std::vector<std::string>{"read flash " + out, "verify flash " + blink, "program flash " + blink, "erase", "blank",
              "-U flash:w:" + blink, "-U flash:r:" + out + ":i", "fuses program SPIEN=1"}) {
            SCOPED_TRACE(device + command);
            const CliResult r = RunCli("-v --port sim:ATmega328/328P " + std::string(device) + command);
            EXPECT_NE(r.status, 2) << r.err;
            EXPECT_EQ(count(r.out + r.err, "Signature: 1E 95 14"), 1) << r.out << r.err;
        }
    }
}

}  // namespace
