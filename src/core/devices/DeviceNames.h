// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a device of the table by the name a person types: the table's name,
// one of the variants it stands for ("ATmega328P" for "ATmega328/328P"), or a
// part id of avrdude's configuration ("m328p", "t13") or the name of that
// part ("ATmega48"), without regard to case.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelko {

// A part id of avrdude's configuration ("m328p"), the part it names
// ("ATmega328P") and that part's signature.
struct PartId {
    const char* id;
    const char* part;
    std::array<uint8_t, 3> signature;
};

// Every part id of avrdude's configuration, supported devices or not.
std::span<const PartId> PartIds();

struct DeviceNameMatch {
    int index = -1;               // the device found; -1 when none or several fit
    std::vector<int> candidates;  // the devices that fit when several do; the
                                  // nearest names when none does
    bool ambiguous = false;       // several fit (the candidates)
    // The name is an avrdude part id (or that part's name) of a chip that no
    // device of the table is: never matched to another chip by its name.
    const PartId* unsupportedPart = nullptr;
};

DeviceNameMatch FindDevice(std::string_view name);

// The device an avrdude part id, or the name of its part, stands for: the
// table entry that holds the part's signature (among several, the one whose
// name the part's begins with, else the first); -1 when no entry holds it or
// the part is not an Atmel chip. `part`, when given, gets the part id found
// (null when the name is none).
int DeviceOfPartName(std::string_view name, const PartId** part = nullptr);

// The names one table entry stands for: "ATmega328/328P" gives "ATmega328" and
// "ATmega328P"; a name without '/' gives itself.
std::vector<std::string> DeviceVariants(const char* tableName);

// The number of single-character insertions, deletions and substitutions that
// turn one word into the other, ignoring case.
int NameDistance(std::string_view a, std::string_view b);

}  // namespace zelko
