// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/commands/AutoProgramCommands.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/app/StopSignals.h"
#include "core/buffers/CounterState.h"
#include "core/buffers/SerialFormat.h"
#include "core/commands/ProductionRun.h"
#include "core/link/Clock.h"
#include "core/lockfuse/ChipCheck.h"
#include "core/lockfuse/LockFuse.h"
#include "core/text/LocalTime.h"
#include "core/text/Messages.h"

namespace zelko {
namespace {

constexpr int kSettleMs = 50;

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
    CounterFlagsGuard(const CounterFlagsGuard&) = delete;
    CounterFlagsGuard& operator=(const CounterFlagsGuard&) = delete;

private:
    ProjectSettings& p_;
    bool eeprom_;
    bool flash_;
};

const char* MemoryName(bool eeprom)
{
    return eeprom ? "EEPROM" : "Flash";
}

// The file a buffer was loaded from, for messages.
std::string ImageName(const MemoryBuffer& b)
{
    if (!b.FileName().empty() && b.FileName() != kUnspecified)
        return b.FileName();
    return b.LastLoadAttempt();
}

// Why an enabled Program or Verify step has nothing to work on.
std::string EmptyBufferText(const MemoryBuffer& b)
{
    const char* name = MemoryName(b.IsEeprom());
    // A file that could not be read leaves only the attempt behind; an empty
    // file that was read keeps its name.
    const std::string& file = b.LastLoadAttempt().empty() ? b.FileName() : b.LastLoadAttempt();
    if (file.empty() || file == kUnspecified)
        return Text(msg::AutoprogramERRORBufferEmptyNo, name);
    return Text(msg::AutoprogramERRORBufferEmpty, name, file.c_str());
}

}  // namespace

// ---- Pre-flight ---------------------------------------------------------------
// What the run can find out before its first erase or write. The checks that
// need no board come first; those that ask the chip follow.

// Every image the run will program fits the chip, and so does each serial
// number the run steps in it: an image cut to the chip's size, or a number
// stepped beyond it, would be reported as programmed when it is not.
std::string AutoProgramCommands::CheckImages()
{
    const ProjectSettings& p = bench_.Project();
    const DeviceRecord& d = bench_.SelectedDevice();
    struct Memory {
        bool eeprom, program, increment;
        int32_t counterAddress;
    };
    const Memory memories[] = {
        {true, p.AutoEepromProgram, p.AutoIncrement, p.AutoIncAddress},
        {false, p.AutoFlashProgram, p.AutoIncrementFlash, p.AutoIncAddressFlash},
    };
    for (const Memory& m : memories) {
        const MemoryBuffer& b = bench_.Buffer(m.eeprom);
        if (!m.program || !b.HasData())
            continue;  // nothing of this memory is written
        const int size = MemorySize(d, m.eeprom);
        const char* name = MemoryName(m.eeprom);
        if (b.Length() > size)
            return Text(msg::AutoprogramERRORImageBytes, name, ImageName(b).c_str(), static_cast<int>(b.Length()),
                        name, d.name, size);
        if (m.increment && m.counterAddress >= size)
            return Text(msg::AutoprogramERRORSerialNumber, name, static_cast<unsigned>(m.counterAddress), name,
                        d.name, size);
    }
    return {};
}

// The chip on the board is the project's device (a locked chip only when
// the run erases it first); nobody is asked, a run never writes another chip.
std::string AutoProgramCommands::CheckChip(FailureClass& failure)
{
    const Result r = memory_.CheckChip(
        {.use = bench_.Project().AutoErase ? ChipUse::EraseAndWrite : ChipUse::Write, .otherChip = OtherChip::Refuse});
    failure = r.failure;
    return r.Done() ? std::string() : r.text;
}

