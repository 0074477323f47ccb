// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/app/WorkerCall.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <condition_variable>
#include <mutex>

namespace zelko::gui {

namespace {

const QEvent::Type kCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// One worker at a time calls over; one lock and one signal serve them all.
std::mutex& CallMutex()
{
    static std::mutex m;
    return m;
}

std::condition_variable& CallDone()
{
    static std::condition_variable cv;
    return cv;
}

struct Pending {
    const std::function<void()>* call;
    bool done = false;  // under CallMutex()
};

class CallEvent : public QEvent {
public:
    explicit CallEvent(Pending* p) : QEvent(kCallEvent), pending(p) {}
    ~CallEvent() override
    {
        // Not delivered (its receiver went first): the worker must not wait
        // for ever.
        std::lock_guard lock(CallMutex());
        if (pending) {
            pending->done = true;
            CallDone().notify_all();
        }
    }
    Pending* pending;  // under CallMutex(); null once taken
};

}  // namespace

void CallReceiver::Run(const std::function<void()>& call)
{
    if (QThread::currentThread() == thread()) {
        call();
        return;
    }
    Pending pending{&call};
    std::unique_lock lock(CallMutex());
    QCoreApplication::postEvent(this, new CallEvent(&pending));
    CallDone().wait(lock, [&pending] { return pending.done; });
}

bool CallReceiver::event(QEvent* e)
{
    // A call event was made by the worker under the lock; look at it under the
    // lock too. The post-event queue hands it over with Qt's own locking,
    // which ThreadSanitizer cannot see.
    bool isCall = false;
    Pending* pending = nullptr;
    {
        std::lock_guard lock(CallMutex());
        if (e->type() == kCallEvent) {
            isCall = true;
            auto* callEvent = static_cast<CallEvent*>(e);
            pending = callEvent->pending;
            callEvent->pending = nullptr;
        }
    }
    if (!isCall)
        return QObject::event(e);
    if (!pending)
        return true;
    // Whatever way the call ends, the worker goes on.
    struct Release {
        Pending* p;
        ~Release()
        {
            std::lock_guard lock(CallMutex());
            p->done = true;
            CallDone().notify_all();
        }
    } release{pending};
    (*pending->call)();
    return true;
}

}  // namespace zelko::gui
