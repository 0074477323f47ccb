// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/buffers/ProjectSettingsRules.h"

#include <cctype>
#include <cstdio>

namespace zelko {

int ResetStrobePosition(int32_t ms)
{
    for (size_t i = 0; i < kResetStrobeTable.size(); ++i) {
        if (kResetStrobeTable[i] >= ms)
            return static_cast<int>(i);
    }
    return static_cast<int>(kResetStrobeTable.size()) - 1;
}

int32_t ResetStrobeAt(int position)
{
    if (position < 0)
        position = 0;
    const int last = static_cast<int>(kResetStrobeTable.size()) - 1;
    if (position > last)
        position = last;
    return kResetStrobeTable[static_cast<size_t>(position)];
}

std::string CounterAddressText(int32_t address)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(static_cast<uint32_t>(address)));
    return text;
}

std::optional<int32_t> ParseCounterAddress(std::string_view text)
{
    uint32_t value = 0;
    size_t digits = 0;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (!std::isxdigit(c))
            break;
        const uint32_t d = std::isdigit(c) ? c - '0' : (std::tolower(c) - 'a' + 10);
        value = (value << 4) | d;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<int32_t> ParseFieldInteger(std::string_view text)
{
    size_t i = 0;
    auto space = [&] {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
    };
    space();
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        value = value * 10 + (text[i] - '0');
        if (value > 2147483648LL)
            return std::nullopt;
        ++i;
        ++digits;
    }
    space();
    if (digits == 0 || i != text.size())
        return std::nullopt;
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

}  // namespace zelko
