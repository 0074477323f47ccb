// SPDX-License-Identifier: GPL-3.0-or-later
// The ZI1 board's command bytes, the replies the program relies on, and the
// chips' serial-programming instructions the board passes on. This header,
// BoardChannel and LinkSession are the only places that spell them; everything
// else talks to the board through BoardChannel's helpers.
#pragma once

#include <array>
#include <cstdint>

namespace zelko::board {

// Replies.
inline constexpr uint8_t kAck = 0x0D;         // most commands' acknowledge
inline constexpr uint8_t kPollFailed = 0x1B;  // a block write whose data polling failed
inline constexpr uint8_t kReady = '+';        // synchronised; the bootloader is ready
inline constexpr uint8_t kReadyAlt = '*';     // synchronised (another board revision)
inline constexpr uint8_t kNoFirmware = '-';   // only the bootloader runs
inline constexpr uint8_t kSpeedRefused = 0x15;  // the open board: a mode packet's line
                                                // speed it cannot hold; nothing changed

// Commands: one byte, then fixed parameters.
inline constexpr uint8_t kSync = '%';
inline constexpr uint8_t kVersion = '@';           // three characters back
inline constexpr uint8_t kSelectDevice = '&';      // device code
inline constexpr uint8_t kSetAddress = ':';        // two address bytes
inline constexpr uint8_t kMode = '#';              // speed index, SPI code, polling flag
inline constexpr uint8_t kResetPrepare = 'Q';
inline constexpr uint8_t kResetLow = 'L';
inline constexpr uint8_t kResetHigh = 'U';
inline constexpr uint8_t kAt89sPrepare = '+';
inline constexpr uint8_t kInstruction = '4';       // four instruction bytes, one reply byte
inline constexpr uint8_t kChipQuery = '5';         // three instruction bytes, the chip's answer back
inline constexpr uint8_t kLeave = '-';
inline constexpr uint8_t kEscape = 0x1B;           // ends a board-only connection; no reply
inline constexpr uint8_t kBoardName = '?';         // length, name, acknowledge
inline constexpr uint8_t kBoardSerial = 'N';       // five bytes, acknowledge
inline constexpr uint8_t kTiming = 'W';            // timing code
inline constexpr uint8_t kWriteFlash = 0x7B;       // '{' n, n bytes
inline constexpr uint8_t kWriteEeprom = 0x3E;      // '>' n, n bytes
inline constexpr uint8_t kReadFlash = 0x7D;        // '}' n: n bytes back
inline constexpr uint8_t kReadEeprom = 0x3C;       // '<' n: n bytes back
inline constexpr uint8_t kNonAvrChipErase = '3';   // four instruction bytes, acknowledged
inline constexpr uint8_t kStartUpload = '^';       // '+' when the bootloader is ready

// Serial-programming instructions of the chips.
using Instruction = std::array<uint8_t, 4>;
inline constexpr Instruction kProgrammingEnable{0xAC, 0x53, 0x00, 0x00};
inline constexpr Instruction kChipErase{0xAC, 0x80, 0x04, 0x00};
inline constexpr Instruction kNonAvrChipEraseInstruction{0xAC, 0x04, 0x00, 0x00};
inline constexpr uint8_t kReadSignatureByte = 0x30;     // AVR: 0x30 0x00 i
inline constexpr uint8_t kReadCalibrationByte = 0x38;   // AVR: 0x38 0x00 i
inline constexpr uint8_t kAt89sReadSignature = 0x28;
inline constexpr uint8_t kLoadExtendedAddress = 0x4D;
inline constexpr uint8_t kWriteProgramMemoryPage = 0x4C;
inline constexpr uint8_t kLoadProgramMemoryLow = 0x40;  // a low byte into the page buffer
inline constexpr uint8_t kAt89sWriteFlash = 0x40;
inline constexpr uint8_t kAt89sWriteEeprom = 0xC0;
inline constexpr uint8_t kAt89sReadFlash = 0x20;
inline constexpr uint8_t kAt89sReadEeprom = 0xA0;

}  // namespace zelko::board
