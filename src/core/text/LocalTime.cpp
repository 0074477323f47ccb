// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text/LocalTime.h"

#include <ctime>

namespace zelko {

std::string LocalTimeText(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[64];
    // strftime returns 0 when the result does not fit in the 64-byte buffer, so the text then
    // comes back empty.
    const size_t n = std::strftime(text, sizeof text, format, &tm);
    return std::string(text, n);
}

}  // namespace zelko
