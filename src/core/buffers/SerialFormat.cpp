// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/buffers/SerialFormat.h"

#include <algorithm>
#include <cstdio>

namespace zelko {

// Key values 1 to 3 pick their formats; 0 and any other value, negative ones included, give
// Binary.
SerialFormat SerialFormatFromKey(int value)
{
    switch (value) {
    case 1: return SerialFormat::DecimalAscii;
    case 2: return SerialFormat::Bcd;
    case 3: return SerialFormat::HexAscii;
    default: return SerialFormat::Binary;
    }
}

size_t SerialFieldWidth(SerialFormat format, int32_t address)
{
    if (address < 0)
        return 0;
    // The width is address + 1, capped at 4 bytes for the byte forms and 8 for the text forms, so
    // the field never starts before byte 0; for example, HexAscii at address 2 gives 3 bytes
    // (0..2), and at address 100 gives 8.
    const int32_t most = format == SerialFormat::Binary || format == SerialFormat::Bcd ? 4 : 8;
    return static_cast<size_t>(std::min(address + 1, most));
}

bool ReadSerialField(const uint8_t* field, size_t n, SerialFormat format, uint64_t& value)
{
    // The number is built most significant byte first; on a false return, value keeps only the
    // digits read before the bad byte.
    value = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = field[i];
        switch (format) {
        case SerialFormat::Binary:
            value = (value << 8) | b;
            break;
        case SerialFormat::DecimalAscii:
            if (b < '0' || b > '9')
                return false;
            value = value * 10 + static_cast<uint64_t>(b - '0');
            break;
        case SerialFormat::Bcd:
            if ((b >> 4) > 9 || (b & 15) > 9)
                return false;
            // Each BCD byte adds two decimal digits, so bytes 0x12 0x34 read as 1234.
            value = value * 100 + static_cast<uint64_t>((b >> 4) * 10 + (b & 15));
            break;
        case SerialFormat::HexAscii: {
            int digit = -1;
            if (b >= '0' && b <= '9')
                digit = b - '0';
            else if (b >= 'A' && b <= 'F')
                digit = b - 'A' + 10;
            else if (b >= 'a' && b <= 'f')
                digit = b - 'a' + 10;
            if (digit < 0)
                return false;
            value = (value << 4) | static_cast<uint64_t>(digit);
            break;
        }
        }
    }
    return true;
}

uint64_t SerialFieldMax(SerialFormat format, size_t n)
{
    // The largest value is built digit by digit in the same way the reader builds it: 2 BCD bytes
    // give 9999, 3 hex characters give 0xFFF, and n = 0 gives 0.
    uint64_t max = 0;
    for (size_t i = 0; i < n; ++i) {
        switch (format) {
        case SerialFormat::Binary: max = (max << 8) | 0xFF; break;
        case SerialFormat::DecimalAscii: max = max * 10 + 9; break;
        case SerialFormat::Bcd: max = max * 100 + 99; break;
        case SerialFormat::HexAscii: max = (max << 4) | 0xF; break;
        }
    }
    return max;
}

bool WriteSerialField(uint64_t value, SerialFormat format, uint8_t* field, size_t n)
{
    // Checking the range first means that a false return leaves the field untouched and that no
    // high digit is ever dropped.
    if (value > SerialFieldMax(format, n))
        return false;
    static const char kHex[] = "0123456789ABCDEF";
    // The field is filled from its last byte backwards, so leading positions end up zero: 1234 as
    // decimal in 6 bytes becomes "001234".
    for (size_t i = n; i-- > 0;) {
        switch (format) {
        case SerialFormat::Binary:
            field[i] = static_cast<uint8_t>(value & 0xFF);
            value >>= 8;
            break;
        case SerialFormat::DecimalAscii:
            field[i] = static_cast<uint8_t>('0' + value % 10);
            value /= 10;
            break;
        case SerialFormat::Bcd:
            // For 1234, the last byte becomes 0x34, the value drops to 12, and the byte before it
            // becomes 0x12.
            field[i] = static_cast<uint8_t>(((value / 10 % 10) << 4) | (value % 10));
            value /= 100;
            break;
        case SerialFormat::HexAscii:
            field[i] = static_cast<uint8_t>(kHex[value & 0xF]);
            value >>= 4;
            break;
        }
    }
    return true;
}

std::string SerialFieldText(const uint8_t* field, size_t n, SerialFormat format)
{
    uint64_t value = 0;
    // A field that does not hold a number in its form is shown as its bytes;
    // a BCD field's bytes are its digits.
    const auto hexDigits = [&] {
        std::string digits;
        char buf[4];
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(buf, sizeof buf, "%02X", field[i]);
            digits += buf;
        }
        return digits;
    };
    if (!ReadSerialField(field, n, format, value))
        return hexDigits();
    switch (format) {
    case SerialFormat::Binary:
        return std::to_string(value);
    case SerialFormat::Bcd:
        // A BCD byte printed in hex is its two decimal digits, so bytes 0x12 0x34 show as "1234".
        return hexDigits();
    default:
        // Decimal and hex text fields were just checked by the reader, so their bytes are shown as
        // they stand.
        return std::string(reinterpret_cast<const char*>(field), n);
    }
}

}  // namespace zelko
