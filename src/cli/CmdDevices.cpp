// SPDX-License-Identifier: GPL-3.0-or-later
// zelko-cli devices: the built-in device table, one tab-separated line per
// device, for scripts that need a device's name, signature or sizes.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliOptions.h"
#include "cli/CommandRecord.h"
#include "core/text/Messages.h"
#include "core/devices/DeviceTable.h"

namespace zelko::cli {
namespace {

std::string HexTriple(const uint8_t* b)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X", b[0], b[1], b[2]);
    return text;
}

int ListDevices(CliOptions&, const std::vector<std::string>& args)
{
    if (!args.empty())
        return UsageError("devices", Text(msg::TakesNoArguments, "devices"));
    const auto table = DeviceTable();
    // With --json the table is for people: standard output holds the object.
    std::FILE* out = JsonOutput() ? stderr : stdout;
    for (size_t i = 0; i < table.size(); ++i) {
        const DeviceRecord& d = table[i];
        std::fprintf(out, "%zu\t%s\t%s\t%s\t%s\t%d\t%d\t%d\t%d\t%d\t%d\n", i, GroupName(d.group), d.name,
                    HexTriple(d.signature.data()).c_str(), HexTriple(d.signature.data() + 3).c_str(),
                    d.flashSize, d.eepromSize, d.pageWords, d.calibrationCount, d.deviceNo,
                    d.lockFuseTableIndex);
    }
    if (std::fflush(out) != 0 || std::ferror(out)) {
        PrintError(Translate(msg::CannotWriteOutput));
        return kExitFailed;
    }
    return kExitOk;
}

const CliCommandRegistrar kDevices("devices", msg::SummaryDevices, msg::HelpDevices, ListDevices);

}  // namespace
}  // namespace zelko::cli
