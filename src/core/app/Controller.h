// SPDX-License-Identifier: GPL-3.0-or-later
// The old façade zelko-cli still holds while it moves onto Commands
// (commands/Commands.h): the same pieces, with forwarders to the command
// objects and the indicators of how the last command ended. New code uses
// Commands and the Result each command returns.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands/Commands.h"
#include "core/commands/Result.h"
#include "core/app/MessageOperations.h"
#include "core/app/UserInterface.h"
#include "core/commands/AutoProgramCommands.h"
#include "core/commands/FileCommands.h"
#include "core/commands/IdentifyCommands.h"
#include "core/commands/LockFuseCommands.h"
#include "core/commands/MemoryCommands.h"
#include "core/commands/ProjectCommands.h"
#include "core/commands/Reporter.h"
#include "core/commands/SettingsCommands.h"
#include "core/commands/Workbench.h"
#include "core/devices/DeviceTable.h"
#include "core/link/LinkSession.h"
#include "core/operations/OperationRunner.h"

namespace zelko {

class Controller : public Commands {
public:
    explicit Controller(UserInterface& ui);
    ~Controller();

    // ---- Reporting: the message operations (see MessageOperations.h) -----
    void AppendLog(const std::string& text) { messages.AppendLog(text); }
    void ShowStatus(const std::string& text) { messages.ShowStatus(text); }
    void ReportMessage(const std::string& text) { messages.ReportMessage(text); }
    void ReportPlainMessage(const std::string& text) { messages.ReportPlainMessage(text); }
    void ReportWarning(const std::string& text) { messages.ReportWarning(text); }
    void ErrorBox(const std::string& text) { messages.ErrorBox(text); }
    bool Ask(const std::string& text, bool defaultYes = true)
    {
        return messages.Ask(text, defaultYes);
    }
    void ShowBox(const std::string& text, const std::string& title, BoxIcon icon)
    {
        messages.ShowBox(text, title, icon);
    }
    bool AskOkCancel(const std::string& text, const std::string& title)
    {
        return messages.AskOkCancel(text, title);
    }
    void WriteQuietLog(const std::string& text) { messages.WriteQuietLog(text); }

    // ---- State ------------------------------------------------------------
    MemoryBuffer& flashBuffer = Bench().Flash();
    MemoryBuffer& eepromBuffer = Bench().Eeprom();
    ProjectSettings& projectSettings = Bench().Project();
    int& comPort = Bench().Port().port;
    int& baudIndex = Bench().Port().baudIndex;
    std::array<int, 4>& boardDelays = Bench().Port().boardDelays;
    bool autoProgramOk = false;
    // The last message of the latest auto-program run: its DONE line or why it
    // stopped.
    std::string autoProgramVerdict;
    // The latest run's verdict in one line: "AUTOPROGRAM: OK", or
    // "AUTOPROGRAM: Error" with why it stopped.
    std::string AutoProgramVerdictLine() const;
    // The text for a chip whose signature is not the selected device's.
    std::string ChipMismatchText(const std::array<int, 3>& signature) const
    {
        return const_cast<Controller*>(this)->Memory().ChipMismatchText(signature);
    }
    // The production log a front end asks for (zelko-cli --log), ahead of the
    // project's ProductionLog.
    std::string productionLogPath;
    // The operator and lot columns of its lines (zelko-cli --operator, --lot).
    std::string productionOperator;
    std::string productionLot;

    // How the last command handler ended; every handler (On*, the lock and
    // fuse commands, the auto-program) sets it on every path. Front ends decide
    // from it, never from message texts.
    CommandOutcome LastOutcome = CommandOutcome::None;
    // Why it failed, where the handler knows (the memory and identification
    // commands; a session that could not be opened).
    FailureClass LastFailure = FailureClass::None;
    // The bytes the memory commands wrote and verified since the controller
    // was made (all the steps of an auto-program run).
    long long BytesWritten = 0;
    long long BytesVerified = 0;
    // What the identification commands read, valid when they ended Done.
    std::vector<uint8_t> calibrationBytes;  // OnReadCalibration, 1 MHz first
    std::string boardName;                  // OnProgrammerInfo
    bool boardSerialRead = false;           // OnProgrammerInfo: the board told its number
    std::array<uint8_t, 5> boardSerial{};

