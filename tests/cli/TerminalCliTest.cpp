// SPDX-License-Identifier: GPL-3.0-or-later
// zelko-cli on a terminal: the progress bar on standard error, fitted to the
// width and ending at 100 %, and questions asked instead of answered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "CliTestSupport.h"

namespace zelko::test {
namespace {

// The lines the terminal shows: each carriage return starts the line anew and
// the "erase line" sequence is dropped.
std::vector<std::string> BarLines(const std::string& terminal)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < terminal.size(); ++i) {
        const char c = terminal[i];
        if (c == '\033' && terminal.compare(i, 3, "\033[K") == 0) {
            i += 2;
        } else if (c == '\r' || c == '\n') {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

size_t Columns(const std::string& s)
{
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

TEST(TerminalCli, ProgressBarFitsTheWidthAndEndsAtHundred)
{
    TempDir dir;
    WriteFile(dir / "big.bin", std::string(30000, '\x5A'));
    for (int columns : {100, 30}) {
        SCOPED_TRACE(columns);
        const TerminalResult r = RunCliOnTerminal(
            "--port sim:ATmega328/328P program flash " + ShellQuote((dir / "big.bin").string()), "", columns);
        EXPECT_EQ(r.status, 0) << r.terminal << r.out;
        const std::vector<std::string> lines = BarLines(r.terminal);
        int bars = 0;
        bool complete = false;
        for (const std::string& line : lines) {
            if (!Has(line, "%"))
                continue;
            ++bars;
            EXPECT_LT(Columns(line), static_cast<size_t>(columns)) << line;
            if (Has(line, "100%") && Has(line, "30000/30000"))
                complete = true;
        }
        EXPECT_GT(bars, 10) << r.terminal;
        EXPECT_TRUE(complete) << r.terminal;
        if (columns >= 100) {
            EXPECT_TRUE(Has(r.terminal, "Programming Flash [")) << r.terminal;
        }
    }
    // Not a terminal: no bar at all, a line at each tenth instead.
    const CliResult plain = RunCli("--port sim:ATmega328/328P program flash " + ShellQuote((dir / "big.bin").string()));
    EXPECT_FALSE(Has(plain.err, "\r")) << plain.err;
    EXPECT_FALSE(Has(plain.err, "[#")) << plain.err;
    EXPECT_TRUE(Has(plain.err, "\nProgramming Flash: 100% (30000 of 30000 bytes)\n")) << plain.err;
}

TEST(TerminalCli, QuestionsAreAskedOnATerminal)
{
    const std::string args = "--port sim:ATmega8/8A,firmware=0,bootloader=1 update-firmware";
    // No is a cancel (exit status 7).
    const TerminalResult no = RunCliOnTerminal(args, "n\n", 80);
    EXPECT_EQ(no.status, 7) << no.terminal;
    EXPECT_TRUE(Has(no.terminal, "Update the programmer's firmware now? [y/N]")) << no.terminal;
    // Enter alone is No, as the prompt shows.
    const TerminalResult enter = RunCliOnTerminal(args, "\n", 80);
    EXPECT_EQ(enter.status, 7) << enter.terminal;
    EXPECT_FALSE(Has(enter.out, "Version successfully updated")) << enter.out;

    const TerminalResult yes = RunCliOnTerminal(args, "y\n", 80);
    EXPECT_EQ(yes.status, 0) << yes.terminal << yes.out;
    EXPECT_TRUE(Has(yes.out, "Version successfully updated")) << yes.out;

    // Without a terminal the safe answer, and a warning that says so.
    const CliResult none = RunCli(args);
    EXPECT_EQ(none.status, 7);
    EXPECT_TRUE(Has(none.err, "zelko-cli: warning: ")) << none.err;
    EXPECT_TRUE(Has(none.err, "answered no")) << none.err;
}

}  // namespace
}  // namespace zelko::test