// The project's lock and fuse bits against what the chip holds now, judged
// by the guard as the lock/fuse dialog judges them: a change that can lock a
// serial programmer out goes ahead only with the request's consent. The chip
// has been checked (or the user turned the check off), so its bits are read
// whatever its signature says; bits that do not come from the project's
// device count as unknown, which the guard judges strictest.
std::string AutoProgramCommands::CheckFuses(const AutoProgramRequest& request, FailureClass& failure)
{
    const ProjectSettings& p = bench_.Project();
    const DeviceRecord& device = bench_.SelectedDevice();
    if (!p.ProgramFuse || device.lockFuseTableIndex < 0)
        return {};
    std::optional<LockFuseSettings> current;
    if (LockFuseTableAt(device.lockFuseTableIndex).lockReadable) {
        LockFuseSettings chip;
        const Result read = lockFuse_.Read(chip, {true, OtherChip::Accept});
        if (!read.Done()) {
            failure = read.failure == FailureClass::None ? FailureClass::Other : read.failure;
            return read.text.empty() ? Translate(msg::ConnectionError) : read.text;
        }
        const ChipFit fit = read.signature ? JudgeChip(device, *read.signature) : ChipFit::Matches;
        const bool ours = fit == ChipFit::Matches || fit == ChipFit::Locked;
        if (ours) {
            if (p.AutoErase) {
                // The erase opens the lock bits before the run writes its own.
                chip.lockMode = 0;
                chip.bootLocks = {};
            }
            current = chip;
        }
    }
    const std::vector<GuardFinding> findings = lockFuse_.Judge(current, p.LockFuse);
    if (request.fuseFindings)
        request.fuseFindings(findings);
    if (!NeedsConsent(findings))
        return {};
    GuardConsent consent = request.fuseConsent;
    if (consent == GuardConsent::Ask && (request.quiet || reporter_.Messages().Quiet()))
        consent = GuardConsent::Refuse;  // nobody is there to answer
    if (consent == GuardConsent::Given)
        return {};
    const std::string why = Text(msg::FusesRisky, device.name,
                                 FindingsOneLine(findings, GuardFinding::Kind::Refuse).c_str()) +
                            " " + Translate(request.fuseRefusalTail);
    if (consent == GuardConsent::Ask) {
        if (reporter_.Ui().AskYesNo(GuardQuestion(findings), Translate(msg::Warning), BoxIcon::Question, false))
            return {};
        failure = FailureClass::Cancelled;
        return why;
    }
    failure = FailureClass::Other;
    return why;
}

std::string AutoProgramCommands::Preflight(const AutoProgramRequest& request)
{
    FailureClass failure = FailureClass::None;
    return Preflight(request, failure);
}

std::string AutoProgramCommands::Preflight(const AutoProgramRequest& request, FailureClass& failure)
{
    if (std::string refusal = CheckImages(); !refusal.empty()) {
        failure = FailureClass::File;
        return refusal;
    }
    if (bench_.Project().CheckSign && !request.chipChecked)
        if (std::string refusal = CheckChip(failure); !refusal.empty())
            return refusal;
    if (std::string refusal = CheckFuses(request, failure); !refusal.empty())
        return refusal;
    return {};
}

// ---- The sequence ---------------------------------------------------------------

Result AutoProgramCommands::Run(const AutoProgramRequest& request)
{
    MessageOperations& messages = reporter_.Messages();
    MessageOperations::QuietScope quietScope(messages, request.quiet);
    reporter_.Log("Autoprogram " + bench_.Project().ProjectFile + " at " + LocalTimeText("%Y/%m/%d %H:%M:%S"));
    // The board and the chip are recorded before the run touches the chip;
    // the line is written once the run's outcome is settled.
    ProductionRun production(bench_, session_, reporter_, request.productionLogPath, ProductionRun::Board::Ask,
                             request.productionOperator, request.productionLot);
    Result run = Sequence(request, production);
    production.Finish(run);
    return run;
}

