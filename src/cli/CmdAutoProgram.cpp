// SPDX-License-Identifier: GPL-3.0-or-later
// zelko-cli autoprogram JOB: the project's auto-program sequence, on one board
// or on several at once (--port 1,2,3 or --port repeated): one worker thread
// per board, one result line per port, then a summary. The exit status is 0
// only when every board succeeded.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliOptions.h"
#include "cli/StationLoop.h"
#include "core/text/Messages.h"
#include "core/app/Controller.h"
#include "core/storage/IniFile.h"
#include "core/buffers/ProjectFile.h"
#include "core/link/PortMap.h"
#include "core/commands/ProductionRun.h"

namespace zelko::cli {
namespace {

struct BoardResult {
    std::string port;  // as described in messages
    int status = kExitFailed;
    std::string outcome;  // the run's last status line
    std::string error;    // the last error shown, if any
    double seconds = 0;
};

// One board's run: its own controller and user interface, so that boards
// share nothing but the files.
BoardResult RunOneBoard(const CliOptions& options, const std::string& project, int slot, bool gang,
                        const std::function<void(CliUi&)>& station = {})
{
    const auto start = std::chrono::steady_clock::now();
    BoardResult result;
    CliOptions own = options;
    if (!options.ports.empty())
        own.ports = {options.ports[static_cast<size_t>(slot)]};
    CliSession session(own);
    CliUi& ui = session.ui;
    Controller& c = session.c;
    bool unreachable = false;
    if (options.log)
        c.productionLogPath = *options.log;
    c.productionOperator = options.operatorName;
    c.productionLot = options.lot;
    ui.gangBoard = gang;
    ui.readsFilesToo = true;
    if (gang) {
        ui.linePrefix = "[" + own.ports.front() + "] ";
        c.messages.logPrefix = ui.linePrefix;  // the boards share log.txt
    }
    if (station)
        station(ui);
    result.status = PrepareController(own, c, slot);
    result.port = c.comPort ? PortDescription(c) : own.ports.empty() ? std::string() : own.ports.front();
    bool chipChecked = false;
    if (result.status == kExitOk) {
        // The job's device must be the chip on the board: checked before the
        // run erases or writes anything. Only the settings are read here; the
        // run loads the project with its images.
        IniFile ini;
        if (ini.Load(project)) {
            ReadProjectKeys(ini, c.projectSettings);
            c.projectSettings.ProductionLog =
                ResolveProjectPath(project, ini.ReadString("Files", "ProductionLog", ""));
            std::string refusal;
            // --force cannot make a run program another chip (its steps
            // stop at one), only erase it first.
            result.status =
                CheckChipBeforeWrite(own, c, ui, c.projectSettings.AutoErase, &refusal, false);
            // Checked here: the run does not ask the chip again.
            chipChecked = result.status == kExitOk;
            if (!refusal.empty()) {
                // A refused chip is a unit that failed: the production log
                // gets its line too, with the chip's signature.
                Result unit = Result::Failure(FailureClass::WrongChip);
                unit.text = refusal;
                ProductionRun(c.Bench(), c.session, c.Report(), c.productionLogPath, ProductionRun::Board::Ask,
                              c.productionOperator, c.productionLot)
                    .Finish(unit);
                c.autoProgramVerdict = unit.text;
                c.LastOutcome = CommandOutcome::Failed;
            } else if (result.status != kExitOk) {
                // The board could not be reached or did not answer: the unit
                // still failed, and the log says why.
                Result unit = Result::Failure(FailureClass::NoBoard);
                unit.text = ui.lastErrorLine;
                ProductionRun(c.Bench(), c.session, c.Report(), c.productionLogPath,
                              ProductionRun::Board::Unreachable, c.productionOperator, c.productionLot)
                    .Finish(unit);
                c.LastOutcome = CommandOutcome::Failed;  // the screen says why, as before
                // The summary names the port's own reason, not what the
                // record's writing repeated after it.
                ui.lastErrorLine = unit.text;
                unreachable = true;
            }
        }
        // The run's pre-flight judges the project's lock and fuse bits
        // against the chip with this consent.
        AutoProgramRequest request;
        request.quiet = options.quiet;
        request.chipChecked = chipChecked;
        SetFuseGuard(own, ui, c.SelectedDevice().name, request);
        if (result.status == kExitOk && options.dryRun) {
            // Everything a run checks, nothing it writes: no erase, no
            // serial number, no production-log line.
            const std::string refusal = c.DryRunAutoProgram(project, request);
            if (refusal.empty()) {
                c.autoProgramVerdict = Translate(msg::DryRunOk);
                PrintStatus(ui.linePrefix + c.autoProgramVerdict);
            } else {
                c.autoProgramVerdict = refusal;
                if (!gang && refusal != ui.lastError)  // the guard's refusal is printed already
                    PrintError(refusal);
                result.status = kExitFailed;
            }
        } else if (result.status == kExitOk) {
            ui.talkingToBoard = true;
            c.RunCommandLineAutoProgram(project, request);
            result.status = c.LastOutcome == CommandOutcome::Done ? kExitOk : kExitFailed;
            // --quiet prints no verdict of success: log.txt was to hold it.
            if (const std::string failure = c.messages.QuietLogFailure(c.AutoProgramVerdictLine());
                options.quiet && !failure.empty())
                PrintWarning(ui.linePrefix + failure);
        }
    }
    result.outcome = c.autoProgramVerdict.empty() ? ui.lastStatus : c.autoProgramVerdict;
    // The error as printed, with the port's own reason (a missing device, a
    // busy port) rather than the generic connection error.
    result.error = ui.lastErrorLine.empty() ? ui.lastError : ui.lastErrorLine;
    if (unreachable && !result.error.empty())
        result.outcome = result.error;  // the step it was at says nothing more
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

// What a --port value opens, as one text per board: the device file itself
// (a /dev/serial/by-id link and the path it points to, or a port number and
// the path it maps to, are one board), or the simulator's port name.
std::string BoardIdentity(const std::string& port, std::string& shown)
{
    std::string device = port;
    char* end = nullptr;
    const long n = std::strtol(port.c_str(), &end, 10);
    if (!port.empty() && *end == '\0' && n > 0 && n < kFirstCommandLinePort)
        device = PortDevice(static_cast<int>(n));
    shown = device.empty() ? port : device;
    if (device.empty() || IsSimPortName(device))
        return shown;
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(device, ec);
    if (!ec)
        shown = real.string();
    struct stat st {};
    if (::stat(device.c_str(), &st) == 0)
        return S_ISCHR(st.st_mode) ? "dev:" + std::to_string(st.st_rdev)
                                   : "file:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    return shown;
}

// Two --port values that reach one board: a mistake on the command line (the
// second run would find the port taken, or a simulated board twice as busy).
// Empty when every value reaches a board of its own, else the message.
std::string SamePortTwice(const std::vector<std::string>& ports)
{
    std::vector<std::string> seen;
    std::vector<std::string> shown(ports.size());
    for (size_t i = 0; i < ports.size(); ++i) {
        seen.push_back(BoardIdentity(ports[i], shown[i]));
        for (size_t j = 0; j < i; ++j) {
            if (seen[j] == seen[i])
                return Text(msg::SamePortTwice, ports[j].c_str(), ports[i].c_str(), shown[i].c_str());
        }
    }
    return {};
}

int AutoProgramCommand(CliOptions& options, const std::vector<std::string>& args)
{
    if (args.size() != 1)
        return UsageError("autoprogram", Text(msg::BadArguments, "autoprogram"));
    if (options.project || options.device)
        return UsageError("autoprogram", Translate(msg::AutoProgramTakesProject));
    const std::string& project = args[0];
    if (const std::string twice = SamePortTwice(options.ports); !twice.empty())
        return UsageError("autoprogram", twice);
    if (!CheckReadableFile(project))
        return kExitFailed;
    if (options.loop) {
        // A station: each board's chips one after another, each run as one
        // board of a gang (its lines say the chip; its errors end in the
        // chip's result line).
        const bool several = options.ports.size() > 1;
        return RunStationLoop(options, project, [&](int slot, const StationBoard::Activity& activity) {
            const BoardResult r = RunOneBoard(options, project, slot, true, [&](CliUi& ui) {
                ui.onActivity = activity;
                if (!several)
                    ui.linePrefix.clear();
            });
            ChipOutcome outcome;
            outcome.ok = r.status == kExitOk;
            outcome.text = r.outcome;
            if (!outcome.ok && !r.error.empty() && r.error != r.outcome)
                outcome.text += outcome.text.empty() ? r.error : " (" + r.error + ")";
            outcome.seconds = r.seconds;
            return outcome;
        });
    }
    if (options.ports.size() <= 1)
        return RunOneBoard(options, project, 0, false).status;

    // Every board at once; each worker waits only for its own board.
    std::vector<BoardResult> results(options.ports.size());
    std::vector<std::thread> workers;
    for (size_t i = 0; i < options.ports.size(); ++i)
        workers.emplace_back([&, i] { results[i] = RunOneBoard(options, project, static_cast<int>(i), true); });
    for (std::thread& w : workers)
        w.join();

    int succeeded = 0;
    for (const BoardResult& r : results) {
        const bool ok = r.status == kExitOk;
        succeeded += ok;
        std::string detail = r.outcome;
        if (!ok && !r.error.empty() && r.error != r.outcome)
            detail += detail.empty() ? r.error : " (" + r.error + ")";
        const std::string line =
            Text(ok ? msg::GangBoardOk : msg::GangBoardFailed, r.port.c_str(), detail.c_str(), r.seconds);
        if (ok)
            PrintStatus(line);
        else
            PrintError(line);
    }
    const int total = static_cast<int>(results.size());
    if (succeeded == total)
        PrintStatus(Text(msg::GangAllOk, total));
    else
        PrintError(Text(msg::GangSomeFailed, total - succeeded, total));
    return succeeded == total ? kExitOk : kExitFailed;
}

const CliCommandRegistrar kAutoProgram("autoprogram", msg::SummaryAutoProgram, msg::HelpAutoProgram,
                                       AutoProgramCommand);

}  // namespace
}  // namespace zelko::cli
