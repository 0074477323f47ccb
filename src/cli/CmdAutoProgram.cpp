// SPDX-License-Identifier: GPL-3.0-or-later
// zelko-cli autoprogram JOB: the project's auto-program sequence, on one board
// or on several at once (--port 1,2,3 or --port repeated): one worker thread
// per board, one result line per port, then a summary. The exit status is 0
// only when every board succeeded.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliOptions.h"
#include "cli/CommandRecord.h"
#include "cli/LockFuseSteps.h"
#include "cli/StationLoop.h"
#include "core/text/Messages.h"
#include "core/commands/Commands.h"
#include "core/storage/IniFile.h"
#include "core/buffers/ProjectFile.h"
#include "core/buffers/SerialFormat.h"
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
    std::string json;     // the board's --json object
};

// The serial number a run gave its chip, as the chip holds it: the counter's
// field of the first memory that steps one.
std::string SerialGiven(Commands& c)
{
    const ProjectSettings& p = c.Bench().Project();
    const SerialFormat format = SerialFormatFromKey(p.SerialNumberFormat);
    for (const bool eeprom : {false, true}) {
        const bool stepped = eeprom ? p.AutoIncrement : p.AutoIncrementFlash;
        const int32_t address = eeprom ? p.AutoIncAddress : p.AutoIncAddressFlash;
        const MemoryBuffer& b = c.Bench().Buffer(eeprom);
        const size_t n = SerialFieldWidth(format, address);
        const int32_t length = b.Length();
        if (!stepped || address < 0 || address >= length || static_cast<int32_t>(n) > address + 1)
            continue;
        return SerialFieldText(b.Bytes().data() + (address + 1 - static_cast<int32_t>(n)), n, format);
    }
    return {};
}

// What the run did, into the command's record: why it failed, the bytes, the
// serial number and the lock and fuse bytes written.
void NoteRun(Commands& c, const Result& run)
{
    const bool done = run.Done();
    CommandRecord& r = Record();
    r.bytesWritten = run.bytesWritten;
    r.bytesVerified = run.bytesVerified;
    r.mismatches = run.mismatches;
    r.mismatchCount = run.mismatchCount;
    r.chip = c.Bench().SelectedDevice().name;
    if (done) {
        r.serial = SerialGiven(c);
        if (c.Bench().Project().ProgramFuse)
            for (const auto& [name, value] : FuseBytesOf(c.Bench().SelectedDevice(), c.Bench().Project().LockFuse))
                NoteFuse(name, value);
        return;
    }
    if (run.outcome == CommandOutcome::Cancelled)
        NoteFailure(FailureClass::Cancelled);
    else if (run.failure != FailureClass::None)
        NoteFailure(run.failure);
}

