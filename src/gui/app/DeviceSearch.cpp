// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/app/DeviceSearch.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/devices/DeviceTable.h"

namespace zelko::gui {

namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

std::string Lower(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '-')
            continue;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Every form a variant is known by, in lower case.
void AddKeys(const std::string& variant, std::vector<std::string>& keys)
{
    const std::string v = Lower(variant);
    keys.push_back(v);
    static const std::pair<const char*, const char*> kShort[] = {
        {"atmega", "m"}, {"attiny", "t"}, {"at", ""}};
    for (const auto& [family, abbreviation] : kShort) {
        if (v.rfind(family, 0) == 0) {
            keys.push_back(abbreviation + v.substr(std::char_traits<char>::length(family)));
            break;
        }
    }
}

}  // namespace

std::vector<std::string> DeviceNameVariants(std::string_view entry)
{
    std::vector<std::string> out;
    const size_t slash = entry.find('/');
    const std::string first(entry.substr(0, slash));
    out.push_back(first);
    if (slash == std::string_view::npos)
        return out;
    const std::string second(entry.substr(slash + 1));
    // The second name replaces the tail of the first that starts a number
    // after a letter, the one whose length is nearest its own:
    // ATmega328/328P, ATmega16U2/16U4, AT90PWM2/3.
    size_t cut = std::string::npos;
    size_t best = std::string::npos;
    for (size_t k = 1; k < first.size(); ++k) {
        if (!IsDigit(first[k]) || !IsAlpha(first[k - 1]))
            continue;
        const size_t distance =
            static_cast<size_t>(std::abs(static_cast<long>(first.size() - k) -
                                         static_cast<long>(second.size())));
        if (distance < best) {
            best = distance;
            cut = k;
        }
    }
    out.push_back(cut == std::string::npos || IsAlpha(second.front()) ? second
                                                                     : first.substr(0, cut) + second);
    return out;
}

std::vector<int> FindDevices(std::string_view query)
{
    const std::string q = Lower(query);
    if (q.empty())
        return {};
    std::vector<std::pair<int, int>> ranked;  // rank, table index
    for (int i = 0; i < kDeviceCount; ++i) {
        const std::string name = DeviceAt(i).name;
        std::vector<std::string> keys{Lower(name)};
        for (const std::string& v : DeviceNameVariants(name))
            AddKeys(v, keys);
        int rank = 3;
        for (const std::string& key : keys) {
            if (key == q)
                rank = std::min(rank, 0);
            else if (key.rfind(q, 0) == 0)
                rank = std::min(rank, 1);
            else if (key.find(q) != std::string::npos)
                rank = std::min(rank, 2);
        }
        if (rank < 3)
            ranked.emplace_back(rank, i);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> out;
    for (const auto& r : ranked)
        out.push_back(r.second);
    return out;
}

}  // namespace zelko::gui
