// SPDX-License-Identifier: GPL-3.0-or-later
// The memory commands: chip erase, program / read / verify of Flash and
// EEPROM, blank check and the board's firmware update. Each opens its own link
// session, runs one transfer behind the progress view and closes the session
// on every path.
#include <algorithm>

#include "core/app/Controller.h"
#include "core/text/Messages.h"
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
    c.ShowStatus(Translate(msg::SelectCOMPortClick));
    c.ReportMessage(Translate(msg::NoBoardSpecified));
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
        c.ReportMessage(Translate(msg::WarningIncorrectDisconnection));
}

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

void Epilogue(Controller& c, MemoryBuffer& b)
{
    b.RefreshPreview();
    CloseSession(c);
    b.RefreshPreview();
}

struct MemoryTexts {
    MessageId<0> cancelled, errorBox, errorStatus;
    MessageId<1> done;
};

void ProgramBuffer(Controller& c, bool eeprom, WaitCursor& cursor)
{
    MemoryBuffer& b = c.Buffer(eeprom);
    const DeviceRecord& d = c.SelectedDevice();
    const MemoryTexts t =
        eeprom ? MemoryTexts{msg::EepromProgramCancelled, msg::ErrorProgrammingEeprom, msg::ErrorProgrammingEeprom,
                             msg::EepromProgramDoneBytes}
               : MemoryTexts{msg::ProgrammingCancelled, msg::ErrorProgrammingFlash, msg::FlashProgramERROR,
                             msg::FlashProgramDoneBytes};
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

    ZI1ProgramData op(c.WorkerContextFor(&c.projectSettings));
    op.buffer = &b;
    op.isFlash = !eeprom;
    op.writeCommand = eeprom ? board::kWriteEeprom : board::kWriteFlash;
    op.limit = limit;
    const int r = RunOnBuffer(b, op);

    if (r != 0 && op.UserCancelled()) {
        c.ShowStatus(Translate(t.cancelled));
        // What the chip holds now: the start of the image, up to the last
        // byte written.
        const int end = std::min({b.Length, limit, static_cast<int>(b.States.size())});
        int last = end - 1;
        while (last >= 0 && b.States[static_cast<size_t>(last)] != Programmed)
            --last;
        if (last >= 0) {
            const std::string holds = Text(msg::ProgrammedUpTo, eeprom ? "EEPROM" : "Flash", last, end - 1);
            c.ShowStatus(holds);
            if (c.messages.quietRun)
                c.WriteQuietLog(holds + "\n");  // an unattended run's only record
        }
        c.LastOutcome = CommandOutcome::Cancelled;
    } else if (r == kOpBoardCondition) {
        c.ReportMessage(Translate(msg::ErrorDuringPolling));
        c.ShowStatus(Translate(msg::ErrorDuringPolling));
    } else if (r != 0) {
        cursor.Restore();
        c.ReportMessage(Translate(t.errorBox));
        c.ShowStatus(Translate(t.errorStatus));
    } else {
        c.ShowStatus(Text(t.done, std::min(b.Length, limit)));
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
    const int r = RunOnBuffer(b, op);
    if (r != 0 && op.UserCancelled()) {
        c.ShowStatus(Translate(eeprom ? msg::ReadEepromCancelled : msg::FlashReadCancelled));
        c.LastOutcome = CommandOutcome::Cancelled;
    } else if (r != 0) {
        c.ReportMessage(Translate(eeprom ? msg::ErrorReadingEeprom : msg::ErrorReadingFlash));
        c.ShowStatus(Translate(eeprom ? msg::ErrorReadingEeprom : msg::FlashReadERROR));
    } else {
        c.ShowStatus(Translate(eeprom ? msg::ReadEepromOK : msg::FlashReadOK));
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
    c.ShowStatus(Translate(eeprom ? msg::VerifyingEeprom : msg::VerifyingFlash));
    if (b.Length <= 0 || b.Data.empty()) {
        c.ShowStatus(Translate(eeprom ? msg::NoEepromFileSelected : msg::NoFlashFileSelected));
        return;
    }
    if (eeprom && d.eepromSize == 0) {
        c.ShowStatus(Translate(msg::NoEepromOnChip));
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
    const int r = RunOnBuffer(b, op);
    c.FirstMismatch = op.firstMismatch;
    c.LastVerifyMismatches = op.mismatches;
    c.LastVerifyMismatchCount = op.mismatchCount;
    if (r != 0 && op.UserCancelled()) {
        c.ShowStatus(Translate(eeprom ? msg::EepromVerificationCancelled : msg::FlashVerificationCancelled));
        c.LastOutcome = CommandOutcome::Cancelled;
    } else if (r != 0) {
        const std::string text = Translate(eeprom ? msg::ConnectionErrorWhileVerifyingEeprom : msg::ConnectionErrorWhileVerifyingFlash);
        c.ReportMessage(text);
        c.ShowStatus(text);
    } else if (op.matches) {
        c.ShowStatus(Text(eeprom ? msg::EepromVerifyOKBytes : msg::FlashVerifyOKBytes, std::min(b.Length, limit)));
        (eeprom ? c.EepromVerifyPassed : c.FlashVerifyPassed) = true;
        c.LastCommandResult = 0;
        c.LastOutcome = CommandOutcome::Done;
    } else {
        c.ShowStatus(Text(eeprom ? msg::EepromVerifyERRORAt : msg::FlashVerifyERRORAt, c.FirstMismatch, c.FirstMismatch));
        c.LastOutcome = CommandOutcome::Differs;
    }
    Epilogue(c, b);
}

}  // namespace

void Controller::OnProgramFlash()
{
    LastCommandResult = -1;
    LastOutcome = CommandOutcome::Failed;
    ShowStatus(Translate(msg::ProgrammingFlash));
    if (!flashBuffer.HasData()) {
        // Nothing to write: saying "Done (0 bytes programmed)" would pass an
        // empty image off as a programmed chip.
        ShowStatus(Translate(msg::NoFlashFileSelected));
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
            ReportMessage(Translate(msg::ErrorReadingSignatureStatus));
            ShowStatus(Translate(msg::ConnectionErrorWhileVerifying));
            ReportMessage(Translate(msg::ConnectionErrorWhileVerifying));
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
            proceed = Ask(Text(msg::DeviceSignatureDoesNot, found[0], found[1], found[2], ChipFoundName(found).c_str(), d.name),
                          false);
        }
        if (check == 2) {
            proceed = Ask(Translate(msg::DeviceLockedEraseNow), false);
            if (proceed) {
                if (!session.EraseChip(d.interfaceKind == kInterfaceAvr)) {
                    session.LeaveProgrammingMode();
                    ReportMessage(Translate(msg::ConnectionError));
                    cursor.Restore();
                    ShowStatus(Translate(msg::ConnectionError));
                    return;
                }
                SleepMs(15);
            }
        }
        if (!proceed) {
            LastCommandResult = -1;
            LastOutcome = CommandOutcome::Cancelled;
            session.LeaveProgrammingMode();
            ShowStatus(Translate(msg::ProgrammingCancelled));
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
        ShowStatus(Translate(msg::NoEepromOnChip));
        return;
    }
    if (!eepromBuffer.HasData()) {
        ShowStatus(Translate(msg::NoEepromFileSelected));
        return;
    }
    WaitCursor cursor(Ui());
    if (!HavePort(*this) || !OpenSession(*this, baudIndex))
        return;
    ShowStatus(Translate(msg::ProgrammingEeprom));
    ProgramBuffer(*this, true, cursor);
}

void Controller::OnReadFlash()
{
    LastOutcome = CommandOutcome::Failed;
    ShowStatus(Translate(msg::ReadingFlash));
    ReadBuffer(*this, false);
}

void Controller::OnReadEeprom()
{
    LastOutcome = CommandOutcome::Failed;
    ShowStatus(Translate(msg::ReadingEeprom));
    if (SelectedDevice().eepromSize == 0) {
        ShowStatus(Translate(msg::DeviceDoesNotEeprom));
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
    ShowStatus(Translate(msg::ErasingDevice));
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
        ReportMessage(Translate(msg::ConnectionError));
        cursor.Restore();
        ShowStatus(Translate(msg::ConnectionError));
        return;
    }
    SleepMs(15);
    session.LeaveProgrammingMode();

    if (d.interfaceKind != kInterfaceAvr) {
        ShowStatus(Translate(msg::DeviceErased));
        LastCommandResult = 0;
        LastOutcome = CommandOutcome::Done;
        return;
    }

    ShowStatus(Translate(msg::CheckingSignature));
    SleepMs(85);
    if (!OpenSession(*this, 0))
        return;
    bool locked = false;
    bool signatureRead = session.ReadSignatureBytes();
    if (!signatureRead) {
        // The erase itself was acknowledged: only its check is missing.
        ReportWarning(Translate(msg::ErrorReadingSignature));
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
            name = Translate(msg::UnknownATMELDevice);
        } else if (IsLockedSignature(s[0], s[1], s[2])) {
            locked = true;
        } else {
            name = Translate(msg::UnknownDeviceStatus);
        }
        if (locked)
            ShowStatus(Translate(msg::ChipNotErasedDevice));
        else
            ShowStatus(Text(msg::ChipErasedSignature, s[0], s[1], s[2], name.c_str()));
        if (!selected && !locked && autoProgramRunning) {
            // The run's image is for the project's device: the run stops here.
            chipMismatch = ChipMismatchText(s);
            ShowStatus(chipMismatch);
            return;
        }
        if (!selected && index >= 0) {
            SelectDeviceAsUser(index);
            ShowStatus(Text(msg::DeviceChangedMatchChip, name.c_str()));
        }
    }

    LastCommandResult = locked ? -1 : 0;
    LastOutcome = locked ? CommandOutcome::Locked : CommandOutcome::Done;
    if (locked) {
        cursor.Restore();
        ReportMessage(Translate(msg::DeviceStillLocked));
    } else {
        // The erase was acknowledged, but without the signature nobody saw it.
        ShowStatus(Translate(signatureRead ? msg::DeviceErased : msg::ErasedSignatureNotChecked));
    }
    if (session.serialPort.IsOpen())
        CloseSession(*this);
}

void Controller::OnBlankCheck()
{
    LastCommandResult = -1;
    LastOutcome = CommandOutcome::Failed;
    ShowStatus(Translate(msg::CheckingDevice));
    WaitCursor cursor(Ui());
    if (!HavePort(*this) || !OpenSession(*this, baudIndex))
        return;

    ZI1BlankCheck op(WorkerContextFor(&projectSettings));
    const int r = op.DoModal();
    if (r == kOpBoardCondition) {
        LastCommandResult = 1;
        LastOutcome = CommandOutcome::NotBlank;
        ShowStatus(Translate(msg::BlankCheckFlashNot));
    } else if (r == 0) {
        LastCommandResult = 0;
        LastOutcome = CommandOutcome::Done;
        ShowStatus(Translate(msg::BlankCheckFlashBlank));
    } else {
        LastCommandResult = -1;
        if (op.UserCancelled()) {
            LastOutcome = CommandOutcome::Cancelled;
            ShowStatus(Translate(msg::BlankCheckCancelled));
        } else {
            ReportMessage(Translate(msg::ErrorCheckingFlash));
            ShowStatus(Translate(msg::BlankCheckError));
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
    ReportMessage(Text(msg::OpenBoardNoFirmwareUpdate, name->c_str(), PortDevice(comPort).c_str()));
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
            ShowStatus(Translate(msg::NoFirmwareImageChosen));
            LastOutcome = CommandOutcome::Cancelled;
            return;
        }
        path = *chosen;
    }
    // The image is checked before anything goes to the board: a short or
    // oversized file would leave the board without usable firmware.
    const auto image = ReadFirmwareImage(path);
    if (!image) {
        ReportMessage(Text(msg::FirmwareImageNotFound, path.c_str()));
        return;
    }
    if (image->bytes.size() != kFirmwareImageSize) {
        ReportMessage(Text(msg::FirmwareImageBytesLong, image->path.c_str(), static_cast<long long>(image->fileSize)));
        return;
    }
    const std::string imageText =
        Text(msg::FirmwareImageBytes, image->path.c_str(), static_cast<long long>(image->fileSize));
    ShowStatus(imageText);

    // The board's own text when it could be read; after a version conflict
    // the "unknown version" text the read left behind.
    std::string current;
    if (!ReadBoardInfo(&current, nullptr, true)) {
        if (session.bootloaderDetected)
            current = Translate(msg::NotProgrammed);
        else if (!session.versionConflict)
            current.clear();
    }
    ReportMessage(Translate(msg::DetachThenAttachPower));
    const std::string newVersion = FirmwareVersionOf(image->bytes);
    std::optional<bool> confirmed = Ui().ConfirmFirmwareUpdate(current, newVersion, imageText);
    if (!confirmed)
        confirmed = Ask(imageText + "\n" + Text(msg::CurrentVersionNewVersion, current.c_str(), newVersion.c_str()), true);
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
    const int r = op.DoModal();
    session.CloseWithEscape();
    if (r == 0) {
        ShowStatus(Translate(msg::VersionSuccessfullyUpdated));
        if (!ReadBoardInfo(nullptr, nullptr, true)) {
            ShowStatus(Translate(msg::ErrorWhileVersionUpdating));
        } else {
            LastCommandResult = 0;
            LastOutcome = CommandOutcome::Done;
        }
    } else {
        ShowStatus(Translate(msg::ErrorWhileVersionUpdating));
    }
}

}  // namespace zelko
