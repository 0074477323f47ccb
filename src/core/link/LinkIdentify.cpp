// SPDX-License-Identifier: GPL-3.0-or-later
// Asking the hardware who it is, over the link: the chip's signature bytes and
// the board's name and serial number.
#include <algorithm>
#include <array>
#include <cctype>

#include "core/app/MessageOperations.h"
#include "core/text/Messages.h"
#include "core/app/UserInterface.h"
#include "core/buffers/ProjectSettings.h"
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

// The three signature bytes into the session's lastSignature, byte i read
// with the instruction `instructionFor(i)` gives.
template <typename InstructionFor>
bool ReadSignatureWith(LinkSession& session, InstructionFor instructionFor)
{
    session.lastSignature = {0xFF, 0xFF, 0xFF};
    for (int i = 0; i < 3; ++i) {
        const std::array<uint8_t, 3> c = instructionFor(static_cast<uint8_t>(i));
        const int b = session.ChipQuery(c[0], c[1], c[2]);
        if (b < 0)
            return false;
        session.lastSignature[static_cast<size_t>(i)] = b;
    }
    return true;
}

}  // namespace

bool LinkSession::ReadSignatureBytes()
{
    return ReadSignatureWith(*this, [](uint8_t i) {
        return std::array<uint8_t, 3>{board::kReadSignatureByte, 0x00, i};
    });
}

bool LinkSession::ReadChipSignature()
{
    // The AT89S chips have an instruction of their own; the AT89S8253 keeps
    // its signature at other addresses.
    switch (ProjectDevice().interfaceKind) {
    case kInterfaceAt89s:
        return ReadSignatureWith(*this, [](uint8_t i) {
            return std::array<uint8_t, 3>{board::kAt89sReadSignature, i, 0x00};
        });
    case kInterfaceAt89s8253:
        return ReadSignatureWith(*this, [](uint8_t i) {
            return std::array<uint8_t, 3>{board::kAt89sReadSignature, 0x00,
                                          static_cast<uint8_t>(0x30 + i)};
        });
    default:
        return ReadSignatureBytes();
    }
}

int LinkSession::CheckTargetSignature()
{
    if (!ReadSignatureBytes()) {
        messages_.ReportMessage(Translate(msg::ErrorReadingSignatureStatus));
        return -1;
    }
    if (IsLockedSignature(lastSignature[0], lastSignature[1], lastSignature[2]))
        return 2;
    // Several records share a signature (the ATA parts and the ATmega they are
    // built on): the chip matches when it carries the selected record's own
    // signature, whichever record the table lists first.
    const auto& s = lastSignature;
    return SignatureBelongsTo(ProjectDevice(), s[0], s[1], s[2]) ? 0 : 1;
}

int LinkSession::ReadCalibrationBytes(std::vector<uint8_t>& out)
{
    out.clear();
    const int count = std::clamp(ProjectDevice().calibrationCount, 0, 4);
    for (int j = 0; j < count; ++j) {
        const int b = ChipQuery(board::kReadCalibrationByte, 0x00, static_cast<uint8_t>(j));
        if (b < 0)
            return b;
        out.push_back(static_cast<uint8_t>(b));
    }
    return 0;
}

bool LinkSession::ReadBoardInfo(int port, std::string* nameOut, std::array<uint8_t, 5>* serialOut,
                                bool updateMode, bool* serialRead)
{
    if (serialRead)
        *serialRead = false;
    if (nameOut)
        *nameOut = Translate(msg::UnknownFirmwareVersion);
    messages_.ShowStatus(Translate(msg::ReadingFirmwareVersion));
    if (port == 0) {
        messages_.ShowStatus(Translate(msg::SelectCOMPortClick));
        messages_.ReportMessage(Translate(msg::NoBoardSpecified));
        return false;
    }
    WaitCursor cursor(ui_);
    if (!ConnectAndIdentify(port, updateMode, true, false, updateMode))
        return false;

    std::string serialText;
    // The two failures before a name came end without the escape byte, but
    // the port never stays open.
    if (!Send({board::kBoardName})) {
        serialPort.Close();
        messages_.ShowStatus(Translate(msg::ConnectionError));
        messages_.ReportMessage(Translate(msg::ConnectionError));
        return false;
    }
    SleepMs(50);
    const uint8_t* r = serialPort.Receive(1);
    if (!r || r[0] == 0) {
        serialPort.Close();
        messages_.ShowStatus(Translate(msg::ErrorReadingVersion));
        messages_.ReportMessage(Translate(msg::ErrorReadingVersion));
        return false;
    }
    const size_t length = r[0];
    SleepMs(50);
    r = serialPort.Receive(length + 1);
    if (!r || r[length] != board::kAck) {
        messages_.ShowStatus(Translate(msg::ErrorReadingVersion));
        messages_.ReportMessage(Translate(msg::ErrorReadingVersion));
        CloseWithEscape();
        return false;
    }
    const std::string name(reinterpret_cast<const char*>(r), length);
    if (!updateMode && ContainsBootloader(name)) {
        messages_.ReportMessage(Translate(msg::ProgrammerNoFirmwareShould));
        CloseWithEscape();
        return false;
    }

    if (!Send({board::kBoardSerial})) {
        messages_.ReportMessage(Translate(msg::ErrorReadingSerialNumber));
    } else {
        r = serialPort.Receive(6);
        if (!r || r[5] != board::kAck) {
            messages_.ReportMessage(Translate(msg::ErrorReadingSerialNumber));
            CloseWithEscape();
            return false;
        }
        if (serialOut)
            std::copy(r, r + 5, serialOut->begin());
        if (serialRead)
            *serialRead = true;
        serialText = Text(msg::SerialNumber, r[0], r[1], r[2], r[3], r[4]);
    }
    if (!CloseWithEscape())
        messages_.ReportMessage(Translate(msg::WarningIncorrectDisconnection));
    messages_.ShowStatus(FormatText("%s%s", name.c_str(), serialText.c_str()));
    if (nameOut)
        *nameOut = name;
    return true;
}

}  // namespace zelko
