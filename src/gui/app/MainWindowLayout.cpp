// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's controls and their layout: the buffers' groups, the
// splitter with the message pane, the device column, the first size and the
// one remembered, the list of verify differences.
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

namespace zelko::gui {

QSize MainWindow::FirstSize(const QSize& available) const
{
    // The layout's own size, with room for the Flash view's whole rows (the
    // address with a digit to spare, the 16 bytes and their characters)
    // beside the device column, and a few more rows; within the screen. The smallest
    // size is what the layouts need, far below that.
    // The style and fonts a widget gets when first shown change its hints.
    ensurePolished();
    QSize start = sizeHint().expandedTo(QSize(0, 0));
    const int rows = flashPreview_->sizeHint().width() + 2 * fontMetrics().averageCharWidth();
    const int column = std::max(deviceScroll_->minimumWidth(), deviceScroll_->sizeHint().width());
    const QMargins m = client_->layout()->contentsMargins();
    const int spacing = std::max(0, client_->layout()->spacing());
    // The group box's frame and margins around the view.
    const int frame = flashGroup_->sizeHint().width() - flashPlaceholder_->sizeHint().width();
    start.setWidth(std::max(start.width(),
                            rows + std::max(frame, 0) + column + m.left() + m.right() + spacing));
    start.setHeight(std::max(start.height(), flashPreview_->sizeHint().height() + 380));
    return start.boundedTo(available * 9 / 10);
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
    Commands& c = *commands_;
    flashPreview_ = new HexView(c.Bench().Flash(), flashPlaceholder_);
    eepromPreview_ = new HexView(c.Bench().Eeprom(), eepromPlaceholder_);
    flashPreview_->setObjectName(QStringLiteral("flashPreview"));
    eepromPreview_->setObjectName(QStringLiteral("eepromPreview"));
    flashPlaceholder_->layout()->addWidget(flashPreview_);
    eepromPlaceholder_->layout()->addWidget(eepromPreview_);
    // One character set for both views, kept in the settings.
    const bool cp1251 = c.Settings().Store().ReadString("Preview", "CharacterSet", "ASCII") == "1251";
    for (HexView* view : {flashPreview_, eepromPreview_}) {
        view->SetCharacterSet(cp1251 ? CharacterSet::Cp1251 : CharacterSet::Ascii);
        connect(view, &HexView::characterSetChosen, this, [this](CharacterSet set) {
            flashPreview_->SetCharacterSet(set);
            eepromPreview_->SetCharacterSet(set);
            commands_->Settings().Store().WriteString("Preview", "CharacterSet",
                                              set == CharacterSet::Cp1251 ? "1251" : "ASCII");
        });
    }
}

void MainWindow::ShowVerifyDifferences(bool eeprom, const Result& verify)
{
    const bool differs = verify.outcome == CommandOutcome::Differs || verify.failure == FailureClass::Verify;
    if (!differs || verify.mismatchCount <= 0 || unattended_) {
        if (mismatchList_)
            mismatchList_->window()->hide();
        return;
    }
    const bool created = !mismatchList_;
    if (created) {
        auto* window = new QDialog(this, Qt::Tool);
        window->setObjectName(QStringLiteral("verifyDifferences"));
        mismatchList_ = new MismatchList(window);
        auto* layout = new QVBoxLayout(window);
        layout->addWidget(mismatchList_);
    }
    mismatchList_->SetView(eeprom ? eepromPreview_ : flashPreview_);
    mismatchList_->SetMismatches(verify.mismatches, verify.mismatchCount);
    QWidget* window = mismatchList_->window();
    window->setWindowTitle(mismatchList_->windowTitle());
    if (created)
        PlaceVerifyDifferences(window, eeprom);
    window->show();
}

void MainWindow::PlaceVerifyDifferences(QWidget* list, bool eeprom)
{
    // Where it hides none of the view it jumps in: beside the window when the
    // screen has room on either side, else over the other memory's view. Moved by the user,
    // it stays where they put it.
    list->adjustSize();
    const QSize size = list->size();
    const QRect screenArea = screen() ? screen()->availableGeometry() : QRect(QPoint(0, 0), size);
    const QRect frame = frameGeometry();
    QWidget* other = eeprom ? flashGroup_ : eepromGroup_;
    QPoint at = other->mapToGlobal(QPoint(0, 0));
    const int top = (eeprom ? eepromGroup_ : flashGroup_)->mapToGlobal(QPoint(0, 0)).y();
    if (frame.right() + 8 + size.width() <= screenArea.right())
        at = QPoint(frame.right() + 8, top);
    else if (frame.left() - 8 - size.width() >= screenArea.left())
        at = QPoint(frame.left() - 8 - size.width(), top);
    at.setX(std::clamp(at.x(), screenArea.left(), std::max(screenArea.left(), screenArea.right() - size.width())));
    at.setY(std::clamp(at.y(), screenArea.top(), std::max(screenArea.top(), screenArea.bottom() - size.height())));
    list->move(at);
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

QString MainWindow::StatusText() const
{
    return statusLine_->text();
}

void MainWindow::RestoreWindowState()
{
    // Size, place and splitter as the user left them; a file from another
    // screen or a damaged value leaves the first layout.
    Commands& c = *commands_;
    const QByteArray geometry = QByteArray::fromBase64(
        QByteArray::fromStdString(c.Settings().Store().ReadString("Window", "Geometry", "")));
    const QByteArray splitter = QByteArray::fromBase64(
        QByteArray::fromStdString(c.Settings().Store().ReadString("Window", "Splitter", "")));
    geometryRestored_ = !geometry.isEmpty() && restoreGeometry(geometry);
    splitterRestored_ = !splitter.isEmpty() && viewSplitter_->restoreState(splitter);
}

void MainWindow::SettleFirstLayout()
{
    // The first shares of the height: most for Flash, a few rows for EEPROM
    // and a few lines of messages, whatever the window's height (at scale 2
    // on a small screen fixed pixel sizes would leave Flash a single row).
    if (!splitterRestored_) {
        QList<int> sizes = viewSplitter_->sizes();
        int total = 0;
        for (int h : sizes)
            total += h;
        if (sizes.size() == 3 && total > 0) {
            const int eeprom = total * 22 / 100;
            const int messages = total * 18 / 100;
            viewSplitter_->setSizes({total - eeprom - messages, eeprom, messages});
        }
    }
    if (geometryRestored_ || isMaximized() || isFullScreen() || !screen())
        return;
    // The hints before the first show are not quite those after it (fonts
    // and style settle then): the first size is mended once it is on screen.
    const int lack = flashPreview_->sizeHint().width() - flashPreview_->width();
    const int room = screen()->availableGeometry().width() * 9 / 10 - width();
    if (lack > 0 && room > 0)
        resize(width() + std::min(lack, room), height());
}

void MainWindow::SaveWindowState()
{
    if (unattended_ || !isVisible())
        return;
    Commands& c = *commands_;
    c.Settings().Store().WriteString("Window", "Geometry", saveGeometry().toBase64().toStdString());
    c.Settings().Store().WriteString("Window", "Splitter", viewSplitter_->saveState().toBase64().toStdString());
}

void MainWindow::AlignStatusLine()
{
    // Centred while the message fits; a longer one starts at the left edge,
    // so its beginning stays readable (the whole text is in the tooltip and
    // the message pane).
    const QString text = statusLine_->text();
    const bool fits =
        statusLine_->fontMetrics().horizontalAdvance(text) <= statusLine_->contentsRect().width() - 4;
    statusLine_->setAlignment((fits ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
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

}  // namespace zelko::gui
