// SPDX-License-Identifier: GPL-3.0-or-later
// The values the project settings may take where a person edits them: the
// reset strobe lengths on offer, the SCK periods, the ranges of the delay
// overrides and the counter addresses written in hexadecimal. The Project
// Settings dialog shows and checks them; the rules live here so that every
// front end applies the same ones.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelko {

// Reset strobe lengths in milliseconds, by the position of the dialog's slider.
inline constexpr std::array<int32_t, 7> kResetStrobeTable{20, 50, 100, 200, 500, 1000, 2000};

// The first position whose length is at least `ms`; the last one when none is.
int ResetStrobePosition(int32_t ms);
// The length at a slider position; position 0 for a negative one, the last
// for one past the end.
int32_t ResetStrobeAt(int position);

// The SCK period list in the order of the project's SPIPeriod index.
inline constexpr std::array<const char*, 7> kSpiPeriodTexts{
    "0.5 uS  (2 MHz)", "1 uS    (1 MHz)", "2 uS  (500 kHz)", "4 uS  (250 kHz)",
    "8 uS  (125 kHz)", "16 uS  (60 kHz)", "150 uS  (7 kHz)"};

// An inclusive integer range a field accepts.
struct IntRange {
    int32_t min;
    int32_t max;
    bool Contains(long long v) const { return v >= min && v <= max; }
};

inline constexpr IntRange kAnyInt{INT32_MIN, INT32_MAX};
// Write-delay overrides in milliseconds.
inline constexpr IntRange kFlashByteDelayRange{0, 36};
inline constexpr IntRange kFlashPageDelayRange{3, 50};
inline constexpr IntRange kEepromByteDelayRange{0, 36};
inline constexpr IntRange kEepromPageDelayRange = kAnyInt;

// Longest counter-address text (eight hexadecimal digits).
inline constexpr int kCounterAddressMaxChars = 8;

// A counter address as the dialog shows it: upper-case hexadecimal without
// leading zeros.
std::string CounterAddressText(int32_t address);
// The leading hexadecimal digits of `text`; nullopt when it does not start with
// one. More than eight digits keep the last eight, as a 32-bit value would.
std::optional<int32_t> ParseCounterAddress(std::string_view text);

// An integer typed into a field: optional white space, an optional sign and
// decimal digits, optional white space. nullopt for anything else, or for a
// value outside 32 bits.
std::optional<int32_t> ParseFieldInteger(std::string_view text);

}  // namespace zelko
