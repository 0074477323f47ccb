// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a device by what a person types: part of its name ("2560",
// "tiny85") or the short form common on the bench ("m328" for ATmega328,
// "t85" for ATtiny85), in any letter case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelko::gui {

// The single chip names a device entry stands for: "ATmega328/328P" is
// ATmega328 and ATmega328P.
std::vector<std::string> DeviceNameVariants(std::string_view entry);

// Table indexes of the devices matching `query`: an exact name or short form
// first, then names starting with it, then names containing it, each in table
// order. Nothing for an empty query.
std::vector<int> FindDevices(std::string_view query);

}  // namespace zelko::gui
