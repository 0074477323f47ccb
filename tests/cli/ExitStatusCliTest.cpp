// SPDX-License-Identifier: GPL-3.0-or-later
// The exit status names the class of a failure, so that a script can tell a
// missing board from a wrong chip, a failed verify, a file and a No. (A stop
// signal's 7 is tested with the signals, in MemoryCliTest.)
#include <gtest/gtest.h>

#include <string>

#include "CliTestSupport.h"
#include "support/TestSupport.h"

namespace zelko::test {
namespace {

const std::string kBlink = std::string(ZELKO_FIXTURES) + "/blink.hex";

TEST(ExitStatusCli, EachClassOfFailureHasItsStatus)
{
    TempDir dir;
    WriteFile(dir / "big.bin", std::string(9000, '\x11'));  // more than an ATmega8 holds
    const std::string m8 = "-p m8 -P 'sim:ATmega8/8A";
    struct Case {
        std::string args;
        int status;
    } const cases[] = {
        {m8 + "' signature", 0},
        {m8 + "' -U flash:w:" + ShellQuote(kBlink), 0},
        // 1: none of the classes below (a block the board did not take)
        {m8 + ",pollfail=1' program flash " + ShellQuote(kBlink), 1},
        {m8 + "' -U hfuse:w:0xF9:m", 1},  // refused by the lock/fuse guard
        // 2: the command line
        {"--speed 12345 signature", 2},
        {m8 + "' program flash", 2},
        {m8 + "' -U flash:q:x.hex", 2},
        // 3: no port, or nothing answers on it
        {"-p m8 signature", 3},
        {"-p m8 -P /dev/zelko-no-such-port signature", 3},
        {"-p m8 -P /dev/zelko-no-such-port -U flash:r:x.hex", 3},
        {m8 + ",firmware=0' signature", 3},
        // 4: another chip, no chip, a locked chip
        {"-p m8 -P 'sim:ATmega328/328P' program flash " + ShellQuote(kBlink), 4},
        {"-p m8 -P 'sim:ATmega328/328P' -U flash:w:" + ShellQuote(kBlink), 4},
        {"-p m8 -P 'sim:ATmega328/328P' signature", 4},
        {m8 + ",empty=1' read flash out.hex", 4},
        {m8 + ",locked=1' read flash out.hex", 4},
        {m8 + ",locked=1,stuck=1' erase", 4},
        // 5: a verify that differs
        {m8 + "' verify flash " + ShellQuote(kBlink), 5},
        {m8 + "' -U flash:v:" + ShellQuote(kBlink), 5},
        {m8 + ",lfuse=0xE1' -U lfuse:v:0xE4:m", 5},
        // 6: a file that cannot be read or written
        {m8 + "' program flash missing.hex", 6},
        {m8 + "' read flash nodir/out.hex", 6},
        {m8 + "' -U eeprom:w:missing.eep", 6},
        {"image info missing.hex", 6},
        // 7: a question answered No (nobody is there to say yes)
        {m8 + "' program flash big.bin", 7},
        {m8 + "' -U flash:w:big.bin", 7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args);
        const CliResult r = RunCli(k.args, dir.path(), "HOME=" + ShellQuote(dir.path().string()));
        EXPECT_EQ(r.status, k.status) << r.out << r.err;
        if (k.status != 0) {
            EXPECT_TRUE(Has(r.err, "zelko-cli: error: ")) << r.err;
        }
    }
}

}  // namespace
}  // namespace zelko::test
