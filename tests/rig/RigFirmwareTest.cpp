// SPDX-License-Identifier: GPL-3.0-or-later
// zelko-cli against the open board's firmware running on a simulated
// ATmega328P (avr-rig), one chip of each programming style: what the program
// says it did must be what the chip holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/commands/Commands.h"
#include "core/devices/DeviceTable.h"
#include "rig/RigSupport.h"
#include "support/TestSupport.h"

namespace {

using zelko::test::CliResult;
using zelko::test::RigProcess;
using zelko::test::ShellQuote;
using zelko::test::TempDir;
using Memory = std::map<uint32_t, uint8_t>;

bool FirmwareBuilt()
{
    return zelko::test::RigBuilt() && !std::string(ZELKO_RIG_FIRMWARE).empty();
}

#define SKIP_WITHOUT_FIRMWARE()                                                             \
    if (!FirmwareBuilt())                                                                   \
        GTEST_SKIP() << "the open board's firmware is not built (avr-gcc and avr-libc are " \
                        "needed, and libsimavr-dev for the rig)"

// An Intel HEX file of the bytes in `m`: data records of up to 16 bytes, an
// extended linear address record wherever the upper 16 bits change.
std::string Hex(const Memory& m)
{
    std::string out;
    auto record = [&](uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
        char buf[16];
        std::snprintf(buf, sizeof buf, ":%02X%04X%02X", static_cast<unsigned>(data.size()),
                      address, type);
        out += buf;
        unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
        for (uint8_t b : data) {
            std::snprintf(buf, sizeof buf, "%02X", b);
            out += buf;
            sum += b;
        }
        std::snprintf(buf, sizeof buf, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        out += buf;
    };
    uint32_t upper = 0;
    for (auto it = m.begin(); it != m.end();) {
        const uint32_t start = it->first;
        if ((start >> 16) != upper) {
            upper = start >> 16;
            record(4, 0, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)});
        }
        std::vector<uint8_t> data;
        uint32_t next = start;
        while (it != m.end() && it->first == next && data.size() < 16 &&
               (next >> 16) == upper) {
            data.push_back(it->second);
            ++it;
            ++next;
        }
        record(0, static_cast<uint16_t>(start), data);
    }
    record(1, 0, {});
    return out;
}

// `n` bytes from `at`, none of them 0xFF, different for every address and seed.
void Fill(Memory& m, uint32_t at, uint32_t n, uint32_t seed)
{
    for (uint32_t i = 0; i < n; ++i)
        m[at + i] = static_cast<uint8_t>(((at + i) * 7 + seed * 13 + ((at + i) >> 8)) % 255);
}

// The memories of the rig's dump: "[flash]" and "[eeprom]" sections of lines
// "ADDRESS: bytes"; bytes not listed are 0xFF.
struct Dump {
    Memory flash;
    Memory eeprom;
    std::string text;
};

Dump ParseDump(const std::string& text)
{
    Dump d;
    d.text = text;
    Memory* section = nullptr;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("[flash]", 0) == 0) {
            section = &d.flash;
        } else if (line.rfind("[eeprom]", 0) == 0) {
            section = &d.eeprom;
        } else if (section && line.size() > 7 && line[6] == ':') {
            uint32_t at = static_cast<uint32_t>(std::stoul(line.substr(0, 6), nullptr, 16));
            std::istringstream bytes(line.substr(7));
            std::string b;
            while (bytes >> b) {
                const auto v = static_cast<uint8_t>(std::stoul(b, nullptr, 16));
                if (v != 0xFF)
                    (*section)[at] = v;
                ++at;
            }
        }
    }
    return d;
}

// The bytes of `image` that are not 0xFF: what an erased chip holds after it.
Memory Programmed(const Memory& image)
{
    Memory m;
    for (const auto& [at, v] : image)
        if (v != 0xFF)
            m[at] = v;
    return m;
}

// The bytes at the image's addresses in a binary file read from the chip,
// and whether every other byte of it is erased.
Memory Extract(const std::string& bin, const Memory& image, bool& restErased)
{
    Memory m;
    restErased = true;
    for (size_t at = 0; at < bin.size(); ++at) {
        const auto v = static_cast<uint8_t>(bin[at]);
        if (image.count(static_cast<uint32_t>(at)))
            m[static_cast<uint32_t>(at)] = v;
        else if (v != 0xFF)
            restErased = false;
    }
    return m;
}

