// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/app/GuiUserInterface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QThread>
#include <QTimer>

#include <cstdio>

#include "core/app/StopSignals.h"
#include "gui/app/FileDialogs.h"
#include "gui/app/GuiKit.h"
#include "gui/app/MainWindow.h"
#include "gui/app/OperationDialog.h"
#include "gui/dialogs/FirmwareUpdateDialog.h"
#include "gui/dialogs/LoadAddressDialog.h"

namespace zelko::gui {

namespace {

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

}  // namespace

template <class F>
void GuiUserInterface::OnUiThread(F&& f)
{
    w_.calls_->Run(std::function<void()>(std::forward<F>(f)));
}

QWidget* GuiUserInterface::BoxParent() const
{
    return w_.operationDialog_ ? static_cast<QWidget*>(w_.operationDialog_) : &w_;
}

void GuiUserInterface::UpdateControls()
{
    w_.UpdateControls();
}

void GuiUserInterface::ShowStatusLine(const std::string& text)
{
    OnUiThread([this, &text] {
        const QString line = FromCore(text);
        w_.statusLine_->setText(line);
        // The line may be cut: the whole text is in its tooltip and the pane.
        w_.statusLine_->setToolTip(line);
        w_.AlignStatusLine();
        w_.AddMessage(line);
    });
}

void GuiUserInterface::ShowBox(const std::string& text, const std::string& title, BoxIcon icon)
{
    if (w_.unattended_) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    OnUiThread([&] {
        w_.AddMessage(FromCore(text));
        QMessageBox box(QtIcon(icon), FromCore(title), FromCore(text), QMessageBox::Ok, BoxParent());
        w_.RunBox(box);
    });
}

bool GuiUserInterface::AskYesNo(const std::string& text, const std::string& title, BoxIcon icon,
                                bool defaultYes)
{
    if (w_.unattended_) {
        std::fprintf(stderr, "%s\n  -> No (unattended)\n", text.c_str());
        return false;
    }
    const bool fromWorker = QThread::currentThread() != w_.thread();
    bool yes = false;
    OnUiThread([&] {
        QMessageBox box(QtIcon(icon), FromCore(title), FromCore(text),
                        QMessageBox::Yes | QMessageBox::No, BoxParent());
        box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        if (fromWorker)
            w_.workerQuestion_ = &box;
        yes = w_.RunBox(box) == QMessageBox::Yes;
        w_.workerQuestion_ = nullptr;
    });
    return yes;
}

bool GuiUserInterface::AskOkCancel(const std::string& text, const std::string& title)
{
    if (w_.unattended_) {
        std::fprintf(stderr, "%s\n  -> Cancel (unattended)\n", text.c_str());
        return false;
    }
    const bool fromWorker = QThread::currentThread() != w_.thread();
    bool ok = false;
    OnUiThread([&] {
        QMessageBox box(QMessageBox::Warning, FromCore(title), FromCore(text),
                        QMessageBox::Ok | QMessageBox::Cancel, BoxParent());
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        if (fromWorker)
            w_.workerQuestion_ = &box;
        ok = w_.RunBox(box) == QMessageBox::Ok;
        w_.workerQuestion_ = nullptr;
    });
    return ok;
}

void GuiUserInterface::SetWaitCursor(bool busy)
{
    OnUiThread([this, busy] {
        if (busy) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            ++w_.waitCursors_;
        } else if (w_.waitCursors_ > 0) {
            QGuiApplication::restoreOverrideCursor();
            --w_.waitCursors_;
        }
    });
}

void GuiUserInterface::ProgressBegin(const std::string& caption, const std::string& text)
{
    OnUiThread([&] {
        if (w_.operationDialog_)
            w_.operationDialog_->Begin(FromCore(caption), FromCore(text));
    });
}

void GuiUserInterface::ProgressPercent(int percent, const std::string& text)
{
    OnUiThread([&] {
        if (w_.operationDialog_)
            w_.operationDialog_->SetPercent(percent, FromCore(text));
    });
}

