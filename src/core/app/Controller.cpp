// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/app/Controller.h"

#include "core/text/Messages.h"
#include "core/devices/DeviceTable.h"
#include "core/link/PortMap.h"

namespace zelko {

Controller::Controller(UserInterface& ui) : Commands(ui) {}

SessionSettings Controller::LinkSettings() const
{
    return Bench().Session();
}

int Controller::RunOperation(OperationRunner& op)
{
    const int r = op.DoModal();
    messages.Tell(op.Notes());
    return r;
}

bool Controller::ReadBoardInfo(std::string* name, std::array<uint8_t, 5>* serial, bool updateMode,
                               bool* serialRead)
{
    WaitCursor cursor(Ui());
    return messages.Tell(session.ReadBoardInfo(comPort, name, serial, updateMode, serialRead));
}

bool Controller::EnterSession(int speedIndex)
{
    if (messages.Tell(session.EnterProgrammingMode(comPort, speedIndex, LinkSettings())))
        return true;
    LastFailure = FailureClass::NoBoard;
    return false;
}

Controller::~Controller() = default;

void Controller::Apply(const Result& result)
{
    LastOutcome = result.outcome;
    LastFailure = result.failure;
    BytesWritten += result.bytesWritten;
    BytesVerified += result.bytesVerified;
    LastCommandResult = result.Done() ? 0 : result.outcome == CommandOutcome::NotBlank ? 1 : -1;
}

void Controller::ApplyRun(const Result& run)
{
    LastOutcome = run.outcome;
    LastFailure = run.failure;
    BytesWritten += run.bytesWritten;
    BytesVerified += run.bytesVerified;
    autoProgramOk = run.Done();
    autoProgramVerdict = run.text;
    // Which verify failed, and its differences (none when none did).
    const bool verifyFailed = run.failure == FailureClass::Verify;
    EepromVerifyPassed = !(verifyFailed && run.messageId == static_cast<int>(msg::AutoprogramERRORVerifyingEeprom));
    FlashVerifyPassed = !(verifyFailed && run.messageId == static_cast<int>(msg::AutoprogramERRORVerifyingFlash));
    FirstMismatch = run.firstMismatch;
    LastVerifyMismatches = run.mismatches;
    LastVerifyMismatchCount = run.mismatchCount;
}

void Controller::ApplyVerify(bool eeprom, const Result& result)
{
    Apply(result);
    (eeprom ? EepromVerifyPassed : FlashVerifyPassed) = result.Done();
    FirstMismatch = result.firstMismatch;
    LastVerifyMismatches = result.mismatches;
    LastVerifyMismatchCount = result.mismatchCount;
}

void Controller::OnReadCalibration()
{
    const Result result = Identify().ReadCalibration();
    calibrationBytes = result.bytes;
    Apply(result);
}

void Controller::OnProgrammerInfo()
{
    const Result result = Identify().ProgrammerInfo();
    boardName = result.boardName;
    boardSerialRead = result.boardSerial.has_value();
    boardSerial = result.boardSerial.value_or(std::array<uint8_t, 5>{});
    Apply(result);
}

bool Controller::RefuseOpenBoardUpdate()
{
    if (!Memory().RefuseOpenBoardUpdate())
        return false;
    LastCommandResult = -1;
    LastOutcome = CommandOutcome::Failed;
    return true;
}

bool Controller::ReadLockFuse(LockFuseSettings& result, bool lockedChipExpected, OtherChip otherChip)
{
    const Result r = LockFuse().Read(result, {lockedChipExpected, otherChip});
    Apply(r);
    return r.Done() || r.outcome == CommandOutcome::Unreadable;
}

bool Controller::ProgramLockFuse(const LockFuseProgramRequest& request, LockFuseProgramReport* report)
{
    LockFuseProgramReport own;
    LockFuseProgramReport& r = report ? *report : own;
    Apply(LockFuse().Program(request, &r));
    return r.written.result;
}

bool Controller::ProgramLockFuse(const LockFuseSettings& settings, bool quiet)
{
    return ProgramLockFuse(LockFuseProgramRequest{settings, std::nullopt, GuardConsent::Given, quiet});
}

std::string Controller::AutoProgramVerdictLine() const
{
    Result run;
    run.outcome = autoProgramOk ? CommandOutcome::Done : CommandOutcome::Failed;
    run.text = autoProgramVerdict;
    return AutoProgramCommands::VerdictLine(run);
}

std::string Controller::DryRunAutoProgram(const std::string& project, const AutoProgramRequest& request)
{
    return AutoProgram().DryRun(project, request);
}

}  // namespace zelko
