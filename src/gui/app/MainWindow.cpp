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
    RebuildMenu();
    SizeDevicePicker();
    viewSplitter_->setSizes({500, 160, 110});

    // The first size: the layout's own, with room for the hex view's full rows
    // and a few more of them, within the screen; the smallest is what the
    // layouts need, far below that.
    QSize start = sizeHint().expandedTo(QSize(0, 0));
    start.setHeight(std::max(start.height(), flashPreview_->sizeHint().height() + 380));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        start = start.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(start);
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

QPushButton* MainWindow::AddButton(int id, const QString& caption)
{
    auto* b = new QPushButton(caption, client_);
    b->setAutoDefault(false);
    // A click leaves the keyboard focus where it was, so Enter never repeats
    // the last command.
    b->setFocusPolicy(Qt::TabFocus);
    SetControlId(b, id);
    connect(b, &QPushButton::clicked, this, [this, id] { ExecuteCommand(id); });
    return b;
}

void MainWindow::CreateControls()
{
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    setCentralWidget(client_);

    auto group = [this](int id, const QString& caption) {
        auto* g = new QGroupBox(caption, client_);
        SetControlId(g, id);
        return g;
    };
    auto fileLabel = [this](int id) {
        auto* l = new QLabel(FromCore(kUnspecified), client_);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setTextInteractionFlags(Qt::NoTextInteraction);
        // A long path must not widen the window: it is cut, and shown whole
        // in the tooltip.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        l->setMinimumWidth(80);
        SetControlId(l, id);
        return l;
    };
    auto check = [this](int id, const QString& caption) {
        auto* c = new QCheckBox(caption, client_);
        SetControlId(c, id);
        return c;
    };
    auto combo = [this](int id) {
        auto* c = new QComboBox(client_);
        c->setMaxVisibleItems(20);
        SetControlId(c, id);
        return c;
    };
    // The area a hex view fills: the drop target of its buffer.
    auto viewArea = [this](int id) {
        auto* f = new QWidget(client_);
        auto* l = new QVBoxLayout(f);
        l->setContentsMargins(0, 0, 0, 0);
        SetControlId(f, id);
        return f;
    };
    // One buffer's group: its file label, check box and file buttons above its
    // hex view.
    auto bufferGroup = [&](QGroupBox* g, QLabel* label, QCheckBox* box, int loadId, int reloadId,
                           QWidget* area) {
        auto* row = new QHBoxLayout;
        row->addWidget(label, 1);
        row->addWidget(box);
        for (QPushButton* b : {AddButton(loadId, QStringLiteral(">>")),
                               AddButton(reloadId, QStringLiteral("!"))}) {
            b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            b->setFixedWidth(std::max(b->sizeHint().height() * 3 / 2,
                                      b->fontMetrics().horizontalAdvance(QStringLiteral(">>")) + 16));
            row->addWidget(b);
        }
        auto* v = new QVBoxLayout(g);
        v->addLayout(row);
        v->addWidget(area, 1);
    };

    flashGroup_ = group(kIdFlashGroup, QStringLiteral("Flash"));
    eepromGroup_ = group(kIdEepromGroup, QStringLiteral("EEPROM"));
    deviceGroup_ = group(kIdDeviceGroup, QStringLiteral("Device"));

    flashLabel_ = fileLabel(kIdFlashLabel);
    invertBox_ = check(kIdInvert, QStringLiteral("Inv"));
    flashPlaceholder_ = viewArea(kIdPlaceholderFlash);
    bufferGroup(flashGroup_, flashLabel_, invertBox_, kIdFlashLoad, kIdFlashReload, flashPlaceholder_);

    eepromLabel_ = fileLabel(kIdEepromLabel);
    incrementBox_ = check(kIdIncrement, QStringLiteral("Inc"));
    eepromPlaceholder_ = viewArea(kIdPlaceholderEeprom);
    bufferGroup(eepromGroup_, eepromLabel_, incrementBox_, kIdEepromLoad, kIdEepromReload,
                eepromPlaceholder_);

    // Every message of the session, newest last: the status line shows one.
    messagePane_ = new QPlainTextEdit(client_);
    messagePane_->setObjectName(QStringLiteral("messagePane"));
    messagePane_->setReadOnly(true);
    messagePane_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    messagePane_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    messagePane_->setMaximumBlockCount(10000);

    // The Flash view gets the growth; the EEPROM view and the messages keep
    // what the user gives them.
    viewSplitter_ = new QSplitter(Qt::Vertical, client_);
    viewSplitter_->setObjectName(QStringLiteral("viewSplitter"));
    viewSplitter_->setChildrenCollapsible(false);
    viewSplitter_->addWidget(flashGroup_);
    viewSplitter_->addWidget(eepromGroup_);
    viewSplitter_->addWidget(messagePane_);
    viewSplitter_->setStretchFactor(0, 1);
    viewSplitter_->setStretchFactor(1, 0);
    viewSplitter_->setStretchFactor(2, 0);

    statusLine_ = new QLabel(QStringLiteral("Please wait..."), client_);
    statusLine_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusLine_->setAlignment(Qt::AlignCenter);
    statusLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    statusLine_->setMinimumWidth(120);
    statusLine_->setCursor(Qt::PointingHandCursor);
    statusLine_->installEventFilter(this);
    SetControlId(statusLine_, kIdStatusLine);
    sckCombo_ = combo(kIdSckCombo);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(statusLine_, 1);
    bottom->addWidget(sckCombo_);
    // The verdict of the last auto-program, until the next one; a click
    // puts it away.
    banner_ = new QLabel(client_);
    banner_->setObjectName(QStringLiteral("autoProgramBanner"));
    banner_->setAlignment(Qt::AlignCenter);
    banner_->setWordWrap(true);
    banner_->setMargin(6);
    banner_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    QFont big = banner_->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.8);
    banner_->setFont(big);
    banner_->hide();
    banner_->installEventFilter(this);
    auto* left = new QVBoxLayout;
    left->addWidget(banner_);
    left->addWidget(viewSplitter_, 1);
    left->addLayout(bottom);

    groupCombo_ = combo(kIdGroupCombo);
    deviceCombo_ = combo(kIdDeviceCombo);
    deviceSearch_ = new QLineEdit(client_);
    deviceSearch_->setObjectName(QStringLiteral("deviceSearch"));
    deviceSearch_->setClearButtonEnabled(true);
    auto* column = new QVBoxLayout(deviceGroup_);
    column->addWidget(groupCombo_);
    column->addWidget(deviceCombo_);
    column->addWidget(deviceSearch_);
    auto addButtons = [&](std::initializer_list<std::pair<int, const char*>> buttons) {
        column->addSpacing(6);
        for (const auto& [id, caption] : buttons)
            column->addWidget(AddButton(id, QString::fromLatin1(caption)));
    };
    addButtons({{kIdReadSignatureButton, "Read signature"},
                {kIdAutoProgram, "Autoprogram"},
                {kIdBlankCheck, "Blank check"}});
    addButtons({{kIdFlashProgram, "Program Flash"},
                {kIdFlashVerify, "Verify Flash"},
                {kIdFlashRead, "Read Flash"}});
    addButtons({{kIdEepromProgram, "Program Eeprom"},
                {kIdEepromRead, "Read Eeprom"},
                {kIdEepromVerify, "Verify Eeprom"}});
    column->addStretch(1);
    column->addWidget(AddButton(kIdChipErase, QStringLiteral("Chip erase")));
    // On a low screen the column scrolls rather than holding the window tall.
    auto* deviceScroll = new QScrollArea(client_);
    deviceScroll->setObjectName(QStringLiteral("deviceScroll"));
    deviceScroll->setWidget(deviceGroup_);
    deviceScroll->setWidgetResizable(true);
    deviceScroll->setFrameShape(QFrame::NoFrame);
    deviceScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    deviceScroll_ = deviceScroll;

    auto* main = new QHBoxLayout(client_);
    main->addLayout(left, 1);
    main->addWidget(deviceScroll);

    connect(groupCombo_, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { OnGroupChanged(); }); });
    connect(deviceCombo_, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { OnDeviceChanged(); }); });
    connect(sckCombo_, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { OnSckChanged(); }); });
    connect(invertBox_, &QCheckBox::clicked, this, [this] { Guarded([this] { OnInvert(); }); });
    connect(incrementBox_, &QCheckBox::clicked, this,
            [this] { Guarded([this] { OnIncrement(); }); });
    SetUpDeviceSearch();
}

