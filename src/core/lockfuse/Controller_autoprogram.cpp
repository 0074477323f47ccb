// SPDX-License-Identifier: GPL-3.0-or-later
// The auto-program sequence: the project's configured steps chained in one go,
// each judged by the result indicators its command leaves behind.
#include <algorithm>
#include <ctime>
#include <utility>

#include "core/app/Controller.h"
#include "core/text/Messages.h"
#include "core/app/StopSignals.h"
#include "core/buffers/CounterState.h"
#include "core/link/Clock.h"
#include "core/link/PortMap.h"
#include "core/lockfuse/ChipCheck.h"
#include "core/lockfuse/LockFuse.h"
#include "core/lockfuse/ProductionRun.h"

namespace zelko {
namespace {

constexpr int kSettleMs = 50;

std::string LocalTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &tm);
    return text;
}

// Puts the counter flags back to their configured values however the run ends;
// the sequence clears them while it programs so the commands leave the
// counters alone.
class CounterFlagsGuard {
public:
    explicit CounterFlagsGuard(ProjectSettings& p)
        : p_(p), eeprom_(p.AutoIncrement), flash_(p.AutoIncrementFlash)
    {
    }
    ~CounterFlagsGuard()
    {
        p_.AutoIncrement = eeprom_;
        p_.AutoIncrementFlash = flash_;
    }

private:
    ProjectSettings& p_;
    bool eeprom_;
    bool flash_;
};

// Leaves the run's outcome when it ends: Done only when the sequence reached
// its verdict of success; a step the user cancelled leaves Cancelled.
class RunOutcome {
public:
    explicit RunOutcome(Controller& c) : c_(c) {}
    ~RunOutcome()
    {
        if (succeeded)
            c_.LastOutcome = CommandOutcome::Done;
        else if (c_.LastOutcome != CommandOutcome::Cancelled)
            c_.LastOutcome = CommandOutcome::Failed;
    }
    bool succeeded = false;

private:
    Controller& c_;
};

// Sets one of the controller's run flags for the life of the object and puts
// its previous value back however the run ends.
class FlagScope {
public:
    FlagScope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag = value; }
    ~FlagScope() { flag_ = saved_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

// Why an enabled Program or Verify step has nothing to work on.
std::string EmptyBufferText(const MemoryBuffer& b)
{
    const char* name = b.IsEeprom ? "EEPROM" : "Flash";
    // A file that could not be read leaves only the attempt behind; an empty
    // file that was read keeps its name.
    const std::string& file = b.LastLoadAttempt.empty() ? b.FileName : b.LastLoadAttempt;
    if (file.empty() || file == kUnspecified)
        return Text(msg::AutoprogramERRORBufferEmptyNo, name);
    return Text(msg::AutoprogramERRORBufferEmpty, name, file.c_str());
}

}  // namespace

