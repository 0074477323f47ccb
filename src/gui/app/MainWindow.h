// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the controls, the menu and the commands of the program, over
// the core's Commands (commands/Commands.h), which it owns. Its parts live in
// files by job:
//   MainWindow.cpp          construction, the command table and the handlers,
//                           start-up, the state of the controls
//   MainWindowLayout.cpp    the controls and their layout, sizes, the message
//                           pane, the verify differences
//   MainWindowEvents.cpp    closing, stop signals, drops and other events
//   GuiUserInterface.cpp    the core's user interface (the thread bridge)
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/commands/Commands.h"
#include "core/app/UserInterface.h"
#include "gui/app/OperationDialog.h"
#include "gui/app/WorkerCall.h"

#include "gui/preview/HexView.h"
#include "gui/preview/MismatchList.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;

namespace zelko::gui {

// Command and control ids of the window and its menu.
enum WindowId : int {
    kIdAbout = 16,
    kIdEepromRead = 1014,
    kIdPlaceholderEeprom = 1001,
    kIdPlaceholderFlash = 1002,
    kIdFlashLabel = 1003,
    kIdEepromLabel = 1004,
    kIdGroupCombo = 1005,
    kIdFlashLoad = 1006,
    kIdEepromLoad = 1007,
    kIdChipErase = 1008,
    kIdFlashProgram = 1009,
    kIdFlashVerify = 1010,
    kIdEepromProgram = 1011,
    kIdEepromVerify = 1012,
    kIdFlashRead = 1013,
    kIdAutoProgram = 1015,
    kIdDeviceCombo = 1016,   // the device list
    kIdLockFuseBits = 1016,  // the menu command of the same number
    kIdExit = 1056,
    kIdStatusLine = 1057,
    kIdInvert = 1059,
    kIdIncrement = 1060,
    kIdDeviceGroup = 1079,
    kIdReadSignatureButton = 1103,
    kIdFlashGroup = 1111,
    kIdEepromGroup = 1112,
    kIdSckCombo = 1148,
    kIdEepromSave = 32772,
    kIdEepromClose = 32773,
    kIdFlashSaveAs = 32774,
    kIdEepromSaveAs = 32775,
    kIdFlashSave = 32776,
    kIdFlashClose = 32771,
    kIdReadSignature = 32777,
    kIdBlankCheck = 32779,
    kIdProjectOpen = 32780,
    kIdProjectSave = 32781,
    kIdProjectSaveAs = 32782,
    kIdProjectReload = 32783,
    kIdProjectNew = 32784,
    kIdInterfaceSettings = 32785,
    kIdGuide = 32789,
    kIdFlashReload = 32790,
    kIdEepromReload = 32791,
    kIdProjectClose = 32792,
    kIdProjectSettings = 32795,
    kIdRecentPlaceholder = 32800,
    kIdRecentFirst = 32801,
    kIdRecentLast = 32808,
    kIdProgrammerInfo = 32901,
    kIdReadCalibration = 32904,
    kIdSelectLanguage = 32907,
    kIdFlashLoadAt = 32908,
    kIdEepromLoadAt = 32909,
    kIdUpdateFirmware = 32910,
};

class GuiUserInterface;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // How start-up left the program.
    enum class StartMode {
        Interactive,   // show the window and run it
        AutoProgram,   // show the window, run the auto-program, close
        QuietAutoProgram,  // run the auto-program without showing anything
    };
    // The start-up sequence with the program's arguments (token 0 is the
    // program's path, then an optional project and an optional option).
    StartMode InitDialog(const std::vector<std::string>& tokens);
    // The auto-program run that start-up asked for; true when it ended DONE.
    bool RunStartupAutoProgram();
    // The program's exit status: 0, except after an auto-program run that did
    // not end DONE.
    int ExitCode() const { return exitCode_; }

    // Nobody is there to answer (quiet mode, or no display): boxes go to the
    // standard error stream, questions get the safe answer, no dialog opens.
    void SetUnattended(bool on) { unattended_ = on; }
    bool Unattended() const { return unattended_; }

    Commands& Core() { return *commands_; }
    // How the last command the window ran ended (a menu item, a button, a
    // dropped project): what its handlers decide from, and what tests read.
    const Result& LastResult() const { return lastResult_; }
    // The core's user interface of this window.
    UserInterface& Ui();

