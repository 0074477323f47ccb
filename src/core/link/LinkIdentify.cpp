// SPDX-License-Identifier: GPL-3.0-or-later
// Asking the hardware who it is, over the link: the chip's signature bytes and
// the board's name and serial number.
#include <algorithm>
#include <array>
#include <cctype>

#include "core/text/Messages.h"
#include "core/devices/DeviceTable.h"
#include "core/link/Clock.h"
#include "core/link/LinkSession.h"

namespace zelko {
namespace {

bool ContainsBootloader(const std::string& name)
{
    std::string lower(name.size(), '\0');
    std::transform(name.begin(), name.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("bootloader") != std::string::npos;
}

}  // namespace

namespace {

// The three signature bytes into `signature`, byte i read with the
// instruction `instructionFor(i)` gives.
template <typename InstructionFor>
bool ReadSignatureWith(BoardChannel& channel, std::array<int, 3>& signature,
                       InstructionFor instructionFor)
{
    signature = {0xFF, 0xFF, 0xFF};
    for (int i = 0; i < 3; ++i) {
        const std::array<uint8_t, 3> c = instructionFor(static_cast<uint8_t>(i));
        const int b = channel.ChipQuery(c[0], c[1], c[2]);
        if (b < 0)
            return false;
        signature[static_cast<size_t>(i)] = b;
    }
    return true;
}

}  // namespace

bool LinkSession::ReadSignatureBytes()
{
    return ReadSignatureWith(channel_, state_.lastSignature, [](uint8_t i) {
        return std::array<uint8_t, 3>{board::kReadSignatureByte, 0x00, i};
    });
}

bool LinkSession::ReadChipSignature()
{
    // The AT89S chips have an instruction of their own; the AT89S8253 keeps
    // its signature at other addresses.
    switch (state_.device ? state_.device->interfaceKind : kInterfaceAvr) {
    case kInterfaceAt89s:
        return ReadSignatureWith(channel_, state_.lastSignature, [](uint8_t i) {
            return std::array<uint8_t, 3>{board::kAt89sReadSignature, i, 0x00};
        });
    case kInterfaceAt89s8253:
        return ReadSignatureWith(channel_, state_.lastSignature, [](uint8_t i) {
            return std::array<uint8_t, 3>{board::kAt89sReadSignature, 0x00,
                                          static_cast<uint8_t>(0x30 + i)};
        });
    default:
        return ReadSignatureBytes();
    }
}

int LinkSession::CheckTargetSignature(const DeviceRecord& expected)
{
    if (!ReadSignatureBytes())
        return -1;
    if (IsLockedSignature(state_.lastSignature[0], state_.lastSignature[1], state_.lastSignature[2]))
        return 2;
    // Several records share a signature (the ATA parts and the ATmega they are
    // built on): the chip matches when it carries the selected record's own
    // signature, whichever record the table lists first.
    const auto& s = state_.lastSignature;
    return SignatureBelongsTo(expected, s[0], s[1], s[2]) ? 0 : 1;
}

int LinkSession::ReadCalibrationBytes(std::vector<uint8_t>& out)
{
    out.clear();
    const int count = state_.device ? std::clamp(state_.device->calibrationCount, 0, 4) : 0;
    for (int j = 0; j < count; ++j) {
        const int b = channel_.ChipQuery(board::kReadCalibrationByte, 0x00, static_cast<uint8_t>(j));
        if (b < 0)
            return b;
        out.push_back(static_cast<uint8_t>(b));
    }
    return 0;
}

LinkStatus LinkSession::ReadBoardInfo(int port, std::string* nameOut,
                                      std::array<uint8_t, 5>* serialOut, bool updateMode,
                                      bool* serialRead)
{
    if (serialRead)
        *serialRead = false;
    if (nameOut)
        *nameOut = Translate(msg::UnknownFirmwareVersion);
    LinkStatus status;
    status.Status(msg::ReadingFirmwareVersion);
    if (port == 0) {
        status.Status(msg::SelectCOMPortClick);
        status.Box(msg::NoBoardSpecified);
        return status.Fail(LinkFailure::NoPort);
    }
    // In update mode the board may run its bootloader: the port is only
    // opened, nothing is synchronised or checked.
    if (LinkStatus connect = ConnectAndIdentify(port, updateMode, true); !connect) {
        status.Append(connect);
        return status;
    }

    // The two failures before a name came end without the escape byte, but
    // the port never stays open.
    if (!channel_.Send({board::kBoardName})) {
        channel_.Port().Close();
        status.Status(msg::ConnectionError);
        status.Box(msg::ConnectionError);
        return status.Fail(LinkFailure::ConnectionError);
    }
    SleepMs(50);
    const uint8_t* r = channel_.Port().Receive(1);
    if (!r || r[0] == 0) {
        channel_.Port().Close();
        status.Status(msg::ErrorReadingVersion);
        status.Box(msg::ErrorReadingVersion);
        return status.Fail(LinkFailure::BoardNameUnread);
    }
    const size_t length = r[0];
    SleepMs(50);
    r = channel_.Port().Receive(length + 1);
    if (!r || r[length] != board::kAck) {
        status.Status(msg::ErrorReadingVersion);
        status.Box(msg::ErrorReadingVersion);
        channel_.CloseWithEscape();
        return status.Fail(LinkFailure::BoardNameUnread);
    }
    const std::string name(reinterpret_cast<const char*>(r), length);
    if (!updateMode && ContainsBootloader(name)) {
        status.Box(msg::ProgrammerNoFirmwareShould);
        channel_.CloseWithEscape();
        return status.Fail(LinkFailure::BootloaderBoard);
    }

    LinkNote identity{LinkNote::Shown::Status, 0, {}, name};
    if (!channel_.Send({board::kBoardSerial})) {
        status.Box(msg::ErrorReadingSerialNumber);
    } else {
        r = channel_.Port().Receive(6);
        if (!r || r[5] != board::kAck) {
            status.Box(msg::ErrorReadingSerialNumber);
            channel_.CloseWithEscape();
            return status.Fail(LinkFailure::SerialUnread);
        }
        if (serialOut)
            std::copy(r, r + 5, serialOut->begin());
        if (serialRead)
            *serialRead = true;
        identity.id = msg::SerialNumber;
        for (int i = 0; i < 5; ++i)
            identity.args.emplace_back(long{r[i]});
    }
    if (!channel_.CloseWithEscape())
        status.Box(msg::WarningIncorrectDisconnection);
    status.notes.push_back(std::move(identity));
    if (nameOut)
        *nameOut = name;
    return status;
}

}  // namespace zelko
