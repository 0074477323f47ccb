// SPDX-License-Identifier: GPL-3.0-or-later
// The byte exchanges with the programmer board over its serial port: commands
// and their acknowledge, queries, the chip instructions the board passes on,
// data blocks and the chip erase. Every exchange with the board goes through
// here; no other file spells a command byte or the acknowledge. The channel
// keeps no session state: opening and closing programming sessions is
// LinkSession's work.
//
// Threads: whoever holds the channel uses it alone (the UI thread, or an
// operation's worker while it runs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "core/link/BoardProtocol.h"
#include "core/link/SerialPort.h"

namespace zelko {

class BoardChannel {
public:
    BoardChannel() = default;
    BoardChannel(const BoardChannel&) = delete;
    BoardChannel& operator=(const BoardChannel&) = delete;

    // The serial port underneath (opening, closing, what it opens).
    SerialPort& Port() { return port_; }
    const SerialPort& Port() const { return port_; }

    // Reply values besides a byte 0..255.
    static constexpr int kNoReply = -1;
    static constexpr int kNotSent = -2;

    // Writes the bytes as one write.
    bool Send(std::initializer_list<uint8_t> bytes);
    bool Send(const uint8_t* data, size_t n);
    // One reply byte, or kNoReply.
    int ReceiveReply();
    // Sends a command as one write, waits `waitMs`, and expects the acknowledge.
    bool Command(std::initializer_list<uint8_t> bytes, int waitMs = 0);
    // The same with each byte written on its own, as the board takes the
    // device selection and the address.
    bool CommandBytewise(std::initializer_list<uint8_t> bytes);
    // Sends a command and reads its n reply bytes; nullptr unless all came.
    const uint8_t* Query(std::initializer_list<uint8_t> bytes, size_t n);
    // Passes a four-byte serial-programming instruction to the chip, waits
    // `waitMs`, and returns the board's reply byte (kNoReply, kNotSent).
    int Instruction(const board::Instruction& instruction, int waitMs = 0);
    // A three-byte instruction whose fourth byte the chip answers: the answer
    // (kNoReply, kNotSent).
    int ChipQuery(uint8_t b1, uint8_t b2, uint8_t b3);
    // Load Extended Address for the byte offset (chips above 128 KiB); the
    // reply carries nothing and is not judged.
    bool LoadExtendedAddress(int offset);
    // The transfer timing code, acknowledged.
    bool SetTiming(uint8_t code);
    // Writes one block of Flash or EEPROM data with `writeCommand`.
    enum class BlockReply { Acknowledged, PollingFailed, Failed };
    BlockReply WriteBlock(uint8_t writeCommand, const uint8_t* data, size_t n);
    // Erases the chip: the erase instruction (through the board's non-AVR
    // erase command unless `avr`), the chip's erase time, the acknowledge.
    bool EraseChip(bool avr);
    // The board's name, asked on an open connection; nothing when no whole
    // answer came.
    std::optional<std::string> QueryBoardName();
    // Ends a board-only connection: the escape byte, then the port is
    // closed. False when the escape could not be sent.
    bool CloseWithEscape();

private:
    SerialPort port_;
};

}  // namespace zelko