Result AutoProgramCommands::Sequence(const AutoProgramRequest& request, ProductionRun& production)
{
    ProjectSettings& p = bench_.Project();
    const bool quiet = request.quiet;
    Result run = Result::Failure(FailureClass::Other);
    // How the latest step ended: a step the user cancelled, or a stop signal,
    // makes the run Cancelled rather than Failed.
    CommandOutcome last = CommandOutcome::Failed;
    // A step that met another chip ends the run with that.
    std::string chipMismatch;
    // The mismatches of a verify that failed.
    Result failedVerify;

    int flashCount = 0;
    int eepromCount = 0;
    bool anyAction = false;
    bool lockFuseFailed = false;

    // The run's last word, which an unattended run repeats in its log.
    auto verdict = [&](const std::string& text, FailureClass failure = FailureClass::Other) {
        run.text = text;
        run.messageId = 0;
        run.shown = Shown::Status;
        run.failure = failure;
        reporter_.Status(text);
        return run;
    };
    // Ends the run as failed or cancelled.
    auto ended = [&] {
        run.outcome = last == CommandOutcome::Cancelled ? CommandOutcome::Cancelled : CommandOutcome::Failed;
        if (run.outcome == CommandOutcome::Cancelled)
            run.failure = FailureClass::Cancelled;
        return run;
    };

    if (bench_.Port().port == 0) {
        reporter_.Status(Translate(msg::SelectCOMPortClick));
        run.failure = FailureClass::NoBoard;
        reporter_.Say(run, Shown::Box, msg::NoBoardSpecified);
        return ended();
    }
    reporter_.Status(Translate(msg::Autoprogram));

    CounterFlagsGuard flagsGuard(p);
    FileCommands::UnattendedScope unattended(files_);  // a Reload has nobody to ask

    auto pause = [&] {
        reporter_.Status(Translate(msg::PausingEllipsis));
        SleepMs(p.ResetStrobeLength);
    };
    // SIGTERM or SIGINT: no further step starts, as after Cancel.
    auto stopped = [&] {
        if (!StopRequested())
            return false;
        last = CommandOutcome::Cancelled;
        return true;
    };
    // Runs one command unless the run was stopped; 0 done, 1 not blank, -1
    // anything else.
    auto step = [&](auto command) {
        if (stopped())
            return -1;
        const Result r = command();
        last = r.outcome;
        run.bytesWritten += r.bytesWritten;
        run.bytesVerified += r.bytesVerified;
        if (r.failure == FailureClass::WrongChip && r.signature)
            chipMismatch = r.text;
        return r.Done() ? 0 : r.outcome == CommandOutcome::NotBlank ? 1 : -1;
    };
    auto stoppedText = [] { return Text(msg::AutoProgramStopped, StopSignalName()); };
    auto fail = [&](MessageId<0> id, FailureClass failure = FailureClass::Other) {
        if (StopRequested()) {
            verdict(stoppedText(), failure);
        } else {
            verdict(Translate(id), failure);
            run.messageId = static_cast<int>(id);
        }
        return ended();
    };
    // A step that met another chip ends the run with that; any other failure
    // with the step's own message.
    auto failStep = [&](MessageId<0> id) {
        if (StopRequested())
            verdict(stoppedText());
        else if (chipMismatch.empty()) {
            verdict(Translate(id));
            run.messageId = static_cast<int>(id);
        } else
            verdict(chipMismatch, FailureClass::WrongChip);
        return ended();
    };
    auto lockFuseStep = [&](bool quietStep) {
        if (stopped()) {
            lockFuseFailed = true;
            return;
        }
        reporter_.Status(Translate(msg::LockBitsEllipsis));
        reporter_.Ui().SetWaitCursor(true);
        // The pre-flight has judged the project's bits against the chip and
        // had the consent they need: this write does not ask again.
        LockFuseProgramReport report;
        const Result r = lockFuse_.Program({p.LockFuse, std::nullopt, GuardConsent::Given, quietStep}, &report);
        last = r.outcome;
        reporter_.Ui().SetWaitCursor(false);
        const LockFuseProgramOutcome& o = report.written;
        // What the chip now holds, for the record of this unit.
        if (o.AnyWritten()) {
            const std::string written = Text(msg::FusesWritten, WrittenBytesText(o).c_str());
            reporter_.Status(written);
            if (quiet)
                reporter_.Messages().WriteQuietLog(written + "\n");
            production.NoteLockFuseWritten(o);
        }
        if (!o.result)
            reporter_.Message(Translate(msg::ErrorProgrammingLockBits));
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
        MessageId<0> reloadError, programError, verifyError, skippedMessage;
    };
    const MemorySteps memories[] = {
        {bench_.Eeprom(), true, p.AutoEepromReload, p.AutoEepromProgram, p.AutoEepromVerify, p.AutoIncrement,
         p.AutoIncAddress, eepromCount, msg::AutoprogramERRORReloadingEeprom,
         msg::AutoprogramERRORProgrammingEeprom, msg::AutoprogramERRORVerifyingEeprom,
         msg::AutoprogramEEPROMStepsSkipped},
        {bench_.Flash(), false, p.AutoFlashReload, p.AutoFlashProgram, p.AutoFlashVerify, p.AutoIncrementFlash,
         p.AutoIncAddressFlash, flashCount, msg::AutoprogramERRORReloadingFlash,
         msg::AutoprogramERRORProgrammingFlash, msg::AutoprogramERRORVerifyingFlash,
         msg::AutoprogramFlashStepsSkipped},
    };
    // A Program or Verify step without an image cannot do its work: the run
    // fails before it touches the chip.
    for (const MemorySteps& m : memories)
        if ((m.program || m.verify) && !m.buffer.HasData()) {
            verdict(EmptyBufferText(m.buffer), FailureClass::File);
            return ended();
        }
    // The images are read again before anything touches the chip, so that
    // the checks below see what the run will write, and a file that is gone
    // stops the run before the erase.
    for (const MemorySteps& m : memories) {
        if (!m.reload || !m.buffer.HasData())
            continue;
        if (stopped() || !files_.Reload(m.eeprom).Done())
            return fail(m.reloadError, FailureClass::File);
        if ((m.program || m.verify) && !m.buffer.HasData()) {
            verdict(EmptyBufferText(m.buffer), FailureClass::File);
            return ended();
        }
        SleepMs(kSettleMs);
    }
    // Nothing is erased or written before the images and the chip are known
    // to fit.
    FailureClass refused = FailureClass::None;
    if (const std::string refusal = Preflight(request, refused); !refusal.empty()) {
        if (refused == FailureClass::Cancelled)
            last = CommandOutcome::Cancelled;  // the user answered No
        verdict(refusal, refused);
        return ended();
    }

    if (p.AutoErase) {
        anyAction = true;
        pause();
        if (step([&] { return memory_.Erase({OtherChip::Refuse}); }) < 0)
            return failStep(msg::AutoprogramERRORErasingDevice);
        SleepMs(kSettleMs);
    }
    if (p.AutoEmptyCheck) {
        pause();
        const int r = step([&] { return memory_.BlankCheck(); });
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
            if (m.program || m.verify) {
                verdict(EmptyBufferText(m.buffer), FailureClass::File);
                return ended();
            }
            if (m.reload || m.increment)
                reporter_.Status(Translate(m.skippedMessage));
            continue;
        }
        const bool stepCounter = m.increment;
        m.increment = false;
        if (m.program) {
            anyAction = true;
            // The chip takes no more than its size; that is what gets programmed.
            m.count = std::min(m.buffer.Length(), MemorySize(bench_.SelectedDevice(), m.eeprom));
            pause();
            if (stepCounter && !StopRequested()) {
                const std::string error = memory_.TakeCounterNumber(m.eeprom);
                if (!error.empty()) {
                    reporter_.Message(error);
                    verdict(error, FailureClass::File);
                    return ended();
                }
            }
            const bool eeprom = m.eeprom;
            if (step([&] { return memory_.Program({eeprom, p.CheckSign, OtherChip::Refuse}); }) < 0)
                return failStep(m.programError);
            SleepMs(kSettleMs);
        }
        if (m.verify) {
            anyAction = true;
            pause();
            const bool eeprom = m.eeprom;
            bool passed = false;
            const int r = step([&] {
                Result v = memory_.Verify(eeprom);
                passed = v.Done();
                if (!passed)
                    failedVerify = v;
                return v;
            });
            if (r < 0 || !passed) {
                fail(m.verifyError, FailureClass::Verify);
                run.firstMismatch = failedVerify.firstMismatch;
                run.mismatches = failedVerify.mismatches;
                run.mismatchCount = failedVerify.mismatchCount;
                return run;
            }
            SleepMs(kSettleMs);
        }
        if (m.program || m.verify)
            production.NoteProgrammed(m.buffer, m.eeprom, stepCounter ? m.incrementAddress : -1);
        if (stepCounter) {
            m.increment = true;
            // A reload that failed to read leaves no data behind; nothing to step.
            if (m.buffer.HasData())
                m.buffer.IncrementCounter(m.incrementAddress, SerialFormatFromKey(p.SerialNumberFormat));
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
    run.outcome = CommandOutcome::Done;
    run.failure = FailureClass::None;
    run.bytesWritten = flashCount + eepromCount;
    return run;
}

Result AutoProgramCommands::RunProject(const std::string& project, const AutoProgramRequest& request,
                                       const std::string& startupNotice)
{
    MessageOperations& messages = reporter_.Messages();
    // log.txt is opened first, so that the project loader's boxes land in it too.
    if (request.quiet && !messages.QuietLogOpen()) {
        messages.OpenQuietLog("log.txt");
        messages.WriteQuietLog("ZELKO started in quietautoprogram mode.\n");
        if (!startupNotice.empty())
            messages.WriteQuietLog(startupNotice + "\n");
    }
    MessageOperations::QuietScope quietScope(messages, request.quiet);
    FileCommands::UnattendedScope unattended(files_);
    Result run = Result::Failure(FailureClass::File);
    const int refusedBefore = files_.RefusedLoads();
    if (!project_.LoadProject(project)) {
        // Reported by the loader; running the defaults in its place would
        // only blur the reason.
        run.text = Text(msg::ProjectFileReadError, project.c_str());
    } else if (files_.RefusedLoads() != refusedBefore) {
        // A broken image file: the run stops before anything reaches the chip.
        reporter_.Say(run, Shown::Status, msg::AutoprogramERRORLoadingProject);
    } else {
        run = Run(request);
    }
    if (request.quiet) {
        // The line before the verdict says why a run failed.
        if (!run.Done() && !run.text.empty() && messages.LastQuietLine() != run.text + "\n")
            messages.WriteQuietLog(run.text + "\n");
        messages.WriteQuietLog(std::string(Translate(run.Done() ? msg::AUTOPROGRAMOK : msg::AUTOPROGRAMError)) +
                               "\n");
    } else if (run.Done()) {
        reporter_.PlainMessage(Translate(msg::AUTOPROGRAMOK));
    }
    return run;
}

std::string AutoProgramCommands::VerdictLine(const Result& run)
{
    if (run.Done())
        return Translate(msg::AUTOPROGRAMOK);
    std::string line = Translate(msg::AUTOPROGRAMError);
    if (!run.text.empty())
        line += " (" + run.text + ")";
    return line;
}

std::string AutoProgramCommands::DryRun(const std::string& project, const AutoProgramRequest& request)
{
    FileCommands::UnattendedScope unattended(files_);
    const int refusedBefore = files_.RefusedLoads();
    if (!project_.LoadProject(project))
        return Text(msg::ProjectFileReadError, project.c_str());
    if (files_.RefusedLoads() != refusedBefore)
        return Translate(msg::AutoprogramERRORLoadingProject);
    return Preflight(request);
}

}  // namespace zelko
