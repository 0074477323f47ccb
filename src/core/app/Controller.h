// SPDX-License-Identifier: GPL-3.0-or-later
// The core of the main window: it owns every piece of long-lived state (the two
// buffers, the project settings, the board connection settings, the recent
// projects, the message operations and the link to the board) and carries out
// the commands. The GUI's main window, MainWindow, owns one Controller and
// delegates its menu commands and buttons to the handlers below; zelko-cli and
// the tests drive it directly.
//
// It lives on the UI thread. An operation's worker never sees it: it gets a
// WorkerContext (operations/OperationRunner.h) with the link, the front end's
// progress and the transfer's settings, while the handler that started it
// waits; the handler then shows what the worker noted.
//
// Every command handler leaves how it ended in LastOutcome. Each area
// implements its part of this class in its own Controller_*.cpp.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

class Controller {
public:
    explicit Controller(UserInterface& ui);

private:
    UserInterface& ui_;

public:
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    UserInterface& Ui() { return ui_; }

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
    // Carries the buffers' refresh requests to the front end.
    struct BufferOwnerLink : BufferOwner {
        explicit BufferOwnerLink(Controller* c) : controller(c) {}
        void UpdateControls() override;
        void CounterOutsideImage(const MemoryBuffer& buffer, int32_t address) override;
        Controller* controller;
    } bufferOwnerLink{this};

private:
    Workbench bench_{&bufferOwnerLink};
    // The message operations are declared further down; the reporter only
    // keeps a reference until its first use.
    Reporter reporter_{messages, ui_};
    FileCommands files_{bench_, reporter_};
    SettingsCommands settings_{bench_, ui_};
    ProjectCommands project_{bench_, files_, settings_, reporter_};

public:
    Reporter& Report() { return reporter_; }
    Workbench& Bench() { return bench_; }
    MemoryBuffer& flashBuffer = bench_.Flash();
    MemoryBuffer& eepromBuffer = bench_.Eeprom();
    ProjectSettings& projectSettings = bench_.Project();
    int& comPort = bench_.Port().port;
    int& baudIndex = bench_.Port().baudIndex;
    std::array<int, 4>& boardDelays = bench_.Port().boardDelays;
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
        return memory_.ChipMismatchText(signature);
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
    void SelectDeviceAsUser(int deviceIndex) { project_.SelectDevice(deviceIndex); }
    // After the project's device changed from `previousDevice`: the
    // auto-program's lock and fuse bits were set by the other device's table,
    // where the same bit may mean something else (one chip's WDTON is another's
    // DWEN, which locks a serial programmer out), so they are dropped, with a
    // box when the auto-program was to write them.
    void LockFuseFollowDevice(int previousDevice) { project_.LockFuseFollowDevice(previousDevice); }
    // Marks the project modified (the "*" in the title).
    void MarkProjectModified() { project_.MarkModified(); }

    // ---- Buffers and image files (commands/FileCommands) -------------------
    FileCommands& Files() { return files_; }
    using LoadOutcome = FileCommands::LoadOutcome;
    using BrokenHex = FileCommands::BrokenHex;
    struct UnattendedLoads : FileCommands::UnattendedScope {
        explicit UnattendedLoads(Controller& c) : UnattendedScope(c.Files()) {}
    };
    bool LoadFile(MemoryBuffer& buffer, const std::string& path) { return files_.LoadFile(buffer, path); }
    bool LoadFileAt(MemoryBuffer& buffer, const std::string& path) { return files_.LoadFileAt(buffer, path); }
    bool SaveFile(MemoryBuffer& buffer, const std::string& path,
                  std::optional<bool> hexFormat = std::nullopt)
    {
        return files_.SaveFile(buffer, path, hexFormat);
    }
    LoadOutcome LoadImageFile(MemoryBuffer& buffer, const std::string& path)
    {
        return files_.LoadImageFile(buffer, path);
    }
    bool SaveFileAs(MemoryBuffer& buffer) { return files_.SaveFileAs(buffer); }
    bool ReloadBuffer(MemoryBuffer& buffer) { return files_.ReloadBuffer(buffer); }
    void CloseBuffer(MemoryBuffer& buffer) { files_.CloseBuffer(buffer); }
    void ReportLength(MemoryBuffer& buffer) { files_.ReportLength(buffer); }
    MemoryBuffer& Buffer(bool eeprom) { return bench_.Buffer(eeprom); }
    // The buffer commands of the Flash and Eeprom menus.
    void OnLoad(bool eeprom) { files_.Load(eeprom); }
    void OnLoadAt(bool eeprom) { files_.LoadAt(eeprom); }
    void OnReload(bool eeprom)
    {
        LastCommandResult = files_.Reload(eeprom).Done() ? 0 : -1;
    }
    void OnSave(bool eeprom) { files_.Save(eeprom); }
    void OnSaveAs(bool eeprom) { files_.SaveAs(eeprom); }
    void OnClose(bool eeprom) { files_.Close(eeprom); }

