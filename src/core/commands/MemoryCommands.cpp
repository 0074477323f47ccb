// SPDX-License-Identifier: GPL-3.0-or-later
// The memory commands: chip erase, program / read / verify of Flash and
// EEPROM, blank check and the board's firmware update. Each opens its own link
// session, runs one transfer behind the progress view and closes the session
// on every path.
#include <algorithm>

#include "core/commands/MemoryCommands.h"
#include "core/app/Messages.h"
#include "core/app/SafetyTexts.h"
#include "core/buffers/CounterState.h"
#include "core/devices/DeviceTable.h"
#include "core/link/Clock.h"
#include "core/link/OpenBoard.h"
#include "core/link/PortMap.h"
#include "core/lockfuse/ChipCheck.h"
#include "core/operations/FirmwareImage.h"
#include "core/operations/ZI1Operations.h"

namespace zelko {
namespace {

// Runs an operation on a buffer: the preview shows it busy meanwhile.
int RunOnBuffer(MemoryBuffer& b, OperationRunner& op)
{
    b.Busy = true;
    b.RefreshPreview();
    const int r = op.DoModal();
    b.Busy = false;
    b.RefreshPreview();
    return r;
}

struct MemoryTexts {
    int cancelled, errorBox, errorStatus, done;
};

}  // namespace

bool MemoryCommands::Connect(Result& result)
{
    if (!HavePort(result))
        return false;
    if (OpenSession(bench_.Port().baudIndex))
        return true;
    result = Result::Failure(FailureClass::NoBoard);
    return false;
}

bool MemoryCommands::HavePort(Result& result)
{
    if (bench_.Port().port != 0)
        return true;
    reporter_.Status(Translate(1031));
    reporter_.Say(result, Shown::Box, 1032, Translate(1032));
    result.failure = FailureClass::NoBoard;
    return false;
}

bool MemoryCommands::OpenSession(int speedIndex)
{
    if (reporter_.Messages().Tell(
            session_.EnterProgrammingMode(bench_.Port().port, speedIndex, bench_.Session())))
        return true;
    if (session_.serialPort.IsOpen())
        session_.LeaveProgrammingMode();
    return false;
}

void MemoryCommands::CloseSession()
{
    if (!session_.LeaveProgrammingMode())
        reporter_.Message(Translate(1026));
}

void MemoryCommands::Epilogue(MemoryBuffer& b)
{
    b.RefreshPreview();
    CloseSession();
    b.RefreshPreview();
}

WorkerContext MemoryCommands::WorkerContextFor(const ProjectSettings* project)
{
    return WorkerContext{session_, reporter_.Messages(), reporter_.Ui(), project,
                         bench_.Port().boardDelays};
}

std::string MemoryCommands::ChipMismatchText(const std::array<int, 3>& s) const
{
    return Format(2068, s[0], s[1], s[2], ChipFoundName(s).c_str(), bench_.SelectedDevice().name);
}

std::string MemoryCommands::TakeCounterNumber(bool eeprom)
{
    const ProjectSettings& p = bench_.Project();
    if (p.ProjectFile.empty() || p.ProjectFile == kUnspecified)
        return {};
    const char* name = eeprom ? "EEPROM" : "Flash";
    const int32_t address = eeprom ? p.AutoIncAddress : p.AutoIncAddressFlash;
    const TakenNumber t = TakeSerialNumber(p.ProjectFile, name, bench_.Buffer(eeprom), address);
    // The copy in use, or a copy that cannot be kept: unattended runs keep
    // it in their log as well.
    for (const std::string& notice : t.notices) {
        reporter_.Status(notice);
        if (reporter_.Messages().quietRun)
            reporter_.Messages().WriteQuietLog(notice + "\n");
    }
    if (!t.ok)
        return t.error;
    if (t.inImage)
        reporter_.Status(Format(2073, t.number.c_str(), name, static_cast<unsigned>(address)));
    return {};
}

void MemoryCommands::ProgramBuffer(bool eeprom, bool askOversize, WaitCursor& cursor, Result& result)
{
    MemoryBuffer& b = bench_.Buffer(eeprom);
    const DeviceRecord& d = bench_.SelectedDevice();
    const MemoryTexts t = eeprom ? MemoryTexts{1094, 1095, 1095, 1055}
                                 : MemoryTexts{1083, 1084, 1051, 1052};
    const int limit = MemorySize(d, eeprom);

    const ProjectSettings& p = bench_.Project();
    const bool increment = eeprom ? p.AutoIncrement : p.AutoIncrementFlash;
    const bool counted = increment && b.FileName != kUnspecified && !b.Data.empty() && !b.States.empty();
    if (counted) {
        // The chip gets its number only once the number is recorded.
        const std::string error = TakeCounterNumber(eeprom);
        if (!error.empty()) {
            cursor.Restore();
            reporter_.Message(error);
            reporter_.Say(result, Shown::Status, t.errorStatus, Translate(t.errorStatus));
            result.failure = FailureClass::File;
            CloseSession();
            return;
        }
    }

    ZI1ProgramData op(WorkerContextFor(&p));
    op.buffer = &b;
    op.isFlash = !eeprom;
    op.writeCommand = eeprom ? board::kWriteEeprom : board::kWriteFlash;
    op.limit = limit;
    op.askOversize = askOversize;
    const int r = RunOnBuffer(b, op);

    if (r != 0 && op.UserCancelled()) {
        result = Result::Cancel();
        reporter_.Say(result, Shown::Status, t.cancelled, Translate(t.cancelled));
        // What the chip holds now: the start of the image, up to the last
        // byte written.
        const int end = std::min({b.Length, limit, static_cast<int>(b.States.size())});
        int last = end - 1;
        while (last >= 0 && b.States[static_cast<size_t>(last)] != Programmed)
            --last;
        if (last >= 0) {
            const std::string holds = Format(kProgrammedUpTo, eeprom ? "EEPROM" : "Flash", last, end - 1);
            reporter_.Say(result, Shown::Status, kProgrammedUpTo, holds);
            result.bytesWritten = last + 1;
            if (reporter_.Messages().quietRun)
                reporter_.Messages().WriteQuietLog(holds + "\n");  // an unattended run's only record
        }
    } else if (r == kOpBoardCondition) {
        reporter_.Message(Translate(1164));
        reporter_.Say(result, Shown::Status, 1164, Translate(1164));
    } else if (r != 0) {
        cursor.Restore();
        reporter_.Message(Translate(t.errorBox));
        reporter_.Say(result, Shown::Status, t.errorStatus, Translate(t.errorStatus));
    } else {
        const int written = std::min(b.Length, limit);
        result = Result::Success();
        result.bytesWritten = written;
        reporter_.Say(result, Shown::Status, t.done, Format(t.done, written));
    }
    Epilogue(b);

    // The next chip gets the next number, whatever became of this one.
    if (counted && !b.Data.empty() && !b.States.empty())
        b.IncrementCounter(eeprom ? p.AutoIncAddress : p.AutoIncAddressFlash);
}

Result MemoryCommands::Read(bool eeprom)
{
    Result result = Result::Failure(FailureClass::Other);
    MemoryBuffer& b = bench_.Buffer(eeprom);
    const DeviceRecord& d = bench_.SelectedDevice();
    reporter_.Status(Translate(eeprom ? 1096 : 1085));
    if (eeprom && d.eepromSize == 0) {
        reporter_.Say(result, Shown::Status, 1058, Translate(1058));
        return result;
    }
    WaitCursor cursor(reporter_.Ui());
    if (!HavePort(result))
        return result;
    b.CreateBuffer(MemorySize(d, eeprom));
    if (!OpenSession(bench_.Port().baudIndex))
        return Result::Failure(FailureClass::NoBoard);

    ZI1ReadData op(WorkerContextFor(&bench_.Project()));
    op.buffer = &b;
    op.isFlash = !eeprom;
    op.readCommand = eeprom ? board::kReadEeprom : board::kReadFlash;
    const int r = RunOnBuffer(b, op);
    if (r != 0 && op.UserCancelled()) {
        result = Result::Cancel();
        reporter_.Say(result, Shown::Status, eeprom ? 1097 : 1086, Translate(eeprom ? 1097 : 1086));
    } else if (r != 0) {
        reporter_.Message(Translate(eeprom ? 1098 : 1087));
        reporter_.Say(result, Shown::Status, eeprom ? 1098 : 1088, Translate(eeprom ? 1098 : 1088));
    } else {
        result = Result::Success();
        reporter_.Say(result, Shown::Status, eeprom ? 1099 : 1089, Translate(eeprom ? 1099 : 1089));
    }
    Epilogue(b);
    ReportBufferLength(reporter_, b);
    return result;
}

Result MemoryCommands::Verify(bool eeprom)
{
    Result result = Result::Failure(FailureClass::Other);
    MemoryBuffer& b = bench_.Buffer(eeprom);
    const DeviceRecord& d = bench_.SelectedDevice();
    reporter_.Status(Translate(eeprom ? 1100 : 1090));
    if (b.Length <= 0 || b.Data.empty()) {
        reporter_.Say(result, Shown::Status, eeprom ? 1101 : 1091, Translate(eeprom ? 1101 : 1091));
        return result;
    }
    if (eeprom && d.eepromSize == 0) {
        reporter_.Say(result, Shown::Status, 1102, Translate(1102));
        return result;
    }
    WaitCursor cursor(reporter_.Ui());
    if (!Connect(result))
        return result;

    const int limit = MemorySize(d, eeprom);
    ZI1VerifyData op(WorkerContextFor(&bench_.Project()));
    op.buffer = &b;
    op.isFlash = !eeprom;
    op.readCommand = eeprom ? board::kReadEeprom : board::kReadFlash;
    op.limit = limit;
    op.matches = true;
    const int r = RunOnBuffer(b, op);
    result.firstMismatch = op.firstMismatch;
    result.mismatches = op.mismatches;
    result.mismatchCount = op.mismatchCount;
    if (r != 0 && op.UserCancelled()) {
        result.outcome = CommandOutcome::Cancelled;
        result.failure = FailureClass::Cancelled;
        reporter_.Say(result, Shown::Status, eeprom ? 1103 : 1092, Translate(eeprom ? 1103 : 1092));
    } else if (r != 0) {
        const int id = eeprom ? 1104 : 1093;
        reporter_.Message(Translate(id));
        reporter_.Say(result, Shown::Status, id, Translate(id));
    } else if (op.matches) {
        const int verified = std::min(b.Length, limit);
        result.outcome = CommandOutcome::Done;
        result.failure = FailureClass::None;
        result.bytesVerified = verified;
        reporter_.Say(result, Shown::Status, eeprom ? 1056 : 1053,
                      Format(eeprom ? 1056 : 1053, verified));
    } else {
        result.outcome = CommandOutcome::Differs;
        result.failure = FailureClass::Verify;
        reporter_.Say(result, Shown::Status, eeprom ? 1057 : 1054,
                      Format(eeprom ? 1057 : 1054, op.firstMismatch, op.firstMismatch));
    }
    Epilogue(b);
    return result;
}

Result MemoryCommands::Program(const ProgramRequest& request)
{
    Result result = Result::Failure(FailureClass::Other);
    const bool eeprom = request.eeprom;
    const DeviceRecord& d = bench_.SelectedDevice();
    if (eeprom) {
        if (d.eepromSize == 0) {
            reporter_.Say(result, Shown::Status, 1102, Translate(1102));
            return result;
        }
        if (!bench_.Eeprom().HasData()) {
            reporter_.Say(result, Shown::Status, 1101, Translate(1101));
            return result;
        }
    } else {
        reporter_.Status(Translate(1072));
        if (!bench_.Flash().HasData()) {
            // Nothing to write: saying "Done (0 bytes programmed)" would pass an
            // empty image off as a programmed chip.
            reporter_.Say(result, Shown::Status, 1091, Translate(1091));
            return result;
        }
    }
    WaitCursor cursor(reporter_.Ui());
    if (!Connect(result))
        return result;

    if (eeprom) {
        reporter_.Status(Translate(1073));
    } else if (request.checkSignature) {
        const int check = session_.CheckTargetSignature(d);
        bool proceed = true;
        if (check == -1) {
            result.failure = FailureClass::WrongChip;
            reporter_.Message(Translate(1120));
            reporter_.Status(Translate(1047));
            reporter_.Say(result, Shown::Box, 1047, Translate(1047));
            session_.LeaveProgrammingMode();
            return result;
        }
        if (check >= 0)
            result.signature = session_.lastSignature;
        if (check == 1 && d.interfaceKind == kInterfaceAvr && request.otherChip != OtherChip::Accept) {
            if (request.otherChip == OtherChip::Refuse) {
                // Nobody programs a run's image into another chip.
                result.failure = FailureClass::WrongChip;
                reporter_.Say(result, Shown::Status, 2068, ChipMismatchText(session_.lastSignature));
                session_.LeaveProgrammingMode();
                return result;
            }
            // Enter must not program another chip: No is the default.
            const std::array<int, 3> found = session_.lastSignature;
            proceed = reporter_.Ask(
                Format(1048, found[0], found[1], found[2], ChipFoundName(found).c_str(), d.name), false);
        }
        if (check == 2) {
            proceed = reporter_.Ask(Translate(1050), false);
            if (proceed) {
                if (!session_.EraseChip(d.interfaceKind == kInterfaceAvr)) {
                    session_.LeaveProgrammingMode();
                    reporter_.Message(Translate(1027));
                    cursor.Restore();
                    reporter_.Say(result, Shown::Status, 1027, Translate(1027));
                    return result;
                }
                SleepMs(15);
            }
        }
        if (!proceed) {
            result = Result::Cancel();
            session_.LeaveProgrammingMode();
            reporter_.Say(result, Shown::Status, 1083, Translate(1083));
            return result;
        }
    }
    ProgramBuffer(eeprom, request.oversize == Oversize::Ask, cursor, result);
    return result;
}

Result MemoryCommands::Erase(const EraseRequest& request)
{
    Result result = Result::Failure(FailureClass::Other);
    reporter_.Status(Translate(1075));
    WaitCursor cursor(reporter_.Ui());
    if (!HavePort(result))
        return result;
    if (!OpenSession(0))
        return Result::Failure(FailureClass::NoBoard);

    const DeviceRecord& d = bench_.SelectedDevice();
    bool ok = true;
    if (std::string_view(d.name) == "ATtiny26") {
        // This chip erases only after its first Flash byte has been written.
        ok = session_.Instruction(board::kChipErase) == board::kAck;
        if (ok)
            SleepMs(7);
        ok = ok && session_.Instruction({board::kLoadProgramMemoryLow, 0x00, 0x00, 0xFF}) ==
                       board::kAck;
    }
    // Every chip kind takes the AVR's erase instruction here.
    ok = ok && session_.EraseChip(true);
    if (!ok) {
        session_.LeaveProgrammingMode();
        reporter_.Message(Translate(1027));
        cursor.Restore();
        reporter_.Say(result, Shown::Status, 1027, Translate(1027));
        return result;
    }
    SleepMs(15);
    session_.LeaveProgrammingMode();

    if (d.interfaceKind != kInterfaceAvr) {
        result = Result::Success();
        reporter_.Say(result, Shown::Status, 1046, Translate(1046));
        return result;
    }

    reporter_.Status(Translate(1077));
    SleepMs(85);
    if (!OpenSession(0))
        return Result::Failure(FailureClass::NoBoard);
    bool locked = false;
    const bool signatureRead = session_.ReadSignatureBytes();
    if (!signatureRead) {
        // The erase itself was acknowledged: only its check is missing.
        reporter_.Warning(Translate(1078));
    } else {
        CloseSession();
        const std::array<int, 3> s = session_.lastSignature;
        result.signature = s;
        std::string name;
        const int index = FindBySignature(s[0], s[1], s[2]);
        const bool selected = SignatureBelongsTo(d, s[0], s[1], s[2]);
        if (selected) {
            // Records may share a signature: the selection stands when it fits.
            name = d.name;
        } else if (index >= 0) {
            name = DeviceAt(index).name;
        } else if (s[0] == 0x1E) {
            name = Translate(1079);
        } else if (IsLockedSignature(s[0], s[1], s[2])) {
            locked = true;
        } else {
            name = Translate(1081);
        }
        if (locked)
            reporter_.Status(Translate(1044));
        else
            reporter_.Status(Format(1043, s[0], s[1], s[2], name.c_str()));
        if (!selected && !locked && request.otherChip == OtherChip::Refuse) {
            // The run's image is for the project's device: the run stops here.
            result.failure = FailureClass::WrongChip;
            reporter_.Say(result, Shown::Status, 2068, ChipMismatchText(s));
            return result;
        }
        if (!selected && index >= 0) {
            project_.SelectDevice(index);
            reporter_.Status(Format(2067, name.c_str()));
        }
    }

    if (locked) {
        result.outcome = CommandOutcome::Locked;
        result.failure = FailureClass::LockedChip;
        cursor.Restore();
        reporter_.Say(result, Shown::Box, 1045, Translate(1045));
    } else {
        result.outcome = CommandOutcome::Done;
        result.failure = FailureClass::None;
        // The erase was acknowledged, but without the signature nobody saw it.
        const int id = signatureRead ? 1046 : 1042;
        reporter_.Say(result, Shown::Status, id, Translate(id));
    }
    if (session_.serialPort.IsOpen())
        CloseSession();
    return result;
}

Result MemoryCommands::BlankCheck()
{
    Result result = Result::Failure(FailureClass::Other);
    reporter_.Status(Translate(1114));
    WaitCursor cursor(reporter_.Ui());
    if (!Connect(result))
        return result;

    ZI1BlankCheck op(WorkerContextFor(&bench_.Project()));
    const int r = op.DoModal();
    if (r == kOpBoardCondition) {
        result.outcome = CommandOutcome::NotBlank;
        reporter_.Say(result, Shown::Status, 1115, Translate(1115));
    } else if (r == 0) {
        result = Result::Success();
        reporter_.Say(result, Shown::Status, 1119, Translate(1119));
    } else if (op.UserCancelled()) {
        result = Result::Cancel();
        reporter_.Say(result, Shown::Status, 1116, Translate(1116));
    } else {
        reporter_.Message(Translate(1117));
        reporter_.Say(result, Shown::Status, 1118, Translate(1118));
    }
    CloseSession();
    return result;
}

bool MemoryCommands::ReadBoardInfo(std::string* name)
{
    WaitCursor cursor(reporter_.Ui());
    return reporter_.Messages().Tell(session_.ReadBoardInfo(bench_.Port().port, name, nullptr, true));
}

bool MemoryCommands::RefuseOpenBoardUpdate()
{
    const int port = bench_.Port().port;
    const std::optional<std::string> name = session_.ProbeBoardName(port);
    if (!name || !IsOpenBoardName(*name))
        return false;
    reporter_.Message(Format(kOpenBoardNoFirmwareUpdate, name->c_str(), PortDevice(port).c_str()));
    return true;
}

Result MemoryCommands::UpdateFirmware(const std::string& imagePath)
{
    Result result = Result::Failure(FailureClass::Other);
    if (!HavePort(result))
        return result;
    if (RefuseOpenBoardUpdate())
        return result;
    const int port = bench_.Port().port;
    UserInterface& ui = reporter_.Ui();
    // This program carries no firmware for a real board: the user names the
    // image supplied with it. Only a simulated board has an image of its own.
    std::string path = imagePath;
    if (path.empty() && IsSimPortName(PortDevice(port)))
        path = SimulatorFirmwareImage();
    if (path.empty()) {
        const std::optional<std::string> chosen = ui.AskFileName(FileRequest::FirmwareImage, false, "");
        if (!chosen || chosen->empty()) {
            result = Result::Cancel();
            reporter_.Say(result, Shown::Status, 2043, Translate(2043));
            return result;
        }
        path = *chosen;
    }
    // The image is checked before anything goes to the board: a short or
    // oversized file would leave the board without usable firmware.
    const auto image = ReadFirmwareImage(path);
    result.failure = FailureClass::File;
    if (!image) {
        reporter_.Say(result, Shown::Box, 2041, Format(2041, path.c_str()));
        return result;
    }
    if (image->bytes.size() != kFirmwareImageSize) {
        reporter_.Say(result, Shown::Box, 2040,
                      Format(2040, image->path.c_str(), static_cast<long long>(image->fileSize)));
        return result;
    }
    result.failure = FailureClass::Other;
    const std::string imageText =
        Format(2044, image->path.c_str(), static_cast<long long>(image->fileSize));
    reporter_.Status(imageText);

    // The board's own text when it could be read; after a version conflict
    // the "unknown version" text the read left behind.
    std::string current;
    if (!ReadBoardInfo(&current)) {
        if (session_.bootloaderDetected)
            current = Translate(1189);
        else if (!session_.versionConflict)
            current.clear();
    }
    reporter_.Message(Translate(1195));
    const std::string newVersion = FirmwareVersionOf(image->bytes);
    std::optional<bool> confirmed = ui.ConfirmFirmwareUpdate(current, newVersion, imageText);
    if (!confirmed)
        confirmed = reporter_.Ask(imageText + "\n" + Format(2042, current.c_str(), newVersion.c_str()), true);
    if (!*confirmed)
        return Result::Cancel();

    WaitCursor cursor(ui);
    if (!reporter_.Messages().Tell(session_.ConnectAndIdentify(port, true, false))) {
        session_.serialPort.Close();
        result.failure = FailureClass::NoBoard;
        return result;
    }
    ZI1SelfProgram op(WorkerContextFor(nullptr));
    op.image = &image->bytes;
    const int r = op.DoModal();
    session_.CloseWithEscape();
    if (r == 0) {
        reporter_.Status(Translate(1175));
        if (!ReadBoardInfo(nullptr)) {
            reporter_.Say(result, Shown::Status, 1176, Translate(1176));
        } else {
            result = Result::Success();
        }
    } else {
        reporter_.Say(result, Shown::Status, 1176, Translate(1176));
    }
    return result;
}

}  // namespace zelko
