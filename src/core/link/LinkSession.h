// SPDX-License-Identifier: GPL-3.0-or-later
// The one connection to the programmer board. It owns the serial port and the
// state of the running session (the device it was opened for, the board's
// version and the version flags), opens and closes programming sessions and
// board-only connections, and carries the protocol helpers through which every
// exchange with the board goes: no other file spells a command byte or the
// acknowledge.
//
// Threads: the UI thread opens and closes sessions; while an operation runs,
// its worker thread alone uses the helpers (and never opens or closes).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "core/link/BoardProtocol.h"
#include "core/link/LinkResult.h"
#include "core/link/SerialPort.h"

namespace zelko {

struct DeviceRecord;

// What a programming session is opened with.
struct SessionSettings {
    const DeviceRecord* device = nullptr;  // the chip to program (required)
    int spiPeriod = 0;                     // index into the SPI clock list
    bool polling = false;                  // the board polls the chip after a write
    int resetStrobeMs = 0;                 // each half of an AVR's reset strobe
};

// Calls that can fail return a LinkStatus: the failure and the notes the
// caller shows the user; the session itself tells nobody anything.
class LinkSession {
public:
    LinkSession() = default;
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    SerialPort serialPort;

    // The device the running session was opened for.
    const DeviceRecord* CurrentDevice = nullptr;
    // The version ConnectAndIdentify read last.
    std::array<char, 3> boardVersion{};
    // Set by the version check: the board runs its bootloader / another version.
    bool bootloaderDetected = false;
    bool versionConflict = false;
    // The chip's signature as ReadSignatureBytes (or Read Signature) left it.
    std::array<int, 3> lastSignature{0xFF, 0xFF, 0xFF};

    // ---- Sessions -----------------------------------------------------------
    // Opens a session on port `port` (1-based) and puts the chip of
    // `settings` into programming mode at the speed of `speedIndex`.
    LinkStatus EnterProgrammingMode(int port, int speedIndex, const SessionSettings& settings);
    // Ends a session; the port is closed in any case. False when the board did
    // not confirm (the caller warns). While the session is held, it stays
    // open for the next command instead (and true is returned).
    bool LeaveProgrammingMode();
    // Ends the session whether it is held or not (the chip erase's reconnect).
    bool EndProgrammingMode();

    // A job of several commands holds the session: while held, a command's
    // EnterProgrammingMode on the same port and device finds the chip still in
    // programming mode and sends nothing, and its LeaveProgrammingMode leaves
    // it open. The speed stays the one the session was opened with. Releasing
    // the hold ends a session that is still open. `speedIndex` is the speed
    // every session of the job opens at (-1: each command's own).
    void HoldSession(int speedIndex = -1)
    {
        held_ = true;
        heldSpeed_ = speedIndex;
    }
    bool ReleaseSession();
    bool SessionHeld() const { return held_; }
    // A board-only connection at 19200 bit/s: synchronises and reads the
    // version into boardVersion (with `openOnly` only opens the port). On
    // success the port stays open; the caller ends it with CloseWithEscape.
    // A failure closes the port, except when the port failed to open or
    // the board did not synchronise (then it was never left open).
    LinkStatus ConnectAndIdentify(int port, bool openOnly, bool checkVersion);
    bool CloseWithEscape();
    // Sets bootloaderDetected / versionConflict; fails for any version but
    // the required one.
    LinkStatus CheckFirmwareVersion(const std::array<char, 3>& version);
    // The common failure path: leave programming mode; the notes say
    // "Connection error".
    LinkStatus AbortSession();
    // The SPI code of an SPI period index (bit 2 added for the AT89S8253).
    static uint8_t SpiCode(int spiPeriod, const DeviceRecord& device);

    // ---- Identification, inside an open session ---------------------------
    // The three AVR signature bytes into lastSignature.
    bool ReadSignatureBytes();
    // The session device's signature into lastSignature, read with the
    // instruction of its family (AVR or AT89S).
    bool ReadChipSignature();
    // 0 the chip is `expected`, 1 another or an unknown one, 2 it is locked,
    // -1 the signature could not be read.
    int CheckTargetSignature(const DeviceRecord& expected);
    // The session device's calibration bytes (up to four) into `out`, as
    // many as came: 0 when all came, else the reply that stopped the reading
    // (kNoReply, kNotSent).
    int ReadCalibrationBytes(std::vector<uint8_t>& out);
    // The board's name and serial number over a board-only connection of its
    // own on `port`; `updateMode` (the firmware update) neither synchronises
    // nor checks the version and accepts a bootloader's name. `serialRead`
    // tells whether the serial number came. On success the last note is the
    // status line with the name and the serial number.
    LinkStatus ReadBoardInfo(int port, std::string* nameOut, std::array<uint8_t, 5>* serialOut,
                             bool updateMode, bool* serialRead = nullptr);
    // The board's name, asked on an open connection; nothing when no whole
    // answer came.
    std::optional<std::string> QueryBoardName();
    // The same over a board-only connection of its own on `port` (opened,
    // asked, ended with ESC): used to recognise the board before anything
    // else is sent to it.
    std::optional<std::string> ProbeBoardName(int port);

    // ---- Protocol helpers ---------------------------------------------------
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

private:
    bool OpenAtBaseSpeed(int port);
    LinkStatus OpenFailure(bool boxFirst) const;
    // "Connection error" in a box, then on the status line.
    static LinkStatus ConnectionError();
    // Sends '%' and takes the board's answer, resynchronising once on an
    // unexpected byte; the port is closed after a failure.
    LinkStatus Synchronise();
    LinkStatus SynchroniseOnce();
    // Empties the line before a synchronisation; fails when it does not
    // fall quiet.
    LinkStatus DiscardStaleInput();
    // Sends the mode packet, waits `waitMs`, and returns the reply byte
    // (kNoReply, kNotSent).
    int ModePacketReply(int speedIndex, int waitMs);

    // Whether the chip is in programming mode now (a session is open), and
    // the port it was opened on.
    bool held_ = false;
    int heldSpeed_ = -1;
    bool inProgrammingMode_ = false;
    int sessionPort_ = 0;

    // The SPI code and polling flag of the running session's mode packets.
    uint8_t spiCode_ = 0x03;
    bool polling_ = false;
    // The open board's speed limit is told once for the life of the session
    // object, not at every command.
    bool speedCapTold_ = false;
};

}  // namespace zelko
