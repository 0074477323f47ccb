// SPDX-License-Identifier: GPL-3.0-or-later
// The one connection to the programmer board. It owns the board channel (the
// serial port and the protocol helpers every exchange goes through) and the
// state of the running session (the device it was opened for, the board's
// version and the version flags, the signature read last), opens and closes
// programming sessions and board-only connections, and asks the chip and the
// board who they are.
//
// Threads: the UI thread opens and closes sessions; while an operation runs,
// its worker thread alone uses the channel (and never opens or closes).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "core/link/BoardChannel.h"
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

// What the last session and identification found out. Written by the session
// only; everyone else reads it.
struct SessionState {
    // The device the running session was opened for.
    const DeviceRecord* device = nullptr;
    // The version ConnectAndIdentify read last.
    std::array<char, 3> boardVersion{};
    // Set by the version check: the board runs its bootloader / another version.
    bool bootloaderDetected = false;
    bool versionConflict = false;
    // The chip's signature as the last signature read left it.
    std::array<int, 3> lastSignature{0xFF, 0xFF, 0xFF};
};

// Calls that can fail return a LinkStatus: the failure and the notes the
// caller shows the user; the session itself tells nobody anything.
class LinkSession {
public:
    LinkSession() = default;
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    const SessionState& State() const { return state_; }
    // The signature the next command reports, put back after a look at
    // another chip's (the CLI's automatic device choice).
    void RestoreSignature(const std::array<int, 3>& signature) { state_.lastSignature = signature; }

    // The channel the operations exchange their bytes through, and its port.
    BoardChannel& Channel() { return channel_; }
    SerialPort& Port() { return channel_.Port(); }
    const SerialPort& Port() const { return channel_.Port(); }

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
    // success the port stays open; the caller ends it with the channel's
    // CloseWithEscape.
    // A failure closes the port, except when the port failed to open or
    // the board did not synchronise (then it was never left open).
    LinkStatus ConnectAndIdentify(int port, bool openOnly, bool checkVersion);
    // Sets bootloaderDetected / versionConflict; fails for any version but
    // the required one.
    LinkStatus CheckFirmwareVersion(const std::array<char, 3>& version);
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
    // (BoardChannel::kNoReply, kNotSent).
    int ReadCalibrationBytes(std::vector<uint8_t>& out);
    // The board's name and serial number over a board-only connection of its
    // own on `port`; `updateMode` (the firmware update) neither synchronises
    // nor checks the version and accepts a bootloader's name. `serialRead`
    // tells whether the serial number came. On success the last note is the
    // status line with the name and the serial number.
    LinkStatus ReadBoardInfo(int port, std::string* nameOut, std::array<uint8_t, 5>* serialOut,
                             bool updateMode, bool* serialRead = nullptr);
    // The board's name over a board-only connection of its own on `port`
    // (opened, asked, ended with ESC); nothing when no whole answer came: used to recognise the board before anything
    // else is sent to it.
    std::optional<std::string> ProbeBoardName(int port);

private:
    // The common failure path: leave programming mode; the notes say
    // "Connection error".
    LinkStatus AbortSession();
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
    // (BoardChannel::kNoReply, kNotSent).
    int ModePacketReply(int speedIndex, int waitMs);

    BoardChannel channel_;
    SessionState state_;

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
