// SPDX-License-Identifier: GPL-3.0-or-later
// What the hex view's Go to and Find take from the user, and the search
// itself, without a widget.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>

namespace zelko::gui {

// An address typed in hexadecimal: "1A0", "0x1A0", "$1A0" or "1A0h", spaces
// around it allowed. None for anything else or a value past int64.
std::optional<int64_t> ParseAddress(const QString& text);

// Bytes typed in hexadecimal: pairs of digits, with or without spaces, commas
// or "0x" before each ("DE AD be ef", "DEADBEEF", "0xDE, 0xAD"). None when
// empty, when a digit is left over, or for anything that is not a digit.
std::optional<QByteArray> ParseHexBytes(const QString& text);

// The start of the next occurrence of `pattern` in `data` after `from`
// (forward) or before it (backward), going round the end to the other side;
// `from` itself is found last. Pass from = -1 to search forward from the
// first byte. None when the pattern is empty or nowhere.
std::optional<int64_t> FindBytes(std::span<const uint8_t> data, std::span<const uint8_t> pattern,
                                 int64_t from, bool forward);

}  // namespace zelko::gui