// One board's run: its own commands and user interface, so that boards
// share nothing but the files.
BoardResult RunOneBoard(const CliOptions& options, const std::string& project, int slot, bool gang,
                        const std::function<void(CliUi&)>& station = {})
{
    const auto start = std::chrono::steady_clock::now();
    BoardResult result;
    if (gang)
        ResetRecord();  // this worker's own
    CliOptions own = options;
    if (!options.ports.empty())
        own.ports = {options.ports[static_cast<size_t>(slot)]};
    CliSession session(own);
    CliUi& ui = session.ui;
    Commands& c = session.c;
    bool unreachable = false;
    // The production log --log names (else the project's), and the operator
    // and lot columns of its lines.
    const std::string productionLog = options.log ? *options.log : std::string();
    // The run's last message: its DONE line, or why it stopped.
    std::string verdict;
    ui.gangBoard = gang;
    ui.readsFilesToo = true;
    if (gang) {
        ui.linePrefix = "[" + own.ports.front() + "] ";
        c.Messages().SetLogPrefix(ui.linePrefix);  // the boards share log.txt
    }
    if (station)
        station(ui);
    result.status = PrepareCommands(own, c, slot);
    result.port = c.Bench().Port().port ? PortDescription(c) : own.ports.empty() ? std::string() : own.ports.front();
    bool chipChecked = false;
    if (result.status == kExitOk) {
        // The job's device must be the chip on the board: checked before the
        // run erases or writes anything. Only the settings are read here; the
        // run loads the project with its images.
        IniFile ini;
        if (ini.Load(project)) {
            ReadProjectKeys(ini, c.Bench().Project());
            c.Bench().Project().ProductionLog =
                ResolveProjectPath(project, ini.ReadString("Files", "ProductionLog", ""));
            ChipCheckNotes checked;
            // --force cannot make a run program another chip (its steps
            // stop at one), only erase it first.
            result.status =
                CheckChipBeforeWrite(own, c, ui, c.Bench().Project().AutoErase, &checked, false);
            const std::string& refusal = checked.refusal;
            // Checked here: the run does not ask the chip again.
            chipChecked = result.status == kExitOk;
            if (!refusal.empty()) {
                // A refused chip is a unit that failed: the production log
                // gets its line too, with the chip's signature.
                Result unit = Result::Failure(FailureClass::WrongChip);
                unit.text = refusal;
                ProductionRun(c.Bench(), c.Session(), c.Report(), productionLog, ProductionRun::Board::Ask,
                              options.operatorName, options.lot)
                    .Finish(unit);
                verdict = unit.text;
            } else if (result.status != kExitOk) {
                // The board could not be reached or did not answer: the unit
                // still failed, and the log says why.
                Result unit = Result::Failure(FailureClass::NoBoard);
                unit.text = ui.lastErrorLine;
                ProductionRun(c.Bench(), c.Session(), c.Report(), productionLog,
                              ProductionRun::Board::Unreachable, options.operatorName, options.lot)
                    .Finish(unit);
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
        request.productionLogPath = productionLog;
        request.productionOperator = options.operatorName;
        request.productionLot = options.lot;
        SetFuseGuard(own, ui, c.Bench().SelectedDevice().name, request);
        if (result.status == kExitOk && options.dryRun) {
            // Everything a run checks, nothing it writes: no erase, no
            // serial number, no production-log line.
            const std::string refusal = c.AutoProgram().DryRun(project, request);
            if (refusal.empty()) {
                verdict = Translate(msg::DryRunOk);
                PrintStatus(ui.linePrefix + verdict);
            } else {
                verdict = refusal;
                if (!gang && refusal != ui.lastError)  // the guard's refusal is printed already
                    PrintError(refusal);
                result.status = kExitFailed;
            }
        } else if (result.status == kExitOk) {
            ui.talkingToBoard = true;
            const Result run = c.AutoProgram().RunProject(project, request, c.Settings().Notice());
            verdict = run.text;
            result.status = run.Done() ? kExitOk : kExitFailed;
            NoteRun(c, run);
            // --quiet prints no verdict of success: log.txt was to hold it.
            if (const std::string failure = c.Messages().QuietLogFailure(AutoProgramCommands::VerdictLine(run));
                options.quiet && !failure.empty())
                PrintWarning(ui.linePrefix + failure);
        }
    }
    result.outcome = verdict.empty() ? ui.lastStatus : verdict;
    // The error as printed, with the port's own reason (a missing device, a
    // busy port) rather than the generic connection error.
    result.error = ui.lastErrorLine.empty() ? ui.lastError : ui.lastErrorLine;
    if (unreachable && !result.error.empty())
        result.outcome = result.error;  // the step it was at says nothing more
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (gang) {
        result.status = RefineExitStatus(result.status);
        Record().port = result.port;
        // The board's verdict is the object's message, as its summary line says it.
        if (result.status == kExitOk) {
            Record().lastStatus = result.outcome;
        } else {
            std::string text = result.outcome;
            if (!result.error.empty() && result.error != result.outcome)
                text += text.empty() ? result.error : " (" + result.error + ")";
            Record().lastError = text;
        }
        result.json = JsonObject(Record(), result.status, static_cast<long long>(result.seconds * 1000));
    }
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
        device = SettingsPortDevice(static_cast<int>(n));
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
            if (JsonOutput()) {
                // One object per chip, as it is done; the boards take turns.
                static std::mutex jsonLines;
                std::lock_guard lock(jsonLines);
                std::printf("%s\n", r.json.c_str());
                std::fflush(stdout);
                NoteJsonPrinted();
            }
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
    std::optional<int> failedStatus;  // the class all failed boards share, if they do
    for (const BoardResult& r : results) {
        if (r.status != kExitOk)
            failedStatus = !failedStatus || *failedStatus == r.status ? r.status : kExitFailed;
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
    if (JsonOutput()) {
        for (const BoardResult& r : results)
            std::printf("%s\n", r.json.c_str());
        std::fflush(stdout);
        NoteJsonPrinted();
    }
    return failedStatus.value_or(kExitOk);
}

const CliCommandRegistrar kAutoProgram("autoprogram", msg::SummaryAutoProgram, msg::HelpAutoProgram,
                                       AutoProgramCommand);

}  // namespace
}  // namespace zelko::cli
