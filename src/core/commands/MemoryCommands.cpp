// SPDX-License-Identifier: GPL-3.0-or-later
// The memory commands: chip erase, program / read / verify of Flash and
// EEPROM, blank check and the board's firmware update. Each opens its own link
// session, runs one transfer behind the progress view and closes the session
// on every path.
#include <algorithm>

#include "core/commands/MemoryCommands.h"
#include "core/buffers/SerialFormat.h"
#include "core/text/MessageIdsWindow.h"
#include "core/text/LocalTime.h"
#include "core/text/Messages.h"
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

// Runs an operation on a buffer: its views show it busy meanwhile. What
// the worker noted is shown once it has ended.
int RunOnBuffer(Reporter& reporter, MemoryBuffer& b, OperationRunner& op)
{
    b.Blocks().SetBusy(true);
    const int r = op.DoModal();
    b.Blocks().SetBusy(false);
    reporter.Messages().Tell(op.Notes());
    return r;
}

struct MemoryTexts {
    MessageId<0> cancelled, errorBox, errorStatus;
    MessageId<1> done;
};

}  // namespace

int RunOperation(Reporter& reporter, OperationRunner& op)
{
    const int r = op.DoModal();
    reporter.Messages().Tell(op.Notes());
    return r;
}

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
    reporter_.Status(Translate(msg::SelectCOMPortClick));
    reporter_.Say(result, Shown::Box, msg::NoBoardSpecified);
    result.failure = FailureClass::NoBoard;
    return false;
}

bool MemoryCommands::OpenSession(int speedIndex)
{
    if (reporter_.Messages().Tell(
            session_.EnterProgrammingMode(bench_.Port().port, speedIndex, bench_.Session())))
        return true;
    if (session_.Port().IsOpen())
        session_.LeaveProgrammingMode();
    return false;
}

void MemoryCommands::CloseSession()
{
    if (!session_.LeaveProgrammingMode())
        reporter_.Message(Translate(msg::WarningIncorrectDisconnection));
}

void MemoryCommands::Epilogue(MemoryBuffer& b)
{
    // The operation wrote the bytes' states: shown before the board is let go.
    b.Watchers().NotifyChanged();
    CloseSession();
}

WorkerContext MemoryCommands::WorkerContextFor(const ProjectSettings* project)
{
    TransferSettings settings;
    // Without a project, the device the session was opened for.
    settings.device = session_.State().device;
    if (project) {
        settings.device = &DeviceAt(project->DeviceIndex);
        if (project->DelayByte)
            settings.flashByteDelayMs = project->DelayByteValue;
        if (project->DelayByte2)
            settings.eepromByteDelayMs = project->DelayByteValue2;
        if (project->DelayPage)
            settings.flashPageDelayMs = project->DelayPageValue;
        settings.writeErasedPages = project->NoSynchronization;
    }
    return WorkerContext{session_.Channel(), reporter_.Ui(), settings, bench_.Port().boardDelays};
}

std::string MemoryCommands::ChipMismatchText(const std::array<int, 3>& s) const
{
    return Text(msg::AutoprogramERRORWrongChip, s[0], s[1], s[2], ChipFoundName(s).c_str(), bench_.SelectedDevice().name);
}

