// SPDX-License-Identifier: GPL-3.0-or-later
// The identification commands: Read Signature, Read Calibration Bytes and
// Programmer Info.
#include <array>
#include <string>
#include <vector>

#include "core/commands/IdentifyCommands.h"
#include "core/text/Messages.h"
#include "core/link/Clock.h"

namespace zelko {

// Fills the Result step by step: it starts as an Other failure, and each early return sets its own
// failure class before reporting. The device judged against is the one selected on entry, even
// when the signature then selects another.
Result IdentifyCommands::ReadSignature()
{
    Result result = Result::Failure(FailureClass::Other);
    reporter_.Status(Translate(msg::ReadingSignature));
    WaitCursor cursor(reporter_.Ui());
    const int port = bench_.Port().port;
    // Port 0 means no port has been chosen, so nothing is sent and the user is pointed to the port
    // selection.
    if (port == 0) {
        result.failure = FailureClass::NoBoard;
        reporter_.Status(Translate(msg::SelectCOMPortClick));
        reporter_.Say(result, Shown::Box, msg::NoBoardSpecified);
        return result;
    }
    // Tell reports a failed entry itself, so only the failure class is returned here. This command
    // enters at the port's chosen speed, while ReadCalibration and the lock and fuse commands pass
    // index 0.
    if (!reporter_.Messages().Tell(
            session_.EnterProgrammingMode(port, bench_.Port().baudIndex, bench_.Session())))
        return Result::Failure(FailureClass::NoBoard);

    const DeviceRecord& device = bench_.SelectedDevice();
    const bool complete = session_.ReadChipSignature();
    // lastSignature is taken whether or not the read completed, but it is only put into the result
    // when the exchange was complete.
    const std::array<int, 3> s = session_.State().lastSignature;
    if (!complete) {
        // The exchange broke off: the board stopped answering (a chip that
        // is not there still gives bytes, FF FF FF).
        session_.LeaveProgrammingMode();
        result.failure = FailureClass::NoBoard;
        reporter_.Status(Translate(msg::ErrorReadingSignature));
        reporter_.Say(result, Shown::Box, msg::ErrorReadingSignature);
        return result;
    }
    result.signature = s;
    result.chip = JudgeChip(device, s);
    // A failed leave only warns. The signature was already read, so the command still counts as
    // Done.
    if (!session_.LeaveProgrammingMode())
        reporter_.Message(Translate(msg::WarningIncorrectDisconnection));

    std::string name;
    if (result.chip == ChipFit::Matches) {
        name = device.name;
    } else if (const int index = FindBySignature(s[0], s[1], s[2]); index >= 0) {
        name = DeviceAt(index).name;
        project_.SelectDevice(index);
    } else if (s[0] == 0x1E || s[0] == 0x1F) {
        name = Translate(msg::UnknownATMELDevice);
    } else if (result.chip == ChipFit::Locked) {
        result.outcome = CommandOutcome::Locked;
        result.failure = FailureClass::LockedChip;
        reporter_.Say(result, Shown::Status, msg::DeviceLockedStatus);
        return result;
    } else {
        name = Translate(msg::UnknownDeviceStatus);
    }
    // An unknown device still ends Done. The caller learns the mismatch from result.chip, not from
    // the outcome.
    result.outcome = CommandOutcome::Done;
    result.failure = FailureClass::None;
    reporter_.Say(result, Shown::Status, msg::SignatureRead, s[0], s[1], s[2], name.c_str());
    return result;
}

Result IdentifyCommands::ReadCalibration()
{
    Result result = Result::Failure(FailureClass::Other);
    WaitCursor cursor(reporter_.Ui());
    if (!reporter_.Messages().Tell(
            session_.EnterProgrammingMode(bench_.Port().port, 0, bench_.Session())))
        return Result::Failure(FailureClass::NoBoard);
    reporter_.Status(Translate(msg::ReadingCalibrationBytes));
    SleepMs(40);

    std::vector<uint8_t> bytes;
    if (const int failed = session_.ReadCalibrationBytes(bytes); failed != 0) {
        if (failed == BoardChannel::kNotSent)
            reporter_.Status(Translate(msg::ErrorReadingCalibrationBytes));
        session_.LeaveProgrammingMode();
        reporter_.Status(Translate(msg::ErrorReadingCalibrationBytes));
        // The cursor is restored before the error box appears, and the session has already been
        // left.
        cursor.Restore();
        result.failure = FailureClass::NoBoard;  // the exchange broke off
        reporter_.Say(result, Shown::Box, msg::ConnectionError);
        return result;
    }

    const int count = static_cast<int>(bytes.size());
    // The singular texts cover zero bytes as well as one.
    std::string box = Translate(count < 2 ? msg::CalibrationByte : msg::CalibrationBytes);
    std::string status = Translate(count < 2 ? msg::CalibrationByteLabel : msg::CalibrationBytesLabel);
    int mhz = 1;
    // The frequency doubles per byte. For example, three bytes A0 B1 C2 give box lines for 1, 2
    // and 4 MHz, and the status line " A0 B1 C2".
    for (int j = 0; j < count; ++j) {
        box += FormatText("\n    %d MHz: 0x%02X", mhz, bytes[j]);
        status += FormatText(" %02X", bytes[j]);
        mhz *= 2;
    }
    reporter_.Status(status);
    result = Result::Success();
    result.bytes = bytes;
    reporter_.Say(result, Shown::Box,
                  static_cast<int>(count < 2 ? msg::CalibrationByte : msg::CalibrationBytes), box);
    session_.LeaveProgrammingMode();
    return result;
}

Result IdentifyCommands::ProgrammerInfo()
{
    std::string name;
    std::array<uint8_t, 5> serial{};
    bool serialRead = false;
    {
        WaitCursor cursor(reporter_.Ui());
        if (!reporter_.Messages().Tell(
                session_.ReadBoardInfo(bench_.Port().port, &name, &serial, false, &serialRead)))
            return Result::Failure(FailureClass::NoBoard);
    }
    Result result = Result::Success();
    result.boardName = name;
    // boardSerial stays empty unless the board sent a serial number, and the message id tells the
    // caller which text was used.
    if (serialRead) {
        result.boardSerial = serial;
        result.messageId = msg::BoardInfoSerialNumber;
        result.text = Text(msg::BoardInfoSerialNumber, name.c_str(), serial[0], serial[1], serial[2], serial[3], serial[4]);
    } else {
        result.messageId = msg::BoardInfoNoSerialNumber;
        result.text = Text(msg::BoardInfoNoSerialNumber, name.c_str());
    }
    reporter_.PlainMessage(result.text);
    return result;
}

}  // namespace zelko