void Controller::RunAutoProgram(bool quiet, bool chipChecked)
{
    LastOutcome = CommandOutcome::Failed;
    ProjectSettings& p = projectSettings;
    FlagScope quietScope(messages.quietRun, messages.quietRun || quiet);
    autoProgramVerdict.clear();
    AppendLog("Autoprogram " + p.ProjectFile + " at " + LocalTimeStamp());
    // Declared before the outcome, so that its line is written once the
    // outcome is settled.
    ProductionRun production(*this);
    RunOutcome outcome(*this);

    int flashCount = 0;
    int eepromCount = 0;
    FlashVerifyPassed = true;
    EepromVerifyPassed = true;
    bool anyAction = false;
    bool lockFuseFailed = false;

    if (comPort == 0) {
        ShowStatus(Translate(msg::SelectCOMPortClick));
        autoProgramVerdict = Translate(msg::NoBoardSpecified);
        ReportMessage(autoProgramVerdict);
        return;
    }
    ShowStatus(Translate(msg::Autoprogram));

    CounterFlagsGuard flagsGuard(p);
    UnattendedLoads unattended(*this);  // a Reload has nobody to ask
    FlagScope running(autoProgramRunning, true);
    chipMismatch.clear();

    auto pause = [&] {
        ShowStatus(Translate(msg::PausingEllipsis));
        SleepMs(p.ResetStrobeLength);
    };
    // SIGTERM or SIGINT: no further step starts, as after Cancel.
    auto stopped = [&] {
        if (!StopRequested())
            return false;
        LastOutcome = CommandOutcome::Cancelled;
        return true;
    };
    // Runs one command, failing unless the command itself reports success.
    auto run = [&](void (Controller::*command)()) {
        LastCommandResult = -1;
        if (!stopped())
            (this->*command)();
        return LastCommandResult;
    };
    auto runReload = [&](bool eeprom) {
        LastCommandResult = -1;
        if (!stopped())
            OnReload(eeprom);
        return LastCommandResult;
    };
    // The run's last word, which an unattended run repeats in its log.
    auto verdict = [&](const std::string& text) {
        autoProgramVerdict = text;
        ShowStatus(text);
    };
    auto stoppedText = [] { return Text(msg::AutoProgramStopped, StopSignalName()); };
    auto fail = [&](int id) { verdict(StopRequested() ? stoppedText() : Translate(id)); };
    // A step that met another chip ends the run with that; any other failure
    // with the step's own message.
    auto failStep = [&](int id) {
        verdict(StopRequested()          ? stoppedText()
                : chipMismatch.empty() ? std::string(Translate(id))
                                       : chipMismatch);
    };
    auto lockFuseStep = [&](bool quietStep) {
        if (stopped()) {
            lockFuseFailed = true;
            return;
        }
        ShowStatus(Translate(msg::LockBitsEllipsis));
        Ui().SetWaitCursor(true);
        const LockFuseProgramOutcome o = ProgramLockFuseDetailed(*this, p.LockFuse, quietStep);
        Ui().SetWaitCursor(false);
        // What the chip now holds, for the record of this unit.
        if (o.AnyWritten()) {
            const std::string written = Text(msg::FusesWritten, WrittenBytesText(o).c_str());
            ShowStatus(written);
            if (quiet)
                WriteQuietLog(written + "\n");
            production.NoteLockFuseWritten(o);
        }
        if (!o.result)
            ReportMessage(Translate(msg::ErrorProgrammingLockBits));
        if (!o.result || o.errorReported)
            lockFuseFailed = true;
    };

    struct MemorySteps {
        MemoryBuffer& buffer;
        bool eeprom;
        bool reload, program, verify;
        bool& increment;
        int32_t incrementAddress;
        int& count;
        void (Controller::*programCommand)();
        void (Controller::*verifyCommand)();
        const bool& verifyPassed;
        int reloadError, programError, verifyError, skippedMessage;
    };
    const MemorySteps memories[] = {
        {eepromBuffer, true, p.AutoEepromReload, p.AutoEepromProgram, p.AutoEepromVerify,
         p.AutoIncrement, p.AutoIncAddress, eepromCount, &Controller::OnProgramEeprom,
         &Controller::OnVerifyEeprom, EepromVerifyPassed, msg::AutoprogramERRORReloadingEeprom,
         msg::AutoprogramERRORProgrammingEeprom, msg::AutoprogramERRORVerifyingEeprom,
         msg::AutoprogramEEPROMStepsSkipped},
        {flashBuffer, false, p.AutoFlashReload, p.AutoFlashProgram, p.AutoFlashVerify,
         p.AutoIncrementFlash, p.AutoIncAddressFlash, flashCount, &Controller::OnProgramFlash,
         &Controller::OnVerifyFlash, FlashVerifyPassed, msg::AutoprogramERRORReloadingFlash,
         msg::AutoprogramERRORProgrammingFlash, msg::AutoprogramERRORVerifyingFlash,
         msg::AutoprogramFlashStepsSkipped},
    };
    // A Program or Verify step without an image cannot do its work: the run
    // fails before it touches the chip.
    for (const MemorySteps& m : memories)
        if ((m.program || m.verify) && !m.buffer.HasData())
            return verdict(EmptyBufferText(m.buffer));
    // The images are read again before anything touches the chip, so that
    // the checks below see what the run will write, and a file that is gone
    // stops the run before the erase.
    for (const MemorySteps& m : memories) {
        if (!m.reload || !m.buffer.HasData())
            continue;
        if (runReload(m.eeprom) < 0)
            return fail(m.reloadError);
        if ((m.program || m.verify) && !m.buffer.HasData())
            return verdict(EmptyBufferText(m.buffer));
        SleepMs(kSettleMs);
    }
    // Nothing is erased or written before the images and the chip are known
    // to fit.
    if (const std::string refusal = AutoProgramPreflight(chipChecked); !refusal.empty())
        return verdict(refusal);

    if (p.AutoErase) {
        anyAction = true;
        pause();
        if (run(&Controller::OnChipErase) < 0)
            return failStep(msg::AutoprogramERRORErasingDevice);
        SleepMs(kSettleMs);
    }
    if (p.AutoEmptyCheck) {
        pause();
        const int r = run(&Controller::OnBlankCheck);
        if (r == 1)
            return fail(msg::AutoprogramERRORFlashNot);
        if (r < 0)
            return fail(msg::AutoprogramERRORCheckingDevice);
        SleepMs(kSettleMs);
    }
    if (p.ProgramFuse && p.ProgramFuseBeforeAll)
        lockFuseStep(quiet);

    for (const MemorySteps& m : memories) {
        if (!m.buffer.HasData()) {
            if (m.program || m.verify)
                return verdict(EmptyBufferText(m.buffer));
            if (m.reload || m.increment)
                ShowStatus(Translate(m.skippedMessage));
            continue;
        }
        const bool stepCounter = m.increment;
        m.increment = false;
        if (m.program) {
            anyAction = true;
            // The chip takes no more than its size; that is what gets programmed.
            const DeviceRecord& d = SelectedDevice();
            m.count = std::min(m.buffer.Length, MemorySize(d, m.eeprom));
            pause();
            if (stepCounter && !StopRequested()) {
                const std::string error = TakeCounterNumber(m.eeprom);
                if (!error.empty()) {
                    ReportMessage(error);
                    return verdict(error);
                }
            }
            if (run(m.programCommand) < 0)
                return failStep(m.programError);
            SleepMs(kSettleMs);
        }
        if (m.verify) {
            anyAction = true;
            pause();
            if (run(m.verifyCommand) < 0 || !m.verifyPassed)
                return fail(m.verifyError);
            SleepMs(kSettleMs);
        }
        if (m.program || m.verify)
            production.NoteProgrammed(m.buffer, m.eeprom, stepCounter ? m.incrementAddress : -1);
        if (stepCounter) {
            m.increment = true;
            // A reload that failed to read leaves no data behind; nothing to step.
            if (m.buffer.HasData())
                m.buffer.IncrementCounter(m.incrementAddress,
                                          SerialFormatFromKey(p.SerialNumberFormat));
        }
    }

    if (p.ProgramFuse && !p.ProgramFuseBeforeAll)
        lockFuseStep(quiet);

    if (lockFuseFailed)
        return fail(msg::ErrorProgrammingLockBits);
    if (!anyAction)
        return fail(msg::NoActionsInAutoprogram);
    if (flashCount == 0 && eepromCount == 0)
        verdict(Translate(msg::AutoprogramDONENoBuffers));
    else if (eepromCount == 0)
        verdict(Text(msg::AutoprogramDONEFlashBytes, flashCount));
    else if (flashCount == 0)
        verdict(Text(msg::AutoprogramDONEEepromBytes, eepromCount));
    else
        verdict(Text(msg::AutoprogramDONEFlashEeprom, flashCount, eepromCount));
    autoProgramOk = true;
    outcome.succeeded = true;
}