void GuiUserInterface::ProgressBytes(int64_t done, int64_t total)
{
    OnUiThread([&] {
        if (w_.operationDialog_)
            w_.operationDialog_->SetBytes(done, total);
    });
}

void GuiUserInterface::ProgressHideCancel()
{
    OnUiThread([this] {
        if (w_.operationDialog_)
            w_.operationDialog_->HideCancel();
    });
}

void GuiUserInterface::RunOperation(OperationControl& op)
{
    // The worker's calls come in as queued events: this thread keeps an event
    // loop running until the worker has finished.
    auto waitWithLoop = [&op] {
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(OperationDialog::kPollMs);
        bool stopSeen = false;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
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
    if (w_.unattended_) {
        waitWithLoop();
        return;
    }
    OperationDialog dialog(op, &w_);
    w_.operationDialog_ = &dialog;
    // A question the worker is waiting on would keep it from ever seeing the
    // cancel: it gets its negative answer.
    QObject::connect(&dialog, &OperationDialog::cancelRequested, &w_, [this] {
        if (w_.workerQuestion_) {
            if (QAbstractButton* escape = w_.workerQuestion_->escapeButton())
                escape->click();
        }
    });
    emit w_.operationDialogOpened(&dialog);
    dialog.exec();
    w_.operationDialog_ = nullptr;
    if (!op.Finished())
        waitWithLoop();
}

std::optional<std::string> GuiUserInterface::AskFileName(FileRequest what, bool eeprom,
                                                         const std::string& initial)
{
    if (what == FileRequest::OpenProject && w_.pendingProjectName_) {
        std::optional<std::string> name = std::move(w_.pendingProjectName_);
        w_.pendingProjectName_.reset();
        return name;
    }
    if (w_.unattended_)
        return std::nullopt;
    std::optional<std::string> name;
    OnUiThread([&] {
        if (w_.fileNames_)
            name = w_.fileNames_(what, eeprom, initial);
        else
            name = RunFileDialog(&w_, FileDialogFor(what, eeprom), initial);
    });
    return name;
}

std::optional<long long> GuiUserInterface::AskLoadAddress(int proposal)
{
    if (w_.unattended_)
        return std::nullopt;
    std::optional<long long> start;
    OnUiThread([&] {
        LoadAddressDialog dialog(proposal, &w_);
        if (dialog.exec() == QDialog::Accepted)
            start = dialog.StartAddress();
    });
    return start;
}

std::optional<bool> GuiUserInterface::ConfirmFirmwareUpdate(const std::string& currentVersion,
                                                            const std::string& newVersion,
                                                            const std::string& imageText)
{
    // Nobody to ask: the board keeps the firmware it has.
    if (w_.unattended_)
        return false;
    bool update = false;
    OnUiThread([&] {
        FirmwareUpdateDialog dialog(&w_);
        dialog.currentVersion = FromCore(currentVersion);
        dialog.newVersion = FromCore(newVersion);
        dialog.imageText = FromCore(imageText);
        update = dialog.exec() == QDialog::Accepted;
    });
    return update;
}

void GuiUserInterface::DeviceSelected(int /*deviceIndex*/)
{
    OnUiThread([this] { w_.ShowProjectSelection(); });
}

void GuiUserInterface::InvertChanged(bool on)
{
    OnUiThread([this, on] {
        const QSignalBlocker block(w_.invertBox_);
        w_.invertBox_->setChecked(on);
        if (w_.flashPreview_)
            w_.flashPreview_->SetSwapBytes(on);
    });
}

void GuiUserInterface::IncrementChanged(bool on)
{
    OnUiThread([this, on] {
        const QSignalBlocker block(w_.incrementBox_);
        w_.incrementBox_->setChecked(on);
    });
}

void GuiUserInterface::RecentProjectsChanged()
{
    OnUiThread([this] { w_.RebuildMenu(); });
}

}  // namespace zelko::gui
