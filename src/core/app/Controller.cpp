// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/app/Controller.h"

#include "core/text/Messages.h"
#include "core/devices/DeviceTable.h"
#include "core/link/PortMap.h"

namespace zelko {

Controller::Controller(UserInterface& ui)
    : ui_(ui), messages(ui, projectSettings)
{
    // Port N opens what the port map names for it; a plain "sim" simulates
    // the chip selected at the time it opens.
    session.serialPort.SetTransportFactory([this](int portNumber, std::string& deviceName) {
        return MakeMappedTransport(portNumber, projectSettings.DeviceIndex, deviceName);
    });
}

SessionSettings Controller::LinkSettings() const
{
    return SessionSettings{&DeviceAt(projectSettings.DeviceIndex), projectSettings.SPIPeriod,
                           projectSettings.Polling, projectSettings.ResetStrobeLength};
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
    WaitCursor cursor(ui_);
    return messages.Tell(session.ReadBoardInfo(comPort, name, serial, updateMode, serialRead));
}

bool Controller::EnterSession(int speedIndex)
{
    return messages.Tell(session.EnterProgrammingMode(comPort, speedIndex, LinkSettings()));
}

Controller::~Controller() = default;

void Controller::BufferOwnerLink::UpdateControls()
{
    controller->Ui().UpdateControls();
}

void Controller::BufferOwnerLink::CounterOutsideImage(const MemoryBuffer& buffer, int32_t address)
{
    controller->ShowStatus(Text(msg::CounterAddressOutsideImage, buffer.IsEeprom ? "EEPROM" : "Flash",
                                  static_cast<unsigned>(address), static_cast<int>(buffer.Length)));
}

void Controller::Apply(const Result& result)
{
    LastOutcome = result.outcome;
    LastCommandResult = result.Done() ? 0 : result.outcome == CommandOutcome::NotBlank ? 1 : -1;
}

void Controller::ApplyRun(const Result& run)
{
    LastOutcome = run.outcome;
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
    const Result result = identify_.ReadCalibration();
    calibrationBytes = result.bytes;
    Apply(result);
}

void Controller::OnProgrammerInfo()
{
    const Result result = identify_.ProgrammerInfo();
    boardName = result.boardName;
    boardSerialRead = result.boardSerial.has_value();
    boardSerial = result.boardSerial.value_or(std::array<uint8_t, 5>{});
    Apply(result);
}

bool Controller::RefuseOpenBoardUpdate()
{
    if (!memory_.RefuseOpenBoardUpdate())
        return false;
    LastCommandResult = -1;
    LastOutcome = CommandOutcome::Failed;
    return true;
}

bool Controller::ReadLockFuse(LockFuseSettings& result, bool lockedChipExpected, OtherChip otherChip)
{
    const Result r = lockFuse_.Read(result, {lockedChipExpected, otherChip});
    Apply(r);
    return r.Done() || r.outcome == CommandOutcome::Unreadable;
}

bool Controller::ProgramLockFuse(const LockFuseProgramRequest& request, LockFuseProgramReport* report)
{
    LockFuseProgramReport own;
    LockFuseProgramReport& r = report ? *report : own;
    Apply(lockFuse_.Program(request, &r));
    return r.written.result;
}

bool Controller::ProgramLockFuse(const LockFuseSettings& settings, bool quiet)
{
    return ProgramLockFuse(LockFuseProgramRequest{settings, std::nullopt, GuardConsent::Given, quiet});
}

LockFuseProgramOutcome ProgramLockFuseDetailed(Controller& c, const LockFuseSettings& settings, bool quiet)
{
    LockFuseProgramReport report;
    c.ProgramLockFuse(LockFuseProgramRequest{settings, std::nullopt, GuardConsent::Given, quiet}, &report);
    return report.written;
}

std::string Controller::AutoProgramVerdictLine() const
{
    if (autoProgramOk)
        return Translate(msg::AUTOPROGRAMOK);
    std::string line = Translate(msg::AUTOPROGRAMError);
    if (!autoProgramVerdict.empty())
        line += " (" + autoProgramVerdict + ")";
    return line;
}

std::string Controller::DryRunAutoProgram(const std::string& project, const AutoProgramRequest& request)
{
    UnattendedLoads unattended(*this);
    const int refusedBefore = files_.RefusedLoads();
    if (!LoadProject(project))
        return Text(msg::ProjectFileReadError, project.c_str());
    if (files_.RefusedLoads() != refusedBefore)
        return Translate(msg::AutoprogramERRORLoadingProject);
    return AutoProgramPreflight(request);
}

}  // namespace zelko