Result MemoryCommands::DecideOnChip(const DeviceRecord& device, const std::array<int, 3>& s, ChipFit fit,
                                    ChipUse use, OtherChip policy, bool* eraseNow)
{
    // Every outcome names the chip it judged.
    auto judged = [&](Result result) {
        result.signature = s;
        result.chip = fit;
        return result;
    };
    ChipStep step = DecideChip(fit, use, policy);
    if (step == ChipStep::AskOther || step == ChipStep::AskErase) {
        // Enter must not write another chip, nor erase one: No is the default.
        const bool yes = step == ChipStep::AskErase
                             ? reporter_.Ask(Translate(msg::DeviceLockedEraseNow), false)
                             : reporter_.Ask(Text(msg::DeviceSignatureDoesNot, s[0], s[1], s[2],
                                                  ChipFoundName(s).c_str(), device.name),
                                             false);
        if (!yes) {
            Result cancelled = Result::Cancel();
            cancelled.text = Translate(msg::OperationCancelled);
            return judged(cancelled);
        }
        if (step == ChipStep::AskOther)
            step = ChipStep::GoOnOther;
        else if (eraseNow)
            *eraseNow = true;
        else
            step = ChipStep::RefuseLocked;
    }
    Result result = Result::Success();
    switch (step) {
    case ChipStep::GoOnOther:
        result.otherChipAccepted = true;
        break;
    case ChipStep::RefuseOther:
        result = Result::Failure(FailureClass::WrongChip);
        result.messageId = static_cast<int>(msg::AutoprogramERRORWrongChip);
        result.text = Text(msg::AutoprogramERRORWrongChip, s[0], s[1], s[2], ChipFoundName(s).c_str(), device.name);
        break;
    case ChipStep::RefuseLocked:
        result = Result::Failure(FailureClass::LockedChip);
        result.messageId = static_cast<int>(msg::AutoprogramERRORChipLocked);
        result.text = Text(msg::AutoprogramERRORChipLocked, device.name);
        break;
    default:
        break;
    }
    return judged(result);
}

Result MemoryCommands::CheckChip(const ChipCheckRequest& request)
{
    const DeviceRecord& device = bench_.SelectedDevice();
    if (request.signature)
        return DecideOnChip(device, *request.signature, JudgeChip(device, *request.signature), request.use,
                            request.otherChip);
    Result result = Result::Failure(FailureClass::NoBoard);
    reporter_.Status(Translate(msg::CheckingSignature));
    if (!reporter_.Messages().Tell(session_.EnterProgrammingMode(bench_.Port().port, 0, bench_.Session()))) {
        // The session has said why.
        if (session_.Port().IsOpen())
            session_.LeaveProgrammingMode();
        result.text = Translate(msg::ConnectionErrorWhileVerifying);
        return result;
    }
    const bool read = session_.ReadChipSignature();
    if (!session_.LeaveProgrammingMode() && read)
        reporter_.Message(Translate(msg::WarningIncorrectDisconnection));
    if (!read) {
        reporter_.Message(Translate(msg::ConnectionErrorWhileVerifying));
        result.text = Translate(msg::ConnectionErrorWhileVerifying);
        return result;
    }
    const std::array<int, 3> s = session_.State().lastSignature;
    return DecideOnChip(device, s, JudgeChip(device, s), request.use, request.otherChip);
}

Result MemoryCommands::CheckChipOpenedByErase(const DeviceRecord& device, OtherChip otherChip)
{
    const std::array<int, 3> s = session_.State().lastSignature;
    return DecideOnChip(device, s, JudgeChip(device, s), ChipUse::Write, otherChip);
}

std::string MemoryCommands::TakeCounterNumber(bool eeprom)
{
    const ProjectSettings& p = bench_.Project();
    if (p.ProjectFile.empty() || p.ProjectFile == kUnspecified)
        return {};
    const char* name = eeprom ? "EEPROM" : "Flash";
    const int32_t address = eeprom ? p.AutoIncAddress : p.AutoIncAddressFlash;
    // A simulated board keeps its numbers apart from the real ones.
    const bool simulated = IsSimPortName(session_.Port().DeviceFor(bench_.Port().port - 1));
    const std::string base = simulated ? SimulatedCounterBase(p.ProjectFile) : p.ProjectFile;
    const TakenNumber t = TakeSerialNumber(base, name, bench_.Buffer(eeprom), address, 10000,
                                           SerialFormatFromKey(p.SerialNumberFormat));
    // The copy in use, or a copy that cannot be kept: unattended runs keep
    // it in their log as well.
    for (const std::string& notice : t.notices) {
        reporter_.Status(notice);
        if (reporter_.Messages().Quiet())
            reporter_.Messages().WriteQuietLog(notice + "\n");
    }
    if (!t.ok)
        return t.error;
    if (t.inImage)
        reporter_.Status(Text(msg::SerialNumberForChip, t.number.c_str(), name, static_cast<unsigned>(address)));
    return {};
}

