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

#include "core/app/CommandOutcome.h"
#include "core/app/MessageOperations.h"
#include "core/storage/SettingsStore.h"
#include "core/app/UserInterface.h"
#include "core/buffers/MemoryBuffer.h"
#include "core/buffers/ProjectSettings.h"
#include "core/devices/DeviceTable.h"
#include "core/link/LinkSession.h"
#include "core/operations/OperationRunner.h"

namespace zelko {

// Splits a command line into tokens: white space separates them; a token that
// starts with a double quote runs to the next double quote (quotes not kept),
// and an unclosed quote ends the scan. Token 0 is the program path.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

class Controller {
public:
    explicit Controller(UserInterface& ui);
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
    MemoryBuffer flashBuffer{false};
    MemoryBuffer eepromBuffer{true};
    // Carries the buffers' refresh requests to the front end (wired on construction).
    struct BufferOwnerLink : BufferOwner {
        explicit BufferOwnerLink(Controller* c) : controller(c)
        {
            c->flashBuffer.Owner = this;
            c->eepromBuffer.Owner = this;
        }
        void UpdateControls() override;  // buffers/Controller_files.cpp
        void CounterOutsideImage(const MemoryBuffer& buffer, int32_t address) override;
        Controller* controller;
    } bufferOwnerLink{this};
    ProjectSettings projectSettings;
    int comPort = 0;     // 1-based; 0 = no board configured
    int baudIndex = 0;   // 0..4
    std::array<int, 4> boardDelays{};  // pre-read, page read, page write, post-send (ms)
    bool autoProgramOk = false;
    // The last message of the latest auto-program run: its DONE line or why it
    // stopped.
    std::string autoProgramVerdict;
    // The latest run's verdict in one line: "AUTOPROGRAM: OK", or
    // "AUTOPROGRAM: Error" with why it stopped.
    std::string AutoProgramVerdictLine() const;
    // Set while an auto-program runs: the project's device is never switched,
    // and a command that reads the signature of another chip fails, leaving
    // its message in `chipMismatch`.
    bool autoProgramRunning = false;
    std::string chipMismatch;
    // The text for a chip whose signature is not the selected device's.
    std::string ChipMismatchText(const std::array<int, 3>& signature) const;
    // Set by a front end that has checked the chip on the board itself just
    // before it starts a run (zelko-cli, whose --force may accept another
    // chip): the run's next pre-flight does not read it again.
    bool chipCheckedByFrontEnd = false;
    // The production log a front end asks for (zelko-cli --log), ahead of the
    // project's ProductionLog.
    std::string productionLogPath;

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
    void SelectDeviceAsUser(int deviceIndex);
    // After the project's device changed from `previousDevice`: the
    // auto-program's lock and fuse bits were set by the other device's table,
    // where the same bit may mean something else (one chip's WDTON is another's
    // DWEN, which locks a serial programmer out), so they are dropped, with a
    // box when the auto-program was to write them.
    void LockFuseFollowDevice(int previousDevice);
    // Marks the project modified (the "*" in the title).
    void MarkProjectModified();

    // ---- Buffers and image files (buffers/Controller_files.cpp) -----------
    bool LoadFile(MemoryBuffer& buffer, const std::string& path);
    bool LoadFileAt(MemoryBuffer& buffer, const std::string& path);
    // False when the file could not be written (reported; the old file and the
    // buffer are as they were). The format follows the name's extension (and
    // a question for other names) unless `hexFormat` chooses it.
    bool SaveFile(MemoryBuffer& buffer, const std::string& path,
                  std::optional<bool> hexFormat = std::nullopt);
    // LoadFile in detail: whether the file was actually read.
    enum class LoadOutcome { Read, NotRead, NoMemory };
    // What becomes of a .hex/.eep file that is not valid Intel HEX.
    enum class BrokenHex {
        AskThenRaw,  // someone is there: the checksum question, then its bytes with a notice
        Refuse,      // nobody can answer: a failed load naming the file, the line and the reason
        LoadRaw,     // raw reading asked for explicitly: its bytes with a notice
    };
    BrokenHex brokenHex = BrokenHex::AskThenRaw;
    int refusedImageLoads = 0;       // loads refused under BrokenHex::Refuse so far
    std::string lastRefusedLoad;     // the message of the last one
    // Refuses broken HEX files for its lifetime, unless raw reading was asked for.
    class UnattendedLoads {
    public:
        explicit UnattendedLoads(Controller& c) : c_(c), saved_(c.brokenHex)
        {
            if (saved_ == BrokenHex::AskThenRaw)
                c_.brokenHex = BrokenHex::Refuse;
        }
        ~UnattendedLoads() { c_.brokenHex = saved_; }
        UnattendedLoads(const UnattendedLoads&) = delete;
        UnattendedLoads& operator=(const UnattendedLoads&) = delete;