    // SIGTERM and SIGINT: a running transfer is cancelled as with its Cancel
    // button, a box waiting for a person is closed as with Escape, and the
    // window closes once no command runs. Installs the handlers.
    void WatchStopSignals();

    // ---- State of the controls ------------------------------------------
    // Title and enable states from the project, the device and the buffers.
    void UpdateControls();
    void MarkProjectModified();
    // The table index of the device shown in the two lists; -1 when none.
    int CurrentDeviceIndex() const;
    // Shows this device in the two lists (the project is not touched).
    void SelectDevice(int index);
    // Takes the lists' device as the project's and refreshes what depends on it.
    void OnDeviceChanged();
    void FillDeviceCombos();
    // A fresh menu in the current language, with the recent projects.
    void RebuildMenu();
    // Re-captions the window and its menu in the current language.
    void TranslateDialog();

    // ---- Commands ---------------------------------------------------------
    // Carries out a menu or button command; false when the id is unknown or a
    // command is already running.
    bool ExecuteCommand(int id);
    // A command or an operation is running: no other may start and the window
    // stays open.
    bool IsBusy() const { return busy_ > 0; }
    // A file dropped at `pos` (window coordinates); several files are ignored.
    void DropFiles(const QStringList& paths, const QPoint& pos);

    // ---- Seams for tests ---------------------------------------------------
    using FileNameProvider =
        std::function<std::optional<std::string>(FileRequest, bool, const std::string&)>;
    // Answers file-name requests instead of the file dialogs.
    void SetFileNameProvider(FileNameProvider provider) { fileNames_ = std::move(provider); }
    // The guide's places, in the order they are tried.
    void SetGuideCandidates(std::vector<std::string> paths) { guideCandidates_ = std::move(paths); }
    static std::vector<std::string> DefaultGuideCandidates();
    // Opens the guide in the desktop's viewer (replaced in tests).
    std::function<bool(const QString&)> openDocument;
    OperationDialog* CurrentOperationDialog() const { return operationDialog_; }
    HexView* FlashPreview() const { return flashPreview_; }
    HexView* EepromPreview() const { return eepromPreview_; }
    // The differences of the last failed verify (created on the first one).
    MismatchList* VerifyDifferences() const { return mismatchList_; }
    QString StatusText() const;
    // The session's messages, oldest first, without their times.
    QStringList Messages() const;
    QSplitter* ViewSplitter() const { return viewSplitter_; }
    // The last auto-program's verdict; hidden before the first.
    QLabel* Banner() const { return banner_; }
    // The window's first size on a screen whose free area is `available`.
    QSize FirstSize(const QSize& available) const;
    // The window's client area, where the controls live.
    QWidget* Client() const { return client_; }

    // The system's beep (a file dropped where no buffer is).
    void Beep();

signals:
    // A progress window opened for an operation (tests drive it from here).
    void operationDialogOpened(zelko::gui::OperationDialog* dialog);
    // A message box is about to run its loop (tests answer it from here).
    void messageBoxOpened(QMessageBox* box);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class GuiUserInterface;

    void OnStopSignal();
    void CloseForStop();

    struct CommandRow;
    static std::span<const CommandRow> CommandTable();
    static const CommandRow* FindCommand(int id);
    // The enable rule of a command's button (true for commands without one).
    bool CommandEnabled(int id) const;

    void CreateControls();
    void CreatePreviews();
    void SetUpDeviceSearch();
    void SizeDevicePicker();
    QPushButton* AddButton(int id, const QString& caption);
    // A line of the message pane, with the time.
    void AddMessage(const QString& text);
    // Size, place and splitter as they were left; geometryRestored_ says
    // whether the size was there.
    void RestoreWindowState();
    // After the first show: the splitter's first shares, and at the first
    // size the window wider by what the Flash view still lacks for its whole
    // rows, as far as the screen allows.
    void SettleFirstLayout();
    // The status line's text centred, or from the left when it is cut.
    void AlignStatusLine();
    void SaveWindowState();

    // Asks Save / Discard / Cancel when the chosen buffers or the project's
    // settings hold unsaved changes; true when they may go (saved or
    // discarded, or nothing to lose).
    bool MayDiscard(bool flash, bool eeprom, bool project);

