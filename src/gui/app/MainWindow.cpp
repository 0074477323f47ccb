// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>

#include "core/app/Messages.h"
#include "core/app/SafetyTexts.h"
#include "core/app/StopSignals.h"
#include "core/devices/DeviceTable.h"
#include "gui/app/FileDialogs.h"
#include "gui/app/GuiKit.h"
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
    Q_INIT_RESOURCE(zelko);
}

namespace zelko::gui {

namespace {

// The window's client area in dialog units.
constexpr int kClientWidthDlu = 483;
constexpr int kClientHeightDlu = 279;

constexpr const char* kGuideName = "help/zelko.htm";

// The file-name label of a buffer: the core rewrites it after loads, saves and
// reads.
class LabelLink : public BufferLabel {
public:
    LabelLink(QLabel* label, CallReceiver& calls) : label_(label), calls_(calls) {}
    void SetText(const std::string& text) override
    {
        calls_.Run([this, &text] { label_->setText(FromCore(text)); });
    }

private:
    QLabel* label_;
    CallReceiver& calls_;
};

QMessageBox::Icon QtIcon(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::None:
        return QMessageBox::NoIcon;
    case BoxIcon::Information:
        return QMessageBox::Information;
    case BoxIcon::Error:
        return QMessageBox::Critical;
    case BoxIcon::Question:
        return QMessageBox::Question;
    case BoxIcon::Warning:
        return QMessageBox::Warning;
    }
    return QMessageBox::NoIcon;
}

std::string ToLocalPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// A menu action carrying its command id.
QAction* AddCommand(QMenu* menu, int id, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    SetCommandId(action, id);
    return action;
}

// "&" in a path would be taken for a mnemonic.
QString MenuText(const std::string& path)
{
    return FromCore(path).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

template <class F>
void MainWindow::OnUiThread(F&& f)
{
    calls_->Run(std::function<void()>(std::forward<F>(f)));
}

// ---- Construction ---------------------------------------------------------

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), calls_(new CallReceiver(this))
{
    openDocument = [](const QString& path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    guideCandidates_ = DefaultGuideCandidates();
    InitResources();
    setWindowIcon(QIcon(QStringLiteral(":/zelko/zelko.svg")));

    CreateControls();
    controller_ = std::make_unique<Controller>(*this);
    Controller& c = *controller_;
    flashLabelLink_ = std::make_unique<LabelLink>(flashLabel_, *calls_);
    eepromLabelLink_ = std::make_unique<LabelLink>(eepromLabel_, *calls_);
    c.flashBuffer.FileLabel = flashLabelLink_.get();
    c.eepromBuffer.FileLabel = eepromLabelLink_.get();
    CreatePreviews();
    RegisterAnchors();
    RebuildMenu();

    // The window starts wide enough for the hex view's full rows (its font may
    // be wider than the layout's); it cannot be made smaller than it starts.
    const int extra = std::max(0, flashPreview_->sizeHint().width() - flashPlaceholder_->width());
    const QSize client = client_->size() + QSize(extra, 0);
    client_->setMinimumSize(client);
    resize(client.width(), client.height() + menuBar()->sizeHint().height());
}

MainWindow::~MainWindow()
{
    Controller& c = *controller_;
    c.SaveSettings();
    c.SaveRecentProjects();
    // The views and labels refer to the buffers, which go with the controller.
    delete flashPreview_;
    delete eepromPreview_;
    flashPreview_ = eepromPreview_ = nullptr;
    c.flashBuffer.FileLabel = nullptr;
    c.eepromBuffer.FileLabel = nullptr;
    c.flashBuffer.CloseBuffer();
    c.eepromBuffer.CloseBuffer();
    while (waitCursors_ > 0) {
        QGuiApplication::restoreOverrideCursor();
        --waitCursors_;
    }
}

QRect MainWindow::Dlu(int x, int y, int w, int h) const
{
    // Dialog units: a quarter of the average character width, an eighth of the
    // character height of the window's font.
    const QFontMetrics fm(client_->font());
    const double ux = fm.averageCharWidth() / 4.0;
    const double uy = fm.height() / 8.0;
    const int left = static_cast<int>(std::lround(x * ux));
    const int top = static_cast<int>(std::lround(y * uy));
    const int right = static_cast<int>(std::lround((x + w) * ux));
    const int bottom = static_cast<int>(std::lround((y + h) * uy));
    return {left, top, right - left, bottom - top};
}

QPushButton* MainWindow::AddButton(int id, const QString& caption, int x, int y, int w, int h)
{
    auto* b = new QPushButton(caption, client_);
    b->setGeometry(Dlu(x, y, w, h));
    b->setAutoDefault(false);
    SetControlId(b, id);
    connect(b, &QPushButton::clicked, this, [this, id] { ExecuteCommand(id); });
    return b;
}

void MainWindow::CreateControls()
{
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    setCentralWidget(client_);
    client_->resize(Dlu(0, 0, kClientWidthDlu, kClientHeightDlu).size());

    auto group = [this](int id, const QString& caption, QRect r) {
        auto* g = new QGroupBox(caption, client_);
        g->setGeometry(r);
        SetControlId(g, id);
        return g;
    };
    auto fileLabel = [this](int id, QRect r) {
        auto* l = new QLabel(FromCore(kUnspecified), client_);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setGeometry(r);
        l->setTextInteractionFlags(Qt::NoTextInteraction);
        SetControlId(l, id);
        return l;
    };
    auto placeholder = [this](int id, QRect r) {
        auto* f = new QFrame(client_);
        f->setGeometry(r);
        f->hide();
        SetControlId(f, id);
        return f;
    };
    auto check = [this](int id, const QString& caption, QRect r) {
        auto* c = new QCheckBox(caption, client_);
        c->setGeometry(r);
        SetControlId(c, id);
        return c;
    };
    auto combo = [this](int id, QRect r) {
        auto* c = new QComboBox(client_);
        // The template's height is that of the open list; the closed box keeps its own.
        r.setHeight(c->sizeHint().height());
        c->setGeometry(r);
        c->setMaxVisibleItems(20);
        SetControlId(c, id);
        return c;
    };

    // Group boxes first, so that the controls drawn over them stay on top.
    flashGroup_ = group(kIdFlashGroup, QStringLiteral("Flash"), Dlu(2, 4, 375, 141));
    eepromGroup_ = group(kIdEepromGroup, QStringLiteral("EEPROM"), Dlu(2, 153, 375, 103));
    deviceGroup_ = group(kIdDeviceGroup, QStringLiteral("Device"), Dlu(384, 4, 95, 268));

    flashLabel_ = fileLabel(kIdFlashLabel, Dlu(8, 17, 270, 10));
    invertBox_ = check(kIdInvert, QStringLiteral("Inv"), Dlu(289, 17, 25, 10));
    AddButton(kIdFlashLoad, QStringLiteral(">>"), 320, 17, 15, 10);
    AddButton(kIdFlashReload, QStringLiteral("!"), 344, 17, 15, 10);
    flashPlaceholder_ = placeholder(kIdPlaceholderFlash, Dlu(8, 30, 362, 110));

    eepromLabel_ = fileLabel(kIdEepromLabel, Dlu(8, 163, 270, 10));
    incrementBox_ = check(kIdIncrement, QStringLiteral("Inc"), Dlu(289, 163, 25, 10));
    AddButton(kIdEepromLoad, QStringLiteral(">>"), 320, 163, 15, 10);
    AddButton(kIdEepromReload, QStringLiteral("!"), 344, 163, 15, 10);
    eepromPlaceholder_ = placeholder(kIdPlaceholderEeprom, Dlu(8, 178, 362, 74));

    statusLine_ = new QLabel(QStringLiteral("Please wait..."), client_);
    statusLine_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusLine_->setAlignment(Qt::AlignCenter);
    statusLine_->setGeometry(Dlu(8, 259, 270, 12));
    statusLine_->setCursor(Qt::PointingHandCursor);
    statusLine_->installEventFilter(this);
    SetControlId(statusLine_, kIdStatusLine);
    sckCombo_ = combo(kIdSckCombo, Dlu(289, 259, 81, 200));

    groupCombo_ = combo(kIdGroupCombo, Dlu(389, 17, 85, 500));
    deviceCombo_ = combo(kIdDeviceCombo, Dlu(389, 32, 85, 500));
    AddButton(kIdReadSignatureButton, QStringLiteral("Read signature"), 389, 56, 85, 15);
    AddButton(kIdAutoProgram, QStringLiteral("Autoprogram"), 389, 73, 85, 15);
    AddButton(kIdBlankCheck, QStringLiteral("Blank check"), 389, 90, 85, 15);
    AddButton(kIdFlashProgram, QStringLiteral("Program Flash"), 389, 115, 85, 15);
    AddButton(kIdFlashVerify, QStringLiteral("Verify Flash"), 389, 134, 85, 15);
    AddButton(kIdFlashRead, QStringLiteral("Read Flash"), 389, 153, 85, 15);
    AddButton(kIdEepromProgram, QStringLiteral("Program Eeprom"), 389, 179, 85, 15);
    AddButton(kIdEepromRead, QStringLiteral("Read Eeprom"), 389, 198, 85, 15);
    AddButton(kIdEepromVerify, QStringLiteral("Verify Eeprom"), 389, 217, 85, 15);
    AddButton(kIdChipErase, QStringLiteral("Chip erase"), 389, 250, 85, 15);

    connect(groupCombo_, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { OnGroupChanged(); }); });
    connect(deviceCombo_, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { OnDeviceChanged(); }); });
    connect(sckCombo_, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { OnSckChanged(); }); });
    connect(invertBox_, &QCheckBox::clicked, this, [this] { Guarded([this] { OnInvert(); }); });
    connect(incrementBox_, &QCheckBox::clicked, this,
            [this] { Guarded([this] { OnIncrement(); }); });
    client_->installEventFilter(this);
}

