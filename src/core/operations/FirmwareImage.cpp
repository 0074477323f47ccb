// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/operations/FirmwareImage.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "core/text/Messages.h"

namespace zelko {
namespace fs = std::filesystem;

namespace {

std::mutex simulatorMutex;

std::function<std::string()>& SimulatorLocator()
{
    static std::function<std::string()> locate;
    return locate;
}

}  // namespace

void RegisterSimulatorFirmwareImage(std::function<std::string()> locate)
{
    std::lock_guard lock(simulatorMutex);
    SimulatorLocator() = std::move(locate);
}

std::string SimulatorFirmwareImage()
{
    std::function<std::string()> locate;
    {
        std::lock_guard lock(simulatorMutex);
        locate = SimulatorLocator();
    }
    return locate ? locate() : std::string();
}

std::optional<FirmwareImage> ReadFirmwareImage(const std::string& path)
{
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec))
        return std::nullopt;
    FirmwareImage image{path, fs::file_size(path, ec), {}};
    if (ec)
        return std::nullopt;
    if (image.fileSize != kFirmwareImageSize)
        return image;  // the wrong size is the caller's message, not a read error
    std::ifstream in(path, std::ios::binary);
    image.bytes.resize(kFirmwareImageSize);
    if (!in.read(reinterpret_cast<char*>(image.bytes.data()), kFirmwareImageSize))
        return std::nullopt;
    return image;
}

std::string FirmwareVersionOf(const std::vector<uint8_t>& image)
{
    // The board's images start with "ZI1F" and the three version characters
    // that the firmware reports ("10c" is shown as 1.0c).
    if (image.size() >= 7 && std::equal(image.begin(), image.begin() + 4, "ZI1F") &&
        std::all_of(image.begin() + 4, image.begin() + 7, [](uint8_t c) { return std::isalnum(c); }))
        return FormatText("%c.%c%c", image[4], image[5], image[6]);
    return kDefaultFirmwareVersion;
}

}  // namespace zelko