std::string Controller::DryRunAutoProgram(const std::string& project, bool chipChecked)
{
    UnattendedLoads unattended(*this);
    const int refusedBefore = files_.RefusedLoads();
    if (!LoadProject(project))
        return Text(msg::ProjectFileReadError, project.c_str());
    if (files_.RefusedLoads() != refusedBefore)
        return Translate(msg::AutoprogramERRORLoadingProject);
    return AutoProgramPreflight(chipChecked);
}

bool Controller::RunCommandLineAutoProgram(const std::string& project, bool quiet, bool chipChecked)
{
    // log.txt is opened first, so that the project loader's boxes land in it too.
    if (quiet && !messages.QuietLogOpen()) {
        messages.OpenQuietLog("log.txt");
        WriteQuietLog("ZELKO started in quietautoprogram mode.\n");
        if (!settingsNotice.empty())
            WriteQuietLog(settingsNotice + "\n");
    }
    FlagScope quietScope(messages.quietRun, messages.quietRun || quiet);
    UnattendedLoads unattended(*this);
    autoProgramOk = false;
    autoProgramVerdict.clear();
    const int refusedBefore = files_.RefusedLoads();
    if (!LoadProject(project)) {
        // Reported by the loader; running the defaults in its place would
        // only blur the reason.
        autoProgramVerdict = Text(msg::ProjectFileReadError, project.c_str());
        LastOutcome = CommandOutcome::Failed;
    } else if (files_.RefusedLoads() != refusedBefore) {
        // A broken image file: the run stops before anything reaches the chip.
        autoProgramVerdict = Translate(msg::AutoprogramERRORLoadingProject);
        ShowStatus(autoProgramVerdict);
        LastOutcome = CommandOutcome::Failed;
    } else {
        RunAutoProgram(quiet, chipChecked);
    }
    if (quiet) {
        // The line before the verdict says why a run failed.
        if (!autoProgramOk && !autoProgramVerdict.empty() &&
            messages.LastQuietLine() != autoProgramVerdict + "\n")
            WriteQuietLog(autoProgramVerdict + "\n");
        WriteQuietLog(std::string(Translate(autoProgramOk ? msg::AUTOPROGRAMOK : msg::AUTOPROGRAMError)) + "\n");
    } else if (autoProgramOk) {
        ReportPlainMessage(Translate(msg::AUTOPROGRAMOK));
    }
    return autoProgramOk;
}

}  // namespace zelko
