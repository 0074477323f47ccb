// SPDX-License-Identifier: GPL-3.0-or-later
// The auto-program sequence: the project's configured steps chained in one
// go (reload, erase, blank check, program and verify of each memory, the lock
// and fuse bits), each judged by the Result of its command, and the
// pre-flight that refuses a run before its first erase or write. The window,
// unattended runs and zelko-cli run the same sequence.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/commands/FileCommands.h"
#include "core/commands/LockFuseCommands.h"
#include "core/commands/MemoryCommands.h"
#include "core/commands/ProjectCommands.h"
#include "core/commands/Reporter.h"
#include "core/commands/Result.h"
#include "core/commands/Workbench.h"
#include "core/link/LinkSession.h"
#include "core/lockfuse/LockFuseGuard.h"
#include "core/text/MessageIds.h"

namespace zelko {

class ProductionRun;

struct AutoProgramRequest {
    // Unattended: boxes go to the quiet run's log.txt.
    bool quiet = false;
    // The front end has checked the chip on the board itself just before
    // (zelko-cli, whose --force may accept another chip): the pre-flight does
    // not read it again.
    bool chipChecked = false;
    // The production log the front end asks for (zelko-cli --log), ahead of
    // the project's ProductionLog.
    std::string productionLogPath{};
    // Its operator and lot columns (zelko-cli --operator, --lot).
    std::string productionOperator{};
    std::string productionLot{};
    // Who answers for project lock/fuse bits that the guard finds risky: the
    // window asks (No ends the run before anything is sent), an unattended
    // run refuses, zelko-cli --unsafe-fuses has given consent beforehand. A
    // quiet run never asks: Ask counts as Refuse there.
    GuardConsent fuseConsent = GuardConsent::Refuse;
    // How the verdict of a refused run ends, after the findings (zelko-cli
    // names its --unsafe-fuses option).
    MessageId<0> fuseRefusalTail = msg::FuseGuardStoppedRun;
    // Told the guard's findings on the project's bits, warnings included,
    // before the run goes on or stops; a front end that prints them in its
    // own words takes them here.
    std::function<void(const std::vector<GuardFinding>&)> fuseFindings{};
};

class AutoProgramCommands {
public:
    AutoProgramCommands(Workbench& bench, LinkSession& session, Reporter& reporter, FileCommands& files,
                        ProjectCommands& project, MemoryCommands& memory, LockFuseCommands& lockFuse)
        : bench_(bench),
          session_(session),
          reporter_(reporter),
          files_(files),
          project_(project),
          memory_(memory),
          lockFuse_(lockFuse)
    {
    }
    AutoProgramCommands(const AutoProgramCommands&) = delete;
    AutoProgramCommands& operator=(const AutoProgramCommands&) = delete;

    // Runs the sequence on the loaded project. The result's text is the run's
    // verdict (its DONE line or why it stopped); Done only when the sequence
    // reached its verdict of success, Cancelled when the user or a signal
    // stopped it. A failed verify leaves its mismatches in the result.
    Result Run(const AutoProgramRequest& request);
    // The unattended run of a project named on the command line: loads it,
    // runs the sequence and reports the verdict ("log.txt" when quiet).
    // `startupNotice` (the settings' notice) goes to that log first.
    Result RunProject(const std::string& project, const AutoProgramRequest& request,
                      const std::string& startupNotice = {});
    // What a run checks before its first erase or write: every image it will
    // write fits the chip; with "Auto check signature" the chip is the
    // project's device (unless the request's `chipChecked`); and the
    // project's lock and fuse bits pass the guard against what the chip holds
    // (with the request's consent). Empty when the run may go on, else the
    // verdict that ends it.
    std::string Preflight(const AutoProgramRequest& request);
    // What a run of `project` would check before it erases or writes anything,
    // without touching the chip or taking a serial number: the project loads,
    // its images are whole and fit the chip, the chip is the project's device
    // (unless the request's `chipChecked`) and its lock and fuse bits pass the
    // guard. Empty when a run may go on, else why not.
    std::string DryRun(const std::string& project, const AutoProgramRequest& request);

    // "AUTOPROGRAM: OK", or "AUTOPROGRAM: Error" with why a run stopped.
    static std::string VerdictLine(const Result& run);

private:
    Result Sequence(const AutoProgramRequest& request, ProductionRun& production);
    // The pre-flight's refusal and its class (Cancelled: the user said No).
    std::string Preflight(const AutoProgramRequest& request, FailureClass& failure);
    std::string CheckImages();
    std::string CheckChip(FailureClass& failure);
    std::string CheckFuses(const AutoProgramRequest& request, FailureClass& failure);

    Workbench& bench_;
    LinkSession& session_;
    Reporter& reporter_;
    FileCommands& files_;
    ProjectCommands& project_;
    MemoryCommands& memory_;
    LockFuseCommands& lockFuse_;
};

}  // namespace zelko