    // The commands' handlers (the table in MainWindow.cpp names the others).
    void CmdProjectNew();
    void CmdProjectOpen();
    void CmdProjectReload();
    void CmdProjectClose();
    void CmdAutoProgram();
    // The PASS / FAIL banner of an auto-program run, with a beep.
    void ShowVerdict(bool pass);
    void CmdLoad(bool eeprom);
    void CmdReload(bool eeprom);
    void CmdCloseBuffer(bool eeprom);
    void CmdProgram(bool eeprom);
    void CmdVerify(bool eeprom);
    void CmdRead(bool eeprom);
    void CmdChipErase();
    // Lists the last verify's differences in a window of their own, or hides
    // the list when that verify (or auto-program run) found none.
    void ShowVerifyDifferences(bool eeprom, const Result& verify);
    // Keeps a command's result as the last one; returns it.
    const Result& Keep(Result result)
    {
        lastResult_ = std::move(result);
        return lastResult_;
    }
    // The first place of the verify differences window.
    void PlaceVerifyDifferences(QWidget* list, bool eeprom);

    // Runs a command unless one is running; restores the cursor afterwards.
    bool Guarded(const std::function<void()>& command);
    void OnGroupChanged();
    void OnSckChanged();
    void OnIncrement();
    void OnInvert();
    void OnRecentProject(int slot);
    void OnLanguage();
    void OnAbout();
    void OnGuide();
    // Shows the project's device and SPI period in the lists.
    void ShowProjectSelection();
    void RefreshDeviceControls();

    // The settings dialogs' commands (gui/dialogs/SettingsCommands.h).
    // Interface Settings: true on OK (then comPort/baudIndex hold the choice).
    bool RunInterfaceSettings(bool atStartup);
    void OnProjectSettings();
    void OnLockFuseBits();
    void OnAdvancedBoardSettings();
    void OnUpdateFirmware();

    // A message box over the current progress window or this window; the
    // answer is the button pressed. Not for unattended runs.
    int RunBox(QMessageBox& box);
    // Runs `f` on the UI thread: directly there, otherwise as a blocking
    // queued call while the calling worker waits.
    template <class F>
    void OnUiThread(F&& f);

    CallReceiver* calls_;  // the worker's calls come in here
    std::unique_ptr<GuiUserInterface> ui_;  // before the commands, which refer to it
    std::unique_ptr<Commands> commands_;
    Result lastResult_;
    bool unattended_ = false;
    int exitCode_ = 0;
    int busy_ = 0;
    QSocketNotifier* stopNotifier_ = nullptr;
    bool stopping_ = false;
    int waitCursors_ = 0;
    std::string startupProject_;
    bool startupQuiet_ = false;
    bool geometryRestored_ = false;
    bool splitterRestored_ = false;
    bool shownOnce_ = false;

    QWidget* client_ = nullptr;
    QSplitter* viewSplitter_ = nullptr;
    QPlainTextEdit* messagePane_ = nullptr;
    QLineEdit* deviceSearch_ = nullptr;
    QScrollArea* deviceScroll_ = nullptr;
    QLabel* banner_ = nullptr;
    QGroupBox* flashGroup_ = nullptr;
    QGroupBox* eepromGroup_ = nullptr;
    QGroupBox* deviceGroup_ = nullptr;
    QLabel* flashLabel_ = nullptr;
    QLabel* eepromLabel_ = nullptr;
    QCheckBox* invertBox_ = nullptr;
    QCheckBox* incrementBox_ = nullptr;
    QWidget* flashPlaceholder_ = nullptr;
    QWidget* eepromPlaceholder_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QComboBox* sckCombo_ = nullptr;
    QComboBox* groupCombo_ = nullptr;
    QComboBox* deviceCombo_ = nullptr;
    HexView* flashPreview_ = nullptr;
    HexView* eepromPreview_ = nullptr;
    MismatchList* mismatchList_ = nullptr;
    std::unique_ptr<BufferLabel> flashLabelLink_;
    std::unique_ptr<BufferLabel> eepromLabelLink_;

    QPointer<OperationDialog> operationDialog_;
    QPointer<QMessageBox> workerQuestion_;  // a worker's question waiting for its answer
    FileNameProvider fileNames_;
    std::optional<std::string> pendingProjectName_;  // the name a dropped project is opened with
    std::vector<std::string> guideCandidates_;
};

}  // namespace zelko::gui