void MainWindow::RegisterAnchors()
{
    // The two groups and file labels widen; the EEPROM group and its view also
    // grow downwards; the status line widens and moves down; the SCK list moves
    // right and down; the Device column moves right.
    struct Anchor {
        int id;
        int flags;
    };
    static constexpr Anchor kAnchors[] = {
        {1111, 4},  {1003, 4},  {1059, 1},  {1006, 1},  {32790, 1}, {1002, 4},  {1112, 12},
        {1004, 4},  {1060, 1},  {1007, 1},  {32791, 1}, {1001, 12}, {1057, 6},  {1148, 3},
        {1079, 1},  {1005, 1},  {1016, 1},  {1103, 1},  {1015, 1},  {32779, 1}, {1009, 1},
        {1013, 1},  {1010, 1},  {1011, 1},  {1014, 1},  {1012, 1},  {1008, 1},
    };
    for (const Anchor& a : kAnchors)
        anchors_.Add(FindControl(client_, a.id), a.flags);
    anchors_.SetBaseSize(client_->size());
}

void MainWindow::CreatePreviews()
{
    Controller& c = *controller_;
    flashPreview_ = new HexView(c.flashBuffer, client_);
    eepromPreview_ = new HexView(c.eepromBuffer, client_);
    flashPreview_->setObjectName(QStringLiteral("flashPreview"));
    eepromPreview_->setObjectName(QStringLiteral("eepromPreview"));
    // One character set for both views, kept in the settings.
    const bool cp1251 = c.settings.ReadString("Preview", "CharacterSet", "ASCII") == "1251";
    for (HexView* view : {flashPreview_, eepromPreview_}) {
        view->SetCharacterSet(cp1251 ? CharacterSet::Cp1251 : CharacterSet::Ascii);
        connect(view, &HexView::characterSetChosen, this, [this](CharacterSet set) {
            flashPreview_->SetCharacterSet(set);
            eepromPreview_->SetCharacterSet(set);
            controller_->settings.WriteString("Preview", "CharacterSet",
                                              set == CharacterSet::Cp1251 ? "1251" : "ASCII");
        });
    }
    PlacePreviews();
}

