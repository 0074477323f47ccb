// SPDX-License-Identifier: GPL-3.0-or-later
// zelko-cli fuses read names what the clock-select fuses select.
#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"
#include "CliTestSupport.h"

namespace zelko::test {
namespace {

TEST(ClockCli, FusesReadSaysWhatTheClockFusesSelect)
{
    TempDir dir;
    struct Case {
        const char* port;
        const char* device;
        const char* line;
    } cases[] = {
        {"sim:ATmega328/328P,lfuse=0x62,hfuse=0xD9,efuse=0xFF", "m328p",
         "Clock: CKSEL 0010, SUT 10 — the internal RC oscillator, 8 MHz, divided by 8 at start-up "
         "(CKDIV8)\n"},
        {"sim:ATmega8/8A,lfuse=0xE0,hfuse=0xD9", "ATmega8/8A",
         "Clock: CKSEL 0000, SUT 10, CKOPT 1 — an external clock on XTAL1\n"},
        {"sim:ATtiny13/13A,lfuse=0x6A,hfuse=0xFF", "ATtiny13/13A",
         "Clock: CKSEL 10, SUT 10 — the internal RC oscillator, 9.6 MHz, divided by 8 at start-up "
         "(CKDIV8)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        const CliResult r = RunCli(std::string("--port '") + c.port + "' --device '" + c.device +
                                       "' fuses read",
                                   dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    }
    // A chip without clock-select fuses prints no clock line.
    const CliResult at89 = RunCli("--port 'sim:AT89S51' --device AT89S51 fuses read", dir.path());
    EXPECT_EQ(at89.status, 0) << at89.err;
    EXPECT_EQ(at89.out.find("Clock:"), std::string::npos) << at89.out;
}

}  // namespace
}  // namespace zelko::test
