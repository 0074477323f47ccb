// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a device of the table by the name a person types: the table's name,
// one of the variants it stands for ("ATmega328P" for "ATmega328/328P"), or a
// short name in the style of other programmers' part ids ("m328p", "t13"),
// without regard to case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelko {

struct DeviceNameMatch {
    int index = -1;               // the device found; -1 when none or several fit
    std::vector<int> candidates;  // the devices that fit when several do; the
                                  // nearest names when none does
    bool ambiguous = false;       // several fit (the candidates)
};

DeviceNameMatch FindDevice(std::string_view name);

// The names one table entry stands for: "ATmega328/328P" gives "ATmega328" and
// "ATmega328P"; a name without '/' gives itself.
std::vector<std::string> DeviceVariants(const char* tableName);

// The number of single-character insertions, deletions and substitutions that
// turn one word into the other, ignoring case.
int NameDistance(std::string_view a, std::string_view b);

}  // namespace zelko
