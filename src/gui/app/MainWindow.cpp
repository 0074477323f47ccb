// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStringListModel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextBlock>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <new>

#include "core/text/MessageIdsWindow.h"
#include "core/text/Messages.h"
#include "core/app/StopSignals.h"
#include "core/devices/DeviceTable.h"
#include "gui/app/DeviceSearch.h"
#include "gui/app/FileDialogs.h"
#include "gui/app/GuiKit.h"
#include "gui/app/GuiUserInterface.h"
#include "gui/app/OperationDialog.h"
#include "gui/dialogs/AboutDialog.h"
#include "gui/dialogs/GuideViewer.h"
#include "gui/dialogs/LanguageDialog.h"
#include "gui/dialogs/LoadAddressDialog.h"
#include "gui/dialogs/FirmwareUpdateDialog.h"
#include "gui/dialogs/SettingsCommands.h"

// The resources live in a static library: their registration must be
// referenced, or the linker leaves it out.
static void InitResources()
{
    // Registers the resource set named zelko; the constructor calls InitResources before
    // setWindowIcon, because the icon path ":/zelko/zelko.svg" is resolved inside that set.
    Q_INIT_RESOURCE(zelko);
}

namespace zelko::gui {

namespace {

// Relative to the folders listed by DefaultGuideCandidates, and also the name given in the message
// when no candidate can be opened.
constexpr const char* kGuideName = "help/zelko.htm";

// The file-name label of a buffer: the core rewrites it after loads, saves and
// reads.
class LabelLink : public BufferLabel {
public:
    // Neither the label nor the receiver is owned; the destructor unhooks both links from the
    // buffers with SetLabel(nullptr) before the buffers are closed.
    LabelLink(QLabel* label, CallReceiver& calls) : label_(label), calls_(calls) {}
    void SetText(const std::string& text) override
    {
        // The label is not set directly but through calls_; `text` is captured by reference, so it
        // stays valid only while SetText is running.
        calls_.Run([this, &text] { label_->setText(FromCore(text)); });
    }

private:
    QLabel* label_;
    CallReceiver& calls_;
};

std::string ToLocalPath(const QString& path)
{
    // QFile::encodeName gives the bytes of the path in the local file-system encoding, which is
    // the form the core receives for dropped files and projects.
    return QFile::encodeName(path).toStdString();
}

// A menu action carrying its command id.
QAction* AddCommand(QMenu* menu, int id, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    // Stores the id on the action so that code holding only the bar can find it again by id, as
    // RefreshDeviceControls does with FindAction.
    SetCommandId(action, id);
    return action;
}

// "&" in a path would be taken for a mnemonic.
QString MenuText(const std::string& path)
{
    // For example, a recent project "R&D/board.zelko" becomes "R&&D/board.zelko" and is shown with
    // one plain ampersand, not an underlined D.
    return FromCore(path).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

// The callable is turned into a std::function before calls_->Run receives it, so it must be
// copyable; UpdateControls and Beep pass lambdas that capture only `this` or nothing.
template <class F>
void MainWindow::OnUiThread(F&& f)
{
    calls_->Run(std::function<void()>(std::forward<F>(f)));
}

// ---- Construction ---------------------------------------------------------

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), calls_(new CallReceiver(this))
{
    // A replaceable hook that reports whether the desktop opened the file; when it returns false,
    // OnGuide opens its own GuideViewer instead.
    openDocument = [](const QString& path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    // Computed once, here; OnGuide tries the paths in this order and uses the first one that
    // opens.
    guideCandidates_ = DefaultGuideCandidates();
    InitResources();
    setWindowIcon(QIcon(QStringLiteral(":/zelko/zelko.svg")));

    // The controls come first: the label links and previews below use flashLabel_ and
    // eepromLabel_, and the interface object refers back to this window.
    CreateControls();
    ui_ = std::make_unique<GuiUserInterface>(*this);
    // Commands receives the interface it reports through, so ui_ must exist before this line.
    commands_ = std::make_unique<Commands>(*ui_);
    Commands& c = *commands_;
    flashLabelLink_ = std::make_unique<LabelLink>(flashLabel_, *calls_);
    eepromLabelLink_ = std::make_unique<LabelLink>(eepromLabel_, *calls_);
    // From here on, any load, save or read in the core renames the buffer's label through its
    // link.
    c.Bench().Flash().Watchers().SetLabel(flashLabelLink_.get());
    c.Bench().Eeprom().Watchers().SetLabel(eepromLabelLink_.get());
    CreatePreviews();
    // commands_ is already set at this point, so the bar can list the recent projects and
    // UpdateControls runs at the end of RebuildMenu.
    RebuildMenu();
    SizeDevicePicker();
    // Starting heights in pixels for the splitter's three panes.
    viewSplitter_->setSizes({500, 160, 110});

    // A provisional size; InitDialog measures again once the device column holds its names, unless
    // a saved geometry was restored.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(FirstSize(screen->availableGeometry().size()));
}

UserInterface& MainWindow::Ui()
{
    return *ui_;
}

MainWindow::~MainWindow()
{
    // Settings and the recent list are saved while commands_ still exists, before anything is torn
    // down.
    Commands& c = *commands_;
    c.Settings().Save();
    c.Settings().SaveRecentProjects();
    // The views and labels refer to the buffers, which go with the commands.
    delete flashPreview_;
    delete eepromPreview_;
    flashPreview_ = eepromPreview_ = nullptr;
    // Unhooked before CloseBuffer, so that closing cannot reach a label through a link that is
    // being destroyed with this window.
    c.Bench().Flash().Watchers().SetLabel(nullptr);
    c.Bench().Eeprom().Watchers().SetLabel(nullptr);
    c.Bench().Flash().CloseBuffer();
    c.Bench().Eeprom().CloseBuffer();
    // Each wait cursor pushed by this window is popped once, so the application's cursor stack is
    // left balanced.
    while (waitCursors_ > 0) {
        QGuiApplication::restoreOverrideCursor();
        --waitCursors_;
    }
}

// ---- Menu -------------------------------------------------------------------

// Every command of the window: its id, the menu that carries it (none for a
// button of its own), its caption there (the menu translation table gives the
// other language), its shortcut, what it does, and when its button is enabled.
// The menu items themselves stay enabled, except Read Calibration Bytes.
struct MainWindow::CommandRow {
    // The menu a row is added to; None marks a row that belongs to a button of the window rather
    // than to the menu bar.
    enum class Menu { None, Project, Flash, Eeprom, Settings, Advanced, Help };
    // The condition CommandEnabled evaluates for the row's button; rows left at Always are skipped
    // by RefreshDeviceControls.
    enum class Enable { Always, FlashReadable, EepromReadable, FlashData, EepromData, Calibration, Signature };
    int id;
    Menu menu;
    const char* caption;
    const char* shortcut;
    // Null for the recent-projects placeholder and for Exit: ExecuteCommand handles Exit before it
    // looks in the table, and the placeholder is never connected.
    void (*run)(MainWindow&);
    Enable enable = Enable::Always;
    // When true, RebuildMenu adds a separator to the menu just before this item.
    bool separatorBefore = false;
};

std::span<const MainWindow::CommandRow> MainWindow::CommandTable()
{
    using M = CommandRow::Menu;
    using E = CommandRow::Enable;
    // Built once; the order of rows is the order of items within each menu. "Lock&&Fuse Bits"
    // shows a literal ampersand.
    static const CommandRow kRows[] = {
        {kIdProjectNew, M::Project, "&New", "Ctrl+N", [](MainWindow& w) { w.CmdProjectNew(); }},
        {kIdProjectOpen, M::Project, "&Open...", "Ctrl+Shift+O", [](MainWindow& w) { w.CmdProjectOpen(); }},
        {kIdProjectReload, M::Project, "&Reload", "", [](MainWindow& w) { w.CmdProjectReload(); }},
        {kIdProjectSave, M::Project, "&Save", "Ctrl+Shift+S", [](MainWindow& w) { w.Keep(w.commands_->Project().Save()); }},
        {kIdProjectSaveAs, M::Project, "Save &As...", "", [](MainWindow& w) { w.Keep(w.commands_->Project().SaveAs()); }},
        {kIdProjectClose, M::Project, "&Close", "", [](MainWindow& w) { w.CmdProjectClose(); }},
        {kIdAutoProgram, M::Project, "Auto-&Program", "F9", [](MainWindow& w) { w.CmdAutoProgram(); },
         E::Always, true},
        {kIdRecentPlaceholder, M::Project, "Recent Projects", "", nullptr, E::Always, true},
        {kIdExit, M::Project, "&Exit", "Ctrl+Q", nullptr, E::Always, true},

        {kIdFlashLoad, M::Flash, "&Load...", "Ctrl+O", [](MainWindow& w) { w.CmdLoad(false); }},
        {kIdFlashLoadAt, M::Flash, "Load A&t...", "", [](MainWindow& w) { w.Keep(w.commands_->Files().LoadAt(false)); }},
        {kIdFlashReload, M::Flash, "&Reload...", "Ctrl+R", [](MainWindow& w) { w.CmdReload(false); }},
        {kIdFlashSave, M::Flash, "Save", "Ctrl+S", [](MainWindow& w) { w.Keep(w.commands_->Files().Save(false)); }},
        {kIdFlashSaveAs, M::Flash, "Save &As...", "", [](MainWindow& w) { w.Keep(w.commands_->Files().SaveAs(false)); }},
        {kIdFlashClose, M::Flash, "Close", "", [](MainWindow& w) { w.CmdCloseBuffer(false); }},
        {kIdFlashProgram, M::Flash, "&Program", "F5", [](MainWindow& w) { w.CmdProgram(false); },
         E::FlashData, true},
        {kIdFlashVerify, M::Flash, "&Verify", "F6", [](MainWindow& w) { w.CmdVerify(false); },
         E::FlashData},
        {kIdFlashRead, M::Flash, "&Read", "F7", [](MainWindow& w) { w.CmdRead(false); }, E::FlashReadable},

        {kIdEepromLoad, M::Eeprom, "&Load...", "", [](MainWindow& w) { w.CmdLoad(true); }},
        {kIdEepromLoadAt, M::Eeprom, "Load &At...", "", [](MainWindow& w) { w.Keep(w.commands_->Files().LoadAt(true)); }},
        {kIdEepromReload, M::Eeprom, "&Reload...", "", [](MainWindow& w) { w.CmdReload(true); }},
        {kIdEepromSave, M::Eeprom, "Save", "", [](MainWindow& w) { w.Keep(w.commands_->Files().Save(true)); }},
        {kIdEepromSaveAs, M::Eeprom, "Save &As...", "", [](MainWindow& w) { w.Keep(w.commands_->Files().SaveAs(true)); }},
        {kIdEepromClose, M::Eeprom, "Close", "", [](MainWindow& w) { w.CmdCloseBuffer(true); }},
        {kIdEepromProgram, M::Eeprom, "&Program", "Shift+F5", [](MainWindow& w) { w.CmdProgram(true); },
         E::EepromData, true},
        {kIdEepromVerify, M::Eeprom, "&Verify", "Shift+F6", [](MainWindow& w) { w.CmdVerify(true); },
         E::EepromData},
        {kIdEepromRead, M::Eeprom, "&Read", "Shift+F7", [](MainWindow& w) { w.CmdRead(true); }, E::EepromReadable},

        {kIdProjectSettings, M::Settings, "&Project Settings...", "", [](MainWindow& w) { w.OnProjectSettings(); }},
        {kIdLockFuseBits, M::Settings, "&Lock&&Fuse Bits...", "", [](MainWindow& w) { w.OnLockFuseBits(); }},
        {kIdInterfaceSettings, M::Settings, "&Interface Settings...", "",
         [](MainWindow& w) { w.RunInterfaceSettings(false); }, E::Always, true},
        {kIdSelectLanguage, M::Settings, "Select &Language...", "", [](MainWindow& w) { w.OnLanguage(); },
         E::Always, true},
        {kIdUpdateFirmware, M::Settings, "&Update firmware version...", "",
         [](MainWindow& w) { w.OnUpdateFirmware(); }, E::Always, true},

        {kIdBlankCheck, M::Advanced, "&Empty Check...", "F8", [](MainWindow& w) { w.Keep(w.commands_->Memory().BlankCheck(false)); }},
        {kIdReadSignature, M::Advanced, "&Read Signature...", "Ctrl+I",
         [](MainWindow& w) { w.Keep(w.commands_->Identify().ReadSignature()); }},
        {kIdReadCalibration, M::Advanced, "Read &Calibration Bytes...", "",
         [](MainWindow& w) { w.Keep(w.commands_->Identify().ReadCalibration()); }, E::Calibration, true},
        {kIdProgrammerInfo, M::Advanced, "&Programmer Info...", "",
         [](MainWindow& w) { w.Keep(w.commands_->Identify().ProgrammerInfo()); }, E::Always, true},

        {kIdGuide, M::Help, "&Guide", "F1", [](MainWindow& w) { w.OnGuide(); }},
        {kIdAbout, M::Help, "About ZELKO Program...", "", [](MainWindow& w) { w.OnAbout(); }, E::Always, true},

        // Buttons of their own.
        {kIdReadSignatureButton, M::None, "", "", [](MainWindow& w) { w.Keep(w.commands_->Identify().ReadSignature()); },
         E::Signature},
        {kIdChipErase, M::None, "", "", [](MainWindow& w) { w.CmdChipErase(); }},
    };
    return kRows;
}

// A linear scan that returns the first row with this id, or nullptr for ids outside the table,
// such as the recent-project ids.
const MainWindow::CommandRow* MainWindow::FindCommand(int id)
{
    for (const CommandRow& row : CommandTable())
        if (row.id == id)
            return &row;
    return nullptr;
}

// Unknown ids count as enabled. The checks read the device record of the project's DeviceIndex,
// and for FlashData and EepromData also the buffers.
bool MainWindow::CommandEnabled(int id) const
{
    using E = CommandRow::Enable;
    const CommandRow* row = FindCommand(id);
    if (!row)
        return true;
    const Commands& c = *commands_;
    const DeviceRecord& d = DeviceAt(c.Bench().Project().DeviceIndex);
    switch (row->enable) {
    case E::Always:
        return true;
    case E::FlashReadable:
        return d.flashSize != 0;
    case E::EepromReadable:
        return d.eepromSize != 0;
    case E::FlashData:
        return c.Bench().Flash().HasData();
    case E::EepromData:
        // For example, a device whose eepromSize is 0 disables EEPROM Program and Verify, even if
        // an EEPROM buffer still holds data.
        return d.eepromSize != 0 && c.Bench().Eeprom().HasData();
    case E::Calibration:
        return d.calibrationCount != 0;
    case E::Signature:
        // The separate Read Signature button is enabled only for these three interface kinds; the
        // menu item of the same command has no condition.
        return d.interfaceKind == kInterfaceAvr || d.interfaceKind == kInterfaceAt89s ||
               d.interfaceKind == kInterfaceAt89s8253;
    }
    // Reached only if row->enable holds a value outside the enum.
    return true;
}

void MainWindow::RebuildMenu()
{
    using M = CommandRow::Menu;
    // A fresh bar is built on each call rather than the old one being edited; setMenuBar below
    // gives it to the window.
    auto* bar = new QMenuBar;
    std::map<M, QMenu*> menus;
    menus[M::Project] = bar->addMenu(QStringLiteral("&Project"));
    menus[M::Flash] = bar->addMenu(QStringLiteral("&Flash"));
    menus[M::Eeprom] = bar->addMenu(QStringLiteral("&Eeprom"));
    menus[M::Settings] = bar->addMenu(QStringLiteral("&Settings"));
    menus[M::Advanced] = bar->addMenu(QStringLiteral("&Advanced"));
    // Help stands at the right end of the bar.
    bar->addSeparator();
    RightAlignMenusAfterSeparator(bar);
    menus[M::Help] = bar->addMenu(QStringLiteral("&Help"));

    QAction* placeholder = nullptr;
    for (const CommandRow& row : CommandTable()) {
        if (row.menu == M::None)
            continue;
        QMenu* menu = menus[row.menu];
        if (row.separatorBefore)
            menu->addSeparator();
        QAction* action = AddCommand(menu, row.id, QString::fromUtf8(row.caption));
        // An empty shortcut string leaves the action without a key sequence.
        if (*row.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
        // The placeholder stays disabled and is never connected; it is either replaced by the
        // recent list below or left as a greyed entry when that list is empty.
        if (row.id == kIdRecentPlaceholder) {
            placeholder = action;
            action->setEnabled(false);
            continue;
        }
        const int id = row.id;
        // The id is captured by value and the call goes through ExecuteCommand, so every menu
        // command passes the busy guard in Guarded.
        connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
    }

    // Runs after all items exist, so that every caption can be turned into the other language.
    TranslateMenuBar(bar);

    // The recent projects replace the placeholder, in slot order, up to the
    // first empty slot.
    QMenu* project = menus[M::Project];
    // Slot 0 holding kUnspecified means there are no recent projects, and the placeholder is kept.
    if (commands_ && commands_->Settings().RecentProjects()[0] != kUnspecified && placeholder) {
        // At most eight slots; slot n gets id kIdRecentFirst + n, which ExecuteCommand turns back
        // into n before calling OnRecentProject.
        for (int slot = 0; slot < 8; ++slot) {
            const std::string& path = commands_->Settings().RecentProjects()[static_cast<size_t>(slot)];
            if (path == kUnspecified || path.empty())
                break;
            auto* item = new QAction(MenuText(path), project);
            const int id = kIdRecentFirst + slot;
            SetCommandId(item, id);
            connect(item, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
            // Each item is inserted before the placeholder, so the slots keep their order; the
            // placeholder is then removed and deleted.
            project->insertAction(placeholder, item);
        }
        project->removeAction(placeholder);
        delete placeholder;
    }

    // The old bar may be the sender of the command that rebuilds it; Qt
    // deletes it later.
    setMenuBar(bar);
    // New actions start enabled, so UpdateControls reapplies the state of the Calibration item to
    // this bar.
    if (commands_)
        UpdateControls();
}

// ---- Start-up -------------------------------------------------------------

MainWindow::StartMode MainWindow::InitDialog(const std::vector<std::string>& tokens)
{
    Commands& c = *commands_;
    // Shown first, so the status line has a text before any settings are read.
    c.Messages().ShowStatus(Translate(msg::ProgramTitle));
    c.Settings().LoadRecentProjects();
    c.Settings().Load();
    // A settings file that is there but cannot be used is named, with why,
    // before anything falls back on the defaults.
    if (!c.Settings().Notice().empty()) {
        c.Messages().ShowStatus(c.Settings().Notice());
        if (unattended_)
            std::fprintf(stderr, "zelko: %s\n", c.Settings().Notice().c_str());
        else
            c.Messages().ReportMessage(c.Settings().Notice());
    }
    // A port of 0 opens the interface settings dialog at start-up, but only when someone is at the
    // window.
    if (c.Bench().Port().port == 0 && !unattended_)
        RunInterfaceSettings(true);
    // Saved after the dialog above, which may have changed the settings.
    c.Settings().Save();

    // Both buffers start closed, whatever state they were in before.
    for (MemoryBuffer* b : {&c.Bench().Flash(), &c.Bench().Eeprom()}) {
        b->CloseBuffer();
    }
    FillDeviceCombos();
    RestoreWindowState();

    std::string remembered = kUnspecified;
    // Project1 of the Recent section is remembered only when LoadMostRecent is nonzero.
    if (c.Settings().Store().ReadInt("Recent", "LoadMostRecent", 0) != 0)
        remembered = c.Settings().Store().ReadString("Recent", "Project1", kUnspecified);
    // tokens[1] is the project and tokens[2] the option. For example, {"zelko", "board.zelko",
    // "-autoprogram"} yields AutoProgram mode, and the project is not loaded here.
    std::string project = tokens.size() >= 2 ? tokens[1] : std::string(kUnspecified);
    const std::string option = tokens.size() >= 3 ? tokens[2] : std::string();
    // The remembered project stands in only when the command line names neither a project nor an
    // option.
    if (option.empty() && project == kUnspecified && remembered != kUnspecified)
        project = remembered;

    StartMode mode = StartMode::Interactive;
    if (project != kUnspecified) {
        // Every start with a project puts it at the head of the recent list, whatever the mode.
        c.Settings().AddRecentProject(project);
        if (option == "-autoprogram")
            mode = StartMode::AutoProgram;
        else if (option == "-quietautoprogram")
            mode = StartMode::QuietAutoProgram;
        // An auto-program run loads the project itself, as an unattended run
        // loads it (see RunStartupAutoProgram).
        if (mode == StartMode::Interactive)
            c.Project().LoadProject(project);
    }
    // Kept for RunStartupAutoProgram, which loads this project itself.
    startupProject_ = project;
    startupQuiet_ = mode == StartMode::QuietAutoProgram;

    {
        // Blocked so that filling the list does not reach OnSckChanged and write an index back
        // into the project.
        const QSignalBlocker block(sckCombo_);
        sckCombo_->clear();
        sckCombo_->addItems(SpiPeriodTexts());
        // SPIPeriod is used directly as the row of the period list.
        sckCombo_->setCurrentIndex(c.Bench().Project().SPIPeriod);
    }
    setAcceptDrops(true);
    TranslateDialog();
    // The device is selected after TranslateDialog, and UpdateControls then enables the buttons
    // for it.
    SelectDevice(c.Bench().Project().DeviceIndex);
    UpdateControls();  // the device controls too
    // Without a remembered size, the first one is measured now that the
    // device column holds its names and captions in the chosen language.
    if (!geometryRestored_)
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            resize(FirstSize(screen->availableGeometry().size()));
    return mode;
}

// Returns whether the run finished, and records the process exit code: 0 on success, 1 otherwise.
bool MainWindow::RunStartupAutoProgram()
{
    Commands& c = *commands_;
    Result run;
    // Started with a project, the window asks about risky lock/fuse bits; a
    // quiet run has nobody to ask and refuses them.
    AutoProgramRequest request;
    request.quiet = startupQuiet_;
    request.fuseConsent = startupQuiet_ ? GuardConsent::Refuse : GuardConsent::Ask;
    // If Guarded refuses because a command is running, `run` keeps its default value and its
    // Done() decides the outcome.
    Guarded([&] { run = Keep(c.AutoProgram().RunProject(startupProject_, request, c.Settings().Notice())); });
    const bool ok = run.Done();
    exitCode_ = ok ? 0 : 1;
    // A quiet run whose log.txt could not be written (a read-only folder, a
    // full disk) would leave its verdict nowhere but the exit status.
    if (startupQuiet_) {
        const std::string failure =
            c.Messages().QuietLogFailure(AutoProgramCommands::VerdictLine(run));
        // An empty text means there was no log failure to report.
        if (!failure.empty())
            std::fprintf(stderr, "zelko: %s\n", failure.c_str());
    }
    return ok;
}

// ---- State of the controls ------------------------------------------------

void MainWindow::UpdateControls()
{
    // Returns early while commands_ or the combo boxes are not yet there, so it is safe to call
    // during construction.
    OnUiThread([this] {
        if (!commands_ || !groupCombo_)
            return;
        Commands& c = *commands_;
        const ProjectSettings& p = c.Bench().Project();
        // The lists are filled only in InitDialog; after that, a project load that changed the
        // device brings the lists back in line.
        if (groupCombo_->count() > 0 && CurrentDeviceIndex() != p.DeviceIndex)
            ShowProjectSelection();
        // For example, a modified project "a.zelko" gives the title "a.zelko* - " followed by the
        // program title.
        setWindowTitle(FromCore(p.ProjectFile) + (p.Modified ? QStringLiteral("*") : QString()) +
                       QStringLiteral(" - ") + Tr(msg::ProgramTitle));

        RefreshDeviceControls();
    });
}

void MainWindow::RefreshDeviceControls()
{
    // Buttons are looked up by id inside client_; rows without a button of their own find none and
    // are passed over.
    for (const CommandRow& row : CommandTable()) {
        if (row.enable == CommandRow::Enable::Always)
            continue;
        const bool on = CommandEnabled(row.id);
        if (QWidget* b = FindControl(client_, row.id))
            b->setEnabled(on);
        // Only the Calibration row also switches its menu item; every other menu item stays
        // enabled.
        if (row.enable == CommandRow::Enable::Calibration)
            if (QAction* action = FindAction(menuBar(), row.id))
                action->setEnabled(on);
    }
}

void MainWindow::MarkProjectModified()
{
    commands_->Project().MarkModified();
}

// Returns -1 while either list has no selection; otherwise maps the group and the position in it
// to the index in the device table.
int MainWindow::CurrentDeviceIndex() const
{
    const int g = groupCombo_->currentIndex();
    const int k = deviceCombo_->currentIndex();
    if (g < 0 || k < 0)
        return -1;
    return DeviceInGroup(g, k);
}

void MainWindow::SelectDevice(int index)
{
    // Indices outside the device table are ignored, and the lists keep their current selection.
    if (index < 0 || index >= kDeviceCount)
        return;
    // Both lists are blocked, so refilling them does not re-enter OnGroupChanged or
    // OnDeviceChanged.
    const QSignalBlocker blockGroups(groupCombo_);
    const QSignalBlocker blockDevices(deviceCombo_);
    const int group = DeviceAt(index).group;
    groupCombo_->setCurrentIndex(group);
    deviceCombo_->clear();
    for (int k = 0; k < DeviceCountInGroup(group); ++k)
        deviceCombo_->addItem(FromCore(DeviceAt(DeviceInGroup(group, k)).name));
    deviceCombo_->setCurrentIndex(PositionInGroup(index));
}

void MainWindow::ShowProjectSelection()
{
    const ProjectSettings& p = commands_->Bench().Project();
    SelectDevice(p.DeviceIndex);
    // The SCK list is touched only when it has entries and differs from the project, and then with
    // its signals blocked.
    if (sckCombo_->count() > 0 && sckCombo_->currentIndex() != p.SPIPeriod) {
        const QSignalBlocker block(sckCombo_);
        sckCombo_->setCurrentIndex(p.SPIPeriod);
    }
}

// Starts on the first device of group 0; InitDialog then selects the project's device with
// SelectDevice.
void MainWindow::FillDeviceCombos()
{
    const QSignalBlocker blockGroups(groupCombo_);
    const QSignalBlocker blockDevices(deviceCombo_);
    groupCombo_->clear();
    for (int g = 0; g < kGroupCount; ++g)
        groupCombo_->addItem(FromCore(GroupName(g)));
    groupCombo_->setCurrentIndex(0);
    deviceCombo_->clear();
    for (int k = 0; k < DeviceCountInGroup(0); ++k)
        deviceCombo_->addItem(FromCore(DeviceAt(DeviceInGroup(0, k)).name));
    deviceCombo_->setCurrentIndex(0);
}

void MainWindow::OnDeviceChanged()
{
    ProjectSettings& p = commands_->Bench().Project();
    // -1 (nothing selected) leaves the project unchanged.
    const int a = CurrentDeviceIndex();
    if (a >= 0 && a != p.DeviceIndex) {
        const int previous = p.DeviceIndex;
        p.DeviceIndex = a;
        // Passes the previous device so the project's lock/fuse settings can follow the new
        // device; only a real change marks the project modified.
        commands_->Project().LockFuseFollowDevice(previous);
        MarkProjectModified();
    }
    UpdateControls();
    // Brings the lists back in line with the project, which also covers the case where nothing was
    // selected.
    ShowProjectSelection();
}

void MainWindow::OnGroupChanged()
{
    const int g = groupCombo_->currentIndex();
    if (g < 0)
        return;
    {
        const QSignalBlocker block(deviceCombo_);
        deviceCombo_->clear();
        for (int k = 0; k < DeviceCountInGroup(g); ++k)
            deviceCombo_->addItem(FromCore(DeviceAt(DeviceInGroup(g, k)).name));
        deviceCombo_->setCurrentIndex(0);
    }
    // The group's first device becomes the project's before the comparison,
    // so a change of group alone leaves the project unmarked.
    const int previous = commands_->Bench().Project().DeviceIndex;
    // For example, going from device 12 in group 0 to group 2 sets group 2's first device and
    // calls LockFuseFollowDevice(12) once; OnDeviceChanged then finds no difference.
    commands_->Bench().Project().DeviceIndex = DeviceInGroup(g, 0);
    commands_->Project().LockFuseFollowDevice(previous);
    OnDeviceChanged();
}

void MainWindow::OnSckChanged()
{
    // A -1 index from a cleared list is not stored. This handler does not mark the project
    // modified.
    if (sckCombo_->currentIndex() >= 0)
        commands_->Bench().Project().SPIPeriod = sckCombo_->currentIndex();
}

void MainWindow::OnIncrement()
{
    MarkProjectModified();
    commands_->Bench().Project().AutoIncrement = incrementBox_->isChecked();
}

void MainWindow::OnInvert()
{
    commands_->Bench().Project().FlashInvert = invertBox_->isChecked();
    MarkProjectModified();
    // The flash preview shows the data with swapped bytes for as long as the box is checked.
    flashPreview_->SetSwapBytes(invertBox_->isChecked());
}

// ---- Commands ---------------------------------------------------------------

bool MainWindow::Guarded(const std::function<void()>& command)
{
    if (busy_ > 0) {
        // A command is running (its dialog or box has the user's attention):
        // nothing may enter the core beside it.
        return false;
    }
    // Counts the command as busy for its whole length and restores the cursors on every way out,
    // including exceptions other than bad_alloc, which pass on to the caller.
    struct BusyScope {
        MainWindow* w;
        explicit BusyScope(MainWindow* window) : w(window) { ++w->busy_; }
        ~BusyScope()
        {
            --w->busy_;
            // Whatever path the command left by, the cursor is the normal one.
            while (w->waitCursors_ > 0) {
                QGuiApplication::restoreOverrideCursor();
                --w->waitCursors_;
            }
        }
    } scope(this);
    try {
        command();
    } catch (const std::bad_alloc&) {
        // An allocation failure inside a command ends in an error box instead of leaving the event
        // loop.
        commands_->Messages().ErrorBox(Translate(msg::NotEnoughMemory));
    }
    // True means the command was run, even if it failed; false is returned only when it was
    // refused.
    return true;
}

bool MainWindow::ExecuteCommand(int id)
{
    // Exit is refused like any other command while one is running.
    if (id == kIdExit) {
        // Closing is not a command of the core: the close event decides.
        if (busy_ > 0)
            return false;
        close();
        return true;
    }
    // The recent-project ids lie outside the table and are mapped to a slot number here.
    if (id >= kIdRecentFirst && id <= kIdRecentLast)
        return Guarded([this, id] { OnRecentProject(id - kIdRecentFirst); });
    const CommandRow* row = FindCommand(id);
    // Unknown ids and rows without a handler, such as the placeholder, return false without
    // entering Guarded.
    if (!row || !row->run)
        return false;
    // `row` points into the static table, so it is still valid when the lambda runs.
    return Guarded([this, row] { row->run(*this); });
}

// ---- Command handlers --------------------------------------------------------

bool MainWindow::MayDiscard(bool flash, bool eeprom, bool project)
{
    Commands& c = *commands_;
    // Unattended or stopping runs never ask and always allow the discard.
    if (unattended_ || stopping_)
        return true;
    QStringList what;
    std::vector<bool> buffers;
    for (bool isEeprom : {false, true}) {
        const MemoryBuffer& b = c.Bench().Buffer(isEeprom);
        // A buffer is listed only when the caller named it and it is both modified and holding
        // data.
        if ((isEeprom ? eeprom : flash) && b.Modified() && b.HasData()) {
            what << FromCore(Text(msg::BufferModified, isEeprom ? "EEPROM" : "Flash", b.DisplayName().c_str()));
            buffers.push_back(isEeprom);
        }
    }
    // Without a project file there is nothing to save the settings into.
    const bool projectToSave = project && c.Bench().Project().Modified &&
                               c.Bench().Project().ProjectFile != kUnspecified;
    if (projectToSave)
        what << Tr(msg::ProjectSettingsModified);
    if (what.isEmpty())
        return true;
    // The question joins every listed change on its own line; Save is the default button and
    // Escape is Cancel.
    QMessageBox box(QMessageBox::Warning, Tr(msg::ProgramTitle),
                    FromCore(Text(msg::SaveChangesQuestion, what.join('\n').toUtf8().constData())),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = RunBox(box);
    if (answer == QMessageBox::Discard)
        return true;
    // Cancel, or closing the box, refuses the discard.
    if (answer != QMessageBox::Save)
        return false;
    // Saved, or nothing is dropped: a save that was cancelled or failed keeps
    // the work.
    for (bool isEeprom : buffers) {
        // Each listed buffer is saved in turn; one that is still modified afterwards, because its
        // save was cancelled or failed, stops the discard.
        c.Files().Save(isEeprom);
        if (c.Bench().Buffer(isEeprom).Modified())
            return false;
    }
    if (projectToSave && c.Bench().Project().Modified) {
        c.Project().Save();
        if (c.Bench().Project().Modified)
            return false;
    }
    return true;
}

void MainWindow::CmdProjectNew()
{
    // New keeps the buffers; only the project's settings go.
    if (MayDiscard(false, false, true))
        Keep(commands_->Project().New());
}

void MainWindow::CmdProjectOpen()
{
    // Open, Reload and Close replace or drop both buffers and the settings, so all three kinds of
    // change are offered for saving.
    if (MayDiscard(true, true, true))
        Keep(commands_->Project().Open());
}

void MainWindow::CmdProjectReload()
{
    if (MayDiscard(true, true, true))
        Keep(commands_->Project().Reload());
}

void MainWindow::CmdProjectClose()
{
    if (MayDiscard(true, true, true))
        Keep(commands_->Project().Close());
}

void MainWindow::CmdAutoProgram()
{
    // The last verdict is put away before the run, so that a stale one is not shown beside a new
    // run.
    banner_->hide();
    // Someone is at the window: risky project lock/fuse bits are asked about.
    const Result& run = Keep(commands_->AutoProgram().Run({.fuseConsent = GuardConsent::Ask}));
    ShowVerdict(run.Done());
    // A run stops at its first failed verify (EEPROM comes first): its
    // differences are listed as after Verify; a run without one puts the list
    // away.
    ShowVerifyDifferences(run.messageId == static_cast<int>(msg::AutoprogramERRORVerifyingEeprom), run);
}

void MainWindow::ShowVerdict(bool pass)
{
    // Large enough to read from across the bench: the chip and, on a
    // failure, why.
    const char* chip = DeviceAt(commands_->Bench().Project().DeviceIndex).name;
    // On a failure, the reason is the text the status line holds at this moment.
    const QString text = pass ? FromCore(Text(msg::AutoProgramPass, chip))
                              : FromCore(Text(msg::AutoProgramFail, chip,
                                                statusLine_->text().toUtf8().constData()));
    banner_->setText(text);
    banner_->setToolTip(text);
    banner_->setAccessibleDescription(text);
    // A "pass" property sits beside the stylesheet, so the verdict can also be read from the
    // widget itself; green for a pass, red for a failure.
    banner_->setProperty("pass", pass);
    banner_->setStyleSheet(pass ? QStringLiteral("QLabel { background: #1b7a1b; color: white; }")
                                : QStringLiteral("QLabel { background: #b00020; color: white; }"));
    banner_->show();
    QApplication::beep();
}

void MainWindow::CmdLoad(bool eeprom)
{
    Keep(commands_->Files().Load(eeprom));
}

void MainWindow::CmdReload(bool eeprom)
{
    // Reload asks only about the buffer it replaces: flash or EEPROM, never the project.
    if (MayDiscard(!eeprom, eeprom, false))
        Keep(commands_->Files().Reload(eeprom));
}

void MainWindow::CmdCloseBuffer(bool eeprom)
{
    Keep(commands_->Files().Close(eeprom));
}

void MainWindow::CmdProgram(bool eeprom)
{
    // Someone is there to answer for another chip or an image too long.
    Keep(commands_->Memory().Program({.eeprom = eeprom, .checkSignature = commands_->Bench().Project().CheckSign}));
}

void MainWindow::CmdVerify(bool eeprom)
{
    // The result of Verify is passed straight on, so the list of differences matches this verify.
    ShowVerifyDifferences(eeprom, Keep(commands_->Memory().Verify(eeprom)));
}

void MainWindow::CmdRead(bool eeprom)
{
    Keep(commands_->Memory().Read(eeprom));
}

void MainWindow::CmdChipErase()
{
    // Erasing cannot be undone: asked first, unless the user said not to.
    Commands& c = *commands_;
    // ConfirmChipErase defaults to 1, so the question is shown until the user turns it off.
    if (!unattended_ && c.Settings().Store().ReadInt("Window", "ConfirmChipErase", 1) != 0) {
        const DeviceRecord& d = DeviceAt(c.Bench().Project().DeviceIndex);
        QMessageBox box(QMessageBox::Question, Tr(msg::ProgramTitle), FromCore(Text(msg::ChipEraseQuestion, d.name)),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        auto* dontAsk = new QCheckBox(Tr(msg::DontAskAgain), &box);
        box.setCheckBox(dontAsk);
        // No, Escape or closing the box all return without erasing.
        if (RunBox(box) != QMessageBox::Yes)
            return;
        // The "don't ask again" choice is stored only after the user answered Yes.
        if (dontAsk->isChecked())
            c.Settings().Store().WriteInt("Window", "ConfirmChipErase", 0);
    }
    Keep(c.Memory().Erase());
}

void MainWindow::OnRecentProject(int slot)
{
    Commands& c = *commands_;
    // A copy: the list is reordered before the project loads.
    const std::string path = c.Settings().RecentProjects()[static_cast<size_t>(slot)];
    // Empty or unspecified slots are ignored, as is a refusal to discard changes.
    if (path.empty() || path == kUnspecified || !MayDiscard(true, true, true))
        return;
    c.Settings().AddRecentProject(path);
    c.Project().LoadProject(path);
    // From now on, start-up reopens the most recent project.
    c.Settings().Store().WriteInt("Recent", "LoadMostRecent", 1);
    ShowProjectSelection();
}

void MainWindow::DropFiles(const QStringList& paths, const QPoint& pos)
{
    // Dropping several files at once does nothing.
    if (paths.size() != 1)
        return;
    Guarded([&] {
        Commands& c = *commands_;
        const QString path = paths.constFirst();
        const QString name = QFileInfo(path).fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // A name that starts with its only dot, such as ".zelko", is ignored.
        if (dot == 0)
            return;
        // A name without a dot is compared whole; for example, "Board.ZELKO" gives "zelko" and
        // opens as a project.
        const QString ext = (dot < 0 ? name : name.mid(dot + 1)).toLower();
        if (ext == QLatin1String("zi1") || ext == QLatin1String("zk2") ||
            ext == QLatin1String("zelko")) {
            // Exactly what Project > Open does with this name: the recent
            // list, the device and SPI period lists, the status line.
            if (!MayDiscard(true, true, true))
                return;
            // Set only while Open runs, then reset, so later opens ask for a name again.
            pendingProjectName_ = ToLocalPath(path);
            Keep(c.Project().Open());
            pendingProjectName_.reset();
            ShowProjectSelection();
            return;
        }
        auto over = [this, pos](QWidget* area) {
            // `pos` is in this window's coordinates and is mapped into the area before the test;
            // hidden areas never match.
            return area->isVisible() && area->rect().contains(area->mapFrom(this, pos));
        };
        MemoryBuffer* target = nullptr;
        if (over(flashPlaceholder_))
            target = &c.Bench().Flash();
        else if (over(eepromPlaceholder_))
            target = &c.Bench().Eeprom();
        // A drop outside both memory areas beeps and loads nothing.
        if (!target) {
            Beep();
            return;
        }
        // The length is reported only after a successful load.
        if (c.Files().LoadFile(*target, ToLocalPath(path)))
            c.Files().ReportLength(*target);
    });
}

// ---- Dialogs of this window ----------------------------------------------

void MainWindow::OnLanguage()
{
    // The dialog starts from the current language; on accept the window is translated again and
    // the controls updated.
    LanguageDialog dialog(LanguageRussian, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    LanguageRussian = dialog.Russian();
    TranslateDialog();
    UpdateControls();
}

void MainWindow::OnAbout()
{
    AboutDialog dialog(this);
    dialog.exec();
}

std::vector<std::string> MainWindow::DefaultGuideCandidates()
{
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    std::error_code ec;
    // Resolved on Linux through /proc; if that fails, the list stays empty and OnGuide reports the
    // missing guide.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        out.push_back((self.parent_path() / kGuideName).string());
        // For example, /opt/zelko/bin/zelko gives /opt/zelko/bin/help/zelko.htm and then
        // /opt/zelko/bin/../share/zelko/help/zelko.htm.
        out.push_back((self.parent_path() / ".." / "share" / "zelko" / kGuideName).string());
    }
    return out;
}

void MainWindow::OnGuide()
{
    for (const std::string& candidate : guideCandidates_) {
        QFile file(QFile::decodeName(candidate.c_str()));
        // A candidate counts once it can be opened for reading; the file is closed again at once
        // and only its absolute path is used.
        if (file.open(QIODevice::ReadOnly)) {
            file.close();
            const QString path = QFileInfo(file).absoluteFilePath();
            // No program on this desktop opens it: the guide's own window.
            if (!openDocument(path))
                (new GuideViewer(path, this))->show();
            return;
        }
    }
    // Reached only when no candidate could be opened.
    commands_->Messages().ReportMessage(Text(msg::CannotFindHelpFile, kGuideName));
}

// ---- Settings dialogs --------------------------------------------------------

bool MainWindow::RunInterfaceSettings(bool atStartup)
{
    return gui::RunInterfaceSettings(*commands_, this, atStartup);
}

void MainWindow::OnProjectSettings()
{
    Commands& c = *commands_;
    // No value means the dialog was cancelled; otherwise it holds the chosen device index.
    const std::optional<int> device = gui::RunProjectSettings(c, this);
    if (!device)
        return;
    ui_->IncrementChanged(c.Bench().Project().AutoIncrement);
    MarkProjectModified();
    // The lists show the chosen device before OnDeviceChanged() takes it from
    // them; the SCK list follows the project there too.
    SelectDevice(*device);
    OnDeviceChanged();
}

void MainWindow::OnLockFuseBits()
{
    gui::RunLockFuseBits(*commands_, this);
}

void MainWindow::OnAdvancedBoardSettings()
{
    gui::RunAdvancedBoardSettings(*commands_, this);
}

void MainWindow::OnUpdateFirmware()
{
    // No image named: the simulator's own for a simulated port, otherwise the
    // user is asked for a file.
    Keep(commands_->Memory().UpdateFirmware({}));
}

// ---- Boxes and the beep ------------------------------------------------------

int MainWindow::RunBox(QMessageBox& box)
{
    // Over the wait cursor of a command, the box is answered with the arrow.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    // Emitted before exec, so connected code receives the box before it becomes modal.
    emit messageBoxOpened(&box);
    const int answer = box.exec();
    // Pops exactly the arrow cursor pushed above, so the wait cursors this window counts stay in
    // place.
    QGuiApplication::restoreOverrideCursor();
    return answer;
}

void MainWindow::Beep()
{
    // Goes through OnUiThread, so callers need not be on the UI thread themselves.
    OnUiThread([] { QApplication::beep(); });
}

}  // namespace zelko::gui
