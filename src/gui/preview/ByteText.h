// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of one byte in the hex view: two hex digits, and a character,
// either plain ASCII or of the Cyrillic Windows code page (1251), the code
// page images for Russian displays are written in.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <cstdint>
#include <optional>

namespace zelko::gui {

// How the character column reads bytes.
enum class CharacterSet {
    Ascii,   // 0x20..0x7E as they are, every other byte as '.'
    Cp1251,  // ASCII plus Cyrillic and the rest of Windows code page 1251
};

// "00" .. "FF" (upper case).
const QString& HexText(uint8_t b);
// The character shown for a byte; control codes, bytes outside the set and
// the code page's one unassigned byte show as '.'.
const QString& CharText(uint8_t b, CharacterSet set = CharacterSet::Ascii);
// The byte a typed character stands for: ASCII as it is (control codes too),
// and with the code page its Cyrillic and other characters; none for anything
// else.
std::optional<uint8_t> ByteForCharacter(QChar c, CharacterSet set = CharacterSet::Ascii);
// The bytes of a text in the set, or none when a character has no byte.
std::optional<QByteArray> BytesForText(const QString& text, CharacterSet set);
// The value of a hexadecimal digit (0-9, a-f, A-F), or none.
std::optional<int> HexDigitValue(QChar c);

}  // namespace zelko::gui
