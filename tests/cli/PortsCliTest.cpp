// SPDX-License-Identifier: GPL-3.0-or-later
// zelko-cli ports: the serial devices present and the ports of the settings,
// each with the number --port takes and whether it can be used.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/link/DeviceAccess.h"
#include "core/link/PortMap.h"
#include "support/TestSupport.h"
#include "CliTestSupport.h"

namespace zelko::test {
namespace {

TEST(PortsCli, ListsEveryPortWithItsNumber)
{
    TempDir config;
    std::filesystem::create_directories(config / "ZELKO");
    const std::string missing = (config / "ttyGone0").string();
    WriteFile(config / "ZELKO" / "zelko.conf",
              "[Ports]\nCOM7=sim:ATmega8/8A\nCOM9=" + missing + "\n");
    const CliResult r = RunCli("ports", {}, "XDG_CONFIG_HOME=" + ShellQuote(config.path().string()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "\n   7  sim:ATmega8/8A (settings value Ports/COM7)\n")) << r.out;
    // A device that is not there says so, in the words the settings dialog uses.
    EXPECT_TRUE(Has(r.out, "\n   9  " + missing + " (settings value Ports/COM9)  " +
                               CheckDeviceAccess(missing).reason + "\n"))
        << r.out;
    // The serial devices present come first, numbered from 1.
    const auto present = DefaultSerialDevices();
    for (size_t i = 0; i < present.size() && i < 6; ++i)
        EXPECT_TRUE(Has(r.out, "   " + std::to_string(i + 1) + "  " + present[i])) << r.out;
    EXPECT_EQ(RunCli("ports now").status, 2);
}

}  // namespace
}  // namespace zelko::test