    // Result indicators of the memory commands, read by the auto-program.
    int LastCommandResult = -1;
    bool FlashVerifyPassed = false;
    bool EepromVerifyPassed = false;
    int FirstMismatch = -1;
    // The last verify's first differences and how many bytes differed in all.
    std::vector<VerifyMismatch> LastVerifyMismatches;
    int LastVerifyMismatchCount = 0;

    // The device selected in the program (the project's device index).
    int CurrentDeviceIndex() const { return projectSettings.DeviceIndex; }
    const DeviceRecord& SelectedDevice() const { return DeviceAt(projectSettings.DeviceIndex); }
    // Selects a device as if the user had chosen it: the project's device index
    // changes (and the project is marked modified when it differs) and the front
    // end is told.
    void SelectDeviceAsUser(int deviceIndex) { Project().SelectDevice(deviceIndex); }
    // After the project's device changed from `previousDevice`: the
    // auto-program's lock and fuse bits were set by the other device's table,
    // where the same bit may mean something else (one chip's WDTON is another's
    // DWEN, which locks a serial programmer out), so they are dropped, with a
    // box when the auto-program was to write them.
    void LockFuseFollowDevice(int previousDevice) { Project().LockFuseFollowDevice(previousDevice); }
    // Marks the project modified (the "*" in the title).
    void MarkProjectModified() { Project().MarkModified(); }

    // ---- Buffers and image files (commands/FileCommands) -------------------
    using LoadOutcome = FileCommands::LoadOutcome;
    using BrokenHex = FileCommands::BrokenHex;
    struct UnattendedLoads : FileCommands::UnattendedScope {
        explicit UnattendedLoads(Controller& c) : UnattendedScope(c.Files()) {}
    };
    bool LoadFile(MemoryBuffer& buffer, const std::string& path) { return Files().LoadFile(buffer, path); }
    bool LoadFileAt(MemoryBuffer& buffer, const std::string& path) { return Files().LoadFileAt(buffer, path); }
    bool SaveFile(MemoryBuffer& buffer, const std::string& path,
                  std::optional<bool> hexFormat = std::nullopt)
    {
        return Files().SaveFile(buffer, path, hexFormat);
    }
    LoadOutcome LoadImageFile(MemoryBuffer& buffer, const std::string& path)
    {
        return Files().LoadImageFile(buffer, path);
    }
    bool SaveFileAs(MemoryBuffer& buffer) { return Files().SaveFileAs(buffer); }
    bool ReloadBuffer(MemoryBuffer& buffer) { return Files().ReloadBuffer(buffer); }
    void CloseBuffer(MemoryBuffer& buffer) { Files().CloseBuffer(buffer); }
    void ReportLength(MemoryBuffer& buffer) { Files().ReportLength(buffer); }
    MemoryBuffer& Buffer(bool eeprom) { return Bench().Buffer(eeprom); }
    // The buffer commands of the Flash and Eeprom menus.
    void OnLoad(bool eeprom) { Files().Load(eeprom); }
    void OnLoadAt(bool eeprom) { Files().LoadAt(eeprom); }
    void OnReload(bool eeprom)
    {
        LastCommandResult = Files().Reload(eeprom).Done() ? 0 : -1;
    }
    void OnSave(bool eeprom) { Files().Save(eeprom); }
    void OnSaveAs(bool eeprom) { Files().SaveAs(eeprom); }
    void OnClose(bool eeprom) { Files().Close(eeprom); }

