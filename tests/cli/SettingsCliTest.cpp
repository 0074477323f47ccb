// SPDX-License-Identifier: GPL-3.0-or-later
// A settings file that is there but cannot be used: zelko-cli names it and
// why, and a port number it would have mapped opens nothing.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "cli/CliTestSupport.h"
#include "core/text/Messages.h"
#include "support/TestSupport.h"

namespace zelko::test {
namespace {

TEST(SettingsCli, AnUnusableSettingsFileIsNamedAndMapsNoPort)
{
    TempDir dir;
    const auto file = dir / "ZELKO" / "zelko.conf";
    const std::string env = "XDG_CONFIG_HOME=" + ShellQuote(dir.path().string());
    std::string random;
    for (int i = 0; i < 64; ++i)
        random += static_cast<char>((i * 89 + 7) % 256);
    struct Case {
        const char* what;
        std::string reason;
    } cases[] = {
        {"random", Translate(msg::NotText)},
        {"utf16", Translate(msg::Utf16Text)},
        {"folder", SystemErrorText(EISDIR)},
        {"fifo", Translate(msg::IsFifo)},
    };
    for (const Case& k : cases) {
        std::filesystem::remove_all(dir / "ZELKO");
        std::filesystem::create_directories(dir / "ZELKO");
        const std::string what = k.what;
        if (what == "random")
            WriteFile(file, random);
        else if (what == "utf16")
            WriteFile(file, std::string("\xFF\xFE[\0P\0o\0r\0t\0s\0]\0\n\0", 18));
        else if (what == "folder")
            std::filesystem::create_directory(file);
        else
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        const std::string warning =
            "zelko-cli: warning: " + Text(msg::SettingsUnusable, file.c_str(), k.reason.c_str()) + "\n";

        CliResult r = RunCli("-P 1 signature", {}, env);
        SCOPED_TRACE(what + "\n" + r.out + r.err);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err.substr(0, warning.size()), warning);
        EXPECT_TRUE(Has(r.err, Text(msg::PortMapUnreadable, 1, file.c_str(), k.reason.c_str())));
        EXPECT_FALSE(Has(r.out + r.err, "/dev/tty"));

        // Without --port the settings give none: no port (exit status 3).
        r = RunCli("signature", {}, env);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err.substr(0, warning.size()), warning);

        // A command that needs no settings still runs, with the warning.
        r = RunCli("devices", {}, env);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, warning);
    }
}

}  // namespace
}  // namespace zelko::test
