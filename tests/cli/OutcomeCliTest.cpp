// SPDX-License-Identifier: GPL-3.0-or-later
// What zelko-cli prints agrees with its exit status: a run that prints an
// error line fails, and a run that succeeds says what went wrong on the way
// as warnings.
#include <gtest/gtest.h>

#include <string>

#include "cli/CliTestSupport.h"
#include "core/text/Messages.h"
#include "support/TestSupport.h"

namespace zelko::test {
namespace {

const std::string kBlink = std::string(ZELKO_FIXTURES) + "/blink.hex";

// Board faults at every stage of a few commands: whatever the outcome, an
// "error:" line and exit status 0 never come together, and a failure says why.
TEST(OutcomeCli, AnErrorLineMeansTheCommandFailed)
{
    struct Case {
        std::string faults;  // sim options
        std::string command;
        int status;
    } cases[] = {
        // The signature read before the erase: nothing may be written, and
        // the board that stopped answering is the reason (exit status 3).
        {"noreply=5:1", "erase", 3},
        {"noreply=5:2", "program flash '" + kBlink + "'", 3},
        // The one after the erase: the erase was acknowledged, only its check
        // is missing; programming then verifies what it wrote.
        {"noreply=5:4", "erase", 0},
        {"noreply=5:5", "program flash '" + kBlink + "'", 0},
        {"truncate=5:6", "program flash '" + kBlink + "'", 0},
        // Transfers that lose a block.
        {"noreply=}:2", "read flash -", 1},
        {"pollfail=1", "program flash '" + kBlink + "'", 1},
        {"noreply=}:1", "verify flash '" + kBlink + "'", 1},
    };
    for (const Case& k : cases) {
        const CliResult r = RunCli("-p m8 --port 'sim:ATmega8/8A," + k.faults + "' " + k.command);
        SCOPED_TRACE(k.faults + " " + k.command + "\n" + r.out + r.err);
        EXPECT_EQ(r.status, k.status);
        if (k.status == 0) {
            EXPECT_FALSE(Has(r.err, "zelko-cli: error:"));
            EXPECT_TRUE(Has(r.err, "zelko-cli: warning: "));
        } else {
            EXPECT_TRUE(Has(r.err, "zelko-cli: error: "));
        }
    }
}

TEST(OutcomeCli, ALostSignatureAfterTheEraseIsAWarning)
{
    const CliResult r = RunCli("-p m8 --port 'sim:ATmega8/8A,noreply=5:4' erase");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, std::string("zelko-cli: warning: ") + Translate(msg::ErrorReadingSignature) + "\n");
    EXPECT_TRUE(Has(r.out, Translate(msg::ErasedSignatureNotChecked))) << r.out;
}

}  // namespace
}  // namespace zelko::test