struct Style {
    const char* name;     // test name
    const char* device;   // as the table names it
    int speed;
    Memory flash;
    Memory eeprom;
    bool readWhole;       // blank check and read of the whole Flash (small chips)
    const char* fuses;    // states for fuses program, empty: none
    const char* fusesRead;  // what the summary line shows afterwards
    const char* lock;     // lock state programmed last
};

// The images stay small: a verify reads from address 0 to the image's last
// byte, and the chips of the 19200 bit/s cases are read whole three times.
Style Paged328()
{
    Style s{"ATmega328P_115200", "ATmega328/328P", 115200, {}, {}, true,
            "EESAVE=1 CKDIV8=1", "low 0x72, high 0xF7", "lock=1"};
    Fill(s.flash, 0x0000, 200, 1);   // three pages, the last one partly
    Fill(s.flash, 0x7F80, 128, 2);   // the last page of the chip
    Fill(s.eeprom, 0x0000, 20, 3);
    Fill(s.eeprom, 0x03F8, 8, 4);
    return s;
}

Style Paged8()
{
    Style s{"ATmega8_19200", "ATmega8/8A", 19200, {}, {}, true, "EESAVE=1", "high 0xD7",
            "lock=2"};
    Fill(s.flash, 0x0000, 100, 5);
    Fill(s.flash, 0x00C0, 64, 6);
    Fill(s.eeprom, 0x0010, 12, 7);
    return s;
}

Style ByteMode()
{
    // the AVR that writes its Flash byte by byte
    Style s{"AT86RF401_19200", "AT86RF401", 19200, {}, {}, true, "", "", ""};
    Fill(s.flash, 0x0000, 48, 8);
    Fill(s.flash, 0x00F0, 16, 9);
    Fill(s.eeprom, 0x0000, 10, 10);
    Fill(s.eeprom, 0x007C, 4, 10);
    return s;
}

Style Above128K()
{
    // pages on both sides of the 128 KiB boundary; the program's verify reads
    // 128 KiB back, the rest of the 256 KiB is not read
    Style s{"ATmega2560_115200", "ATmega2560/2561", 115200, {}, {}, false, "EESAVE=1",
            "high 0xD7", "lock=1"};
    Fill(s.flash, 0x00000, 64, 11);
    Fill(s.flash, 0x1FF00, 384, 12);
    Fill(s.eeprom, 0x0FF0, 16, 14);
    return s;
}

Style At89()
{
    // its blank check asks for every byte on its own: at 115200 bit/s, and
    // the 4 KiB one of the two
    Style s{"AT89S51_115200", "AT89S51", 115200, {}, {}, true, "", "", "lock=2"};
    Fill(s.flash, 0x0000, 100, 15);
    Fill(s.flash, 0x00E0, 32, 16);
    return s;
}

// A project for the chip with the fastest SCK (2 MHz): a Flash byte is then
// 16 us on the SPI, well under its time on the line.
std::string SaveProject(const TempDir& dir, const char* device, int spiPeriod)
{
    zelko::test::RecordingUi ui;
    zelko::Commands c(ui);
    c.Bench().Project().DeviceIndex = zelko::FindByName(device);
    c.Bench().Project().SPIPeriod = spiPeriod;
    const std::string path = (dir / "job.zk2").string();
    EXPECT_TRUE(c.Project().SaveProject(path));
    return path;
}

class RigFirmware : public ::testing::TestWithParam<Style (*)()> {};

std::string Describe(const CliResult& r) { return "out:\n" + r.out + "err:\n" + r.err; }

}  // namespace

