// SPDX-License-Identifier: GPL-3.0-or-later
// The rig itself: a probe firmware drives the board's pins one by one, and
// the simulated chip must answer on them as a chip on a real board would.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "rig/RigSupport.h"
#include "support/TestSupport.h"

namespace {

using zelko::test::RigProcess;
using Bytes = std::vector<uint8_t>;

bool ProbeBuilt() { return zelko::test::RigBuilt() && !std::string(ZELKO_RIG_PROBE).empty(); }

class Line {
public:
    explicit Line(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY))
    {
        SetSpeed(B19200);
    }
    ~Line()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool Open() const { return fd_ >= 0; }
    void SetSpeed(speed_t speed)
    {
        termios tio{};
        tcgetattr(fd_, &tio);
        cfmakeraw(&tio);
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
        tcsetattr(fd_, TCSANOW, &tio);
    }
    // Writes `sent` and reads until `want` bytes came or `ms` passed.
    Bytes Exchange(const Bytes& sent, size_t want, int ms = 3000)
    {
        if (write(fd_, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size()))
            return {};
        Bytes got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            uint8_t buf[256];
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n > 0)
                got.insert(got.end(), buf, buf + n);
        }
        return got;
    }
    Bytes Spi(char how, uint8_t a, uint8_t b, uint8_t c, uint8_t d = 0)
    {
        return Exchange({static_cast<uint8_t>(how), a, b, c, d}, 4);
    }
    void Reset(bool high) { EXPECT_EQ(Exchange({'R', high ? uint8_t{1} : uint8_t{0}}, 1), Bytes{'r'}); }

private:
    int fd_;
};

}  // namespace

// Both of the board's SPIs reach the chip, an AVR only after a positive pulse
// on RESET, an AT89S while RESET is high; the SCK the firmware chose is the
// SCK the bytes take.
TEST(RigProbe, TheChipAnswersOnBothSpisAsItsResetLineSays)
{
    if (!ProbeBuilt())
        GTEST_SKIP() << "avr-gcc is not installed: the probe firmware cannot be built";
    struct Case {
        const char* device;
        bool avr;
        Bytes signature;
    };
    for (const Case& c : {Case{"ATmega8/8A", true, {0x1E, 0x93, 0x07}},
                          Case{"AT89S52", false, {0x1E, 0x52, 0x06}}}) {
        SCOPED_TRACE(c.device);
        RigProcess rig(ZELKO_RIG_PROBE, {"--device", c.device});
        Line line(rig.Path());
        ASSERT_TRUE(line.Open()) << rig.Path();
        EXPECT_EQ(line.Exchange({'E', 'A'}, 1), Bytes{'A'});
        // not listening yet: MISO stays high
        if (!c.avr)
            line.Reset(false);
        EXPECT_EQ(line.Spi('H', 0xAC, 0x53, 0x00), Bytes(4, 0xFF));
        if (c.avr) {
            line.Reset(false);
            line.Reset(true);
            line.Reset(false);
            EXPECT_EQ(line.Spi('H', 0xAC, 0x53, 0x00), (Bytes{0xFF, 0xAC, 0x53, 0x00}));
        } else {
            line.Reset(true);
            EXPECT_EQ(line.Spi('S', 0xAC, 0x53, 0x00)[3], 0x69);
        }
        for (uint8_t i = 0; i < 3; ++i) {
            for (char how : {'H', 'S'}) {
                SCOPED_TRACE(how);
                const Bytes got = c.avr ? line.Spi(how, 0x30, 0x00, i) : line.Spi(how, 0x28, i, 0x00);
                ASSERT_EQ(got.size(), 4u);
                EXPECT_EQ(got[3], c.signature[i]);
                if (c.avr) {
                    EXPECT_EQ(got[2], 0x00);  // the echo of the second byte
                }
            }
        }
        if (!c.avr) {
            line.Reset(false);  // running again: not listening
            EXPECT_EQ(line.Spi('H', 0x28, 0x00, 0x00), Bytes(4, 0xFF));
        }
        EXPECT_EQ(rig.Stop(), 0);
        // the probe runs its hardware SPI at F_CPU/8
        EXPECT_NE(rig.Errors().find("SCK 0.500-0.500 us"), std::string::npos) << rig.Errors();
        EXPECT_NE(rig.Errors().find(" 0 overruns, 0 garbled"), std::string::npos) << rig.Errors();
    }
}

