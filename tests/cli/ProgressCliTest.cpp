// SPDX-License-Identifier: GPL-3.0-or-later
// Progress when standard error is a pipe or a log: a line at every tenth of
// each stage, each board of a gang with its port; --quiet has none. A run
// stopped halfway says how far the chip got.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "core/text/Messages.h"
#include "support/TestSupport.h"
#include "CliTestSupport.h"

namespace zelko::test {
namespace {

// The progress lines of one stage, as the percentages they show.
std::vector<int> Percents(const std::string& err, const std::string& stageLine)
{
    std::vector<int> seen;
    const std::regex line("^" + stageLine + ": ([0-9]+)% \\(([0-9]+) of ([0-9]+) bytes\\)$");
    for (const std::string& l : SplitLines(err)) {
        std::smatch m;
        if (std::regex_match(l, m, line))
            seen.push_back(std::stoi(m[1]));
    }
    return seen;
}

std::string WriteImage(const TempDir& dir, size_t size)
{
    std::string image(size, '\0');
    for (size_t i = 0; i < size; ++i)
        image[i] = static_cast<char>(i * 13 + 1);
    const std::string path = (dir / "image.bin").string();
    WriteFile(path, image);
    return path;
}

TEST(ProgressCli, LinesEveryTenthOnAPipeAndNoneWithQuiet)
{
    TempDir dir;
    const std::string image = WriteImage(dir, 8192);
    const CliResult r = RunCli("--port sim:ATmega8/8A --bin program flash " + ShellQuote(image));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<int> tenths{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    for (const char* stage : {"Programming Flash", "Verifying Flash"}) {
        const std::vector<int> seen = Percents(r.err, stage);
        // one line per tenth, in order; a tenth may be passed over when a
        // step covers more, never shown twice
        ASSERT_GE(seen.size(), 6u) << stage << "\n" << r.err;
        EXPECT_EQ(seen.front(), 0) << stage;
        EXPECT_EQ(seen.back(), 100) << stage;
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_GT(seen[i] / 10, seen[i - 1] / 10) << stage << "\n" << r.err;
    }
    EXPECT_TRUE(Has(r.err, "Programming Flash: 100% (8192 of 8192 bytes)\n")) << r.err;
    EXPECT_FALSE(Has(r.err, "error")) << r.err;

    const CliResult quiet =
        RunCli("--quiet --port sim:ATmega8/8A --bin program flash " + ShellQuote(image));
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

TEST(ProgressCli, AFailedStageDoesNotClaimItsEnd)
{
    TempDir dir;
    const std::string image = WriteImage(dir, 4096);
    // the board stops answering in the middle of the verify
    const CliResult r =
        RunCli("--port 'sim:ATmega8/8A,noreply=}:20' --bin program flash " + ShellQuote(image));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, "Programming Flash: 100%")) << r.err;
    const std::vector<int> verify = Percents(r.err, "Verifying Flash");
    ASSERT_FALSE(verify.empty()) << r.err;
    EXPECT_LT(verify.back(), 100) << r.err;
}

}  // namespace
}  // namespace zelko::test
