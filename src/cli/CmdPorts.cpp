// SPDX-License-Identifier: GPL-3.0-or-later
// zelko-cli ports: the serial devices present and the port number each is
// reached by, with what the system knows of them (the /dev/serial/by-id name,
// USB vendor, product and serial number) and whether this user may open them.
// Nothing is opened: opening a port toggles its modem lines, which resets some
// boards.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliOptions.h"
#include "core/text/Messages.h"
#include "core/storage/IniFile.h"
#include "core/storage/SettingsStore.h"
#include "core/link/DeviceAccess.h"
#include "core/link/PortMap.h"

namespace zelko::cli {
namespace {

namespace fs = std::filesystem;

// The highest port number looked up in the settings' Ports section.
constexpr int kMaxSettingsPort = 64;

std::string ReadLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

struct UsbInfo {
    std::string vendorId, productId, manufacturer, product, serial;
};

// Walks up from the tty's device in sysfs to the USB device that carries it.
std::optional<UsbInfo> UsbInfoOf(const std::string& devicePath)
{
    const fs::path name = fs::path(devicePath).filename();
    std::error_code ec;
    fs::path dir = fs::canonical(fs::path("/sys/class/tty") / name / "device", ec);
    if (ec)
        return std::nullopt;
    for (int depth = 0; depth < 6 && dir.has_parent_path() && dir != dir.root_path(); ++depth) {
        if (fs::exists(dir / "idVendor", ec)) {
            UsbInfo u;
            u.vendorId = ReadLine(dir / "idVendor");
            u.productId = ReadLine(dir / "idProduct");
            u.manufacturer = ReadLine(dir / "manufacturer");
            u.product = ReadLine(dir / "product");
            u.serial = ReadLine(dir / "serial");
            return u;
        }
        dir = dir.parent_path();
    }
    return std::nullopt;
}

std::string AccessText(const std::string& devicePath)
{
    const DeviceAccess access = CheckDeviceAccess(devicePath);
    return access.Usable() ? std::string(Translate(msg::PortAccessOk)) : access.reason;
}

int ListPorts(CliOptions&, const std::vector<std::string>& args)
{
    if (!args.empty())
        return UsageError("ports", Text(msg::TakesNoArguments, "ports"));

    // Port N opens the settings value Ports/COM<N> when there is one, else the
    // N-th serial device present.
    const std::vector<std::string> present = DefaultSerialDevices();
    // Read once: the lookups below would each read the file again.
    IniFile settings;
    settings.Load(SettingsStore::DefaultPath());
    int last = static_cast<int>(present.size());
    for (int n = 1; n <= kMaxSettingsPort; ++n)
        if (!settings.ReadString("Ports", "COM" + std::to_string(n), "").empty())
            last = std::max(last, n);
    if (last == 0) {
        PrintStatus(Translate(msg::PortsNone));
        return kExitOk;
    }
    PrintData(Translate(msg::PortsHeader));
    for (int n = 1; n <= last; ++n) {
        const std::string device = SettingsPortDevice(n);
        if (device.empty())
            continue;
        const std::string key = "COM" + std::to_string(n);
        const bool fromSettings = !settings.ReadString("Ports", key, "").empty();
        const bool isSim = IsSimPortName(device);
        std::string line = FormatText("%4d  %s", n, device.c_str());
        if (fromSettings)
            line.append(" ").append(Text(msg::PortSettingsValue, key.c_str()));
        if (!isSim)
            line.append("  ").append(AccessText(device));
        PrintData(line);
        if (isSim)
            continue;
        if (const std::string byId = SerialByIdLink(device); !byId.empty())
            PrintData("      " + byId);
        if (const auto usb = UsbInfoOf(device)) {
            std::string text = "      USB " + usb->vendorId + ":" + usb->productId;
            for (const std::string* part : {&usb->manufacturer, &usb->product})
                if (!part->empty())
                    text += " " + *part;
            if (!usb->serial.empty())
                text += Text(msg::PortUsbSerial, usb->serial.c_str());
            PrintData(text);
        }
    }
    PrintStatus(Translate(msg::PortsFootnote));
    return kExitOk;
}

const CliCommandRegistrar kPorts("ports", msg::SummaryPorts, msg::HelpPorts, ListPorts);

}  // namespace
}  // namespace zelko::cli