    // ---- Settings, recent projects, project files -------------------------
    // (commands/SettingsCommands, commands/ProjectCommands)
    std::array<std::string, 8>& recentProjects = Settings().RecentProjects();
    SettingsStore& settings = Settings().Store();
    std::string& settingsNotice = Settings().Notice();
    void LoadSettings() { Settings().Load(); }
    void LoadBoardDelays() { Settings().LoadBoardDelays(); }
    bool SaveBoardDelays() { return Settings().SaveBoardDelays(); }
    void SaveSettings() { Settings().Save(); }
    void LoadRecentProjects() { Settings().LoadRecentProjects(); }
    void SaveRecentProjects() { Settings().SaveRecentProjects(); }
    void AddRecentProject(const std::string& path) { Settings().AddRecentProject(path); }
    void ResetToDefaults() { Project().ResetToDefaults(); }
    bool LoadProject(const std::string& path) { return Project().LoadProject(path); }
    bool SaveProject(const std::string& path) { return Project().SaveProject(path); }
    bool SaveProjectAs() { return Project().SaveProjectAs(); }
    bool OpenProject() { return Project().OpenProject(); }
    void OnProjectNew() { Project().New(); }
    void OnProjectOpen() { Project().Open(); }
    void OnProjectReload() { Project().Reload(); }
    void OnProjectSave() { Project().Save(); }
    void OnProjectSaveAs() { Project().SaveAs(); }
    void OnProjectClose() { Project().Close(); }

    // ---- The message operations and the link to the board ------------------
    // Declared after projectSettings, which both use.
    MessageOperations& messages = Messages();
    LinkSession& session = Session();
    // What the project sets for a programming session.
    SessionSettings LinkSettings() const;
    // Opens a session on the project's port for the project's chip at
    // `speedIndex`, telling the user how it went; false when it failed.
    bool EnterSession(int speedIndex);
    // The board's name and serial number on the project's port (see
    // LinkSession::ReadBoardInfo), told to the user, under the wait cursor.
    bool ReadBoardInfo(std::string* name, std::array<uint8_t, 5>* serial, bool updateMode,
                       bool* serialRead = nullptr);

    // ---- Identification and memory commands (commands/IdentifyCommands,
    // commands/MemoryCommands) -------------------------------------------------
    void OnReadSignature() { Apply(Identify().ReadSignature()); }
    void OnReadCalibration();
    void OnProgrammerInfo();

    // What an operation's worker gets (see OperationRunner.h).
    WorkerContext WorkerContextFor(const ProjectSettings* project)
    {
        return Memory().WorkerContextFor(project);
    }
    // Runs an operation and shows what its worker noted; its result code.
    int RunOperation(OperationRunner& op);

    void OnChipErase() { Apply(Memory().Erase({RunChipPolicy()})); }
    void OnProgramFlash() { Apply(Memory().Program({false, projectSettings.CheckSign, RunChipPolicy()})); }
    void OnReadFlash() { Apply(Memory().Read(false)); }
    void OnVerifyFlash() { ApplyVerify(false, Memory().Verify(false)); }
    void OnProgramEeprom() { Apply(Memory().Program({true, projectSettings.CheckSign, RunChipPolicy()})); }
    void OnReadEeprom() { Apply(Memory().Read(true)); }
    void OnVerifyEeprom() { ApplyVerify(true, Memory().Verify(true)); }
    void OnBlankCheck() { BlankCheck(false); }
    // The Flash, or the EEPROM: not blank names the first byte that is not 0xFF.
    void BlankCheck(bool eeprom) { Apply(Memory().BlankCheck(eeprom)); }
    void OnUpdateFirmware() { Apply(Memory().UpdateFirmware(firmwareImagePath)); }
    bool RefuseOpenBoardUpdate();
    // The image OnUpdateFirmware uploads. Empty: the simulator's own for a
    // simulated port, otherwise the user is asked for a file.
    std::string firmwareImagePath;

