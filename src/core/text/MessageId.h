// SPDX-License-Identifier: GPL-3.0-or-later
// A message of the catalogue by its number, with the number of arguments its
// text takes as part of the type. The named constants are in MessageIds.h.
#pragma once

namespace zelko {

template <int Arguments>
struct MessageId {
    static_assert(Arguments >= 0);
    static constexpr int kArguments = Arguments;

    constexpr explicit MessageId(int number) : id(number) {}
    // The catalogue's key, for tables, switches and Translate.
    constexpr operator int() const { return id; }

    int id;
};

}  // namespace zelko