void MemoryCommands::LostConnection(Result& result, WaitCursor& cursor)
{
    session_.LeaveProgrammingMode();
    reporter_.Message(Translate(msg::ConnectionError));
    cursor.Restore();
    reporter_.Say(result, Shown::Status, msg::ConnectionError);
}

void MemoryCommands::ProgramBuffer(bool eeprom, bool askOversize, WaitCursor& cursor, Result& result)
{
    MemoryBuffer& b = bench_.Buffer(eeprom);
    const DeviceRecord& d = bench_.SelectedDevice();
    const MemoryTexts t =
        eeprom ? MemoryTexts{msg::EepromProgramCancelled, msg::ErrorProgrammingEeprom,
                             msg::ErrorProgrammingEeprom, msg::EepromProgramDoneBytes}
               : MemoryTexts{msg::ProgrammingCancelled, msg::ErrorProgrammingFlash,
                             msg::FlashProgramERROR, msg::FlashProgramDoneBytes};
    const int limit = MemorySize(d, eeprom);

    const ProjectSettings& p = bench_.Project();
    const bool increment = eeprom ? p.AutoIncrement : p.AutoIncrementFlash;
    const bool counted = increment && b.FileName() != kUnspecified && b.HasData();
    if (counted) {
        // The chip gets its number only once the number is recorded.
        const std::string error = TakeCounterNumber(eeprom);
        if (!error.empty()) {
            cursor.Restore();
            reporter_.Message(error);
            reporter_.Say(result, Shown::Status, t.errorStatus);
            result.failure = FailureClass::File;
            CloseSession();
            return;
        }
    }

    // An image larger than the memory is written as far as it fits, and
    // only when the user agrees (or agreed before the command); nothing goes
    // to the chip before the answer.
    const int length = b.Length();
    bool cancelled = false;
    int r = kOpCancelled;
    if (length > limit && askOversize &&
        !reporter_.Messages().AskOkCancel(Text(msg::WarningOnlyFirstBytes, limit, eeprom ? "Eeprom" : "Flash"),
                                          Translate(msg::ProgrammerSeriesTitle))) {
        // Nothing was sent: a cancel, not a success of 0 bytes; nothing of
        // the image is on the chip.
        b.Blocks().SetStates(0, b.States().size(), Failed);
        cancelled = true;
    } else {
        ZI1ProgramData op(WorkerContextFor(&p),
                          {&b, !eeprom, eeprom ? board::kWriteEeprom : board::kWriteFlash, limit});
        r = RunOnBuffer(reporter_, b, op);
        cancelled = r != 0 && op.UserCancelled();
    }

    if (cancelled) {
        result = Result::Cancel();
        reporter_.Say(result, Shown::Status, t.cancelled);
        // What the chip holds now: the start of the image, up to the last
        // byte written.
        const int end = std::min(b.Length(), limit);
        int last = end - 1;
        while (last >= 0 && b.States()[static_cast<size_t>(last)] != Programmed)
            --last;
        if (last >= 0) {
            const std::string holds = Text(msg::ProgrammedUpTo, eeprom ? "EEPROM" : "Flash", last, end - 1);
            reporter_.Say(result, Shown::Status, static_cast<int>(msg::ProgrammedUpTo), holds);
            result.bytesWritten = last + 1;
            if (reporter_.Messages().Quiet())
                reporter_.Messages().WriteQuietLog(holds + "\n");  // an unattended run's only record
        }
    } else if (r == kOpBoardCondition) {
        reporter_.Message(Translate(msg::ErrorDuringPolling));
        reporter_.Say(result, Shown::Status, msg::ErrorDuringPolling);
    } else if (r != 0) {
        cursor.Restore();
        reporter_.Message(Translate(t.errorBox));
        reporter_.Say(result, Shown::Status, t.errorStatus);
    } else {
        const int written = std::min(b.Length(), limit);
        result = Result::Success();
        result.bytesWritten = written;
        reporter_.Say(result, Shown::Status, t.done, written);
    }
    Epilogue(b);

    // The next chip gets the next number, whatever became of this one.
    if (counted && b.HasData())
        b.IncrementCounter(eeprom ? p.AutoIncAddress : p.AutoIncAddressFlash,
                           SerialFormatFromKey(p.SerialNumberFormat));
}

