// SPDX-License-Identifier: GPL-3.0-or-later
// The operation runner: one long transfer (program, read, verify, blank check,
// firmware upload) runs on a worker thread while the front end shows its
// progress and offers Cancel. Each operation overrides Run().
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "core/link/LinkResult.h"
#include "core/operations/OperationView.h"

namespace zelko {

class BoardChannel;
struct DeviceRecord;

// What the project sets for a transfer: the chip, and the byte and page
// delays the user put in place of the chip's own (none: the chip's).
struct TransferSettings {
    const DeviceRecord* device = nullptr;  // null: the default device
    std::optional<int> flashByteDelayMs;
    std::optional<int> eepromByteDelayMs;
    std::optional<int> flashPageDelayMs;
    // Pages that are all 0xFF are written too instead of skipped.
    bool writeErasedPages = false;
};

// Everything an operation's worker may touch while it runs. The command that
// starts the operation has opened the link; the worker exchanges bytes through
// the link's board channel but never opens or closes a session (the
// firmware upload, on a board-only connection, may end it with its escape).
// It shows its progress through the front end's progress view, whose calls
// the front end carries out on its own thread (see app/UserInterface.h), and leaves
// what the user is to be told in its notes, which the command shows once
// the worker has ended. The buffer it works on is its own field; the rest of
// the program's state stays with the UI thread, which waits until the worker
// ends.
struct WorkerContext {
    BoardChannel& link;
    OperationView& ui;
    // The chip and delays of the run (none for the firmware upload, which
    // works without a chip).
    TransferSettings settings;
    // The board delays in ms: pre-read, page read, page write, post-send.
    std::array<int, 4> boardDelays{};
};

// Result codes of Run() and DoModal().
enum OperationResult : int {
    kOpDone = 0,
    kOpCancelled = 1,
    kOpLinkError = -1,        // the worker's notes say why
    kOpBoardCondition = 100,  // data polling failed, or a byte that is not blank
    kOpNoThread = 2,
    kOpCancelledAfterEnd = 3,
};

// The bytes a progress stage moves: `total` in all, `unit` with each block
// (the block whose index ReportProgress() is given). Zero: not counted.
struct StageBytes {
    int64_t total = 0;
    int unit = 0;
};

class OperationRunner : public OperationControl {
public:
    explicit OperationRunner(const WorkerContext& context);
    ~OperationRunner() override;
    OperationRunner(const OperationRunner&) = delete;
    OperationRunner& operator=(const OperationRunner&) = delete;

    // Runs Run() on a worker thread while the front end waits in its
    // RunOperation(); returns the result code.
    int DoModal();

    // Set by the front end's Cancel; read by the command after DoModal().
    bool UserCancelled() const { return userCancelled_.load(std::memory_order_acquire); }
    // What the worker found the user is to be told (a failure's box and
    // status line), in order; read by the command after DoModal().
    const LinkStatus& Notes() const { return notes_; }

    // OperationControl
    bool Finished() const override { return finished_.load(std::memory_order_acquire); }
    bool WaitFinished(int ms) override;
    void RequestCancel() override;
    bool Succeeded() const override { return Finished() && result_.load(std::memory_order_acquire) == 0; }

protected:
    // The whole transfer, on the worker thread.
    virtual int Run() = 0;

    void BeginStage(int total, const std::string& caption, const std::string& text,
                    StageBytes bytes = {});
    // `done` is normally the index of the block just completed.
    void ReportProgress(int done);
    void HideCancel();
    // A Cancel given to a question of the worker counts as the user's cancel.
    void MarkUserCancelled() { userCancelled_.store(true, std::memory_order_release); }
    bool CancelRequested() const { return cancelRequested_.load(std::memory_order_acquire); }

    BoardChannel& link_;
    OperationView& ui_;
    const TransferSettings settings_;
    const std::array<int, 4> boardDelays_;
    // Written by the worker only; read after it has ended.
    LinkStatus notes_;

private:
    void WorkerMain();

    int lastPercent_ = 0;
    int total_ = 0;
    StageBytes bytes_;
    std::chrono::steady_clock::time_point lastBytesShown_;
    std::string lastPercentText_;

    std::atomic<int> result_{0};
    std::atomic<bool> finished_{false};
    std::atomic<bool> cancelRequested_{false};
    std::atomic<bool> userCancelled_{false};

    std::mutex finishMutex_;
    std::condition_variable finishSignal_;
};

}  // namespace zelko
