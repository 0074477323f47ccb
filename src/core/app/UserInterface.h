// SPDX-License-Identifier: GPL-3.0-or-later
// The one seam through which the core talks to the user. The GUI, zelko-cli and
// the tests each implement it.
//
// Threads. Commands run on the UI thread, and most calls arrive there. While an
// operation runs (RunOperation, in OperationView), its worker thread makes these calls,
// and only these:
//   ProgressBegin, ProgressPercent, ProgressHideCancel  (the progress view)
//   ShowStatusLine, ShowBox      (the message operations: "Connection error"
//                                 and the like, the firmware upload's status)
//   AskOkCancel                  (programming an image longer than the chip)
// A front end carries out such a call on its own UI thread while the worker
// waits, and returns when it is done; for a question, when it is answered. The
// progress calls may instead be queued, as long as they are shown in order.
// The UI thread is inside RunOperation meanwhile, so it must keep carrying out
// these calls there (its modal loop) or the worker waits for ever; a call that
// arrives on the UI thread itself is carried out directly (a blocking hand-over
// to its own thread would deadlock). A front end never calls back into the core
// from these calls. Every other call arrives on the UI thread only. The core
// never calls from two threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/operations/OperationView.h"

namespace zelko {

enum class BoxIcon { None, Information, Error, Question, Warning };

// What a file-name request is for; chooses the dialog's title and filters.
enum class FileRequest {
    OpenImage,     // Load / Load At of a buffer
    SaveImage,     // Save As of a buffer
    OpenProject,
    SaveProject,
    FirmwareImage,  // the programmer board's firmware, for its update
};

// The progress view and the modal run of an operation come from
// OperationView (operations/OperationView.h).
class UserInterface : public OperationView {
public:

    // The one-line status display of the main window. (Also from the worker.)
    virtual void ShowStatusLine(const std::string& text) = 0;

    // A message box with an OK button; returns when it is closed. (Also from
    // the worker.)
    virtual void ShowBox(const std::string& text, const std::string& title, BoxIcon icon) = 0;

    // A Yes/No question; `defaultYes` chooses the default button. True = Yes.
    // A front end that cannot ask (an unattended run) answers with the safe
    // choice its user configured.
    virtual bool AskYesNo(const std::string& text, const std::string& title, BoxIcon icon,
                          bool defaultYes) = 0;

    // An OK/Cancel question. True = OK. (Also from the worker: a Cancel given
    // here cancels the operation.)
    virtual bool AskOkCancel(const std::string& text, const std::string& title) = 0;

    // The wait cursor, shown while a command talks to the board.
    virtual void SetWaitCursor(bool /*busy*/) {}

    // Asks for a file name; nullopt when the user cancelled. `eeprom` tells
    // which buffer an image request is for.
    virtual std::optional<std::string> AskFileName(FileRequest /*what*/, bool /*eeprom*/,
                                                   const std::string& /*initial*/)
    {
        return std::nullopt;
    }

    // The Load Address dialog: the start address for Load At, or nullopt when
    // cancelled. `proposal` is shown first (in hexadecimal).
    virtual std::optional<long long> AskLoadAddress(int /*proposal*/) { return std::nullopt; }

    // The firmware update's last question before anything is sent: the
    // version the board reports, the version of the image and the image's
    // name and size. nullopt when this front end has no dialog of its own;
    // the core then asks a Yes/No question with the same facts.
    virtual std::optional<bool> ConfirmFirmwareUpdate(const std::string& /*currentVersion*/,
                                                      const std::string& /*newVersion*/,
                                                      const std::string& /*imageText*/)
    {
        return std::nullopt;
    }

    // Main-window refreshes the core asks for after it changed state. The GUI
    // re-reads the controller; other front ends ignore them.
    virtual void UpdateControls() {}
    virtual void DeviceSelected(int /*deviceIndex*/) {}
    virtual void InvertChanged(bool /*on*/) {}
    virtual void IncrementChanged(bool /*on*/) {}
    virtual void RecentProjectsChanged() {}
};

// Shows the wait cursor from construction until Restore() or destruction, so
// that every exit of a command restores it.
class WaitCursor {
public:
    explicit WaitCursor(UserInterface& ui) : ui_(ui) { ui_.SetWaitCursor(true); }
    ~WaitCursor() { Restore(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    void Restore()
    {
        if (shown_) {
            shown_ = false;
            ui_.SetWaitCursor(false);
        }
    }

private:
    UserInterface& ui_;
    bool shown_ = true;
};

}  // namespace zelko