// A stray byte puts the chip out of step until a reset edge restarts the
// instruction, as on a real chip: the programmer sees a wrong echo.
TEST(RigProbe, AResetEdgePutsTheChipBackInStep)
{
    if (!ProbeBuilt())
        GTEST_SKIP() << "avr-gcc is not installed: the probe firmware cannot be built";
    RigProcess rig(ZELKO_RIG_PROBE, {"--device", "ATmega328/328P"});
    Line line(rig.Path());
    ASSERT_TRUE(line.Open());
    line.Reset(false);
    line.Reset(true);
    line.Reset(false);
    EXPECT_EQ(line.Spi('H', 0xAC, 0x53, 0x00)[2], 0x53);
    EXPECT_EQ(line.Exchange({'h', 0x00}, 1).size(), 1u);
    EXPECT_NE(line.Spi('H', 0x30, 0x00, 0x00)[2], 0x00);
    line.Reset(true);
    line.Reset(false);
    EXPECT_EQ(line.Spi('H', 0xAC, 0x53, 0x00)[2], 0x53);
    EXPECT_EQ(line.Spi('H', 0x30, 0x00, 0x01), (Bytes{0xFF, 0x30, 0x00, 0x95}));
    EXPECT_EQ(rig.Stop(), 0);
}

// The line: bytes at another speed than the firmware's UART arrive garbled, a
// speed switch after the last byte is out loses nothing, bytes the firmware
// does not read in time are lost beyond the UART's buffer; the chip's state
// is dumped at exit.
TEST(RigProbe, LineSpeedsOverrunsAndTheDump)
{
    if (!ProbeBuilt())
        GTEST_SKIP() << "avr-gcc is not installed: the probe firmware cannot be built";
    zelko::test::TempDir dir;
    const std::string dump = (dir / "chip.txt").string();
    RigProcess rig(ZELKO_RIG_PROBE, {"--device", "ATmega8/8A", "--dump", dump});
    Line line(rig.Path());
    ASSERT_TRUE(line.Open());

    // three bytes wait in the UART (two in its buffer, one in its shift
    // register); of ten sent while the firmware is busy, seven are lost
    Bytes busy{'W'};
    busy.insert(busy.end(), 10, 'x');
    EXPECT_EQ(line.Exchange(busy, 1), Bytes{3});

    line.SetSpeed(B115200);
    const Bytes wrong = line.Exchange({'E', 'A'}, 1, 300);
    EXPECT_NE(wrong, Bytes{'A'});
    line.SetSpeed(B19200);
    usleep(50'000);
    EXPECT_EQ(line.Exchange({'B'}, 1), Bytes{'b'});
    line.SetSpeed(B115200);
    // The probe switches its UART once its reply has left the shift
    // register; on a loaded machine the simulation may not have reached that
    // instant when the reply arrives here, so give it a moment, as the
    // program does after every speed switch.
    usleep(100'000);
    EXPECT_EQ(line.Exchange({'E', 'Z'}, 1), Bytes{'Z'});

    // an EEPROM byte written, for the dump
    line.Reset(false);
    line.Reset(true);
    line.Reset(false);
    EXPECT_EQ(line.Spi('H', 0xAC, 0x53, 0x00)[2], 0x53);
    line.Spi('S', 0xC0, 0x00, 0x02, 0x5A);
    EXPECT_EQ(rig.Stop(), 0);
    const std::string text = zelko::test::ReadFile(dump);
    EXPECT_NE(text.find("device ATmega8/8A"), std::string::npos) << text;
    EXPECT_NE(text.find("[eeprom] 512 bytes"), std::string::npos) << text;
    EXPECT_NE(text.find("000000: FF FF 5A FF"), std::string::npos) << text;
    EXPECT_NE(rig.Errors().find(" 7 overruns"), std::string::npos) << rig.Errors();
}

TEST(RigProbe, RefusesBadArguments)
{
    if (!zelko::test::RigBuilt())
        GTEST_SKIP() << "avr-rig is not built";
    const std::string rig = ZELKO_RIG_BIN;
    for (const std::string args : {"", "--device ATmega9 --firmware /dev/null",
                                   "--device ATmega8 --colour blue", "--device ATmega8 --firmware"}) {
        const int status = std::system((rig + " " + args + " >/dev/null 2>&1").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args;
    }
    // a file that is not an AVR program is refused when it is loaded
    const int status =
        std::system((rig + " --device ATmega8 --firmware " ZELKO_FIXTURES "/blink.hex >/dev/null 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}
