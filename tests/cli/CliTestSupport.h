// SPDX-License-Identifier: GPL-3.0-or-later
// What the zelko-cli tests share beyond support/TestSupport.h.
#pragma once

#include <string>

namespace zelko::test {

// Whether the program's output holds `part` somewhere.
inline bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace zelko::test
