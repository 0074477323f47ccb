// SPDX-License-Identifier: GPL-3.0-or-later
// The open ZI1-compatible board: an ATmega328P board (Arduino Nano or Uno)
// running the firmware of firmware/zi1-open. It speaks the ZI1 protocol, but
// its UART at 16 MHz holds only 19200 and 115200 bit/s, and its firmware is
// loaded with its own bootloader rather than through this program. Its name
// tells it apart from a ZI1 board.
#pragma once

#include <string_view>

namespace zelko {

// The name the firmware reports (firmware/zi1-open/board.h), and the part of
// it the program recognises the board by.
inline constexpr std::string_view kOpenBoardName = "ZI1-open 328P";
inline constexpr std::string_view kOpenBoardNamePrefix = "ZI1-open";
// The speed index the open board holds at most (115200 bit/s).
inline constexpr int kOpenBoardMaxSpeedIndex = 1;

bool IsOpenBoardName(std::string_view boardName);

}  // namespace zelko
