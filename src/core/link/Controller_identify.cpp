// SPDX-License-Identifier: GPL-3.0-or-later
// The identification commands: Read Signature, Read Calibration Bytes and
// Programmer Info.
#include <array>
#include <string>
#include <vector>

#include "core/app/Controller.h"
#include "core/text/Messages.h"
#include "core/link/Clock.h"

namespace zelko {

void Controller::OnReadSignature()
{
    LastOutcome = CommandOutcome::Failed;
    ShowStatus(Translate(msg::ReadingSignature));
    WaitCursor cursor(ui_);
    if (comPort == 0) {
        ShowStatus(Translate(msg::SelectCOMPortClick));
        ReportMessage(Translate(msg::NoBoardSpecified));
        return;
    }
    if (!EnterSession(baudIndex))
        return;

    const DeviceRecord& device = SelectedDevice();
    const bool complete = session.ReadChipSignature();
    const std::array<int, 3>& s = session.lastSignature;
    if (!complete) {
        session.LeaveProgrammingMode();
        ShowStatus(Translate(msg::ErrorReadingSignature));
        ReportMessage(Translate(msg::ErrorReadingSignature));
        return;
    }
    if (!session.LeaveProgrammingMode())
        ReportMessage(Translate(msg::WarningIncorrectDisconnection));

    std::string name;
    if (SignatureBelongsTo(device, s[0], s[1], s[2])) {
        name = device.name;
    } else if (const int index = FindBySignature(s[0], s[1], s[2]); index >= 0) {
        name = DeviceAt(index).name;
        SelectDeviceAsUser(index);
    } else if (s[0] == 0x1E || s[0] == 0x1F) {
        name = Translate(msg::UnknownATMELDevice);
    } else if (IsLockedSignature(s[0], s[1], s[2])) {
        ShowStatus(Translate(msg::DeviceLockedStatus));
        LastOutcome = CommandOutcome::Locked;
        return;
    } else {
        name = Translate(msg::UnknownDeviceStatus);
    }
    ShowStatus(Text(msg::SignatureRead, s[0], s[1], s[2], name.c_str()));
    LastOutcome = CommandOutcome::Done;
}

void Controller::OnReadCalibration()
{
    LastOutcome = CommandOutcome::Failed;
    calibrationBytes.clear();
    WaitCursor cursor(ui_);
    if (!EnterSession(0))
        return;
    ShowStatus(Translate(msg::ReadingCalibrationBytes));
    SleepMs(40);

    std::vector<uint8_t> bytes;
    if (const int failed = session.ReadCalibrationBytes(bytes); failed != 0) {
        if (failed == LinkSession::kNotSent)
            ShowStatus(Translate(msg::ErrorReadingCalibrationBytes));
        session.LeaveProgrammingMode();
        ShowStatus(Translate(msg::ErrorReadingCalibrationBytes));
        cursor.Restore();
        ReportMessage(Translate(msg::ConnectionError));
        return;
    }

    const int count = static_cast<int>(bytes.size());
    std::string box = Translate(count < 2 ? msg::CalibrationByte : msg::CalibrationBytes);
    std::string status = Translate(count < 2 ? msg::CalibrationByteLabel : msg::CalibrationBytesLabel);
    int mhz = 1;
    for (int j = 0; j < count; ++j) {
        box += FormatText("\n    %d MHz: 0x%02X", mhz, bytes[j]);
        status += FormatText(" %02X", bytes[j]);
        mhz *= 2;
    }
    calibrationBytes = bytes;
    ShowStatus(status);
    ReportMessage(box);
    session.LeaveProgrammingMode();
    LastOutcome = CommandOutcome::Done;
}

void Controller::OnProgrammerInfo()
{
    LastOutcome = CommandOutcome::Failed;
    boardName.clear();
    boardSerial = {};
    boardSerialRead = false;
    std::string name;
    std::array<uint8_t, 5> serial{};
    bool serialRead = false;
    if (!ReadBoardInfo(&name, &serial, false, &serialRead))
        return;
    boardName = name;
    boardSerial = serial;
    boardSerialRead = serialRead;
    if (serialRead)
        ReportPlainMessage(
            Text(msg::BoardInfoSerialNumber, name.c_str(), serial[0], serial[1], serial[2], serial[3], serial[4]));
    else
        ReportPlainMessage(Text(msg::BoardInfoNoSerialNumber, name.c_str()));
    LastOutcome = CommandOutcome::Done;
}

}  // namespace zelko