void MainWindow::SetUpDeviceSearch()
{
    auto* completer = new QCompleter(this);
    auto* model = new QStringListModel(completer);
    completer->setModel(model);
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setMaxVisibleItems(15);
    deviceSearch_->setCompleter(completer);
    connect(deviceSearch_, &QLineEdit::textEdited, this, [this, model, completer](const QString& text) {
        QStringList names;
        for (int index : FindDevices(text.toStdString()))
            names << FromCore(DeviceAt(index).name);
        model->setStringList(names);
        if (!names.isEmpty())
            completer->complete();
    });
    auto choose = [this](const QString& name) {
        const std::vector<int> found = FindDevices(name.toStdString());
        if (found.empty())
            return;
        // The exact name when it is there, otherwise the best match.
        int index = found.front();
        for (int i : found)
            if (FromCore(DeviceAt(i).name).compare(name, Qt::CaseInsensitive) == 0)
                index = i;
        QTimer::singleShot(0, deviceSearch_, [this] { deviceSearch_->clear(); });
        Guarded([this, index] {
            SelectDevice(index);
            OnDeviceChanged();
        });
    };
    connect(completer, qOverload<const QString&>(&QCompleter::activated), this, choose);
    connect(deviceSearch_, &QLineEdit::returnPressed, this,
            [this, choose] { choose(deviceSearch_->text()); });
}