    // ---- Settings, recent projects, project files -------------------------
    // (commands/SettingsCommands, commands/ProjectCommands)
    SettingsCommands& Settings() { return settings_; }
    ProjectCommands& Project() { return project_; }
    std::array<std::string, 8>& recentProjects = settings_.RecentProjects();
    SettingsStore& settings = settings_.Store();
    std::string& settingsNotice = settings_.Notice();
    void LoadSettings() { settings_.Load(); }
    void LoadBoardDelays() { settings_.LoadBoardDelays(); }
    bool SaveBoardDelays() { return settings_.SaveBoardDelays(); }
    void SaveSettings() { settings_.Save(); }
    void LoadRecentProjects() { settings_.LoadRecentProjects(); }
    void SaveRecentProjects() { settings_.SaveRecentProjects(); }
    void AddRecentProject(const std::string& path) { settings_.AddRecentProject(path); }
    void ResetToDefaults() { project_.ResetToDefaults(); }
    bool LoadProject(const std::string& path) { return project_.LoadProject(path); }
    bool SaveProject(const std::string& path) { return project_.SaveProject(path); }
    bool SaveProjectAs() { return project_.SaveProjectAs(); }
    bool OpenProject() { return project_.OpenProject(); }
    void OnProjectNew() { project_.New(); }
    void OnProjectOpen() { project_.Open(); }
    void OnProjectReload() { project_.Reload(); }
    void OnProjectSave() { project_.Save(); }
    void OnProjectSaveAs() { project_.SaveAs(); }
    void OnProjectClose() { project_.Close(); }

    // ---- The message operations and the link to the board ------------------
    // Declared after projectSettings, which both use.
    MessageOperations messages;
    // The serial port, the session state (device, board version, signature
    // read last) and the board protocol.
    LinkSession session;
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
    IdentifyCommands& Identify() { return identify_; }
    MemoryCommands& Memory() { return memory_; }
    void OnReadSignature() { Apply(identify_.ReadSignature()); }
    void OnReadCalibration();
    void OnProgrammerInfo();

    // What an operation's worker gets (see OperationRunner.h).
    WorkerContext WorkerContextFor(const ProjectSettings* project)
    {
        return memory_.WorkerContextFor(project);
    }
    // Runs an operation and shows what its worker noted; its result code.
    int RunOperation(OperationRunner& op);

    void OnChipErase() { Apply(memory_.Erase({RunChipPolicy()})); }
    void OnProgramFlash() { Apply(memory_.Program({false, projectSettings.CheckSign, RunChipPolicy()})); }
    void OnReadFlash() { Apply(memory_.Read(false)); }
    void OnVerifyFlash() { ApplyVerify(false, memory_.Verify(false)); }
    void OnProgramEeprom() { Apply(memory_.Program({true, projectSettings.CheckSign, RunChipPolicy()})); }
    void OnReadEeprom() { Apply(memory_.Read(true)); }
    void OnVerifyEeprom() { ApplyVerify(true, memory_.Verify(true)); }
    void OnBlankCheck() { BlankCheck(false); }
    // The Flash, or the EEPROM: not blank names the first byte that is not 0xFF.
    void BlankCheck(bool eeprom) { Apply(memory_.BlankCheck(eeprom)); }
    void OnUpdateFirmware() { Apply(memory_.UpdateFirmware(firmwareImagePath)); }
    bool RefuseOpenBoardUpdate();
    // The image OnUpdateFirmware uploads. Empty: the simulator's own for a
    // simulated port, otherwise the user is asked for a file.
    std::string firmwareImagePath;

    // ---- Lock and fuse bits (commands/LockFuseCommands) ----------------------
    LockFuseCommands& LockFuse() { return lockFuse_; }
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
    void VerifyLockFuse(const LockFuseSettings& expected) { Apply(lockFuse_.Verify(expected)); }
    // Reads the chip and reports whether the bits `named` sets hold what it
    // says; every other bit is taken as the chip holds it.
    void VerifyNamedLockFuse(const std::function<void(LockFuseSettings&)>& named,
                             bool lockedChipExpected)
    {
        Apply(lockFuse_.VerifyNamed(named, lockedChipExpected));
    }

    // ---- Auto-program (commands/AutoProgramCommands) -------------------------
    AutoProgramCommands& AutoProgram() { return autoProgram_; }
    // `chipChecked`: the front end has checked the chip on the board itself
    // just before (zelko-cli, whose --force may accept another chip), so the
    // pre-flight does not read it again.
    // Someone is at the window: risky project lock/fuse bits are asked about
    // (a quiet run refuses them).
    Result RunAutoProgram(bool quiet, bool chipChecked = false)
    {
        Result run = autoProgram_.Run(RunRequest(quiet, chipChecked));
        ApplyRun(run);
        return run;
    }
    // What an auto-program run checks before its first erase or write (see
    // AutoProgramCommands::Preflight). Empty when the run may go on, else the
    // verdict that ends it.
    std::string AutoProgramPreflight(const AutoProgramRequest& request) { return autoProgram_.Preflight(request); }
    // Gives the chip about to be programmed the next serial number of the
    // buffer's counter (see MemoryCommands::TakeCounterNumber).
    std::string TakeCounterNumber(bool eeprom) { return memory_.TakeCounterNumber(eeprom); }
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
        ApplyRun(autoProgram_.RunProject(project, request, settingsNotice));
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

    IdentifyCommands identify_{bench_, session, reporter_, project_};
    MemoryCommands memory_{bench_, session, reporter_, project_};
    LockFuseCommands lockFuse_{bench_, session, reporter_};
    AutoProgramCommands autoProgram_{bench_, session, reporter_, files_, project_, memory_, lockFuse_};
};

}  // namespace zelko