void MainWindow::ShowVerifyDifferences(bool eeprom)
{
    Controller& c = *controller_;
    if (c.LastVerifyMismatchCount <= 0 || unattended_) {
        if (mismatchList_)
            mismatchList_->window()->hide();
        return;
    }
    if (!mismatchList_) {
        auto* window = new QDialog(this, Qt::Tool);
        window->setObjectName(QStringLiteral("verifyDifferences"));
        mismatchList_ = new MismatchList(window);
        auto* layout = new QVBoxLayout(window);
        layout->addWidget(mismatchList_);
    }
    mismatchList_->SetView(eeprom ? eepromPreview_ : flashPreview_);
    mismatchList_->SetMismatches(c.LastVerifyMismatches, c.LastVerifyMismatchCount);
    mismatchList_->window()->setWindowTitle(mismatchList_->windowTitle());
    mismatchList_->window()->show();
}

void MainWindow::PlacePreviews()
{
    if (flashPreview_)
        flashPreview_->setGeometry(flashPlaceholder_->geometry());
    if (eepromPreview_)
        eepromPreview_->setGeometry(eepromPlaceholder_->geometry());
}

// ---- Menu -------------------------------------------------------------------

void MainWindow::RebuildMenu()
{
    auto* bar = new QMenuBar;
    QMenu* project = bar->addMenu(QStringLiteral("&Project"));
    AddCommand(project, kIdProjectNew, QStringLiteral("&New"));
    AddCommand(project, kIdProjectOpen, QStringLiteral("&Open..."));
    AddCommand(project, kIdProjectReload, QStringLiteral("&Reload"));
    AddCommand(project, kIdProjectSave, QStringLiteral("&Save"));
    AddCommand(project, kIdProjectSaveAs, QStringLiteral("Save &As..."));
    AddCommand(project, kIdProjectClose, QStringLiteral("&Close"));
    project->addSeparator();
    AddCommand(project, kIdAutoProgram, QStringLiteral("Auto-&Program"));
    project->addSeparator();
    QAction* placeholder = AddCommand(project, kIdRecentPlaceholder, QStringLiteral("Recent Projects"));
    placeholder->setEnabled(false);
    project->addSeparator();
    AddCommand(project, kIdExit, QStringLiteral("&Exit"));

    auto bufferMenu = [bar](const QString& title, bool eeprom) {
        QMenu* m = bar->addMenu(title);
        AddCommand(m, eeprom ? kIdEepromLoad : kIdFlashLoad, QStringLiteral("&Load..."));
        AddCommand(m, eeprom ? kIdEepromLoadAt : kIdFlashLoadAt,
                   eeprom ? QStringLiteral("Load &At...") : QStringLiteral("Load A&t..."));
        AddCommand(m, eeprom ? kIdEepromReload : kIdFlashReload, QStringLiteral("&Reload..."));
        AddCommand(m, eeprom ? kIdEepromSave : kIdFlashSave, QStringLiteral("Save"));
        AddCommand(m, eeprom ? kIdEepromSaveAs : kIdFlashSaveAs, QStringLiteral("Save &As..."));
        AddCommand(m, eeprom ? kIdEepromClose : kIdFlashClose, QStringLiteral("Close"));
        m->addSeparator();
        AddCommand(m, eeprom ? kIdEepromProgram : kIdFlashProgram, QStringLiteral("&Program"));
        AddCommand(m, eeprom ? kIdEepromVerify : kIdFlashVerify, QStringLiteral("&Verify"));
        AddCommand(m, eeprom ? kIdEepromRead : kIdFlashRead, QStringLiteral("&Read"));
    };
    bufferMenu(QStringLiteral("&Flash"), false);
    bufferMenu(QStringLiteral("&Eeprom"), true);

    QMenu* settings = bar->addMenu(QStringLiteral("&Settings"));
    AddCommand(settings, kIdProjectSettings, QStringLiteral("&Project Settings..."));
    AddCommand(settings, kIdLockFuseBits, QStringLiteral("&Lock&&Fuse Bits..."));
    settings->addSeparator();
    AddCommand(settings, kIdInterfaceSettings, QStringLiteral("&Interface Settings..."));
    settings->addSeparator();
    AddCommand(settings, kIdSelectLanguage, QStringLiteral("Select &Language..."));
    settings->addSeparator();
    AddCommand(settings, kIdUpdateFirmware, QStringLiteral("&Update firmware version..."));

    QMenu* advanced = bar->addMenu(QStringLiteral("&Advanced"));
    AddCommand(advanced, kIdBlankCheck, QStringLiteral("&Empty Check..."));
    AddCommand(advanced, kIdReadSignature, QStringLiteral("&Read Signature..."));
    advanced->addSeparator();
    AddCommand(advanced, kIdReadCalibration, QStringLiteral("Read &Calibration Bytes..."));
    advanced->addSeparator();
    AddCommand(advanced, kIdProgrammerInfo, QStringLiteral("&Programmer Info..."));

    // Help stands at the right end of the bar.
    bar->addSeparator();
    RightAlignMenusAfterSeparator(bar);
    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    AddCommand(help, kIdGuide, QStringLiteral("&Guide"));
    help->addSeparator();
    AddCommand(help, kIdAbout, QStringLiteral("About ZELKO Program..."));

    TranslateMenuBar(bar);

    // The recent projects replace the placeholder, in slot order, up to the
    // first empty slot.
    if (controller_ && controller_->recentProjects[0] != kUnspecified) {
        for (int slot = 0; slot < 8; ++slot) {
            const std::string& path = controller_->recentProjects[static_cast<size_t>(slot)];
            if (path == kUnspecified || path.empty())
                break;
            auto* item = new QAction(MenuText(path), project);
            SetCommandId(item, kIdRecentFirst + slot);
            project->insertAction(placeholder, item);
        }
        project->removeAction(placeholder);
        delete placeholder;
    }

    connect(bar, &QMenuBar::triggered, this, [this](QAction* a) {
        const int id = CommandId(a);
        if (id >= 0)
            ExecuteCommand(id);
    });
    // The old bar may be the sender of the command that rebuilds it; Qt
    // deletes it later.
    setMenuBar(bar);
    if (controller_)
        UpdateControls();
}