    // ---- Lock and fuse bits (commands/LockFuseCommands) ----------------------
    // With `lockedChipExpected` (the chip was locked on purpose) a chip that
    // answers 00 01 02 as its signature is taken for the selected device
    // without a question. `otherChip` says what becomes of a chip that is not
    // the selected device. True when read, or when the device's bits cannot
    // be read (LastOutcome Unreadable, `result.readable` false).
    bool ReadLockFuse(LockFuseSettings& result, bool lockedChipExpected = false,
                      OtherChip otherChip = OtherChip::Ask);
    // Writes settings the caller has put through the guard already. False
    // only when no session could be opened; LastOutcome says whether every
    // byte was acknowledged.
    bool ProgramLockFuse(const LockFuseSettings& settings, bool quiet);
    // The same through the guard with the request's consent.
    bool ProgramLockFuse(const LockFuseProgramRequest& request, LockFuseProgramReport* report = nullptr);
    // Reads the chip and reports whether it matches `expected`.
    void VerifyLockFuse(const LockFuseSettings& expected) { Apply(LockFuse().Verify(expected)); }
    // Reads the chip and reports whether the bits `named` sets hold what it
    // says; every other bit is taken as the chip holds it.
    void VerifyNamedLockFuse(const std::function<void(LockFuseSettings&)>& named,
                             bool lockedChipExpected)
    {
        Apply(LockFuse().VerifyNamed(named, lockedChipExpected));
    }

    // ---- Auto-program (commands/AutoProgramCommands) -------------------------
    // `chipChecked`: the front end has checked the chip on the board itself
    // just before (zelko-cli, whose --force may accept another chip), so the
    // pre-flight does not read it again.
    // Someone is at the window: risky project lock/fuse bits are asked about
    // (a quiet run refuses them).
    Result RunAutoProgram(bool quiet, bool chipChecked = false)
    {
        Result run = AutoProgram().Run(RunRequest(quiet, chipChecked));
        ApplyRun(run);
        return run;
    }
    // What an auto-program run checks before its first erase or write (see
    // AutoProgramCommands::Preflight). Empty when the run may go on, else the
    // verdict that ends it.
    std::string AutoProgramPreflight(const AutoProgramRequest& request) { return AutoProgram().Preflight(request); }
    // Gives the chip about to be programmed the next serial number of the
    // buffer's counter (see MemoryCommands::TakeCounterNumber).
    std::string TakeCounterNumber(bool eeprom) { return Memory().TakeCounterNumber(eeprom); }
    // The unattended run of a project named on the command line: loads it, runs
    // the sequence and reports the verdict ("log.txt" in quiet mode). True when
    // the run ended with DONE.
    // The window started with a project asks about risky lock/fuse bits; a
    // quiet run refuses them.
    bool RunCommandLineAutoProgram(const std::string& project, bool quiet, bool chipChecked = false)
    {
        return RunCommandLineAutoProgram(project, RunRequest(quiet, chipChecked));
    }
    // The same with the front end's own request (its production log, operator
    // and lot are filled in from the fields above when it names none).
    bool RunCommandLineAutoProgram(const std::string& project, AutoProgramRequest request)
    {
        FillProduction(request);
        ApplyRun(AutoProgram().RunProject(project, request, settingsNotice));
        return autoProgramOk;
    }
    // What that run would check before it erases or writes anything, without
    // touching the chip or taking a serial number: the project loads, its
    // images are whole and fit the chip, (unless `chipChecked`) the chip is
    // the project's device, and its lock and fuse bits pass the guard. Empty
    // when a run may go on, else why not.
    std::string DryRunAutoProgram(const std::string& project, const AutoProgramRequest& request);

private:
    // A command's result in the indicators above.
    void Apply(const Result& result);
    void ApplyVerify(bool eeprom, const Result& result);
    // An auto-program run's result in the indicators above.
    void ApplyRun(const Result& run);
    AutoProgramRequest RunRequest(bool quiet, bool chipChecked) const
    {
        AutoProgramRequest r;
        r.quiet = quiet;
        r.chipChecked = chipChecked;
        FillProduction(r);
        r.fuseConsent = quiet ? GuardConsent::Refuse : GuardConsent::Ask;
        return r;
    }
    void FillProduction(AutoProgramRequest& r) const
    {
        if (r.productionLogPath.empty())
            r.productionLogPath = productionLogPath;
        if (r.productionOperator.empty())
            r.productionOperator = productionOperator;
        if (r.productionLot.empty())
            r.productionLot = productionLot;
    }
    // Someone is there to answer for another chip (the auto-program states
    // its own policy).
    static OtherChip RunChipPolicy() { return OtherChip::Ask; }

};

}  // namespace zelko