Result MemoryCommands::Read(bool eeprom)
{
    Result result = Result::Failure(FailureClass::Other);
    MemoryBuffer& b = bench_.Buffer(eeprom);
    const DeviceRecord& d = bench_.SelectedDevice();
    reporter_.Status(Translate(eeprom ? msg::ReadingEeprom : msg::ReadingFlash));
    if (eeprom && d.eepromSize == 0) {
        reporter_.Say(result, Shown::Status, msg::DeviceDoesNotEeprom);
        return result;
    }
    WaitCursor cursor(reporter_.Ui());
    if (!Connect(result))
        return result;

    // The chip's contents replace the buffer only when the whole read got
    // through: a cancelled or failed read gives the loaded image back as it was.
    ProjectSettings& project = bench_.Project();
    const MemoryBuffer saved = b;
    const bool projectModified = project.Modified;
    b.CreateBuffer(MemorySize(d, eeprom));

    ZI1ReadData op(WorkerContextFor(&bench_.Project()),
                   {&b, !eeprom, eeprom ? board::kReadEeprom : board::kReadFlash});
    const int r = RunOnBuffer(reporter_, b, op);
    if (r == 0) {
        // No file holds what was read: the buffer is named for the chip and
        // the time, so Save asks where to write it and never overwrites the
        // image that was loaded before (which Reload still loads again).
        b.SetCaption(Text(msg::ChipReadName, d.name, LocalTimeText("%Y-%m-%d %H:%M").c_str()));
    } else {
        project.Modified = projectModified;
        b.Restore(saved);
    }
    if (r != 0 && op.UserCancelled()) {
        result = Result::Cancel();
        reporter_.Say(result, Shown::Status, eeprom ? msg::ReadEepromCancelled : msg::FlashReadCancelled);
    } else if (r != 0) {
        reporter_.Message(Translate(eeprom ? msg::ErrorReadingEeprom : msg::ErrorReadingFlash));
        reporter_.Say(result, Shown::Status, eeprom ? msg::ErrorReadingEeprom : msg::FlashReadERROR);
    } else {
        result = Result::Success();
        reporter_.Say(result, Shown::Status, eeprom ? msg::ReadEepromOK : msg::FlashReadOK);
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
    reporter_.Status(Translate(eeprom ? msg::VerifyingEeprom : msg::VerifyingFlash));
    if (!b.HasData()) {
        reporter_.Say(result, Shown::Status, eeprom ? msg::NoEepromFileSelected : msg::NoFlashFileSelected);
        return result;
    }
    if (eeprom && d.eepromSize == 0) {
        reporter_.Say(result, Shown::Status, msg::NoEepromOnChip);
        return result;
    }
    WaitCursor cursor(reporter_.Ui());
    if (!Connect(result))
        return result;

    const int limit = MemorySize(d, eeprom);
    ZI1VerifyData op(WorkerContextFor(&bench_.Project()),
                     {&b, !eeprom, eeprom ? board::kReadEeprom : board::kReadFlash, limit});
    const int r = RunOnBuffer(reporter_, b, op);
    const VerifyOutcome& found = op.Outcome();
    result.firstMismatch = found.firstMismatch;
    result.mismatches = found.mismatches;
    result.mismatchCount = found.mismatchCount;
    if (r != 0 && op.UserCancelled()) {
        result.outcome = CommandOutcome::Cancelled;
        result.failure = FailureClass::Cancelled;
        reporter_.Say(result, Shown::Status, eeprom ? msg::EepromVerificationCancelled : msg::FlashVerificationCancelled);
    } else if (r != 0) {
        const MessageId<0> id =
            eeprom ? msg::ConnectionErrorWhileVerifyingEeprom : msg::ConnectionErrorWhileVerifyingFlash;
        reporter_.Message(Translate(id));
        reporter_.Say(result, Shown::Status, id);
    } else if (found.matches) {
        const int verified = std::min(b.Length(), limit);
        result.outcome = CommandOutcome::Done;
        result.failure = FailureClass::None;
        result.bytesVerified = verified;
        reporter_.Say(result, Shown::Status,
                      eeprom ? msg::EepromVerifyOKBytes : msg::FlashVerifyOKBytes, verified);
    } else {
        result.outcome = CommandOutcome::Differs;
        result.failure = FailureClass::Verify;
        reporter_.Say(result, Shown::Status,
                      eeprom ? msg::EepromVerifyERRORAt : msg::FlashVerifyERRORAt,
                      found.firstMismatch, found.firstMismatch);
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
            reporter_.Say(result, Shown::Status, msg::NoEepromOnChip);
            return result;
        }
        if (!bench_.Eeprom().HasData()) {
            reporter_.Say(result, Shown::Status, msg::NoEepromFileSelected);
            return result;
        }
    } else {
        reporter_.Status(Translate(msg::ProgrammingFlash));
        if (!bench_.Flash().HasData()) {
            // Nothing to write: saying "Done (0 bytes programmed)" would pass an
            // empty image off as a programmed chip.
            reporter_.Say(result, Shown::Status, msg::NoFlashFileSelected);
            return result;
        }
    }
    WaitCursor cursor(reporter_.Ui());
    if (!Connect(result))
        return result;

    if (eeprom) {
        reporter_.Status(Translate(msg::ProgrammingEeprom));
    } else if (request.checkSignature) {
        // The chip is judged inside this session, read with the AVR's
        // instruction: an AT89S does not answer that one, so only its locked
        // answer tells anything.
        if (!session_.ReadSignatureBytes()) {
            result.failure = FailureClass::WrongChip;
            reporter_.Message(Translate(msg::ErrorReadingSignatureStatus));
            reporter_.Status(Translate(msg::ConnectionErrorWhileVerifying));
            reporter_.Say(result, Shown::Box, msg::ConnectionErrorWhileVerifying);
            session_.LeaveProgrammingMode();
            return result;
        }
        const std::array<int, 3> s = session_.State().lastSignature;
        ChipFit fit = JudgeChip(d, s);
        if (d.interfaceKind != kInterfaceAvr && fit != ChipFit::Locked)
            fit = ChipFit::Matches;
        bool eraseNow = false;
        const Result check = DecideOnChip(d, s, fit, ChipUse::Write, request.otherChip, &eraseNow);
        result.signature = s;
        result.chip = fit;
        if (check.outcome == CommandOutcome::Cancelled) {
            result = check;
            session_.LeaveProgrammingMode();
            reporter_.Say(result, Shown::Status, msg::ProgrammingCancelled);
            return result;
        }
        if (!check.Done()) {
            // Refused (nobody is there to ask): the verdict in the status line.
            result.failure = check.failure;
            reporter_.Say(result, Shown::Status, check.messageId, check.text);
            session_.LeaveProgrammingMode();
            return result;
        }
        result.otherChipAccepted = check.otherChipAccepted;
        if (eraseNow) {
            if (!session_.Channel().EraseChip(d.interfaceKind == kInterfaceAvr)) {
                LostConnection(result, cursor);
                return result;
            }
            SleepMs(15);
        }
    }
    ProgramBuffer(eeprom, request.oversize == Oversize::Ask, cursor, result);
    return result;
}