void MainWindow::TranslateDialog()
{
    TranslateMenuBar(menuBar());
    TranslateWidgets(this, 102);
    FitButtonCaptions();
}

void MainWindow::FitButtonCaptions()
{
    // A caption longer than its button (some Russian ones) gets a smaller
    // font rather than losing its ends.
    for (QPushButton* b : client_->findChildren<QPushButton*>()) {
        b->setFont(QFont());
        QFont f = b->font();
        const QString text = QString(b->text()).remove(QLatin1Char('&'));
        const int room = b->width() - 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin) - 2;
        while (QFontMetrics(f).horizontalAdvance(text) > room && f.pointSizeF() > 6.0)
            f.setPointSizeF(f.pointSizeF() - 0.5);
        if (f != b->font())
            b->setFont(f);
    }
}

// ---- Start-up -------------------------------------------------------------

MainWindow::StartMode MainWindow::InitDialog(const std::vector<std::string>& tokens)
{
    Controller& c = *controller_;
    c.ShowStatus(Translate(1016));
    c.LoadRecentProjects();
    c.LoadSettings();
    // A settings file that is there but cannot be used is named, with why,
    // before anything falls back on the defaults.
    if (!c.settingsNotice.empty()) {
        c.ShowStatus(c.settingsNotice);
        if (unattended_)
            std::fprintf(stderr, "zelko: %s\n", c.settingsNotice.c_str());
        else
            c.ReportMessage(c.settingsNotice);
    }
    if (c.comPort == 0 && !unattended_)
        RunInterfaceSettings(true);
    c.SaveSettings();

    for (MemoryBuffer* b : {&c.flashBuffer, &c.eepromBuffer}) {
        b->CloseBuffer();
        b->RefreshPreview();
        b->RewriteLabel();
    }
    PlacePreviews();
    FillDeviceCombos();

    std::string remembered = kUnspecified;
    if (c.settings.ReadInt("Recent", "LoadMostRecent", 0) != 0)
        remembered = c.settings.ReadString("Recent", "Project1", kUnspecified);
    std::string project = tokens.size() >= 2 ? tokens[1] : std::string(kUnspecified);
    const std::string option = tokens.size() >= 3 ? tokens[2] : std::string();
    if (option.empty() && project == kUnspecified && remembered != kUnspecified)
        project = remembered;

    StartMode mode = StartMode::Interactive;
    if (project != kUnspecified) {
        c.AddRecentProject(project);
        if (option == "-autoprogram")
            mode = StartMode::AutoProgram;
        else if (option == "-quietautoprogram")
            mode = StartMode::QuietAutoProgram;
        // An auto-program run loads the project itself, as an unattended run
        // loads it (see RunStartupAutoProgram).
        if (mode == StartMode::Interactive)
            c.LoadProject(project);
    }
    startupProject_ = project;
    startupQuiet_ = mode == StartMode::QuietAutoProgram;

    {
        const QSignalBlocker block(sckCombo_);
        sckCombo_->clear();
        sckCombo_->addItems(SpiPeriodTexts());
        sckCombo_->setCurrentIndex(c.projectSettings.SPIPeriod);
    }
    setAcceptDrops(true);
    TranslateDialog();
    SelectDevice(c.projectSettings.DeviceIndex);
    UpdateControls();  // the device controls too
    return mode;
}