// One chip through every command: signature, calibration bytes, erase, blank
// check, Flash and EEPROM programmed, verified and read back, fuse and lock
// bits; then the chip itself (the rig's dump) is compared with the images.
TEST_P(RigFirmware, EveryCommandOnOneChip)
{
    SKIP_WITHOUT_FIRMWARE();
    const Style s = GetParam()();
    const zelko::DeviceRecord& device = zelko::DeviceAt(zelko::FindByName(s.device));
    TempDir dir;
    const std::string flashHex = (dir / "flash.hex").string();
    const std::string eepromHex = (dir / "eeprom.eep").string();
    zelko::test::WriteFile(flashHex, Hex(s.flash));
    zelko::test::WriteFile(eepromHex, Hex(s.eeprom));
    const std::string dumpPath = (dir / "chip.txt").string();

    RigProcess rig(ZELKO_RIG_FIRMWARE, {"--device", s.device, "--dump", dumpPath});
    ASSERT_FALSE(rig.Path().empty()) << rig.Errors();
    const std::string base = "-P " + ShellQuote(rig.Path()) + " --project " +
                             ShellQuote(SaveProject(dir, s.device, 0)) + " -b " +
                             std::to_string(s.speed) + " ";
    // lock and fuse bits start from the chip's, not from the project's
    const std::string fusesBase = "-P " + ShellQuote(rig.Path()) + " -p " +
                                  ShellQuote(s.device) + " -b " + std::to_string(s.speed) + " ";
    auto cli = [&](const std::string& args) {
        const CliResult r =
            zelko::test::RunCli((args.rfind("fuses", 0) == 0 ? fusesBase : base) + args);
        EXPECT_EQ(r.status, 0) << args << "\n" << Describe(r);
        return r;
    };

    char signature[64];
    std::snprintf(signature, sizeof signature, "Signature: %02X %02X %02X - %s", device.signature[0],
                  device.signature[1], device.signature[2], device.name);
    EXPECT_NE(cli("signature").out.find(signature), std::string::npos);
    if (device.calibrationCount > 0) {
        // the simulated chip's calibration bytes
        EXPECT_NE(cli("calibration").out.find("A7"), std::string::npos);
    }
    cli("erase");
    if (s.readWhole)
        cli("blank");

    EXPECT_NE(cli("program flash " + ShellQuote(flashHex)).out.find("Flash verify: OK"),
              std::string::npos);
    if (s.readWhole)
        cli("verify flash " + ShellQuote(flashHex));
    if (!s.eeprom.empty()) {
        cli("program eeprom " + ShellQuote(eepromHex));
        cli("verify eeprom " + ShellQuote(eepromHex));
        const std::string back = (dir / "eeprom.bin").string();
        cli("read eeprom --bin " + ShellQuote(back));
        bool restErased = false;
        EXPECT_EQ(Extract(zelko::test::ReadFile(back), s.eeprom, restErased), s.eeprom);
        EXPECT_TRUE(restErased);
    }
    if (s.readWhole) {
        const std::string back = (dir / "flash.bin").string();
        cli("read flash --bin " + ShellQuote(back));
        const std::string bin = zelko::test::ReadFile(back);
        EXPECT_EQ(bin.size(), static_cast<size_t>(device.flashSize));
        bool restErased = false;
        EXPECT_EQ(Extract(bin, s.flash, restErased), s.flash);
        EXPECT_TRUE(restErased);
        // the chip is not blank any more, and the program says so
        EXPECT_EQ(zelko::test::RunCli(base + "blank").status, 1);
        // a byte that differs is found
        Memory wrong = s.flash;
        wrong.rbegin()->second ^= 0x01;
        const std::string wrongHex = (dir / "wrong.hex").string();
        zelko::test::WriteFile(wrongHex, Hex(wrong));
        EXPECT_EQ(zelko::test::RunCli(base + "verify flash " + ShellQuote(wrongHex)).status, 5);  // verify failed
    }

    if (*s.fuses) {
        const CliResult r = cli(std::string("fuses program ") + s.fuses);
        EXPECT_NE(r.out.find(s.fusesRead), std::string::npos) << Describe(r);
        cli(std::string("fuses verify ") + s.fuses);
    }
    if (*s.lock) {
        cli(std::string("fuses program ") + s.lock);
        cli(std::string("fuses verify ") + s.fuses + " " + s.lock);
    }

    ASSERT_EQ(rig.Stop(), 0) << rig.Errors();
    const Dump chip = ParseDump(zelko::test::ReadFile(dumpPath));
    EXPECT_EQ(chip.flash, Programmed(s.flash)) << chip.text;
    EXPECT_EQ(chip.eeprom, Programmed(s.eeprom)) << chip.text;
    if (*s.lock) {
        EXPECT_EQ(chip.text.find("lock FF"), std::string::npos) << chip.text;
    }
    // the firmware kept up with the line
    EXPECT_NE(rig.Errors().find(" 0 overruns, 0 garbled"), std::string::npos) << rig.Errors();
}

