// SPDX-License-Identifier: GPL-3.0-or-later
// The link session: opening and closing a programming session, the board-only
// connection, the firmware-version rules, and the protocol helpers.
#include "core/link/LinkSession.h"

#include <chrono>
#include <cstring>

#include "core/devices/DeviceTable.h"
#include "core/link/Clock.h"
#include "core/link/OpenBoard.h"
#include "core/text/MessageIds.h"

namespace zelko {
namespace {

constexpr std::array<char, 3> kRequiredVersion{'1', '0', 'c'};

// SPI clock codes by the project's SPI period index (0.5 us ... 150 us).
constexpr std::array<uint8_t, 7> kSpiCodes{0x80, 0x00, 0x81, 0x01, 0x82, 0x02, 0x03};

// A peer that keeps talking after the resynchronisation is not drained for
// ever: past these limits the link counts as failed.
constexpr int kDrainLimitMs = 3000;
constexpr int kDrainLimitBytes = 4096;
// Before a synchronisation: the line counts as quiet after this long without
// a byte (longer than a USB adapter's latency timer).
constexpr int kQuietMs = 30;

}  // namespace

// ---- Protocol helpers -------------------------------------------------------

bool LinkSession::Send(std::initializer_list<uint8_t> bytes)
{
    return serialPort.SendBytes(bytes.size(), bytes.begin());
}

bool LinkSession::Send(const uint8_t* data, size_t n)
{
    return serialPort.SendBytes(n, data);
}

int LinkSession::ReceiveReply()
{
    const uint8_t* r = serialPort.Receive(1);
    return r ? r[0] : kNoReply;
}

bool LinkSession::Command(std::initializer_list<uint8_t> bytes, int waitMs)
{
    if (!Send(bytes))
        return false;
    if (waitMs > 0)
        SleepMs(waitMs);
    return ReceiveReply() == board::kAck;
}

bool LinkSession::CommandBytewise(std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes)
        if (!serialPort.SendByte(b))
            return false;
    return ReceiveReply() == board::kAck;
}

const uint8_t* LinkSession::Query(std::initializer_list<uint8_t> bytes, size_t n)
{
    if (!Send(bytes))
        return nullptr;
    return serialPort.Receive(n);
}

int LinkSession::Instruction(const board::Instruction& instruction, int waitMs)
{
    const uint8_t frame[5] = {board::kInstruction, instruction[0], instruction[1], instruction[2],
                              instruction[3]};
    if (!Send(frame, sizeof frame))
        return kNotSent;
    if (waitMs > 0)
        SleepMs(waitMs);
    return ReceiveReply();
}

int LinkSession::ChipQuery(uint8_t b1, uint8_t b2, uint8_t b3)
{
    if (!Send({board::kChipQuery, b1, b2, b3}))
        return kNotSent;
    return ReceiveReply();
}

bool LinkSession::LoadExtendedAddress(int offset)
{
    const int reply = Instruction(
        {board::kLoadExtendedAddress, 0x00, static_cast<uint8_t>((offset >> 17) & 0xFF), 0x00});
    return reply != kNotSent;  // the chip's echo carries nothing we need
}

bool LinkSession::SetTiming(uint8_t code)
{
    return Command({board::kTiming, code});
}

LinkSession::BlockReply LinkSession::WriteBlock(uint8_t writeCommand, const uint8_t* data,
                                                size_t n)
{
    std::array<uint8_t, 2 + 255> packet{};
    if (n > 255)
        return BlockReply::Failed;
    packet[0] = writeCommand;
    packet[1] = static_cast<uint8_t>(n);
    std::memcpy(packet.data() + 2, data, n);
    if (!Send(packet.data(), n + 2))
        return BlockReply::Failed;
    const int reply = ReceiveReply();
    if (reply == board::kAck)
        return BlockReply::Acknowledged;
    return reply == board::kPollFailed ? BlockReply::PollingFailed : BlockReply::Failed;
}

bool LinkSession::EraseChip(bool avr)
{
    const board::Instruction& erase = avr ? board::kChipErase : board::kNonAvrChipEraseInstruction;
    const uint8_t command = avr ? board::kInstruction : board::kNonAvrChipErase;
    const uint8_t frame[5] = {command, erase[0], erase[1], erase[2], erase[3]};
    if (!Send(frame, sizeof frame))
        return false;
    // The chip needs its erase time before it answers.
    SleepMs(10);
    return ReceiveReply() == board::kAck;
}