Result MemoryCommands::Erase(const EraseRequest& request)
{
    Result result = Result::Failure(FailureClass::Other);
    reporter_.Status(Translate(msg::ErasingDevice));
    WaitCursor cursor(reporter_.Ui());
    if (!HavePort(result))
        return result;
    // The erase alone runs at the base speed; inside a job's held session it
    // keeps the job's speed for the transfers that follow.
    const int speed = session_.SessionHeld() ? bench_.Port().baudIndex : 0;
    if (!OpenSession(speed))
        return Result::Failure(FailureClass::NoBoard);

    const DeviceRecord& d = bench_.SelectedDevice();
    bool ok = true;
    if (std::string_view(d.name) == "ATtiny26") {
        // This chip erases only after its first Flash byte has been written.
        ok = session_.Channel().Instruction(board::kChipErase) == board::kAck;
        if (ok)
            SleepMs(7);
        ok = ok && session_.Channel().Instruction({board::kLoadProgramMemoryLow, 0x00, 0x00, 0xFF}) ==
                       board::kAck;
    }
    // Every chip kind takes the AVR's erase instruction here.
    ok = ok && session_.Channel().EraseChip(true);
    if (!ok) {
        LostConnection(result, cursor);
        return result;
    }
    SleepMs(15);
    // The chip is reset and entered again, held session or not: a chip that
    // was locked tells its own signature only then.
    session_.EndProgrammingMode();

    if (d.interfaceKind != kInterfaceAvr) {
        result = Result::Success();
        reporter_.Say(result, Shown::Status, msg::DeviceErased);
        return result;
    }

    reporter_.Status(Translate(msg::CheckingSignature));
    SleepMs(85);
    if (!OpenSession(speed))
        return Result::Failure(FailureClass::NoBoard);
    bool locked = false;
    const bool signatureRead = session_.ReadSignatureBytes();
    if (!signatureRead) {
        // The erase itself was acknowledged: only its check is missing.
        reporter_.Warning(Translate(msg::ErrorReadingSignature));
    } else {
        CloseSession();
        const std::array<int, 3> s = session_.State().lastSignature;
        result.signature = s;
        std::string name;
        const int index = FindBySignature(s[0], s[1], s[2]);
        const ChipFit fit = JudgeChip(d, s);
        const bool selected = fit == ChipFit::Matches;
        if (selected) {
            // Records may share a signature: the selection stands when it fits.
            name = d.name;
        } else if (index >= 0) {
            name = DeviceAt(index).name;
        } else if (s[0] == 0x1E) {
            name = Translate(msg::UnknownATMELDevice);
        } else if (fit == ChipFit::Locked) {
            locked = true;
        } else {
            name = Translate(msg::UnknownDeviceStatus);
        }
        if (locked)
            reporter_.Status(Translate(msg::ChipNotErasedDevice));
        else
            reporter_.Status(Text(msg::ChipErasedSignature, s[0], s[1], s[2], name.c_str()));
        if (!selected && !locked && request.otherChip == OtherChip::Refuse) {
            // The run's image is for the project's device: the run stops here.
            result.failure = FailureClass::WrongChip;
            reporter_.Say(result, Shown::Status, static_cast<int>(msg::AutoprogramERRORWrongChip), ChipMismatchText(s));
            return result;
        }
        if (!selected && index >= 0) {
            project_.SelectDevice(index);
            reporter_.Status(Text(msg::DeviceChangedMatchChip, name.c_str()));
        }
    }

    if (locked) {
        result.outcome = CommandOutcome::Locked;
        result.failure = FailureClass::LockedChip;
        cursor.Restore();
        reporter_.Say(result, Shown::Box, msg::DeviceStillLocked);
    } else {
        result.outcome = CommandOutcome::Done;
        result.failure = FailureClass::None;
        // The erase was acknowledged, but without the signature nobody saw it.
        const MessageId<0> id = signatureRead ? msg::DeviceErased : msg::ErasedSignatureNotChecked;
        reporter_.Say(result, Shown::Status, id);
    }
    if (session_.Port().IsOpen())
        CloseSession();
    return result;
}

