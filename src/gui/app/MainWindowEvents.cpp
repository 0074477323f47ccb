// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's events: closing (with the question about unsaved work),
// SIGTERM and SIGINT, dropped files, the status line's and the banner's
// clicks.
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

// Installs the handlers first, then watches the stop descriptor; a second call keeps the one
// notifier, and without a descriptor nothing here reacts to the signals.
void MainWindow::WatchStopSignals()
{
    InstallStopSignals();
    if (stopNotifier_ || StopSignalFd() < 0)
        return;
    stopNotifier_ = new QSocketNotifier(StopSignalFd(), QSocketNotifier::Read, this);
    connect(stopNotifier_, &QSocketNotifier::activated, this, [this] { OnStopSignal(); });
    // A stop already requested before the notifier existed is handled on the event loop's first
    // pass instead of waiting for another signal.
    if (StopRequested())
        QTimer::singleShot(0, this, [this] { OnStopSignal(); });
}

void MainWindow::OnStopSignal()
{
    char bytes[16];
    // Drains every byte waiting on the descriptor so the notifier does not fire again for signals
    // already seen; the loop ends once read returns no more bytes.
    while (::read(StopSignalFd(), bytes, sizeof bytes) > 0) {
    }
    // stopping_ lets repeated signals start only one closing sequence.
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
    // The progress window is left alone because it cancels its transfer by itself; other dialogs
    // are rejected as Escape would, and other modal widgets are closed.
    if (modal && modal != this && !qobject_cast<OperationDialog*>(modal)) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
    // Retries every 100 ms while a command runs or a modal widget remains; for example, a
    // cancelled transfer keeps busy_ above 0 until it unwinds, and the next tick after that
    // closes.
    if (busy_ > 0 || (modal && modal != this)) {
        QTimer::singleShot(100, this, [this] { CloseForStop(); });
        return;
    }
    commands_->Messages().ShowStatus(Text(msg::StopSignalReceived, StopSignalName()));
    // close() goes through closeEvent, so unsaved buffers still get their Save / Discard / Cancel
    // question.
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
    // Run as a guarded command so nothing else starts while the question is open; mayClose stays
    // true when the question is not run.
    Guarded([&] { mayClose = MayDiscard(true, true, true); });
    if (!mayClose) {
        event->ignore();
        return;
    }
    // The size and splitter are stored only once the close is accepted.
    SaveWindowState();
    event->accept();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // Deferred until the show has laid the widgets out, so real sizes are read; shownOnce_ limits
    // this to the first show.
    QTimer::singleShot(0, this, [this] { SettleFirstLayout(); });
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags that carry URLs are accepted; any other drag is refused.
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
    // A right double click opens the advanced board settings as a guarded command; other buttons
    // go to the base class.
    if (event->button() == Qt::RightButton) {
        Guarded([this] { OnAdvancedBoardSettings(); });
        return;
    }
    QMainWindow::mouseDoubleClickEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A click on the banner hides it and is consumed.
    if (watched == banner_ && event->type() == QEvent::MouseButtonPress) {
        banner_->hide();
        return true;
    }
    // A resize realigns the text but is not consumed, so the label still handles it.
    if (watched == statusLine_ && event->type() == QEvent::Resize)
        AlignStatusLine();
    // A left click opens the project settings through ExecuteCommand, which refuses while a
    // command runs.
    if (watched == statusLine_ && event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ExecuteCommand(kIdProjectSettings);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace zelko::gui
