// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of one byte in the hex view: two hex digits, and a character of
// the Cyrillic Windows code page (1251), the code page images for Russian
// displays are written in.
#pragma once

#include <QChar>
#include <QString>
#include <cstdint>
#include <optional>

namespace zelko::gui {

// "00" .. "FF" (upper case).
const QString& HexText(uint8_t b);
// The character shown for a byte; control codes and the code page's one
// unassigned byte show as '.'.
const QString& CharText(uint8_t b);
// The byte a typed character stands for: ASCII as it is (control codes too),
// Cyrillic and the other characters of the code page by the code page; none
// for anything else.
std::optional<uint8_t> ByteForCharacter(QChar c);
// The value of a hexadecimal digit (0-9, a-f, A-F), or none.
std::optional<int> HexDigitValue(QChar c);

}  // namespace zelko::gui
