// SPDX-License-Identifier: GPL-3.0-or-later
// How a serial number counter is written into an image: the field ends at the
// counter address, most significant part first, and holds the number as
//   binary       up to 4 bytes, big-endian (the format of older projects);
//   decimal      up to 8 ASCII digits '0'..'9';
//   BCD          up to 4 bytes, two decimal digits a byte;
//   hex text     up to 8 ASCII hex digits '0'..'9', 'A'..'F'.
// A field never reaches before the image's first byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelko {

// The project key's values ([AutoProgram] SerialFormat).
enum class SerialFormat : int { Binary = 0, DecimalAscii = 1, Bcd = 2, HexAscii = 3 };

// The format of a project key value; anything unknown is binary.
SerialFormat SerialFormatFromKey(int value);

// The bytes of the field whose last byte is at `address`.
size_t SerialFieldWidth(SerialFormat format, int32_t address);

// The number a field holds; false when the bytes are not a number in that
// format (a letter among decimal digits, a BCD nibble above 9).
bool ReadSerialField(const uint8_t* field, size_t n, SerialFormat format, uint64_t& value);

// The largest number a field of `n` bytes holds.
uint64_t SerialFieldMax(SerialFormat format, size_t n);

// Writes `value` into the field, padded with zeros; false (nothing written)
// when it does not fit.
bool WriteSerialField(uint64_t value, SerialFormat format, uint8_t* field, size_t n);

// The number as a person reads it in that form: binary as its decimal value,
// the others as the digits the chip holds ("00001234"); the bytes in hex when
// they are not a number of the format.
std::string SerialFieldText(const uint8_t* field, size_t n, SerialFormat format);

}  // namespace zelko
