// SPDX-License-Identifier: GPL-3.0-or-later
// What a long transfer needs from the front end: a progress view its worker
// thread feeds, and the front end's wait until the worker ends (with its
// Cancel). The front end's UserInterface (app/UserInterface.h) is one; see
// there which thread makes which call.
#pragma once

#include <cstdint>
#include <string>

namespace zelko {

// The front end's handle on a running operation (see OperationRunner.h).
class OperationControl {
public:
    virtual ~OperationControl() = default;
    // True once the worker has stored its result.
    virtual bool Finished() const = 0;
    // Waits at most ms milliseconds for the worker; true when it has finished.
    virtual bool WaitFinished(int ms) = 0;
    // The user's Cancel: the worker stops after the block it is transferring.
    virtual void RequestCancel() = 0;
    // Once finished: whether the worker did all of its work (not after a
    // failure, which it tells only once it has ended, or a cancel).
    virtual bool Succeeded() const { return true; }
};

class OperationView {
public:
    virtual ~OperationView() = default;

    // Progress view of a running operation, from the worker: a new stage
    // (dialog title and stage text), the percentage reached (only when it
    // changed), and hiding the Cancel button of a transfer that must not be
    // interrupted (the firmware upload).
    virtual void ProgressBegin(const std::string& /*caption*/, const std::string& /*text*/) {}
    virtual void ProgressPercent(int /*percent*/, const std::string& /*text*/) {}
    // Bytes of the stage done so far and its total, for a stage that counts
    // bytes: at each new percentage and at least every few tenths of a second.
    virtual void ProgressBytes(int64_t /*done*/, int64_t /*total*/) {}
    virtual void ProgressHideCancel() {}

    // Called on the UI thread while an operation's worker runs; returns only
    // when op.Finished(), carrying out the worker's calls meanwhile. The GUI
    // runs its modal progress dialog here and calls op.RequestCancel() on
    // Cancel, Escape or closing the dialog; this default just waits.
    virtual void RunOperation(OperationControl& op)
    {
        while (!op.WaitFinished(150)) {
        }
    }
};

}  // namespace zelko
