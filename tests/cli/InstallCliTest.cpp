// SPDX-License-Identifier: GPL-3.0-or-later
// zelko-cli installed like a Linux tool: cmake --install puts the programs,
// their man pages and bash completion under the prefix, and the installed
// program works from there; the completion offers commands, options, devices.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TestSupport.h"
#include "CliTestSupport.h"

namespace zelko::test {
namespace {

// Runs a shell command; its standard output.
std::string Shell(const std::string& command, int* status = nullptr)
{
    TempDir dir;
    const auto out = dir / "out.txt";
    const int raw = std::system((command + " >" + ShellQuote(out.string()) + " 2>&1").c_str());
    if (status)
        *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return ReadFile(out);
}

TEST(InstallCli, InstallsProgramsManPagesAndCompletion)
{
    TempDir prefix;
    int status = -1;
    const std::string log = Shell(ShellQuote(ZELKO_CMAKE) + " --install " + ShellQuote(ZELKO_BUILD_DIR) +
                                      " --prefix " + ShellQuote(prefix.path().string()),
                                  &status);
    ASSERT_EQ(status, 0) << log;
    for (const char* file : {"bin/zelko-cli", "bin/zi1sim", "share/man/man1/zelko-cli.1",
                             "share/man/man1/zi1sim.1", "share/bash-completion/completions/zelko-cli",
                             "share/bash-completion/completions/zi1sim", "share/zelko/zi1-firmware.bin"})
        EXPECT_TRUE(std::filesystem::exists(prefix / file)) << file << "\n" << log;

    // The installed program runs from there, without the build or source tree.
    const std::string cli = ShellQuote((prefix / "bin" / "zelko-cli").string());
    EXPECT_EQ(Shell(cli + " --version"), "zelko-cli 11.68\n");
    const std::string signature = Shell(cli + " --port sim:ATmega8/8A signature", &status);
    EXPECT_EQ(status, 0) << signature;
    EXPECT_TRUE(Has(signature, "Signature: 1E 93 07 - ATmega8/8A")) << signature;
    // The simulator's board finds its firmware image under the prefix.
    const std::string update =
        Shell(cli + " --yes --port sim:ATmega8/8A,firmware=0,bootloader=1 update-firmware", &status);
    EXPECT_EQ(status, 0) << update;
    EXPECT_TRUE(Has(update, (prefix / "share" / "zelko" / "zi1-firmware.bin").string())) << update;
}

TEST(InstallCli, BashCompletion)
{
    const std::string script = std::string(ZELKO_SOURCE_DIR) + "/data/bash-completion/zelko-cli";
    const std::string bin = std::filesystem::path(ZELKO_CLI).parent_path().string();
    struct Case {
        std::string words;  // the command line, the last word being completed
        std::string expected;
    };
    const Case cases[] = {
        {"zelko-cli pro", "program"},
        {"zelko-cli --dev", "--device"},
        {"zelko-cli -p ATmega32U", "ATmega32U2/32U4 ATmega32U6"},
        {"zelko-cli --device = ATmega3290", "ATmega3290A/3290PA"},
        {"zelko-cli -P sim program ''", "flash eeprom"},
        {"zelko-cli fuses p", "program"},
        {"zelko-cli --speed 92", "921600"},
        {"zelko-cli help up", "update-firmware"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.words);
        const std::string program =
            "source " + ShellQuote(script) + "; PATH=" + ShellQuote(bin) + ":$PATH; " +
            "COMP_WORDS=(" + k.words + "); COMP_CWORD=$((${#COMP_WORDS[@]}-1)); " +
            "_zelko_cli zelko-cli; echo \"${COMPREPLY[*]}\"";
        EXPECT_EQ(Shell("bash -c " + ShellQuote(program)), k.expected + "\n");
    }
}

}  // namespace
}  // namespace zelko::test
