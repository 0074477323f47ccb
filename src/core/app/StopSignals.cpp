// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/app/StopSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

namespace zelko {
namespace {

std::atomic<int> stopSignal{0};
int pipeFds[2] = {-1, -1};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

extern "C" void OnStopSignal(int sig)
{
    const int savedErrno = errno;
    int none = 0;
    if (!stopSignal.compare_exchange_strong(none, sig)) {
        // The second signal: whoever sent it will not wait for the block to
        // end. The default action ends the program with the signal's status.
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    } else if (pipeFds[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

void InstallStopSignals()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
            pipeFds[0] = pipeFds[1] = -1;
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: a blocking read returns EINTR
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    });
}

bool StopRequested()
{
    return stopSignal.load(std::memory_order_acquire) != 0;
}

int StopSignalNumber()
{
    return stopSignal.load(std::memory_order_acquire);
}

const char* StopSignalName()
{
    switch (StopSignalNumber()) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "";
    }
}

int StopSignalFd()
{
    return pipeFds[0];
}

void ForgetStopRequest()
{
    if (pipeFds[0] >= 0) {
        char buf[16];
        while (::read(pipeFds[0], buf, sizeof buf) > 0) {
        }
    }
    stopSignal.store(0, std::memory_order_release);
}

}  // namespace zelko
