// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/preview/ByteText.h"

#include <array>

namespace zelko::gui {
namespace {

// Code page 1251, bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
// 0x98 is unassigned (0).
constexpr std::array<char16_t, 64> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

char16_t CodePoint(uint8_t b)
{
    if (b < 0x80)
        return b;
    if (b >= 0xC0)
        return static_cast<char16_t>(0x0410 + (b - 0xC0));
    return kHighHalf[b - 0x80];
}

struct Texts {
    std::array<QString, 256> hex;
    std::array<QString, 256> ascii;
    std::array<QString, 256> cp1251;
    Texts()
    {
        static const char digits[] = "0123456789ABCDEF";
        for (int b = 0; b < 256; ++b) {
            hex[b] = QString(QChar(digits[b >> 4])) + QChar(digits[b & 15]);
            const char16_t cp = CodePoint(static_cast<uint8_t>(b));
            // Control codes, the unassigned byte and the invisible soft hyphen
            // would leave an empty-looking cell.
            const bool shown = cp >= 0x20 && cp != 0x7F && cp != 0x00AD;
            cp1251[b] = QString(QChar(shown ? cp : u'.'));
            ascii[b] = QString(QChar(b >= 0x20 && b < 0x7F ? char16_t(b) : u'.'));
        }
    }
};

const Texts& AllTexts()
{
    static const Texts texts;
    return texts;
}

}  // namespace

const QString& HexText(uint8_t b)
{
    return AllTexts().hex[b];
}

const QString& CharText(uint8_t b, CharacterSet set)
{
    return set == CharacterSet::Cp1251 ? AllTexts().cp1251[b] : AllTexts().ascii[b];
}

std::optional<uint8_t> ByteForCharacter(QChar c, CharacterSet set)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return static_cast<uint8_t>(u);
    if (set != CharacterSet::Cp1251)
        return std::nullopt;
    if (u >= 0x0410 && u <= 0x044F)
        return static_cast<uint8_t>(0xC0 + (u - 0x0410));
    for (size_t i = 0; i < kHighHalf.size(); ++i)
        if (kHighHalf[i] != 0 && kHighHalf[i] == u)
            return static_cast<uint8_t>(0x80 + i);
    return std::nullopt;
}

std::optional<QByteArray> BytesForText(const QString& text, CharacterSet set)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const auto b = ByteForCharacter(c, set);
        if (!b)
            return std::nullopt;
        out.append(static_cast<char>(*b));
    }
    return out;
}

std::optional<int> HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return std::nullopt;
}

}  // namespace zelko::gui