void MainWindow::SizeDevicePicker()
{
    // The list is as wide as the longest name of any group, so that the chosen
    // device is never cut.
    int widest = 0;
    const QFontMetrics fm(deviceCombo_->font());
    for (int i = 0; i < kDeviceCount; ++i)
        widest = std::max(widest, fm.horizontalAdvance(FromCore(DeviceAt(i).name)));
    for (int g = 0; g < kGroupCount; ++g)
        widest = std::max(widest, fm.horizontalAdvance(FromCore(GroupName(g))));
    QStyleOptionComboBox option;
    option.initFrom(deviceCombo_);
    const QSize box = deviceCombo_->style()->sizeFromContents(
        QStyle::CT_ComboBox, &option, QSize(widest, fm.height()), deviceCombo_);
    deviceCombo_->setMinimumWidth(box.width());
    groupCombo_->setMinimumWidth(box.width());
    // The column scrolls up and down only: never narrower than its buttons.
    deviceScroll_->setMinimumWidth(deviceGroup_->minimumSizeHint().width() +
                                   deviceScroll_->verticalScrollBar()->sizeHint().width());
}

void MainWindow::CreatePreviews()
{
    Controller& c = *controller_;
    flashPreview_ = new HexView(c.flashBuffer, flashPlaceholder_);
    eepromPreview_ = new HexView(c.eepromBuffer, eepromPlaceholder_);
    flashPreview_->setObjectName(QStringLiteral("flashPreview"));
    eepromPreview_->setObjectName(QStringLiteral("eepromPreview"));
    flashPlaceholder_->layout()->addWidget(flashPreview_);
    eepromPlaceholder_->layout()->addWidget(eepromPreview_);
    // The views may be small: they scroll.
    for (HexView* view : {flashPreview_, eepromPreview_})
        view->setMinimumSize(120, 3 * view->fontMetrics().height());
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

// ---- Menu -------------------------------------------------------------------

// Every command of the window: its id, the menu that carries it (none for a
// button of its own), its caption there (the menu translation table gives the
// other language), its shortcut, what it does, and when its button is enabled.
// The menu items themselves stay enabled, except Read Calibration Bytes.
struct MainWindow::CommandRow {
    enum class Menu { None, Project, Flash, Eeprom, Settings, Advanced, Help };
    enum class Enable { Always, FlashReadable, EepromReadable, FlashData, EepromData, Calibration, Signature };
    int id;
    Menu menu;
    const char* caption;
    const char* shortcut;
    void (*run)(MainWindow&);
    Enable enable = Enable::Always;
    bool separatorBefore = false;
};

std::span<const MainWindow::CommandRow> MainWindow::CommandTable()
{
    using M = CommandRow::Menu;
    using E = CommandRow::Enable;
    static const CommandRow kRows[] = {
        {kIdProjectNew, M::Project, "&New", "Ctrl+N", [](MainWindow& w) { w.CmdProjectNew(); }},
        {kIdProjectOpen, M::Project, "&Open...", "Ctrl+Shift+O", [](MainWindow& w) { w.CmdProjectOpen(); }},
        {kIdProjectReload, M::Project, "&Reload", "", [](MainWindow& w) { w.CmdProjectReload(); }},
        {kIdProjectSave, M::Project, "&Save", "Ctrl+Shift+S", [](MainWindow& w) { w.controller_->OnProjectSave(); }},
        {kIdProjectSaveAs, M::Project, "Save &As...", "", [](MainWindow& w) { w.controller_->OnProjectSaveAs(); }},
        {kIdProjectClose, M::Project, "&Close", "", [](MainWindow& w) { w.CmdProjectClose(); }},
        {kIdAutoProgram, M::Project, "Auto-&Program", "F9", [](MainWindow& w) { w.CmdAutoProgram(); },
         E::Always, true},
        {kIdRecentPlaceholder, M::Project, "Recent Projects", "", nullptr, E::Always, true},
        {kIdExit, M::Project, "&Exit", "Ctrl+Q", nullptr, E::Always, true},

        {kIdFlashLoad, M::Flash, "&Load...", "Ctrl+O", [](MainWindow& w) { w.CmdLoad(false); }},
        {kIdFlashLoadAt, M::Flash, "Load A&t...", "", [](MainWindow& w) { w.controller_->OnLoadAt(false); }},
        {kIdFlashReload, M::Flash, "&Reload...", "Ctrl+R", [](MainWindow& w) { w.CmdReload(false); }},
        {kIdFlashSave, M::Flash, "Save", "Ctrl+S", [](MainWindow& w) { w.controller_->OnSave(false); }},
        {kIdFlashSaveAs, M::Flash, "Save &As...", "", [](MainWindow& w) { w.controller_->OnSaveAs(false); }},
        {kIdFlashClose, M::Flash, "Close", "", [](MainWindow& w) { w.CmdCloseBuffer(false); }},
        {kIdFlashProgram, M::Flash, "&Program", "F5", [](MainWindow& w) { w.controller_->OnProgramFlash(); },
         E::FlashData, true},
        {kIdFlashVerify, M::Flash, "&Verify", "F6", [](MainWindow& w) { w.CmdVerify(false); },
         E::FlashData},
        {kIdFlashRead, M::Flash, "&Read", "F7", [](MainWindow& w) { w.CmdRead(false); }, E::FlashReadable},

        {kIdEepromLoad, M::Eeprom, "&Load...", "", [](MainWindow& w) { w.CmdLoad(true); }},
        {kIdEepromLoadAt, M::Eeprom, "Load &At...", "", [](MainWindow& w) { w.controller_->OnLoadAt(true); }},
        {kIdEepromReload, M::Eeprom, "&Reload...", "", [](MainWindow& w) { w.CmdReload(true); }},
        {kIdEepromSave, M::Eeprom, "Save", "", [](MainWindow& w) { w.controller_->OnSave(true); }},
        {kIdEepromSaveAs, M::Eeprom, "Save &As...", "", [](MainWindow& w) { w.controller_->OnSaveAs(true); }},
        {kIdEepromClose, M::Eeprom, "Close", "", [](MainWindow& w) { w.CmdCloseBuffer(true); }},
        {kIdEepromProgram, M::Eeprom, "&Program", "Shift+F5", [](MainWindow& w) { w.controller_->OnProgramEeprom(); },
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

        {kIdBlankCheck, M::Advanced, "&Empty Check...", "F8", [](MainWindow& w) { w.controller_->OnBlankCheck(); }},
        {kIdReadSignature, M::Advanced, "&Read Signature...", "Ctrl+I",
         [](MainWindow& w) { w.controller_->OnReadSignature(); }},
        {kIdReadCalibration, M::Advanced, "Read &Calibration Bytes...", "",
         [](MainWindow& w) { w.controller_->OnReadCalibration(); }, E::Calibration, true},
        {kIdProgrammerInfo, M::Advanced, "&Programmer Info...", "",
         [](MainWindow& w) { w.controller_->OnProgrammerInfo(); }, E::Always, true},

        {kIdGuide, M::Help, "&Guide", "F1", [](MainWindow& w) { w.OnGuide(); }},
        {kIdAbout, M::Help, "About ZELKO Program...", "", [](MainWindow& w) { w.OnAbout(); }, E::Always, true},

        // Buttons of their own.
        {kIdReadSignatureButton, M::None, "", "", [](MainWindow& w) { w.controller_->OnReadSignature(); },
         E::Signature},
        {kIdChipErase, M::None, "", "", [](MainWindow& w) { w.CmdChipErase(); }},
    };
    return kRows;
}

const MainWindow::CommandRow* MainWindow::FindCommand(int id)
{
    for (const CommandRow& row : CommandTable())
        if (row.id == id)
            return &row;
    return nullptr;
}

bool MainWindow::CommandEnabled(int id) const
{
    using E = CommandRow::Enable;
    const CommandRow* row = FindCommand(id);
    if (!row)
        return true;
    const Controller& c = *controller_;
    const DeviceRecord& d = DeviceAt(c.projectSettings.DeviceIndex);
    switch (row->enable) {
    case E::Always:
        return true;
    case E::FlashReadable:
        return d.flashSize != 0;
    case E::EepromReadable:
        return d.eepromSize != 0;
    case E::FlashData:
        return c.flashBuffer.HasData();
    case E::EepromData:
        return d.eepromSize != 0 && c.eepromBuffer.HasData();
    case E::Calibration:
        return d.calibrationCount != 0;
    case E::Signature:
        return d.interfaceKind == kInterfaceAvr || d.interfaceKind == kInterfaceAt89s ||
               d.interfaceKind == kInterfaceAt89s8253;
    }
    return true;
}

void MainWindow::RebuildMenu()
{
    using M = CommandRow::Menu;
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
        if (*row.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
        if (row.id == kIdRecentPlaceholder) {
            placeholder = action;
            action->setEnabled(false);
            continue;
        }
        const int id = row.id;
        connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
    }

    TranslateMenuBar(bar);

    // The recent projects replace the placeholder, in slot order, up to the
    // first empty slot.
    QMenu* project = menus[M::Project];
    if (controller_ && controller_->recentProjects[0] != kUnspecified && placeholder) {
        for (int slot = 0; slot < 8; ++slot) {
            const std::string& path = controller_->recentProjects[static_cast<size_t>(slot)];
            if (path == kUnspecified || path.empty())
                break;
            auto* item = new QAction(MenuText(path), project);
            const int id = kIdRecentFirst + slot;
            SetCommandId(item, id);
            connect(item, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
            project->insertAction(placeholder, item);
        }
        project->removeAction(placeholder);
        delete placeholder;
    }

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
    deviceSearch_->setPlaceholderText(Tr(msg::FindDevice));
    deviceSearch_->setToolTip(Tr(msg::FindDeviceTip));
    // Captions of the other language may be wider: one font for every button,
    // the column takes the width they need.
    SizeDevicePicker();
}

// ---- Start-up -------------------------------------------------------------

MainWindow::StartMode MainWindow::InitDialog(const std::vector<std::string>& tokens)
{
    Controller& c = *controller_;
    c.ShowStatus(Translate(msg::ProgramTitle));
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
    FillDeviceCombos();
    RestoreWindowState();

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
                       QStringLiteral(" - ") + Tr(msg::ProgramTitle));

        RefreshDeviceControls();
    });
}

