// SPDX-License-Identifier: GPL-3.0-or-later
// Carries a call from an operation's worker thread over to the UI thread and
// makes the worker wait until it has run there: what a blocking queued
// connection does, with the handshake in standard locks, so that the thread
// sanitizer can follow it (Qt's own locking is invisible to it, and every
// string and answer that crosses here must be seen to be handed over).
#pragma once

#include <QObject>
#include <functional>

namespace zelko::gui {

class CallReceiver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Runs `call` on this object's thread: at once when already there (never
    // a blocking call of that thread to itself); from another thread as a
    // posted event, returning when it has run.
    void Run(const std::function<void()>& call);

protected:
    bool event(QEvent* e) override;
};

}  // namespace zelko::gui