bool MainWindow::RunStartupAutoProgram()
{
    bool ok = false;
    Guarded([&] {
        // DONE, by the run's verdict and by the outcome it left.
        ok = controller_->RunCommandLineAutoProgram(startupProject_, startupQuiet_) &&
             controller_->LastOutcome == CommandOutcome::Done;
    });
    exitCode_ = ok ? 0 : 1;
    // A quiet run whose log.txt could not be written (a read-only folder, a
    // full disk) would leave its verdict nowhere but the exit status.
    if (startupQuiet_) {
        const std::string failure =
            controller_->messages.QuietLogFailure(controller_->AutoProgramVerdictLine());
        if (!failure.empty())
            std::fprintf(stderr, "zelko: %s\n", failure.c_str());
    }
    return ok;
}

// ---- State of the controls ------------------------------------------------

void MainWindow::UpdateControls()
{
    OnUiThread([this] {
        if (!controller_ || !groupCombo_)
            return;
        Controller& c = *controller_;
        const ProjectSettings& p = c.projectSettings;
        if (groupCombo_->count() > 0 && CurrentDeviceIndex() != p.DeviceIndex)
            ShowProjectSelection();
        setWindowTitle(FromCore(p.ProjectFile) + (p.Modified ? QStringLiteral("*") : QString()) +
                       QStringLiteral(" - ") + Tr(1016));

        const DeviceRecord& d = DeviceAt(p.DeviceIndex);
        auto enable = [this](int id, bool on) {
            if (QWidget* w = FindControl(client_, id))
                w->setEnabled(on);
        };
        enable(kIdFlashRead, d.flashSize != 0);
        enable(kIdEepromRead, d.eepromSize != 0);
        const bool eepromReady = d.eepromSize != 0 && c.eepromBuffer.HasData();
        enable(kIdEepromProgram, eepromReady);
        enable(kIdEepromVerify, eepromReady);
        const bool flashReady = c.flashBuffer.HasData();
        enable(kIdFlashProgram, flashReady);
        enable(kIdFlashVerify, flashReady);
        enable(kIdChipErase, true);
        enable(kIdAutoProgram, true);
        enable(kIdBlankCheck, true);
        RefreshDeviceControls();
    });
}

void MainWindow::RefreshDeviceControls()
{
    const DeviceRecord& d = DeviceAt(controller_->projectSettings.DeviceIndex);
    if (QAction* calibration = FindAction(menuBar(), kIdReadCalibration))
        calibration->setEnabled(d.calibrationCount != 0);
    const bool signatureReadable = d.interfaceKind == kInterfaceAvr ||
                                   d.interfaceKind == kInterfaceAt89s ||
                                   d.interfaceKind == kInterfaceAt89s8253;
    if (QWidget* b = FindControl(client_, kIdReadSignatureButton))
        b->setEnabled(signatureReadable);
}

void MainWindow::MarkProjectModified()
{
    controller_->MarkProjectModified();
}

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
    if (index < 0 || index >= kDeviceCount)
        return;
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
    const ProjectSettings& p = controller_->projectSettings;
    SelectDevice(p.DeviceIndex);
    if (sckCombo_->count() > 0 && sckCombo_->currentIndex() != p.SPIPeriod) {
        const QSignalBlocker block(sckCombo_);
        sckCombo_->setCurrentIndex(p.SPIPeriod);
    }
}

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
    ProjectSettings& p = controller_->projectSettings;
    const int a = CurrentDeviceIndex();
    if (a >= 0 && a != p.DeviceIndex) {
        const int previous = p.DeviceIndex;
        p.DeviceIndex = a;
        controller_->LockFuseFollowDevice(previous);
        MarkProjectModified();
    }
    UpdateControls();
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
    const int previous = controller_->projectSettings.DeviceIndex;
    controller_->projectSettings.DeviceIndex = DeviceInGroup(g, 0);
    controller_->LockFuseFollowDevice(previous);
    OnDeviceChanged();
}

void MainWindow::OnSckChanged()
{
    if (sckCombo_->currentIndex() >= 0)
        controller_->projectSettings.SPIPeriod = sckCombo_->currentIndex();
}

void MainWindow::OnIncrement()
{
    MarkProjectModified();
    controller_->projectSettings.AutoIncrement = incrementBox_->isChecked();
}

void MainWindow::OnInvert()
{
    controller_->projectSettings.FlashInvert = invertBox_->isChecked();
    MarkProjectModified();
    flashPreview_->SetSwapBytes(invertBox_->isChecked());
    flashPreview_->Refresh();
}

QString MainWindow::StatusText() const
{
    return statusLine_->text();
}

// ---- Commands ---------------------------------------------------------------

bool MainWindow::Guarded(const std::function<void()>& command)
{
    if (busy_ > 0) {
        // A command is running (its dialog or box has the user's attention):
        // nothing may enter the core beside it.
        return false;
    }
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
        controller_->ErrorBox(Translate(1019));
    }
    return true;
}

