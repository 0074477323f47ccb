// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/operations/OperationRunner.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "core/text/Messages.h"

namespace zelko {

OperationRunner::OperationRunner(const WorkerContext& context)
    : link_(context.link),
      ui_(context.ui),
      settings_(context.settings),
      boardDelays_(context.boardDelays)
{
}

OperationRunner::~OperationRunner() = default;

int OperationRunner::DoModal()
{
    std::thread worker;
    try {
        worker = std::thread([this] { WorkerMain(); });
    } catch (const std::system_error&) {
        return kOpNoThread;
    }
    ui_.RunOperation(*this);
    // The front end returns only after the worker finished; joining guards
    // against one that returns early, so Run never outlives this object.
    worker.join();
    return result_.load(std::memory_order_acquire);
}

void OperationRunner::WorkerMain()
{
    int r = kOpLinkError;
    try {
        r = Run();
    } catch (...) {
        // Out of memory and the like: the command reports the failure, the
        // program goes on.
    }
    result_.store(r, std::memory_order_release);
    {
        std::lock_guard lock(finishMutex_);
        finished_.store(true, std::memory_order_release);
    }
    finishSignal_.notify_all();
}

bool OperationRunner::WaitFinished(int ms)
{
    std::unique_lock lock(finishMutex_);
    return finishSignal_.wait_for(lock, std::chrono::milliseconds(ms), [this] {
        return finished_.load(std::memory_order_acquire);
    });
}

void OperationRunner::RequestCancel()
{
    cancelRequested_.store(true, std::memory_order_release);
    // Stands as the result only when the worker has already stored its own:
    // a result stored after this replaces it.
    result_.store(kOpCancelledAfterEnd, std::memory_order_release);
    userCancelled_.store(true, std::memory_order_release);
}

void OperationRunner::BeginStage(int total, const std::string& caption, const std::string& text,
                                 StageBytes bytes)
{
    total_ = total;
    lastPercent_ = 0;
    bytes_ = bytes;
    ui_.ProgressBegin(caption, text);
    lastBytesShown_ = std::chrono::steady_clock::now();
    if (bytes_.total > 0 && bytes_.unit > 0)
        ui_.ProgressBytes(0, bytes_.total);
}

void OperationRunner::ReportProgress(int done)
{
    bool percentShown = false;
    if (total_ != 0) {
        const int percent = static_cast<int>(static_cast<int64_t>(done) * 100 / total_);
        if (percent != lastPercent_) {
            lastPercent_ = percent;
            std::string text = Text(msg::PercentCompleted, percent);
            if (text != lastPercentText_)
                lastPercentText_ = text;
            ui_.ProgressPercent(percent, lastPercentText_);
            percentShown = true;
        }
    }
    // The byte count follows the percentage, and a slow stage (or one too
    // short for a percentage) still moves every quarter second.
    if (bytes_.total > 0 && bytes_.unit > 0) {
        const auto now = std::chrono::steady_clock::now();
        if (percentShown || now - lastBytesShown_ >= std::chrono::milliseconds(250)) {
            lastBytesShown_ = now;
            const int64_t doneBytes = std::min<int64_t>((int64_t{done} + 1) * bytes_.unit, bytes_.total);
            ui_.ProgressBytes(doneBytes, bytes_.total);
        }
    }
}

void OperationRunner::HideCancel()
{
    ui_.ProgressHideCancel();
}

}  // namespace zelko