INSTANTIATE_TEST_SUITE_P(Styles, RigFirmware,
                         ::testing::Values(&Paged328, &Paged8, &ByteMode, &Above128K, &At89),
                         [](const ::testing::TestParamInfo<Style (*)()>& info) {
                             return std::string(info.param().name);
                         });

// An auto-program job on two chips in turn, as on a production line: erase,
// Flash and EEPROM programmed and verified, a serial number in each that the
// second chip gets one higher; the SPI clock slow enough (150 us) for the
// firmware's software SPI.
TEST(RigFirmwareAutoProgram, SerialNumbersOnTwoChipsThroughTheSoftwareSpi)
{
    SKIP_WITHOUT_FIRMWARE();
    TempDir dir;
    Memory flash;
    Fill(flash, 0x0000, 40, 21);
    for (uint32_t i = 0; i < 4; ++i)
        flash[0x10 + i] = i == 3 ? 0x05 : 0x00;  // serial number 5, big-endian, ends at 0x13
    Memory eeprom{{0, 0x00}, {1, 0x00}, {2, 0x01}, {3, 0x00}};  // 0x100, ends at 3
    zelko::test::WriteFile(dir / "app.hex", Hex(flash));
    zelko::test::WriteFile(dir / "serial.eep", Hex(eeprom));
    zelko::test::RecordingUi ui;
    zelko::Commands c(ui);
    zelko::ProjectSettings& p = c.Bench().Project();
    p.DeviceIndex = zelko::FindByName("ATmega328/328P");
    ASSERT_TRUE(c.Files().LoadFile(c.Bench().Flash(), (dir / "app.hex").string()));
    ASSERT_TRUE(c.Files().LoadFile(c.Bench().Eeprom(), (dir / "serial.eep").string()));
    p.SPIPeriod = 6;
    p.AutoErase = true;
    p.AutoFlashReload = p.AutoFlashProgram = p.AutoFlashVerify = true;
    p.AutoEepromReload = p.AutoEepromProgram = p.AutoEepromVerify = true;
    p.AutoIncrementFlash = true;
    p.AutoIncAddressFlash = 0x13;
    p.AutoIncrement = true;
    p.AutoIncAddress = 3;
    const std::string job = (dir / "job.zk2").string();
    ASSERT_TRUE(c.Project().SaveProject(job));

    for (uint8_t chip = 0; chip < 2; ++chip) {
        SCOPED_TRACE(chip);
        const std::string dumpPath = (dir / "chip.txt").string();
        RigProcess rig(ZELKO_RIG_FIRMWARE, {"--device", "ATmega328/328P", "--dump", dumpPath});
        const CliResult r = zelko::test::RunCli("-P " + ShellQuote(rig.Path()) +
                                                " -b 115200 autoprogram " + ShellQuote(job));
        EXPECT_EQ(r.status, 0) << Describe(r);
        EXPECT_NE(r.out.find("Autoprogram: DONE"), std::string::npos) << Describe(r);
        ASSERT_EQ(rig.Stop(), 0);
        Memory wantFlash = flash;
        wantFlash[0x13] = static_cast<uint8_t>(0x05 + chip);
        Memory wantEeprom = eeprom;
        wantEeprom[3] = chip;
        const Dump d = ParseDump(zelko::test::ReadFile(dumpPath));
        EXPECT_EQ(d.flash, Programmed(wantFlash)) << d.text;
        EXPECT_EQ(d.eeprom, Programmed(wantEeprom)) << d.text;
        // every instruction went bit by bit
        EXPECT_NE(rig.Errors().find(" 0 hardware bytes"), std::string::npos) << rig.Errors();
        EXPECT_NE(rig.Errors().find(" 0 overruns, 0 garbled"), std::string::npos) << rig.Errors();
    }
}