bool MainWindow::ExecuteCommand(int id)
{
    Controller& c = *controller_;
    std::function<void()> command;
    switch (id) {
    case kIdProjectNew: command = [&c] { c.OnProjectNew(); }; break;
    case kIdProjectOpen: command = [&c] { c.OnProjectOpen(); }; break;
    case kIdProjectReload: command = [&c] { c.OnProjectReload(); }; break;
    case kIdProjectSave: command = [&c] { c.OnProjectSave(); }; break;
    case kIdProjectSaveAs: command = [&c] { c.OnProjectSaveAs(); }; break;
    case kIdProjectClose: command = [&c] { c.OnProjectClose(); }; break;
    case kIdAutoProgram: command = [&c] { c.RunAutoProgram(false); }; break;
    case kIdExit:
        // Closing is not a command of the core: the close event decides.
        if (busy_ > 0)
            return false;
        close();
        return true;
    case kIdFlashLoad: command = [&c] { c.OnLoad(false); }; break;
    case kIdEepromLoad: command = [&c] { c.OnLoad(true); }; break;
    case kIdFlashLoadAt: command = [&c] { c.OnLoadAt(false); }; break;
    case kIdEepromLoadAt: command = [&c] { c.OnLoadAt(true); }; break;
    case kIdFlashReload: command = [&c] { c.OnReload(false); }; break;
    case kIdEepromReload: command = [&c] { c.OnReload(true); }; break;
    case kIdFlashSave: command = [&c] { c.OnSave(false); }; break;
    case kIdEepromSave: command = [&c] { c.OnSave(true); }; break;
    case kIdFlashSaveAs: command = [&c] { c.OnSaveAs(false); }; break;
    case kIdEepromSaveAs: command = [&c] { c.OnSaveAs(true); }; break;
    case kIdFlashClose: command = [&c] { c.OnClose(false); }; break;
    case kIdEepromClose: command = [&c] { c.OnClose(true); }; break;
    case kIdFlashProgram: command = [&c] { c.OnProgramFlash(); }; break;
    case kIdFlashVerify:
        command = [&c, this] {
            c.OnVerifyFlash();
            ShowVerifyDifferences(false);
        };
        break;
    case kIdFlashRead: command = [&c] { c.OnReadFlash(); }; break;
    case kIdEepromProgram: command = [&c] { c.OnProgramEeprom(); }; break;
    case kIdEepromVerify:
        command = [&c, this] {
            c.OnVerifyEeprom();
            ShowVerifyDifferences(true);
        };
        break;
    case kIdEepromRead: command = [&c] { c.OnReadEeprom(); }; break;
    case kIdChipErase: command = [&c] { c.OnChipErase(); }; break;
    case kIdBlankCheck: command = [&c] { c.OnBlankCheck(); }; break;
    case kIdReadSignature:
    case kIdReadSignatureButton: command = [&c] { c.OnReadSignature(); }; break;
    case kIdReadCalibration: command = [&c] { c.OnReadCalibration(); }; break;
    case kIdProgrammerInfo: command = [&c] { c.OnProgrammerInfo(); }; break;
    case kIdProjectSettings: command = [this] { OnProjectSettings(); }; break;
    case kIdLockFuseBits: command = [this] { OnLockFuseBits(); }; break;
    case kIdInterfaceSettings: command = [this] { RunInterfaceSettings(false); }; break;
    case kIdUpdateFirmware: command = [this] { OnUpdateFirmware(); }; break;
    case kIdSelectLanguage: command = [this] { OnLanguage(); }; break;
    case kIdGuide: command = [this] { OnGuide(); }; break;
    case kIdAbout: command = [this] { OnAbout(); }; break;
    default:
        if (id >= kIdRecentFirst && id <= kIdRecentLast) {
            command = [this, id] { OnRecentProject(id - kIdRecentFirst); };
            break;
        }
        return false;
    }
    return Guarded(command);
}

void MainWindow::OnRecentProject(int slot)
{
    Controller& c = *controller_;
    // A copy: the list is reordered before the project loads.
    const std::string path = c.recentProjects[static_cast<size_t>(slot)];
    if (path.empty() || path == kUnspecified)
        return;
    c.AddRecentProject(path);
    c.LoadProject(path);
    c.settings.WriteInt("Recent", "LoadMostRecent", 1);
    ShowProjectSelection();
}

void MainWindow::DropFiles(const QStringList& paths, const QPoint& pos)
{
    if (paths.size() != 1)
        return;
    Guarded([&] {
        Controller& c = *controller_;
        const QString path = paths.constFirst();
        const QString name = QFileInfo(path).fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot == 0)
            return;
        const QString ext = (dot < 0 ? name : name.mid(dot + 1)).toLower();
        if (ext == QLatin1String("zi1") || ext == QLatin1String("zk2") ||
            ext == QLatin1String("zelko")) {
            // Exactly what Project > Open does with this name: the recent
            // list, the device and SPI period lists, the status line.
            pendingProjectName_ = ToLocalPath(path);
            c.OnProjectOpen();
            pendingProjectName_.reset();
            ShowProjectSelection();
            return;
        }
        const QPoint at = client_->mapFrom(this, pos);
        MemoryBuffer* target = nullptr;
        if (flashPlaceholder_->geometry().contains(at))
            target = &c.flashBuffer;
        else if (eepromPlaceholder_->geometry().contains(at))
            target = &c.eepromBuffer;
        if (!target) {
            Beep();
            return;
        }
        if (c.LoadFile(*target, ToLocalPath(path)))
            c.ReportLength(*target);
    });
}

// ---- Dialogs of this window ----------------------------------------------