// ---- Sessions ---------------------------------------------------------------

uint8_t LinkSession::SpiCode(int spiPeriod, const DeviceRecord& device)
{
    const int i = spiPeriod;
    // An index no list offers (a hand-edited project) gets the slowest clock,
    // which every chip follows.
    uint8_t code = (i >= 0 && i < static_cast<int>(kSpiCodes.size())) ? kSpiCodes[i] : kSpiCodes.back();
    if (device.interfaceKind == kInterfaceAt89s8253)
        code |= 0x04;
    return code;
}

LinkStatus LinkSession::OpenFailure(bool boxFirst) const
{
    LinkStatus status;
    if (boxFirst) {
        status.Box(msg::ConnectionErrorCannotOpen);
        status.Status(msg::ConnectionError);
    } else {
        status.Status(msg::ConnectionError);
        status.Box(msg::ConnectionErrorCannotOpen);
    }
    // Which device failed to open, and why.
    status.Status(msg::CannotOpen, {serialPort.DeviceName(), serialPort.LastError()});
    return status.Fail(LinkFailure::OpenFailed);
}

bool LinkSession::OpenAtBaseSpeed(int port)
{
    return serialPort.Open(port - 1, 19200);
}

LinkStatus LinkSession::ConnectionError()
{
    LinkStatus status;
    status.Box(msg::ConnectionError);
    status.Status(msg::ConnectionError);
    return status.Fail(LinkFailure::ConnectionError);
}

LinkStatus LinkSession::Synchronise()
{
    // A board that cannot be talked to leaves the port closed: nothing more
    // goes to it, and another program may use the port meanwhile.
    LinkStatus status = SynchroniseOnce();
    if (!status)
        serialPort.Close();
    return status;
}

LinkStatus LinkSession::DiscardStaleInput()
{
    // A board may still be sending the rest of a block to a program that was
    // stopped in the middle of it: those bytes answer nothing of ours.
    if (serialPort.DiscardInput(kQuietMs, kDrainLimitMs))
        return {};
    LinkStatus status = ConnectionError();
    status.Status(msg::ProgrammerKeepsSendingData);
    return status.Fail(LinkFailure::LineNotQuiet);
}

LinkStatus LinkSession::SynchroniseOnce()
{
    if (LinkStatus quiet = DiscardStaleInput(); !quiet)
        return quiet;
    if (!Send({board::kSync}))
        return AbortSession();
    const uint8_t* reply = serialPort.Receive(1);
    if (!reply)
        return ConnectionError();
    int r = reply[0];
    auto isReady = [](int answer) { return answer == board::kReady || answer == board::kReadyAlt; };
    if (!isReady(r)) {
        // A stale byte, a garbled answer, or '-' ("no firmware") in the rest
        // of an old block: once more on a quiet line before concluding
        // anything about the board's firmware.
        SleepMs(150);
        if (LinkStatus quiet = DiscardStaleInput(); !quiet)
            return quiet;
        if (!Send({board::kSync}))
            return AbortSession();
        r = ReceiveReply();
        // Discard whatever else the board has to say, but not for ever.
        const auto start = std::chrono::steady_clock::now();
        int drained = 0;
        while (serialPort.Receive(1)) {
            ++drained;
            const auto elapsed = std::chrono::steady_clock::now() - start;
            if (drained >= kDrainLimitBytes || elapsed >= std::chrono::milliseconds(kDrainLimitMs)) {
                LinkStatus status = ConnectionError();
                status.Status(msg::ProgrammerKeepsSendingData);
                return status.Fail(LinkFailure::LineNotQuiet);
            }
        }
        if (r == kNoReply)
            return ConnectionError();
    }
    if (!isReady(r)) {
        LinkStatus status;
        status.Box(msg::ProgrammerNoFirmwareShould);
        status.Status(msg::ConnectionError);
        return status.Fail(LinkFailure::NoFirmware);
    }
    return {};
}

int LinkSession::ModePacketReply(int speedIndex, int waitMs)
{
    if (!Send({board::kMode, static_cast<uint8_t>(speedIndex), spiCode_,
               static_cast<uint8_t>(polling_ ? 1 : 0)}))
        return kNotSent;
    if (waitMs > 0)
        SleepMs(waitMs);
    return ReceiveReply();
}

