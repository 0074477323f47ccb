// SPDX-License-Identifier: GPL-3.0-or-later
// The link session: opening and closing a programming session, the board-only
// connection and the firmware-version rules.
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
    status.Status(msg::CannotOpen, {channel_.Port().DeviceName(), channel_.Port().LastError()});
    return status.Fail(LinkFailure::OpenFailed);
}

bool LinkSession::OpenAtBaseSpeed(int port)
{
    return channel_.Port().Open(port - 1, 19200);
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
        channel_.Port().Close();
    return status;
}

LinkStatus LinkSession::DiscardStaleInput()
{
    // A board may still be sending the rest of a block to a program that was
    // stopped in the middle of it: those bytes answer nothing of ours.
    if (channel_.Port().DiscardInput(kQuietMs, kDrainLimitMs))
        return {};
    LinkStatus status = ConnectionError();
    status.Status(msg::ProgrammerKeepsSendingData);
    return status.Fail(LinkFailure::LineNotQuiet);
}

LinkStatus LinkSession::SynchroniseOnce()
{
    if (LinkStatus quiet = DiscardStaleInput(); !quiet)
        return quiet;
    if (!channel_.Send({board::kSync}))
        return AbortSession();
    const uint8_t* reply = channel_.Port().Receive(1);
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
        if (!channel_.Send({board::kSync}))
            return AbortSession();
        r = channel_.ReceiveReply();
        // Discard whatever else the board has to say, but not for ever.
        const auto start = std::chrono::steady_clock::now();
        int drained = 0;
        while (channel_.Port().Receive(1)) {
            ++drained;
            const auto elapsed = std::chrono::steady_clock::now() - start;
            if (drained >= kDrainLimitBytes || elapsed >= std::chrono::milliseconds(kDrainLimitMs)) {
                LinkStatus status = ConnectionError();
                status.Status(msg::ProgrammerKeepsSendingData);
                return status.Fail(LinkFailure::LineNotQuiet);
            }
        }
        if (r == BoardChannel::kNoReply)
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
    if (!channel_.Send({board::kMode, static_cast<uint8_t>(speedIndex), spiCode_,
               static_cast<uint8_t>(polling_ ? 1 : 0)}))
        return BoardChannel::kNotSent;
    if (waitMs > 0)
        SleepMs(waitMs);
    return channel_.ReceiveReply();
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
        if (held_ && channel_.Port().IsOpen() && port == sessionPort_ && settings.device == state_.device &&
            SpiCode(settings.spiPeriod, *settings.device) == spiCode_ && settings.polling == polling_) {
            if (!channel_.CommandBytewise({board::kSetAddress, 0x00, 0x00}))
                return AbortSession();
            return {};
        }
        EndProgrammingMode();
    }
    // A held session runs at the job's speed from its first command on (the
    // signature check included), since it is not opened again.
    if (held_ && heldSpeed_ >= 0)
        speedIndex = heldSpeed_;
    state_.bootloaderDetected = false;
    state_.versionConflict = false;
    state_.device = settings.device;
    const DeviceRecord& device = *state_.device;
    spiCode_ = SpiCode(settings.spiPeriod, device);
    polling_ = settings.polling;

    if (!OpenAtBaseSpeed(port))
        return OpenFailure(false);
    // What the open found out about the adapter (its low-latency mode), once
    // a run for each device: a status line, so that the log keeps it too.
    const std::string openNote = channel_.Port().OpenNote();
    SleepMs(50);
    if (LinkStatus sync = Synchronise(); !sync)
        return sync;

    SleepMs(50);
    const uint8_t* v = channel_.Query({board::kVersion}, 3);
    if (!v)
        return AbortSession();
    const std::array<char, 3> version{static_cast<char>(v[0]), static_cast<char>(v[1]),
                                      static_cast<char>(v[2])};
    if (LinkStatus check = CheckFirmwareVersion(version); !check) {
        LeaveProgrammingMode();
        return check;
    }

    if (!channel_.CommandBytewise({board::kSelectDevice, static_cast<uint8_t>(device.deviceCode)}) ||
        !channel_.CommandBytewise({board::kSetAddress, 0x00, 0x00}))
        return AbortSession();
    LinkStatus status;
    if (!openNote.empty())
        status.notes.push_back({LinkNote::Shown::Status, 0, {}, openNote});
    int reply = ModePacketReply(speedIndex, 50);
    // The open board cannot follow the line above 115200 bit/s: it refuses
    // the speed and stays as it is. Once its name confirms it, the session
    // runs at 115200 instead of failing. A ZI1 board never answers so.
    if (reply == board::kSpeedRefused && speedIndex > kOpenBoardMaxSpeedIndex) {
        const std::optional<std::string> name = channel_.QueryBoardName();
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
        channel_.Port().Close();
        SleepMs(45);
        if (!channel_.Port().Open(port - 1, SerialPort::BaudForIndex(speedIndex))) {
            status.Append(OpenFailure(true));
            return status;
        }
        SleepMs(45);
    }

    if (device.interfaceKind == kInterfaceAt89s || device.interfaceKind == kInterfaceAt89s8253) {
        if (!channel_.Query({board::kAt89sPrepare}, 1)) {
            status.Append(AbortSession());
            return status;
        }
        // An AT89S answers the enable instruction differently by type; the
        // board has already prepared it, so the answer is not judged.
        channel_.Instruction(board::kProgrammingEnable);
    } else {
        const int strobe = settings.resetStrobeMs;
        status.Status(msg::ResetStrobeMs, {static_cast<long>(strobe)});
        bool ok = channel_.Command({board::kResetPrepare}) && channel_.Command({board::kResetLow});
        if (ok) {
            SleepMs(strobe);
            ok = channel_.Command({board::kResetHigh});
        }
        if (ok) {
            SleepMs(strobe);
            ok = channel_.Command({board::kResetLow});
        }
        if (!ok) {
            status.Status(msg::ConnectionError);
            LeaveProgrammingMode();
            status.Box(msg::ConnectionError);
            return status.Fail(LinkFailure::ResetFailed);
        }
        SleepMs(10);
        if (channel_.Instruction(board::kProgrammingEnable) < 0) {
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
    if (held_ && inProgrammingMode_ && channel_.Port().IsOpen())
        return true;
    return EndProgrammingMode();
}

bool LinkSession::ReleaseSession()
{
    held_ = false;
    heldSpeed_ = -1;
    if (inProgrammingMode_ && channel_.Port().IsOpen())
        return EndProgrammingMode();
    inProgrammingMode_ = false;
    return true;
}

bool LinkSession::EndProgrammingMode()
{
    inProgrammingMode_ = false;
    SleepMs(150);
    if (!channel_.Command({board::kLeave})) {
        channel_.Port().Close();
        return false;
    }
    SleepMs(150);
    // Back to 19200 bit/s, the speed every session starts with.
    const bool ok = ModePacketReply(0, 0) == board::kAck;
    channel_.Port().Close();
    return ok;
}

LinkStatus LinkSession::ConnectAndIdentify(int port, bool openOnly, bool checkVersion)
{
    if (inProgrammingMode_)
        EndProgrammingMode();  // a board-only connection of its own
    state_.bootloaderDetected = false;
    state_.versionConflict = false;
    if (!OpenAtBaseSpeed(port))
        return OpenFailure(false);
    SleepMs(50);
    if (openOnly)
        return {};

    SleepMs(50);
    if (LinkStatus sync = Synchronise(); !sync)
        return sync;

    auto fail = [&] {
        channel_.CloseWithEscape();
        LinkStatus status;
        status.Status(msg::ConnectionError);
        status.Box(msg::ConnectionError);
        return status.Fail(LinkFailure::ConnectionError);
    };
    SleepMs(50);
    if (!channel_.Send({board::kVersion}))
        return fail();
    SleepMs(50);
    const uint8_t* v = channel_.Port().Receive(3);
    if (!v) {
        state_.boardVersion = {0, 0, 0};
        return fail();
    }
    state_.boardVersion = {static_cast<char>(v[0]), static_cast<char>(v[1]), static_cast<char>(v[2])};
    if (checkVersion) {
        if (LinkStatus check = CheckFirmwareVersion(state_.boardVersion); !check) {
            channel_.CloseWithEscape();
            return check;
        }
    }
    return {};
}

std::optional<std::string> LinkSession::ProbeBoardName(int port)
{
    if (!OpenAtBaseSpeed(port))
        return std::nullopt;
    SleepMs(50);
    std::optional<std::string> name = channel_.QueryBoardName();
    channel_.CloseWithEscape();
    return name;
}

LinkStatus LinkSession::CheckFirmwareVersion(const std::array<char, 3>& version)
{
    state_.bootloaderDetected = false;
    state_.versionConflict = false;
    LinkStatus status;
    auto is = [&version](const char* text) { return std::memcmp(version.data(), text, 3) == 0; };
    if (is("err")) {
        status.Box(msg::InternalErrorWhileSynchronizing);
        status.Status(msg::ConnectionError);
        return status.Fail(LinkFailure::FirmwareError);
    }
    if (is("ldr") || is("ld2")) {
        state_.bootloaderDetected = true;
        status.Box(msg::VersionConflictUpdateFirmware);
        status.Status(msg::VersionConflictNeedUpdate);
        return status.Fail(LinkFailure::Bootloader);
    }
    if (version == kRequiredVersion)
        return status;
    state_.versionConflict = true;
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