void MainWindow::OnLanguage()
{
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
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        out.push_back((self.parent_path() / kGuideName).string());
        out.push_back((self.parent_path() / ".." / "share" / "zelko" / kGuideName).string());
    }
    return out;
}

void MainWindow::OnGuide()
{
    for (const std::string& candidate : guideCandidates_) {
        QFile file(QFile::decodeName(candidate.c_str()));
        if (file.open(QIODevice::ReadOnly)) {
            file.close();
            const QString path = QFileInfo(file).absoluteFilePath();
            // No program on this desktop opens it: the guide's own window.
            if (!openDocument(path))
                (new GuideViewer(path, this))->show();
            return;
        }
    }
    controller_->ReportMessage(Format(1199, kGuideName));
}

// ---- Settings dialogs --------------------------------------------------------

bool MainWindow::RunInterfaceSettings(bool atStartup)
{
    return gui::RunInterfaceSettings(*controller_, this, atStartup);
}

void MainWindow::OnProjectSettings()
{
    Controller& c = *controller_;
    const std::optional<int> device = gui::RunProjectSettings(c, this);
    if (!device)
        return;
    IncrementChanged(c.projectSettings.AutoIncrement);
    MarkProjectModified();
    // The lists show the chosen device before OnDeviceChanged() takes it from
    // them; the SCK list follows the project there too.
    SelectDevice(*device);
    OnDeviceChanged();
}

void MainWindow::OnLockFuseBits()
{
    gui::RunLockFuseBits(*controller_, this);
}

void MainWindow::OnAdvancedBoardSettings()
{
    gui::RunAdvancedBoardSettings(*controller_, this);
}

void MainWindow::OnUpdateFirmware()
{
    controller_->OnUpdateFirmware();
}

std::optional<bool> MainWindow::ConfirmFirmwareUpdate(const std::string& currentVersion,
                                                   const std::string& newVersion,
                                                   const std::string& imageText)
{
    // Nobody to ask: the board keeps the firmware it has.
    if (unattended_)
        return false;
    bool update = false;
    OnUiThread([&] {
        FirmwareUpdateDialog dialog(this);
        dialog.currentVersion = FromCore(currentVersion);
        dialog.newVersion = FromCore(newVersion);
        dialog.imageText = FromCore(imageText);
        update = dialog.exec() == QDialog::Accepted;
    });
    return update;
}

// ---- Window events ------------------------------------------------------------

void MainWindow::WatchStopSignals()
{
    InstallStopSignals();
    if (stopNotifier_ || StopSignalFd() < 0)
        return;
    stopNotifier_ = new QSocketNotifier(StopSignalFd(), QSocketNotifier::Read, this);
    connect(stopNotifier_, &QSocketNotifier::activated, this, [this] { OnStopSignal(); });
    if (StopRequested())
        QTimer::singleShot(0, this, [this] { OnStopSignal(); });
}

void MainWindow::OnStopSignal()
{
    char bytes[16];
    while (::read(StopSignalFd(), bytes, sizeof bytes) > 0) {
    }
    if (!StopRequested() || stopping_)
        return;
    stopping_ = true;
    CloseForStop();
}

void MainWindow::CloseForStop()
{
    // A transfer's progress window cancels it by itself; any other dialog or
    // box gets the answer Escape gives.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != this && !qobject_cast<OperationDialog*>(modal)) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
    if (busy_ > 0 || (modal && modal != this)) {
        QTimer::singleShot(100, this, [this] { CloseForStop(); });
        return;
    }
    controller_->ShowStatus(Format(kStopSignalReceived, StopSignalName()));
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A running command owns the port and the buffers: the window stays.
    if (busy_ > 0) {
        event->ignore();
        return;
    }
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        paths << (url.isLocalFile() ? url.toLocalFile() : url.toString());
    event->acceptProposedAction();
    DropFiles(paths, event->position().toPoint());
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        Guarded([this] { OnAdvancedBoardSettings(); });
        return;
    }
    QMainWindow::mouseDoubleClickEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == client_ && event->type() == QEvent::Resize) {
        anchors_.Apply(client_->size());
        PlacePreviews();
    } else if (watched == statusLine_ && event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ExecuteCommand(kIdProjectSettings);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- The core's user interface ---------------------------------------------

void MainWindow::ShowStatusLine(const std::string& text)
{
    OnUiThread([this, &text] { statusLine_->setText(FromCore(text)); });
}

int MainWindow::RunBox(QMessageBox& box)
{
    // Over the wait cursor of a command, the box is answered with the arrow.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    emit messageBoxOpened(&box);
    const int answer = box.exec();
    QGuiApplication::restoreOverrideCursor();
    return answer;
}

void MainWindow::ShowBox(const std::string& text, const std::string& title, BoxIcon icon)
{
    if (unattended_) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    OnUiThread([&] {
        QWidget* parent = operationDialog_ ? static_cast<QWidget*>(operationDialog_) : this;
        QMessageBox box(QtIcon(icon), FromCore(title), FromCore(text), QMessageBox::Ok, parent);
        RunBox(box);
    });
}

bool MainWindow::AskYesNo(const std::string& text, const std::string& title, BoxIcon icon,
                       bool defaultYes)
{
    if (unattended_) {
        std::fprintf(stderr, "%s\n  -> No (unattended)\n", text.c_str());
        return false;
    }
    const bool fromWorker = QThread::currentThread() != thread();
    bool yes = false;
    OnUiThread([&] {
        QWidget* parent = operationDialog_ ? static_cast<QWidget*>(operationDialog_) : this;
        QMessageBox box(QtIcon(icon), FromCore(title), FromCore(text),
                        QMessageBox::Yes | QMessageBox::No, parent);
        box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        if (fromWorker)
            workerQuestion_ = &box;
        yes = RunBox(box) == QMessageBox::Yes;
        workerQuestion_ = nullptr;
    });
    return yes;
}

bool MainWindow::AskOkCancel(const std::string& text, const std::string& title)
{
    if (unattended_) {
        std::fprintf(stderr, "%s\n  -> Cancel (unattended)\n", text.c_str());
        return false;
    }
    const bool fromWorker = QThread::currentThread() != thread();
    bool ok = false;
    OnUiThread([&] {
        QWidget* parent = operationDialog_ ? static_cast<QWidget*>(operationDialog_) : this;
        QMessageBox box(QMessageBox::Warning, FromCore(title), FromCore(text),
                        QMessageBox::Ok | QMessageBox::Cancel, parent);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        if (fromWorker)
            workerQuestion_ = &box;
        ok = RunBox(box) == QMessageBox::Ok;
        workerQuestion_ = nullptr;
    });
    return ok;
}

void MainWindow::SetWaitCursor(bool busy)
{
    OnUiThread([this, busy] {
        if (busy) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            ++waitCursors_;
        } else if (waitCursors_ > 0) {
            QGuiApplication::restoreOverrideCursor();
            --waitCursors_;
        }
    });
}

