// SPDX-License-Identifier: GPL-3.0-or-later
// The memory commands: chip erase, program / read / verify of Flash and
// EEPROM, blank check and the board's firmware update. Each opens its own link
// session, runs one transfer behind the progress view and closes the session
// on every path.
#include <algorithm>

#include "core/app/Controller.h"
#include "core/app/Messages.h"
#include "core/app/SafetyTexts.h"
#include "core/devices/DeviceTable.h"
#include "core/link/Clock.h"
#include "core/link/OpenBoard.h"
#include "core/link/PortMap.h"
#include "core/lockfuse/ChipCheck.h"
#include "core/operations/FirmwareImage.h"
#include "core/operations/ZI1Operations.h"

namespace zelko {
namespace {

bool HavePort(Controller& c)
{
    if (c.comPort != 0)
        return true;
    c.ShowStatus(Translate(1031));
    c.ReportMessage(Translate(1032));
    return false;
}

bool OpenSession(Controller& c, int speedIndex)
{
    if (c.EnterSession(speedIndex))
        return true;
    if (c.session.serialPort.IsOpen())
        c.session.LeaveProgrammingMode();
    return false;
}

void CloseSession(Controller& c)
{
    if (!c.session.LeaveProgrammingMode())
        c.ReportMessage(Translate(1026));
}

// Runs an operation on a buffer: the preview shows it busy meanwhile.
int RunOnBuffer(Controller& c, MemoryBuffer& b, OperationRunner& op)
{
    b.Busy = true;
    b.RefreshPreview();
    const int r = op.DoModal();
    b.Busy = false;
    b.RefreshPreview();
    c.messages.Tell(op.Notes());
    return r;
}

void Epilogue(Controller& c, MemoryBuffer& b)
{
    b.RefreshPreview();
    CloseSession(c);
    b.RefreshPreview();
}

struct MemoryTexts {
    int cancelled, errorBox, errorStatus, done;
};

void ProgramBuffer(Controller& c, bool eeprom, WaitCursor& cursor)
{
    MemoryBuffer& b = c.Buffer(eeprom);
    const DeviceRecord& d = c.SelectedDevice();
    const MemoryTexts t = eeprom ? MemoryTexts{1094, 1095, 1095, 1055}
                                 : MemoryTexts{1083, 1084, 1051, 1052};
    const int limit = MemorySize(d, eeprom);

    const ProjectSettings& p = c.projectSettings;
    const bool increment = eeprom ? p.AutoIncrement : p.AutoIncrementFlash;
    const bool counted = increment && b.FileName != kUnspecified && !b.Data.empty() && !b.States.empty();
    if (counted) {
        // The chip gets its number only once the number is recorded.
        const std::string error = c.TakeCounterNumber(eeprom);
        if (!error.empty()) {
            cursor.Restore();
            c.ReportMessage(error);
            c.ShowStatus(Translate(t.errorStatus));
            CloseSession(c);
            return;
        }
    }

    // An image larger than the memory is written as far as it fits, and
    // only when the user agrees; nothing goes to the chip before the answer.
    const int length = static_cast<int>(std::min(
        {static_cast<size_t>(std::max(b.Length, 0)), b.Data.size(), b.States.size()}));
    bool cancelled = false;
    int r = kOpCancelled;
    if (length > limit &&
        !c.messages.AskOkCancel(Format(1028, limit, eeprom ? "Eeprom" : "Flash"), Translate(1025))) {
        // Nothing was sent: a cancel, not a success of 0 bytes; nothing of
        // the image is on the chip.
        std::fill(b.States.begin(), b.States.end(), static_cast<uint8_t>(Failed));
        cancelled = true;
    } else {
        ZI1ProgramData op(c.WorkerContextFor(&c.projectSettings));
        op.buffer = &b;
        op.isFlash = !eeprom;
        op.writeCommand = eeprom ? board::kWriteEeprom : board::kWriteFlash;
        op.limit = limit;
        r = RunOnBuffer(c, b, op);
        cancelled = r != 0 && op.UserCancelled();
    }

    if (cancelled) {
        c.ShowStatus(Translate(t.cancelled));
        // What the chip holds now: the start of the image, up to the last
        // byte written.
        const int end = std::min({b.Length, limit, static_cast<int>(b.States.size())});
        int last = end - 1;
        while (last >= 0 && b.States[static_cast<size_t>(last)] != Programmed)
            --last;
        if (last >= 0) {
            const std::string holds = Format(kProgrammedUpTo, eeprom ? "EEPROM" : "Flash", last, end - 1);
            c.ShowStatus(holds);
            if (c.messages.quietRun)
                c.WriteQuietLog(holds + "\n");  // an unattended run's only record
        }
        c.LastOutcome = CommandOutcome::Cancelled;
    } else if (r == kOpBoardCondition) {
        c.ReportMessage(Translate(1164));
        c.ShowStatus(Translate(1164));
    } else if (r != 0) {
        cursor.Restore();
        c.ReportMessage(Translate(t.errorBox));
        c.ShowStatus(Translate(t.errorStatus));
    } else {
        c.ShowStatus(Format(t.done, std::min(b.Length, limit)));
        c.LastCommandResult = 0;
        c.LastOutcome = CommandOutcome::Done;
    }
    Epilogue(c, b);

    // The next chip gets the next number, whatever became of this one.
    if (counted && !b.Data.empty() && !b.States.empty())
        b.IncrementCounter(eeprom ? p.AutoIncAddress : p.AutoIncAddressFlash);
}

void ReadBuffer(Controller& c, bool eeprom)
{
    MemoryBuffer& b = c.Buffer(eeprom);
    const DeviceRecord& d = c.SelectedDevice();
    WaitCursor cursor(c.Ui());
    if (!HavePort(c))
        return;
    b.CreateBuffer(MemorySize(d, eeprom));
    if (!OpenSession(c, c.baudIndex))
        return;

    ZI1ReadData op(c.WorkerContextFor(&c.projectSettings));
    op.buffer = &b;
    op.isFlash = !eeprom;
    op.readCommand = eeprom ? board::kReadEeprom : board::kReadFlash;
    const int r = RunOnBuffer(c, b, op);
    if (r != 0 && op.UserCancelled()) {
        c.ShowStatus(Translate(eeprom ? 1097 : 1086));
        c.LastOutcome = CommandOutcome::Cancelled;
    } else if (r != 0) {
        c.ReportMessage(Translate(eeprom ? 1098 : 1087));
        c.ShowStatus(Translate(eeprom ? 1098 : 1088));
    } else {
        c.ShowStatus(Translate(eeprom ? 1099 : 1089));
        c.LastOutcome = CommandOutcome::Done;
    }
    Epilogue(c, b);
    c.ReportLength(b);
}

void VerifyBuffer(Controller& c, bool eeprom)
{
    MemoryBuffer& b = c.Buffer(eeprom);
    const DeviceRecord& d = c.SelectedDevice();
    c.LastCommandResult = -1;
    c.LastOutcome = CommandOutcome::Failed;
    (eeprom ? c.EepromVerifyPassed : c.FlashVerifyPassed) = false;
    c.ShowStatus(Translate(eeprom ? 1100 : 1090));
    if (b.Length <= 0 || b.Data.empty()) {
        c.ShowStatus(Translate(eeprom ? 1101 : 1091));
        return;
    }
    if (eeprom && d.eepromSize == 0) {
        c.ShowStatus(Translate(1102));
        return;
    }
    WaitCursor cursor(c.Ui());
    if (!HavePort(c) || !OpenSession(c, c.baudIndex))
        return;

    const int limit = MemorySize(d, eeprom);
    ZI1VerifyData op(c.WorkerContextFor(&c.projectSettings));
    op.buffer = &b;
    op.isFlash = !eeprom;
    op.readCommand = eeprom ? board::kReadEeprom : board::kReadFlash;
    op.limit = limit;
    op.matches = true;
    c.FirstMismatch = -1;
    c.LastVerifyMismatches.clear();
    c.LastVerifyMismatchCount = 0;
    const int r = RunOnBuffer(c, b, op);
    c.FirstMismatch = op.firstMismatch;
    c.LastVerifyMismatches = op.mismatches;
    c.LastVerifyMismatchCount = op.mismatchCount;
    if (r != 0 && op.UserCancelled()) {
        c.ShowStatus(Translate(eeprom ? 1103 : 1092));
        c.LastOutcome = CommandOutcome::Cancelled;
    } else if (r != 0) {
        const std::string text = Translate(eeprom ? 1104 : 1093);
        c.ReportMessage(text);
        c.ShowStatus(text);
    } else if (op.matches) {
        c.ShowStatus(Format(eeprom ? 1056 : 1053, std::min(b.Length, limit)));
        (eeprom ? c.EepromVerifyPassed : c.FlashVerifyPassed) = true;
        c.LastCommandResult = 0;
        c.LastOutcome = CommandOutcome::Done;
    } else {
        c.ShowStatus(Format(eeprom ? 1057 : 1054, c.FirstMismatch, c.FirstMismatch));
        c.LastOutcome = CommandOutcome::Differs;
    }
    Epilogue(c, b);
}

}  // namespace

void Controller::OnProgramFlash()
{
    LastCommandResult = -1;
    LastOutcome = CommandOutcome::Failed;
    ShowStatus(Translate(1072));
    if (!flashBuffer.HasData()) {
        // Nothing to write: saying "Done (0 bytes programmed)" would pass an
        // empty image off as a programmed chip.
        ShowStatus(Translate(1091));
        return;
    }
    WaitCursor cursor(Ui());
    if (!HavePort(*this) || !OpenSession(*this, baudIndex))
        return;

    const DeviceRecord& d = SelectedDevice();
    if (projectSettings.CheckSign) {
        const int check = session.CheckTargetSignature(d);
        bool proceed = true;
        if (check == -1) {
            ReportMessage(Translate(1120));
            ShowStatus(Translate(1047));
            ReportMessage(Translate(1047));
            session.LeaveProgrammingMode();
            return;
        }
        if (check == 1 && d.interfaceKind == kInterfaceAvr) {
            if (autoProgramRunning) {
                // Nobody programs a run's image into another chip.
                chipMismatch = ChipMismatchText(session.lastSignature);
                ShowStatus(chipMismatch);
                session.LeaveProgrammingMode();
                return;
            }
            // Enter must not program another chip: No is the default.
            const std::array<int, 3> found = session.lastSignature;
            proceed = Ask(Format(1048, found[0], found[1], found[2], ChipFoundName(found).c_str(), d.name),
                          false);
        }
        if (check == 2) {
            proceed = Ask(Translate(1050), false);
            if (proceed) {
                if (!session.EraseChip(d.interfaceKind == kInterfaceAvr)) {
                    session.LeaveProgrammingMode();
                    ReportMessage(Translate(1027));
                    cursor.Restore();
                    ShowStatus(Translate(1027));
                    return;
                }
                SleepMs(15);
            }
        }
        if (!proceed) {
            LastCommandResult = -1;
            LastOutcome = CommandOutcome::Cancelled;
            session.LeaveProgrammingMode();
            ShowStatus(Translate(1083));
            return;
        }
    }
    ProgramBuffer(*this, false, cursor);
}

void Controller::OnProgramEeprom()
{
    LastCommandResult = -1;
    LastOutcome = CommandOutcome::Failed;
    const DeviceRecord& d = SelectedDevice();
    if (d.eepromSize == 0) {
        ShowStatus(Translate(1102));
        return;
    }
    if (!eepromBuffer.HasData()) {
        ShowStatus(Translate(1101));
        return;
    }
    WaitCursor cursor(Ui());
    if (!HavePort(*this) || !OpenSession(*this, baudIndex))
        return;
    ShowStatus(Translate(1073));
    ProgramBuffer(*this, true, cursor);
}

void Controller::OnReadFlash()
{
    LastOutcome = CommandOutcome::Failed;
    ShowStatus(Translate(1085));
    ReadBuffer(*this, false);
}

void Controller::OnReadEeprom()
{
    LastOutcome = CommandOutcome::Failed;
    ShowStatus(Translate(1096));
    if (SelectedDevice().eepromSize == 0) {
        ShowStatus(Translate(1058));
        return;
    }
    ReadBuffer(*this, true);
}

void Controller::OnVerifyFlash()
{
    VerifyBuffer(*this, false);
}

void Controller::OnVerifyEeprom()
{
    VerifyBuffer(*this, true);
}

void Controller::OnChipErase()
{
    LastCommandResult = -1;
    LastOutcome = CommandOutcome::Failed;
    ShowStatus(Translate(1075));
    WaitCursor cursor(Ui());
    if (!HavePort(*this) || !OpenSession(*this, 0))
        return;

    const DeviceRecord& d = SelectedDevice();
    bool ok = true;
    if (std::string_view(d.name) == "ATtiny26") {
        // This chip erases only after its first Flash byte has been written.
        ok = session.Instruction(board::kChipErase) == board::kAck;
        if (ok)
            SleepMs(7);
        ok = ok && session.Instruction({board::kLoadProgramMemoryLow, 0x00, 0x00, 0xFF}) ==
                       board::kAck;
    }
    // Every chip kind takes the AVR's erase instruction here.
    ok = ok && session.EraseChip(true);
    if (!ok) {
        session.LeaveProgrammingMode();
        ReportMessage(Translate(1027));
        cursor.Restore();
        ShowStatus(Translate(1027));
        return;
    }
    SleepMs(15);
    session.LeaveProgrammingMode();

    if (d.interfaceKind != kInterfaceAvr) {
        ShowStatus(Translate(1046));
        LastCommandResult = 0;
        LastOutcome = CommandOutcome::Done;
        return;
    }

    ShowStatus(Translate(1077));
    SleepMs(85);
    if (!OpenSession(*this, 0))
        return;
    bool locked = false;
    bool signatureRead = session.ReadSignatureBytes();
    if (!signatureRead) {
        // The erase itself was acknowledged: only its check is missing.
        ReportWarning(Translate(1078));
    } else {
        CloseSession(*this);
        const std::array<int, 3> s = session.lastSignature;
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
            ShowStatus(Translate(1044));
        else
            ShowStatus(Format(1043, s[0], s[1], s[2], name.c_str()));
        if (!selected && !locked && autoProgramRunning) {
            // The run's image is for the project's device: the run stops here.
            chipMismatch = ChipMismatchText(s);
            ShowStatus(chipMismatch);
            return;
        }
        if (!selected && index >= 0) {
            SelectDeviceAsUser(index);
            ShowStatus(Format(2067, name.c_str()));
        }
    }

    LastCommandResult = locked ? -1 : 0;
    LastOutcome = locked ? CommandOutcome::Locked : CommandOutcome::Done;
    if (locked) {
        cursor.Restore();
        ReportMessage(Translate(1045));
    } else {
        // The erase was acknowledged, but without the signature nobody saw it.
        ShowStatus(Translate(signatureRead ? 1046 : 1042));
    }
    if (session.serialPort.IsOpen())
        CloseSession(*this);
}

void Controller::OnBlankCheck()
{
    LastCommandResult = -1;
    LastOutcome = CommandOutcome::Failed;
    ShowStatus(Translate(1114));
    WaitCursor cursor(Ui());
    if (!HavePort(*this) || !OpenSession(*this, baudIndex))
        return;

    ZI1BlankCheck op(WorkerContextFor(&projectSettings));
    const int r = RunOperation(op);
    if (r == kOpBoardCondition) {
        LastCommandResult = 1;
        LastOutcome = CommandOutcome::NotBlank;
        ShowStatus(Translate(1115));
    } else if (r == 0) {
        LastCommandResult = 0;
        LastOutcome = CommandOutcome::Done;
        ShowStatus(Translate(1119));
    } else {
        LastCommandResult = -1;
        if (op.UserCancelled()) {
            LastOutcome = CommandOutcome::Cancelled;
            ShowStatus(Translate(1116));
        } else {
            ReportMessage(Translate(1117));
            ShowStatus(Translate(1118));
        }
    }
    CloseSession(*this);
}

bool Controller::RefuseOpenBoardUpdate()
{
    const std::optional<std::string> name = session.ProbeBoardName(comPort);
    if (!name || !IsOpenBoardName(*name))
        return false;
    LastCommandResult = -1;
    LastOutcome = CommandOutcome::Failed;
    ReportMessage(Format(kOpenBoardNoFirmwareUpdate, name->c_str(), PortDevice(comPort).c_str()));
    return true;
}

void Controller::OnUpdateFirmware()
{
    LastCommandResult = -1;
    LastOutcome = CommandOutcome::Failed;
    if (!HavePort(*this))
        return;
    if (RefuseOpenBoardUpdate())
        return;
    // This program carries no firmware for a real board: the user names the
    // image supplied with it. Only a simulated board has an image of its own.
    std::string path = firmwareImagePath;
    if (path.empty() && IsSimPortName(PortDevice(comPort)))
        path = SimulatorFirmwareImage();
    if (path.empty()) {
        const std::optional<std::string> chosen = Ui().AskFileName(FileRequest::FirmwareImage, false, "");
        if (!chosen || chosen->empty()) {
            ShowStatus(Translate(2043));
            LastOutcome = CommandOutcome::Cancelled;
            return;
        }
        path = *chosen;
    }
    // The image is checked before anything goes to the board: a short or
    // oversized file would leave the board without usable firmware.
    const auto image = ReadFirmwareImage(path);
    if (!image) {
        ReportMessage(Format(2041, path.c_str()));
        return;
    }
    if (image->bytes.size() != kFirmwareImageSize) {
        ReportMessage(Format(2040, image->path.c_str(), static_cast<long long>(image->fileSize)));
        return;
    }
    const std::string imageText =
        Format(2044, image->path.c_str(), static_cast<long long>(image->fileSize));
    ShowStatus(imageText);

    // The board's own text when it could be read; after a version conflict
    // the "unknown version" text the read left behind.
    std::string current;
    if (!ReadBoardInfo(&current, nullptr, true)) {
        if (session.bootloaderDetected)
            current = Translate(1189);
        else if (!session.versionConflict)
            current.clear();
    }
    ReportMessage(Translate(1195));
    const std::string newVersion = FirmwareVersionOf(image->bytes);
    std::optional<bool> confirmed = Ui().ConfirmFirmwareUpdate(current, newVersion, imageText);
    if (!confirmed)
        confirmed = Ask(imageText + "\n" + Format(2042, current.c_str(), newVersion.c_str()), true);
    if (!*confirmed) {
        LastOutcome = CommandOutcome::Cancelled;
        return;
    }

    WaitCursor cursor(Ui());
    if (!messages.Tell(session.ConnectAndIdentify(comPort, true, false))) {
        session.serialPort.Close();
        return;
    }
    ZI1SelfProgram op(WorkerContextFor(nullptr));
    op.image = &image->bytes;
    const int r = RunOperation(op);
    session.CloseWithEscape();
    if (r == 0) {
        ShowStatus(Translate(1175));
        if (!ReadBoardInfo(nullptr, nullptr, true)) {
            ShowStatus(Translate(1176));
        } else {
            LastCommandResult = 0;
            LastOutcome = CommandOutcome::Done;
        }
    } else {
        ShowStatus(Translate(1176));
    }
}

}  // namespace zelko