void MainWindow::RefreshDeviceControls()
{
    for (const CommandRow& row : CommandTable()) {
        if (row.enable == CommandRow::Enable::Always)
            continue;
        const bool on = CommandEnabled(row.id);
        if (QWidget* b = FindControl(client_, row.id))
            b->setEnabled(on);
        if (row.enable == CommandRow::Enable::Calibration)
            if (QAction* action = FindAction(menuBar(), row.id))
                action->setEnabled(on);
    }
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
        controller_->ErrorBox(Translate(msg::NotEnoughMemory));
    }
    return true;
}

bool MainWindow::ExecuteCommand(int id)
{
    if (id == kIdExit) {
        // Closing is not a command of the core: the close event decides.
        if (busy_ > 0)
            return false;
        close();
        return true;
    }
    if (id >= kIdRecentFirst && id <= kIdRecentLast)
        return Guarded([this, id] { OnRecentProject(id - kIdRecentFirst); });
    const CommandRow* row = FindCommand(id);
    if (!row || !row->run)
        return false;
    return Guarded([this, row] { row->run(*this); });
}

// ---- Command handlers --------------------------------------------------------

bool MainWindow::MayDiscard(bool flash, bool eeprom, bool project)
{
    Controller& c = *controller_;
    if (unattended_ || stopping_)
        return true;
    QStringList what;
    std::vector<bool> buffers;
    for (bool isEeprom : {false, true}) {
        const MemoryBuffer& b = c.Buffer(isEeprom);
        if ((isEeprom ? eeprom : flash) && b.Modified && b.HasData()) {
            what << FromCore(Text(msg::BufferModified, isEeprom ? "EEPROM" : "Flash", b.FileName.c_str()));
            buffers.push_back(isEeprom);
        }
    }
    // Without a project file there is nothing to save the settings into.
    const bool projectToSave = project && c.projectSettings.Modified &&
                               c.projectSettings.ProjectFile != kUnspecified;
    if (projectToSave)
        what << Tr(msg::ProjectSettingsModified);
    if (what.isEmpty())
        return true;
    QMessageBox box(QMessageBox::Warning, Tr(msg::ProgramTitle),
                    FromCore(Text(msg::SaveChangesQuestion, what.join('\n').toUtf8().constData())),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = RunBox(box);
    if (answer == QMessageBox::Discard)
        return true;
    if (answer != QMessageBox::Save)
        return false;
    // Saved, or nothing is dropped: a save that was cancelled or failed keeps
    // the work.
    for (bool isEeprom : buffers) {
        c.OnSave(isEeprom);
        if (c.Buffer(isEeprom).Modified)
            return false;
    }
    if (projectToSave && c.projectSettings.Modified) {
        c.OnProjectSave();
        if (c.projectSettings.Modified)
            return false;
    }
    return true;
}

void MainWindow::CmdProjectNew()
{
    // New keeps the buffers; only the project's settings go.
    if (MayDiscard(false, false, true))
        controller_->OnProjectNew();
}

void MainWindow::CmdProjectOpen()
{
    if (MayDiscard(true, true, true))
        controller_->OnProjectOpen();
}

void MainWindow::CmdProjectReload()
{
    if (MayDiscard(true, true, true))
        controller_->OnProjectReload();
}

void MainWindow::CmdProjectClose()
{
    if (MayDiscard(true, true, true))
        controller_->OnProjectClose();
}

void MainWindow::CmdAutoProgram()
{
    banner_->hide();
    controller_->RunAutoProgram(false);
    ShowVerdict(controller_->autoProgramOk && controller_->LastOutcome == CommandOutcome::Done);
}

void MainWindow::ShowVerdict(bool pass)
{
    // Large enough to read from across the bench: the chip and, on a
    // failure, why.
    const char* chip = DeviceAt(controller_->projectSettings.DeviceIndex).name;
    const QString text = pass ? FromCore(Text(msg::AutoProgramPass, chip))
                              : FromCore(Text(msg::AutoProgramFail, chip,
                                                statusLine_->text().toUtf8().constData()));
    banner_->setText(text);
    banner_->setToolTip(text);
    banner_->setAccessibleDescription(text);
    banner_->setProperty("pass", pass);
    banner_->setStyleSheet(pass ? QStringLiteral("QLabel { background: #1b7a1b; color: white; }")
                                : QStringLiteral("QLabel { background: #b00020; color: white; }"));
    banner_->show();
    QApplication::beep();
}

void MainWindow::CmdLoad(bool eeprom)
{
    controller_->OnLoad(eeprom);
}

void MainWindow::CmdReload(bool eeprom)
{
    if (MayDiscard(!eeprom, eeprom, false))
        controller_->OnReload(eeprom);
}

void MainWindow::CmdCloseBuffer(bool eeprom)
{
    controller_->OnClose(eeprom);
}

void MainWindow::CmdVerify(bool eeprom)
{
    if (eeprom)
        controller_->OnVerifyEeprom();
    else
        controller_->OnVerifyFlash();
    ShowVerifyDifferences(eeprom);
}

void MainWindow::CmdRead(bool eeprom)
{
    if (eeprom)
        controller_->OnReadEeprom();
    else
        controller_->OnReadFlash();
}

void MainWindow::CmdChipErase()
{
    // Erasing cannot be undone: asked first, unless the user said not to.
    Controller& c = *controller_;
    if (!unattended_ && c.settings.ReadInt("Window", "ConfirmChipErase", 1) != 0) {
        const DeviceRecord& d = DeviceAt(c.projectSettings.DeviceIndex);
        QMessageBox box(QMessageBox::Question, Tr(msg::ProgramTitle), FromCore(Text(msg::ChipEraseQuestion, d.name)),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        auto* dontAsk = new QCheckBox(Tr(msg::DontAskAgain), &box);
        box.setCheckBox(dontAsk);
        if (RunBox(box) != QMessageBox::Yes)
            return;
        if (dontAsk->isChecked())
            c.settings.WriteInt("Window", "ConfirmChipErase", 0);
    }
    c.OnChipErase();
}

void MainWindow::OnRecentProject(int slot)
{
    Controller& c = *controller_;
    // A copy: the list is reordered before the project loads.
    const std::string path = c.recentProjects[static_cast<size_t>(slot)];
    if (path.empty() || path == kUnspecified || !MayDiscard(true, true, true))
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
            if (!MayDiscard(true, true, true))
                return;
            pendingProjectName_ = ToLocalPath(path);
            c.OnProjectOpen();
            pendingProjectName_.reset();
            ShowProjectSelection();
            return;
        }
        auto over = [this, pos](QWidget* area) {
            return area->isVisible() && area->rect().contains(area->mapFrom(this, pos));
        };
        MemoryBuffer* target = nullptr;
        if (over(flashPlaceholder_))
            target = &c.flashBuffer;
        else if (over(eepromPlaceholder_))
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
    controller_->ReportMessage(Text(msg::CannotFindHelpFile, kGuideName));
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
    controller_->ShowStatus(Text(msg::StopSignalReceived, StopSignalName()));
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A running command owns the port and the buffers: the window stays.
    if (busy_ > 0) {
        event->ignore();
        return;
    }
    // Unsaved buffers or project settings: Save, Discard or stay.
    bool mayClose = true;
    Guarded([&] { mayClose = MayDiscard(true, true, true); });
    if (!mayClose) {
        event->ignore();
        return;
    }
    SaveWindowState();
    event->accept();
}

void MainWindow::RestoreWindowState()
{
    // Size, place and splitter as the user left them; a file from another
    // screen or a damaged value leaves the first layout.
    const Controller& c = *controller_;
    const QByteArray geometry = QByteArray::fromBase64(
        QByteArray::fromStdString(c.settings.ReadString("Window", "Geometry", "")));
    const QByteArray splitter = QByteArray::fromBase64(
        QByteArray::fromStdString(c.settings.ReadString("Window", "Splitter", "")));
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    if (!splitter.isEmpty())
        viewSplitter_->restoreState(splitter);
}

void MainWindow::SaveWindowState()
{
    if (unattended_ || !isVisible())
        return;
    Controller& c = *controller_;
    c.settings.WriteString("Window", "Geometry", saveGeometry().toBase64().toStdString());
    c.settings.WriteString("Window", "Splitter", viewSplitter_->saveState().toBase64().toStdString());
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
    if (watched == banner_ && event->type() == QEvent::MouseButtonPress) {
        banner_->hide();
        return true;
    }
    if (watched == statusLine_ && event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ExecuteCommand(kIdProjectSettings);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- The core's user interface ---------------------------------------------

void MainWindow::ShowStatusLine(const std::string& text)
{
    OnUiThread([this, &text] {
        const QString line = FromCore(text);
        statusLine_->setText(line);
        // The line may be cut: the whole text is in its tooltip and the pane.
        statusLine_->setToolTip(line);
        AddMessage(line);
    });
}

void MainWindow::AddMessage(const QString& text)
{
    if (text.isEmpty() || !messagePane_)
        return;
    const QString stamp = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    messagePane_->appendPlainText(stamp + QStringLiteral("  ") + text);
}

QStringList MainWindow::Messages() const
{
    QStringList out;
    for (QTextBlock b = messagePane_->document()->begin(); b.isValid(); b = b.next())
        if (!b.text().isEmpty())
            out << b.text().mid(10);  // without "HH:mm:ss  "
    return out;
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
        AddMessage(FromCore(text));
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