void MainWindow::ProgressBegin(const std::string& caption, const std::string& text)
{
    OnUiThread([&] {
        if (operationDialog_)
            operationDialog_->Begin(FromCore(caption), FromCore(text));
    });
}

void MainWindow::ProgressPercent(int percent, const std::string& text)
{
    OnUiThread([&] {
        if (operationDialog_)
            operationDialog_->SetPercent(percent, FromCore(text));
    });
}

void MainWindow::ProgressBytes(int64_t done, int64_t total)
{
    OnUiThread([&] {
        if (operationDialog_)
            operationDialog_->SetBytes(done, total);
    });
}

void MainWindow::ProgressHideCancel()
{
    OnUiThread([this] {
        if (operationDialog_)
            operationDialog_->HideCancel();
    });
}

void MainWindow::RunOperation(OperationControl& op)
{
    // The worker's calls come in as queued events: this thread keeps an event
    // loop running until the worker has finished.
    auto waitWithLoop = [&op, this] {
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(OperationDialog::kPollMs);
        bool stopSeen = false;
        connect(&poll, &QTimer::timeout, &loop, [&] {
            // SIGTERM or SIGINT: the same as Cancel.
            if (StopRequested() && !stopSeen && !op.Finished()) {
                stopSeen = true;
                op.RequestCancel();
            }
            if (op.Finished())
                loop.quit();
        });
        poll.start();
        if (!op.Finished())
            loop.exec();
    };
    if (unattended_) {
        waitWithLoop();
        return;
    }
    OperationDialog dialog(op, this);
    operationDialog_ = &dialog;
    // A question the worker is waiting on would keep it from ever seeing the
    // cancel: it gets its negative answer.
    connect(&dialog, &OperationDialog::cancelRequested, this, [this] {
        if (workerQuestion_) {
            if (QAbstractButton* escape = workerQuestion_->escapeButton())
                escape->click();
        }
    });
    emit operationDialogOpened(&dialog);
    dialog.exec();
    operationDialog_ = nullptr;
    if (!op.Finished())
        waitWithLoop();
}

std::optional<std::string> MainWindow::AskFileName(FileRequest what, bool eeprom,
                                                const std::string& initial)
{
    if (what == FileRequest::OpenProject && pendingProjectName_) {
        std::optional<std::string> name = std::move(pendingProjectName_);
        pendingProjectName_.reset();
        return name;
    }
    if (unattended_)
        return std::nullopt;
    std::optional<std::string> name;
    OnUiThread([&] {
        if (fileNames_)
            name = fileNames_(what, eeprom, initial);
        else
            name = RunFileDialog(this, FileDialogFor(what, eeprom), initial);
    });
    return name;
}

std::optional<long long> MainWindow::AskLoadAddress(int proposal)
{
    if (unattended_)
        return std::nullopt;
    std::optional<long long> start;
    OnUiThread([&] {
        LoadAddressDialog dialog(proposal, this);
        if (dialog.exec() == QDialog::Accepted)
            start = dialog.StartAddress();
    });
    return start;
}

void MainWindow::DeviceSelected(int /*deviceIndex*/)
{
    OnUiThread([this] { ShowProjectSelection(); });
}

void MainWindow::InvertChanged(bool on)
{
    OnUiThread([this, on] {
        const QSignalBlocker block(invertBox_);
        invertBox_->setChecked(on);
        if (flashPreview_) {
            flashPreview_->SetSwapBytes(on);
            flashPreview_->Refresh();
        }
    });
}

void MainWindow::IncrementChanged(bool on)
{
    OnUiThread([this, on] {
        const QSignalBlocker block(incrementBox_);
        incrementBox_->setChecked(on);
    });
}

void MainWindow::RecentProjectsChanged()
{
    OnUiThread([this] { RebuildMenu(); });
}

void MainWindow::Beep()
{
    OnUiThread([] { QApplication::beep(); });
}

}  // namespace zelko::gui
