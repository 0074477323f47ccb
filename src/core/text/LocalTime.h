// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace zelko {

// The local time now, written by strftime's `format` (e.g. "%Y-%m-%d %H:%M").
std::string LocalTimeText(const char* format);

}  // namespace zelko
