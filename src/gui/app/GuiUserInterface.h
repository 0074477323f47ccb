// SPDX-License-Identifier: GPL-3.0-or-later
// The core's user interface in the main window: the status line and the
// message pane, message boxes and questions, the progress window of an
// operation, file names and the load address. Calls from an operation's
// worker thread are carried out on the UI thread while the worker waits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/app/UserInterface.h"

class QWidget;

namespace zelko::gui {

class MainWindow;

class GuiUserInterface : public UserInterface {
public:
    explicit GuiUserInterface(MainWindow& window) : w_(window) {}

    void UpdateControls() override;
    void ShowStatusLine(const std::string& text) override;
    void ShowBox(const std::string& text, const std::string& title, BoxIcon icon) override;
    bool AskYesNo(const std::string& text, const std::string& title, BoxIcon icon,
                  bool defaultYes) override;
    bool AskOkCancel(const std::string& text, const std::string& title) override;
    void SetWaitCursor(bool busy) override;
    void ProgressBegin(const std::string& caption, const std::string& text) override;
    void ProgressPercent(int percent, const std::string& text) override;
    void ProgressHideCancel() override;
    void ProgressBytes(int64_t done, int64_t total) override;
    void RunOperation(OperationControl& op) override;
    std::optional<std::string> AskFileName(FileRequest what, bool eeprom,
                                           const std::string& initial) override;
    std::optional<long long> AskLoadAddress(int proposal) override;
    std::optional<bool> ConfirmFirmwareUpdate(const std::string& currentVersion,
                                              const std::string& newVersion,
                                              const std::string& imageText) override;
    void DeviceSelected(int deviceIndex) override;
    void InvertChanged(bool on) override;
    void IncrementChanged(bool on) override;
    void RecentProjectsChanged() override;

private:
    // Runs `f` on the UI thread: directly there, otherwise as a blocking
    // queued call while the calling worker waits.
    template <class F>
    void OnUiThread(F&& f);
    // The window a box or question opens over: the progress window while an
    // operation runs, otherwise the main window.
    QWidget* BoxParent() const;

    MainWindow& w_;
};

}  // namespace zelko::gui