    private:
        Controller& c_;
        BrokenHex saved_;
    };
    LoadOutcome LoadImageFile(MemoryBuffer& buffer, const std::string& path);
    bool SaveFileAs(MemoryBuffer& buffer);
    bool ReloadBuffer(MemoryBuffer& buffer);
    void CloseBuffer(MemoryBuffer& buffer);
    void ReportLength(MemoryBuffer& buffer);
    MemoryBuffer& Buffer(bool eeprom) { return eeprom ? eepromBuffer : flashBuffer; }
    // The buffer commands of the Flash and Eeprom menus.
    void OnLoad(bool eeprom);
    void OnLoadAt(bool eeprom);
    void OnReload(bool eeprom);
    void OnSave(bool eeprom);
    void OnSaveAs(bool eeprom);
    void OnClose(bool eeprom);

    // ---- Settings, recent projects, project files -------------------------
    // (app/Controller_settings.cpp, buffers/Controller_project.cpp)
    std::array<std::string, 8> recentProjects;
    SettingsStore settings;  // the per-user settings file
    void LoadSettings();   // Connect/COM, HighSpeed, Special1..4, Language/Russian
    // Set by LoadSettings when the settings file is there but cannot be used:
    // which file, why, and that the defaults stand in for it. The front ends
    // show it; a quiet run writes it to log.txt.
    std::string settingsNotice;
    // The four board delays (Connect/Special1..4), each kept to what the
    // board settings dialog takes; and writing them back (false when the
    // settings file cannot be written).
    void LoadBoardDelays();
    bool SaveBoardDelays();
    void SaveSettings();   // Connect/COM, HighSpeed, Language/Russian
    void LoadRecentProjects();
    void SaveRecentProjects();
    void AddRecentProject(const std::string& path);
    void ResetToDefaults();
    bool LoadProject(const std::string& path);
    // False when the project file was not written (reported).
    bool SaveProject(const std::string& path);
    // False when cancelled or not written; a failed save keeps the old name.
    bool SaveProjectAs();
    bool OpenProject();
    // The commands of the Project menu.
    void OnProjectNew();
    void OnProjectOpen();
    void OnProjectReload();
    void OnProjectSave();
    void OnProjectSaveAs();
    void OnProjectClose();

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

    // ---- Identification (link/Controller_identify.cpp) --------------------
    void OnReadSignature();
    void OnReadCalibration();
    void OnProgrammerInfo();

    // What an operation's worker gets (see OperationRunner.h): the link, the
    // front end, the chip and delays of `project` (null for the firmware
    // upload) and the board delays.
    WorkerContext WorkerContextFor(const ProjectSettings* project);
    // Runs an operation and shows what its worker noted; its result code.
    int RunOperation(OperationRunner& op);

    // ---- Memory commands (operations/Controller_memory.cpp) ---------------
    void OnChipErase();
    void OnProgramFlash();
    void OnReadFlash();
    void OnVerifyFlash();
    void OnProgramEeprom();
    void OnReadEeprom();
    void OnVerifyEeprom();
    void OnBlankCheck();
    void OnUpdateFirmware();
    // True after telling the user how to load new firmware when the board on
    // the port is the open board, whose firmware this program cannot update
    // (asked before anything else goes to the board).
    bool RefuseOpenBoardUpdate();
    // The image OnUpdateFirmware uploads. Empty: the simulator's own for a
    // simulated port, otherwise the user is asked for a file.
    std::string firmwareImagePath;

    // ---- Lock and fuse bits, auto-program (lockfuse/Controller_lockfuse.cpp) --
    // With `lockedChipExpected` (the chip was locked on purpose) a chip that
    // answers 00 01 02 as its signature is taken for the selected device
    // without a question.
    bool ReadLockFuse(LockFuseSettings& result, bool lockedChipExpected = false);
    bool ProgramLockFuse(const LockFuseSettings& settings, bool quiet);
    // Reads the chip and reports whether it matches `expected`.
    void VerifyLockFuse(const LockFuseSettings& expected);
    // Reads the chip and reports whether the bits `named` sets hold what it
    // says; every other bit is taken as the chip holds it.
    void VerifyNamedLockFuse(const std::function<void(LockFuseSettings&)>& named,
                             bool lockedChipExpected);
    void RunAutoProgram(bool quiet);
    // What an auto-program run checks before its first erase or write
    // (lockfuse/Controller_preflight.cpp): every image it will write fits the
    // chip, and, with "Auto check signature", the chip is the project's
    // device (unless `chipChecked`: the front end did that itself). Empty
    // when the run may go on, else the verdict that ends it.
    std::string AutoProgramPreflight(bool chipChecked);
    // Gives the chip about to be programmed the next serial number of the
    // buffer's counter, recorded beside the project file (buffers/CounterState.h)
    // so that no other run, here or in another program, gives it again. Empty
    // when done (or when the project has no file, and the number lives in this
    // program only); otherwise why not, and the chip must not be programmed.
    std::string TakeCounterNumber(bool eeprom);
    // The unattended run of a project named on the command line: loads it, runs
    // the sequence and reports the verdict ("log.txt" in quiet mode). True when
    // the run ended with DONE.
    bool RunCommandLineAutoProgram(const std::string& project, bool quiet);

private:
    void ReportLockFuseVerify(const LockFuseSettings& expected, const LockFuseSettings& actual);

    UserInterface& ui_;
};

}  // namespace zelko