LinkStatus LinkSession::EnterProgrammingMode(int port, int speedIndex,
                                             const SessionSettings& settings)
{
    if (inProgrammingMode_) {
        // A held session goes on for the next command of its job: the chip is
        // still in programming mode. Another port, device, SPI clock or
        // polling mode needs a session of its own.
        // The board's address pointer is where the last command left it: it
        // starts at 0 again, as in a fresh session.
        if (held_ && serialPort.IsOpen() && port == sessionPort_ && settings.device == CurrentDevice &&
            SpiCode(settings.spiPeriod, *settings.device) == spiCode_ && settings.polling == polling_) {
            if (!CommandBytewise({board::kSetAddress, 0x00, 0x00}))
                return AbortSession();
            return {};
        }
        EndProgrammingMode();
    }
    // A held session runs at the job's speed from its first command on (the
    // signature check included), since it is not opened again.
    if (held_ && heldSpeed_ >= 0)
        speedIndex = heldSpeed_;
    bootloaderDetected = false;
    versionConflict = false;
    CurrentDevice = settings.device;
    const DeviceRecord& device = *CurrentDevice;
    spiCode_ = SpiCode(settings.spiPeriod, device);
    polling_ = settings.polling;

    if (!OpenAtBaseSpeed(port))
        return OpenFailure(false);
    // What the open found out about the adapter (its low-latency mode), once
    // a run for each device: a status line, so that the log keeps it too.
    const std::string openNote = serialPort.OpenNote();
    SleepMs(50);
    if (LinkStatus sync = Synchronise(); !sync)
        return sync;

    SleepMs(50);
    const uint8_t* v = Query({board::kVersion}, 3);
    if (!v)
        return AbortSession();
    const std::array<char, 3> version{static_cast<char>(v[0]), static_cast<char>(v[1]),
                                      static_cast<char>(v[2])};
    if (LinkStatus check = CheckFirmwareVersion(version); !check) {
        LeaveProgrammingMode();
        return check;
    }

    if (!CommandBytewise({board::kSelectDevice, static_cast<uint8_t>(device.deviceCode)}) ||
        !CommandBytewise({board::kSetAddress, 0x00, 0x00}))
        return AbortSession();
    LinkStatus status;
    if (!openNote.empty())
        status.notes.push_back({LinkNote::Shown::Status, 0, {}, openNote});
    int reply = ModePacketReply(speedIndex, 50);
    // The open board cannot follow the line above 115200 bit/s: it refuses
    // the speed and stays as it is. Once its name confirms it, the session
    // runs at 115200 instead of failing. A ZI1 board never answers so.
    if (reply == board::kSpeedRefused && speedIndex > kOpenBoardMaxSpeedIndex) {
        const std::optional<std::string> name = QueryBoardName();
        if (name && IsOpenBoardName(*name)) {
            if (!speedCapTold_) {
                status.Status(msg::OpenBoardSpeedCapped,
                              {*name, static_cast<long>(SerialPort::BaudForIndex(speedIndex))});
                speedCapTold_ = true;
            }
            speedIndex = kOpenBoardMaxSpeedIndex;
            reply = ModePacketReply(speedIndex, 50);
        }
    }
    if (reply != board::kAck) {
        status.Append(AbortSession());
        return status;
    }
    SleepMs(50);

    if (speedIndex != 0) {
        // The board now listens at the new speed.
        serialPort.Close();
        SleepMs(45);
        if (!serialPort.Open(port - 1, SerialPort::BaudForIndex(speedIndex))) {
            status.Append(OpenFailure(true));
            return status;
        }
        SleepMs(45);
    }

    if (device.interfaceKind == kInterfaceAt89s || device.interfaceKind == kInterfaceAt89s8253) {
        if (!Query({board::kAt89sPrepare}, 1)) {
            status.Append(AbortSession());
            return status;
        }
        // An AT89S answers the enable instruction differently by type; the
        // board has already prepared it, so the answer is not judged.
        Instruction(board::kProgrammingEnable);
    } else {
        const int strobe = settings.resetStrobeMs;
        status.Status(msg::ResetStrobeMs, {static_cast<long>(strobe)});
        bool ok = Command({board::kResetPrepare}) && Command({board::kResetLow});
        if (ok) {
            SleepMs(strobe);
            ok = Command({board::kResetHigh});
        }
        if (ok) {
            SleepMs(strobe);
            ok = Command({board::kResetLow});
        }
        if (!ok) {
            status.Status(msg::ConnectionError);
            LeaveProgrammingMode();
            status.Box(msg::ConnectionError);
            return status.Fail(LinkFailure::ResetFailed);
        }
        SleepMs(10);
        if (Instruction(board::kProgrammingEnable) < 0) {
            status.Append(AbortSession());
            return status;
        }
    }

    status.Status(msg::ConnectionAccepted);
    inProgrammingMode_ = true;
    sessionPort_ = port;
    return status;
}

