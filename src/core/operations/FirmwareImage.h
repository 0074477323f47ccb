// SPDX-License-Identifier: GPL-3.0-or-later
// The programmer board's firmware image. This program carries none for a real
// board: the user names the image supplied with the board. Only the simulator
// brings its own image, for simulated ports.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelko {

inline constexpr size_t kFirmwareImageSize = 12288;
// Shown as the new version when the image carries none we can read.
inline constexpr const char* kDefaultFirmwareVersion = "10.15";

// The simulator tells where its board's image lies; the update uses it only
// for a simulated port, and only when the user names no image.
void RegisterSimulatorFirmwareImage(std::function<std::string()> locate);
// The registered simulator's image, or empty when there is none.
std::string SimulatorFirmwareImage();

struct FirmwareImage {
    std::string path;
    std::uintmax_t fileSize = 0;
    std::vector<uint8_t> bytes;  // empty unless the file has the image's size
};

// Reads the image at `path`. nullopt when it is missing or cannot be read;
// the size is checked by the caller.
std::optional<FirmwareImage> ReadFirmwareImage(const std::string& path);

// The version the image carries in its header (as "1.0c"), or
// kDefaultFirmwareVersion when it has none.
std::string FirmwareVersionOf(const std::vector<uint8_t>& image);

}  // namespace zelko
