// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/devices/DeviceNames.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include "core/devices/DeviceTable.h"

namespace zelko {
namespace {

char Lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string LowerCase(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The family part of a table name, which a variant after '/' leaves out:
// "AT90PWM2/3" stands for AT90PWM2 and AT90PWM3.
constexpr const char* kFamilies[] = {"AT90PWM", "AT90USB", "AT90CAN", "AT86RF",
                                     "AT89S",   "ATtiny",  "ATmega",  "ATA"};

// Part ids as other programmers spell them, and the family each stands for;
// each is followed by the model number.
constexpr std::pair<const char*, const char*> kShortPrefixes[] = {
    {"m", "atmega"}, {"t", "attiny"}, {"usb", "at90usb"}, {"pwm", "at90pwm"},
    {"c", "at90can"}, {"can", "at90can"}, {"89s", "at89s"}, {"s", "at89s"}, {"rf", "at86rf"},
};

std::string ExpandShortName(const std::string& lower)
{
    for (const auto& [shortPrefix, family] : kShortPrefixes) {
        const std::string_view p = shortPrefix;
        if (lower.size() > p.size() && lower.compare(0, p.size(), p) == 0 && IsDigit(lower[p.size()]))
            return std::string(family).append(lower, p.size());
    }
    return {};
}

// A lower-case 'x' in a table name stands for any digit ("AT90USB64x").
bool SameChar(char typed, char inTable)
{
    if (inTable == 'x' && IsDigit(typed))
        return true;
    return Lower(typed) == Lower(inTable);
}

enum class Fit { None, Exact, Prefix };

// How a typed name (lower case) fits one variant. A prefix counts only when
// it holds the whole model number ("atmega329p" for ATmega329PA, not
// "atmega3" for ATmega328P), and not when it ends on a digit that a table
// name's 'x' stands for: "atmega645" is not an ATmega64xRFR2.
Fit FitOf(const std::string& typed, const std::string& variant)
{
    if (typed.size() > variant.size())
        return Fit::None;
    for (size_t i = 0; i < typed.size(); ++i)
        if (!SameChar(typed[i], variant[i]))
            return Fit::None;
    if (typed.size() == variant.size())
        return Fit::Exact;
    const char next = variant[typed.size()];
    const bool hasNumber = std::any_of(typed.begin(), typed.end(), IsDigit);
    const bool endsOnWildcard = variant[typed.size() - 1] == 'x';
    return hasNumber && !IsDigit(next) && next != 'x' && !endsOnWildcard ? Fit::Prefix : Fit::None;
}

bool SignatureIs(const DeviceRecord& d, const std::array<uint8_t, 3>& s)
{
    return SignatureBelongsTo(d, s[0], s[1], s[2]);
}

}  // namespace

std::vector<std::string> DeviceVariants(const char* tableName)
{
    const std::string name = tableName;
    std::vector<std::string> variants;
    size_t slash = name.find('/');
    const std::string first = name.substr(0, slash);
    variants.push_back(first);
    std::string family;
    for (const char* f : kFamilies) {
        if (first.rfind(f, 0) == 0) {
            family = f;
            break;
        }
    }
    while (slash != std::string::npos) {
        const size_t next = name.find('/', slash + 1);
        const std::string part = name.substr(slash + 1, next - slash - 1);
        variants.push_back(std::string(family).append(part));
        slash = next;
    }
    return variants;
}

int NameDistance(std::string_view a, std::string_view b)
{
    // Edits of the optimal string alignment: two neighbouring characters
    // typed the wrong way round count as one mistake.
    const size_t n = a.size();
    const size_t m = b.size();
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
    for (size_t i = 0; i <= n; ++i)
        d[i][0] = static_cast<int>(i);
    for (size_t j = 0; j <= m; ++j)
        d[0][j] = static_cast<int>(j);
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            const int cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) &&
                Lower(a[i - 2]) == Lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

int DeviceOfPartName(std::string_view name, const PartId** found)
{
    if (found)
        *found = nullptr;
    const std::string lower = LowerCase(name);
    const PartId* part = nullptr;
    for (const PartId& p : PartIds()) {
        if (LowerCase(p.id) == lower || LowerCase(p.part) == lower) {
            part = &p;
            break;
        }
    }
    if (!part)
        return -1;
    if (found)
        *found = part;
    // Other makers' chips that copy an AVR's signature are not that AVR.
    if (LowerCase(part->part).rfind("at", 0) != 0)
        return -1;
    const auto table = DeviceTable();
    int first = -1;
    for (size_t i = 0; i < table.size(); ++i) {
        if (!SignatureIs(table[i], part->signature))
            continue;
        if (first < 0)
            first = static_cast<int>(i);
        // Entries that share a signature: the one that names the part.
        for (const std::string& variant : DeviceVariants(table[i].name))
            if (LowerCase(part->part).rfind(LowerCase(variant), 0) == 0)
                return static_cast<int>(i);
    }
    return first;
}

DeviceNameMatch FindDevice(std::string_view typedName)
{
    DeviceNameMatch result;
    const std::string lower = LowerCase(typedName);
    if (lower.empty())
        return result;
    const auto table = DeviceTable();
    for (size_t i = 0; i < table.size(); ++i) {
        if (LowerCase(table[i].name) == lower) {
            result.index = static_cast<int>(i);
            return result;
        }
    }
    // An avrdude part id, or its part's name, is the chip with its signature;
    // one of a chip outside the table is no other chip.
    const PartId* part = nullptr;
    result.index = DeviceOfPartName(lower, &part);
    if (result.index >= 0)
        return result;
    if (part) {
        result.unsupportedPart = part;
        return result;
    }

    std::vector<std::string> tries{lower};
    if (std::string expanded = ExpandShortName(lower); !expanded.empty())
        tries.push_back(expanded);

    std::set<int> exact;
    std::set<int> prefix;
    for (size_t i = 0; i < table.size(); ++i) {
        for (const std::string& variant : DeviceVariants(table[i].name)) {
            for (const std::string& t : tries) {
                const Fit f = FitOf(t, variant);
                if (f == Fit::Exact)
                    exact.insert(static_cast<int>(i));
                else if (f == Fit::Prefix)
                    prefix.insert(static_cast<int>(i));
            }
        }
    }
    for (const std::set<int>& found : {exact, prefix}) {
        if (found.size() == 1) {
            result.index = *found.begin();
            return result;
        }
        if (found.size() > 1) {
            result.candidates.assign(found.begin(), found.end());
            result.ambiguous = true;
            return result;
        }
    }

    // Nothing fits: offer the names within a few typing mistakes.
    std::vector<std::pair<int, int>> near;  // distance, device
    for (size_t i = 0; i < table.size(); ++i) {
        int best = 1 << 20;
        for (const std::string& variant : DeviceVariants(table[i].name))
            for (const std::string& t : tries)
                best = std::min(best, NameDistance(t, variant));
        if (best <= 2)
            near.emplace_back(best, static_cast<int>(i));
    }
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Only the nearest: one mistake away beats two.
    for (size_t k = 0; k < near.size() && k < 6 && near[k].first == near[0].first; ++k)
        result.candidates.push_back(near[k].second);
    return result;
}

}  // namespace zelko