bool LinkSession::LeaveProgrammingMode()
{
    if (held_ && inProgrammingMode_ && serialPort.IsOpen())
        return true;
    return EndProgrammingMode();
}

bool LinkSession::ReleaseSession()
{
    held_ = false;
    heldSpeed_ = -1;
    if (inProgrammingMode_ && serialPort.IsOpen())
        return EndProgrammingMode();
    inProgrammingMode_ = false;
    return true;
}

bool LinkSession::EndProgrammingMode()
{
    inProgrammingMode_ = false;
    SleepMs(150);
    if (!Command({board::kLeave})) {
        serialPort.Close();
        return false;
    }
    SleepMs(150);
    // Back to 19200 bit/s, the speed every session starts with.
    const bool ok = ModePacketReply(0, 0) == board::kAck;
    serialPort.Close();
    return ok;
}

LinkStatus LinkSession::ConnectAndIdentify(int port, bool openOnly, bool checkVersion)
{
    if (inProgrammingMode_)
        EndProgrammingMode();  // a board-only connection of its own
    bootloaderDetected = false;
    versionConflict = false;
    if (!OpenAtBaseSpeed(port))
        return OpenFailure(false);
    SleepMs(50);
    if (openOnly)
        return {};

    SleepMs(50);
    if (LinkStatus sync = Synchronise(); !sync)
        return sync;

    auto fail = [&] {
        CloseWithEscape();
        LinkStatus status;
        status.Status(msg::ConnectionError);
        status.Box(msg::ConnectionError);
        return status.Fail(LinkFailure::ConnectionError);
    };
    SleepMs(50);
    if (!Send({board::kVersion}))
        return fail();
    SleepMs(50);
    const uint8_t* v = serialPort.Receive(3);
    if (!v) {
        boardVersion = {0, 0, 0};
        return fail();
    }
    boardVersion = {static_cast<char>(v[0]), static_cast<char>(v[1]), static_cast<char>(v[2])};
    if (checkVersion) {
        if (LinkStatus check = CheckFirmwareVersion(boardVersion); !check) {
            CloseWithEscape();
            return check;
        }
    }
    return {};
}

std::optional<std::string> LinkSession::QueryBoardName()
{
    if (!Send({board::kBoardName}))
        return std::nullopt;
    const int length = ReceiveReply();
    if (length <= 0)
        return std::nullopt;
    const uint8_t* text = serialPort.Receive(static_cast<size_t>(length) + 1);
    if (!text || text[length] != board::kAck)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

std::optional<std::string> LinkSession::ProbeBoardName(int port)
{
    if (!OpenAtBaseSpeed(port))
        return std::nullopt;
    SleepMs(50);
    std::optional<std::string> name = QueryBoardName();
    CloseWithEscape();
    return name;
}

bool LinkSession::CloseWithEscape()
{
    const bool sent = Send({board::kEscape});
    serialPort.Close();
    return sent;
}

LinkStatus LinkSession::CheckFirmwareVersion(const std::array<char, 3>& version)
{
    bootloaderDetected = false;
    versionConflict = false;
    LinkStatus status;
    auto is = [&version](const char* text) { return std::memcmp(version.data(), text, 3) == 0; };
    if (is("err")) {
        status.Box(msg::InternalErrorWhileSynchronizing);
        status.Status(msg::ConnectionError);
        return status.Fail(LinkFailure::FirmwareError);
    }
    if (is("ldr") || is("ld2")) {
        bootloaderDetected = true;
        status.Box(msg::VersionConflictUpdateFirmware);
        status.Status(msg::VersionConflictNeedUpdate);
        return status.Fail(LinkFailure::Bootloader);
    }
    if (version == kRequiredVersion)
        return status;
    versionConflict = true;
    status.Box(msg::VersionConflictFWVersion, {long{version[0]}, long{version[1]}, long{version[2]},
                      long{kRequiredVersion[0]}, long{kRequiredVersion[1]},
                      long{kRequiredVersion[2]}});
    status.Status(msg::VersionConflictNeedUpdate);
    return status.Fail(LinkFailure::VersionConflict);
}

LinkStatus LinkSession::AbortSession()
{
    EndProgrammingMode();
    return ConnectionError();
}

}  // namespace zelko