Result MemoryCommands::BlankCheck(bool eeprom)
{
    Result result = Result::Failure(FailureClass::Other);
    reporter_.Status(Translate(msg::CheckingDevice));
    WaitCursor cursor(reporter_.Ui());
    if (!Connect(result))
        return result;
    if (eeprom && bench_.SelectedDevice().eepromSize <= 0) {
        // nothing to check is not "blank"
        reporter_.Say(result, Shown::Status, msg::NoEepromOnChip);
        CloseSession();
        return result;
    }

    ZI1BlankCheck op(WorkerContextFor(&bench_.Project()), eeprom);
    const int r = RunOperation(reporter_, op);
    if (r == kOpBoardCondition) {
        result.outcome = CommandOutcome::NotBlank;
        // where, so that a chip that is nearly blank can be told from one
        // that still holds its program
        const BlankCheckOutcome& found = op.Outcome();
        if (found.firstNonBlank >= 0) {
            if (eeprom)
                reporter_.Say(result, Shown::Status, msg::EepromNotBlankAt, found.firstNonBlank, found.nonBlankValue);
            else
                reporter_.Say(result, Shown::Status, msg::FlashNotBlankAt, found.firstNonBlank, found.nonBlankValue);
        } else {
            reporter_.Say(result, Shown::Status, msg::BlankCheckFlashNot);
        }
    } else if (r == 0) {
        result = Result::Success();
        reporter_.Say(result, Shown::Status, eeprom ? msg::EepromBlank : msg::BlankCheckFlashBlank);
    } else if (op.UserCancelled()) {
        result = Result::Cancel();
        reporter_.Say(result, Shown::Status, msg::BlankCheckCancelled);
    } else {
        reporter_.Message(Translate(eeprom ? msg::ErrorCheckingEeprom : msg::ErrorCheckingFlash));
        reporter_.Say(result, Shown::Status, msg::BlankCheckError);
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
    reporter_.Message(Text(msg::OpenBoardNoFirmwareUpdate, name->c_str(), bench_.Ports().Device(port).c_str()));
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
    if (path.empty() && IsSimPortName(bench_.Ports().Device(port)))
        path = SimulatorFirmwareImage();
    if (path.empty()) {
        const std::optional<std::string> chosen = ui.AskFileName(FileRequest::FirmwareImage, false, "");
        if (!chosen || chosen->empty()) {
            result = Result::Cancel();
            reporter_.Say(result, Shown::Status, msg::NoFirmwareImageChosen);
            return result;
        }
        path = *chosen;
    }
    // The image is checked before anything goes to the board: a short or
    // oversized file would leave the board without usable firmware.
    const auto image = ReadFirmwareImage(path);
    result.failure = FailureClass::File;
    if (!image) {
        reporter_.Say(result, Shown::Box, msg::FirmwareImageNotFound, path.c_str());
        return result;
    }
    if (image->bytes.size() != kFirmwareImageSize) {
        reporter_.Say(result, Shown::Box, msg::FirmwareImageBytesLong, image->path.c_str(), static_cast<long long>(image->fileSize));
        return result;
    }
    result.failure = FailureClass::Other;
    const std::string imageText =
        Text(msg::FirmwareImageBytes, image->path.c_str(), static_cast<long long>(image->fileSize));
    reporter_.Status(imageText);

    // The board's own text when it could be read; after a version conflict
    // the "unknown version" text the read left behind.
    std::string current;
    if (!ReadBoardInfo(&current)) {
        if (session_.State().bootloaderDetected)
            current = Translate(msg::NotProgrammed);
        else if (!session_.State().versionConflict)
            current.clear();
    }
    reporter_.Message(Translate(msg::DetachThenAttachPower));
    const std::string newVersion = FirmwareVersionOf(image->bytes);
    std::optional<bool> confirmed = ui.ConfirmFirmwareUpdate(current, newVersion, imageText);
    if (!confirmed)
        confirmed = reporter_.Ask(imageText + "\n" + Text(msg::CurrentVersionNewVersion, current.c_str(), newVersion.c_str()), true);
    if (!*confirmed)
        return Result::Cancel();

    WaitCursor cursor(ui);
    if (!reporter_.Messages().Tell(session_.ConnectAndIdentify(port, true, false))) {
        session_.Port().Close();
        result.failure = FailureClass::NoBoard;
        return result;
    }
    ZI1SelfProgram op(WorkerContextFor(nullptr), image->bytes);
    const int r = RunOperation(reporter_, op);
    session_.Channel().CloseWithEscape();
    if (r == 0) {
        reporter_.Status(Translate(msg::VersionSuccessfullyUpdated));
        if (!ReadBoardInfo(nullptr)) {
            reporter_.Say(result, Shown::Status, msg::ErrorWhileVersionUpdating);
        } else {
            result = Result::Success();
        }
    } else {
        reporter_.Say(result, Shown::Status, msg::ErrorWhileVersionUpdating);
    }
    return result;
}

}  // namespace zelko
