// SPDX-License-Identifier: GPL-3.0-or-later
// The operation runner's cancel and result codes, and the firmware upload,
// against the scripted board.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

#include "core/commands/Commands.h"
#include "core/text/Messages.h"
#include "core/devices/DeviceTable.h"
#include "core/operations/ZI1Operations.h"
#include "support/FakeBoard.h"
#include "support/TestSupport.h"
#include "support/BufferContents.h"

namespace zelko {
namespace {

using test::FakeBoard;
using test::UiEvent;

// Presses Cancel once the worker has finished, before the front end would
// notice it: the classic late cancel.
class LateCancelUi : public test::RecordingUi {
public:
    // Polls WaitFinished(5) in an empty loop until the worker reports it has finished, and only
    // then requests a cancel. The worker has already stored its result by then, which is why the
    // test below expects kOpCancelledAfterEnd rather than kOpCancelled.
    void RunOperation(OperationControl& op) override
    {
        while (!op.WaitFinished(5)) {
        }
        op.RequestCancel();
    }
};

// Records that the Cancel button was hidden.
class HideRecordingUi : public test::RecordingUi {
public:
    void ProgressHideCancel() override { hidden = true; }
    // Starts false. Upload expects it to be true after every run, because the firmware upload must
    // hide Cancel.
    bool hidden = false;
};

// Carries out the worker's calls on the UI thread while the worker waits, the
// way a GUI front end does, and records on which thread each call ran.
class MarshallingUi : public test::RecordingUi {
public:
    // Each override below passes the base RecordingUi call through OnUi, so the record is made on
    // the UI thread even when the worker is the caller.
    void ShowStatusLine(const std::string& t) override
    {
        OnUi([&] { RecordingUi::ShowStatusLine(t); });
    }
    void ShowBox(const std::string& t, const std::string& title, BoxIcon i) override
    {
        OnUi([&] { RecordingUi::ShowBox(t, title, i); });
    }
    bool AskOkCancel(const std::string& t, const std::string& title) override
    {
        bool answer = false;
        // OnUi returns only after the wrapped call has run, so answer already holds the recorded
        // reply when it is returned.
        OnUi([&] { answer = RecordingUi::AskOkCancel(t, title); });
        return answer;
    }
    void ProgressPercent(int p, const std::string& t) override
    {
        OnUi([&] { RecordingUi::ProgressPercent(p, t); });
    }
    // Serves queued calls until the operation finishes. The wait gives up after 5 ms even with an
    // empty queue, so Finished() is checked again regularly. The lock is released while each task
    // runs, so the worker can take mutex_ to queue its next call without waiting for the current
    // one.
    void RunOperation(OperationControl& op) override
    {
        std::unique_lock lock(mutex_);
        while (!op.Finished()) {
            queued_.wait_for(lock, std::chrono::milliseconds(5), [&] { return !tasks_.empty(); });
            while (!tasks_.empty()) {
                auto task = std::move(tasks_.front());
                tasks_.pop_front();
                lock.unlock();
                task();
                lock.lock();
            }
        }
    }
    // Counts tasks that ran on a thread other than the one that built this object; the test
    // expects 0.
    std::atomic<int> callsOffUiThread{0};
    // Counts every call that went through the queue; the test expects at least 4.
    std::atomic<int> callsCarried{0};

private:
    // A call made on the UI thread itself runs at once. A call from any other thread is wrapped in
    // a packaged_task, queued under mutex_, and signalled to RunOperation. The caller then blocks
    // on the future until the UI thread has run it, so capturing call and its arguments by
    // reference stays valid.
    void OnUi(const std::function<void()>& call)
    {
        if (std::this_thread::get_id() == uiThread_) {
            call();
            return;
        }
        std::packaged_task<void()> task([&] {
            if (std::this_thread::get_id() != uiThread_)
                ++callsOffUiThread;
            ++callsCarried;
            call();
        });
        auto done = task.get_future();
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        queued_.notify_one();
        done.wait();
    }
    // Set to the thread that constructs the UI object. OnUi compares against it to decide whether
    // to run a call directly or queue it.
    const std::thread::id uiThread_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::packaged_task<void()>> tasks_;
};

// ui is declared before c, so it is constructed first, and Commands can bind to it. The
// constructor attaches the scripted board to the session port, opens port 0 at 19200, and selects
// ATmega8/8A. The destructor closes the port.
template <class Ui>
class Bench {
public:
    Bench()
    {
        link = std::make_unique<test::FakeBoardLink>(c.Session().Port());
        c.Session().Port().Open(0, 19200);
        c.Bench().Project().DeviceIndex = FindByName("ATmega8/8A");
    }
    ~Bench() { c.Session().Port().Close(); }
    // Only valid after the constructor has created link.
    FakeBoard& Board() { return *link->board; }

    Ui ui;
    Commands c{ui};
    std::unique_ptr<test::FakeBoardLink> link;
};

TEST(OperationRunnerTest, CancelIsHonouredAfterTheBlockInTransfer)
{
    Bench<test::RecordingUi> b;
    b.c.Bench().Eeprom().SetContents(std::vector<uint8_t>(512, 0x33), Loaded);
    ZI1ProgramData op(b.c.Memory().WorkerContextFor(&b.c.Bench().Project()),
                      {&b.c.Bench().Eeprom(), false, board::kWriteEeprom, 512});
    // The user cancels while the third block is on its way.
    b.Board().hook = [&op](const std::vector<uint8_t>& cmd, int, std::vector<uint8_t>&) {
        // The counter is static, so it is shared by every call of this hook. It is reset to 0 when
        // it fires, so the next run counts from zero again.
        static int blocks = 0;
        if (cmd[0] == '>' && ++blocks == 3) {
            blocks = 0;
            op.RequestCancel();
        }
    };
    EXPECT_EQ(RunOperation(b.c.Report(), op), kOpCancelled);
    EXPECT_TRUE(op.UserCancelled());
    const auto& states = StatesOf(b.c.Bench().Eeprom());
    // 3 * 64 = 192 of the 512 bytes are marked Programmed. The third block, sent while the cancel
    // was requested, is still finished and recorded before the worker stops.
    EXPECT_EQ(std::count(states.begin(), states.end(), Programmed), 3 * 64);
}

// Cancel pressed after the end still sets UserCancelled, but the result code tells it apart from a
// cancel during the transfer.
TEST(OperationRunnerTest, CancelAfterTheWorkerStoredItsResultGivesThree)
{
    Bench<LateCancelUi> b;
    ZI1BlankCheck op(b.c.Memory().WorkerContextFor(&b.c.Bench().Project()), false);
    EXPECT_EQ(RunOperation(b.c.Report(), op), kOpCancelledAfterEnd);
    EXPECT_TRUE(op.UserCancelled());
}

// The worker's question, progress and error box are carried out by the UI
// thread while the worker waits; nothing runs on the worker's side of the UI.
TEST(OperationRunnerTest, WorkerCallsCanBeCarriedOutOnTheUiThread)
{
    Bench<MarshallingUi> b;
    b.c.Bench().Eeprom().SetContents(std::vector<uint8_t>(600, 0x33), Loaded);
    b.ui.answers = {true};
    b.Board().hook = [](const std::vector<uint8_t>& cmd, int, std::vector<uint8_t>& reply) {
        static int blocks = 0;
        // Clearing the reply leaves the sixth '>' block without an answer. The worker then ends
        // with kOpLinkError and a single "Connection error" box.
        if (cmd[0] == '>' && ++blocks == 6) {
            blocks = 0;
            reply.clear();  // the sixth block goes unanswered
        }
    };
    ZI1ProgramData op(b.c.Memory().WorkerContextFor(&b.c.Bench().Project()),
                      {&b.c.Bench().Eeprom(), false, board::kWriteEeprom, 512});
    EXPECT_EQ(RunOperation(b.c.Report(), op), kOpLinkError);
    // The oversize question is the command's, asked before the worker starts.
    EXPECT_EQ(b.ui.Count(UiEvent::OkCancel), 0);
    EXPECT_EQ(b.ui.Texts(UiEvent::Box), std::vector<std::string>{"Connection error"});
    EXPECT_EQ(b.ui.percents, (std::vector<int>{12, 25, 37, 50}));
    EXPECT_GE(b.ui.callsCarried.load(), 4);  // the stage and its percents
    EXPECT_EQ(b.ui.callsOffUiThread.load(), 0);
}

// Runs a list of progress calls on the worker.
class ProgressScript : public OperationRunner {
public:
    using OperationRunner::OperationRunner;
    // Each pair is one stage: the total goes to BeginStage, then each done value goes to
    // ReportProgress in order.
    std::vector<std::pair<int, std::vector<int>>> stages;  // total, then the done values

protected:
    int Run() override
    {
        for (const auto& [total, dones] : stages) {
            BeginStage(total, "caption", "text");
            for (int d : dones)
                ReportProgress(d);
        }
        return kOpDone;
    }
};

TEST(OperationRunnerTest, ProgressShowsEachPercentOnceAndNothingWithoutATotal)
{
    Bench<test::RecordingUi> b;
    ProgressScript op(b.c.Memory().WorkerContextFor(nullptr));
    op.stages = {
        {0, {0, 1, 2}},            // no total: nothing is shown
        {3, {0, 1, 2}},            // 0 % is where the bar starts; the last block shows 66 %
        {1000, {0, 1, 2, 9, 10, 11, 999}},  // 0 % and repeats of 1 % are not shown again
        {4, {0, 3}},               // a new stage starts again from 0
        {3072, {1000}},
    };
    EXPECT_EQ(RunOperation(b.c.Report(), op), kOpDone);
    // Percent is done * 100 / total, rounded down, and shown only when it changes and is above 0.
    // Total 3 gives 33 and 66. Total 1000 gives 0 for 1, 2 and 9, 1 for 10, 1 again for 11 (not
    // shown), and 99 for 999. Total 4 gives 75 for 3. Total 3072 gives 32 for 1000.
    EXPECT_EQ(b.ui.percents, (std::vector<int>{33, 66, 1, 99, 75, 32}));
    const auto texts = b.ui.Texts(UiEvent::Progress);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "33% completed");
}

class ThrowingOperation : public OperationRunner {
public:
    using OperationRunner::OperationRunner;

protected:
    // The runner turns this exception into kOpLinkError, not a cancel.
    int Run() override { throw std::bad_alloc(); }
};

TEST(OperationRunnerTest, AnExceptionInTheWorkerIsAFailureNotACrash)
{
    Bench<test::RecordingUi> b;
    ThrowingOperation op(b.c.Memory().WorkerContextFor(nullptr));
    EXPECT_EQ(RunOperation(b.c.Report(), op), kOpLinkError);
    EXPECT_FALSE(op.UserCancelled());
}

// Repaints a buffer while the worker fills it, taking the buffer lock the way
// a hex view does for a busy buffer.
class PaintingUi : public test::RecordingUi {
public:
    // The do-while paints at least once, even if the worker has already finished. Each pass reads
    // bytes and states while holding the buffer's content lock. WaitFinished(0) does not block, so
    // the view repaints continuously until the worker ends.
    void RunOperation(OperationControl& op) override
    {
        do {
            std::lock_guard lock(buffer->Blocks().ContentMutex());
            for (size_t i = 0; i < buffer->Bytes().size(); ++i)
                checksum += buffer->Bytes()[i] + buffer->States()[i];
            ++paints;
        } while (!op.WaitFinished(0));
    }
    // Must be set before RunOperation; it is dereferenced on the first paint.
    MemoryBuffer* buffer = nullptr;
    // Sums every byte and state read, across all paints.
    unsigned long checksum = 0;
    int paints = 0;
};

TEST(OperationRunnerTest, BufferCanBePaintedWhileTheWorkerFillsIt)
{
    Bench<PaintingUi> b;
    b.ui.buffer = &b.c.Bench().Flash();
    b.Board().flash.assign(8192, 0x42);
    b.c.Bench().Flash().CreateBuffer(8192);
    {
        ZI1ReadData op(b.c.Memory().WorkerContextFor(&b.c.Bench().Project()), {&b.c.Bench().Flash()});
        ASSERT_EQ(RunOperation(b.c.Report(), op), kOpDone);
    }
    EXPECT_EQ(ContentsOf(b.c.Bench().Flash()), std::vector<uint8_t>(8192, 0x42));
    // The verify reads on from the board's pointer (all 0xFF there): it writes
    // Failed states while the view paints.
    ZI1VerifyData op(b.c.Memory().WorkerContextFor(&b.c.Bench().Project()),
                     {&b.c.Bench().Flash(), true, board::kReadFlash, 8192});
    ASSERT_EQ(RunOperation(b.c.Report(), op), kOpDone);
    // A mismatch is reported through Outcome().matches, while the result code stays kOpDone.
    EXPECT_FALSE(op.Outcome().matches);
    EXPECT_GE(b.ui.paints, 2);
}

// Records the byte counts a stage reports.
class BytesUi : public test::RecordingUi {
public:
    void ProgressBytes(int64_t done, int64_t total) override { bytes.emplace_back(done, total); }
    std::vector<std::pair<int64_t, int64_t>> bytes;
};

// A read of 8200 bytes (128 whole blocks and 8 bytes) and a program of 100
// EEPROM bytes (one block and a part): the byte counts start at 0, only grow,
// and end at the total; a stage that counts no bytes reports none.
TEST(OperationRunnerTest, StagesReportTheirBytes)
{
    // 8200 = 128 * 64 + 8. The partial last block must still bring the count to exactly 8200.
    Bench<BytesUi> b;
    b.Board().flash.assign(8200, 0x42);
    b.c.Bench().Flash().CreateBuffer(8200);
    {
        ZI1ReadData op(b.c.Memory().WorkerContextFor(&b.c.Bench().Project()), {&b.c.Bench().Flash()});
        ASSERT_EQ(op.DoModal(), kOpDone);
    }
    ASSERT_GE(b.ui.bytes.size(), 50u);
    EXPECT_EQ(b.ui.bytes.front(), (std::pair<int64_t, int64_t>{0, 8200}));
    EXPECT_EQ(b.ui.bytes.back(), (std::pair<int64_t, int64_t>{8200, 8200}));
    for (size_t i = 1; i < b.ui.bytes.size(); ++i) {
        // Byte counts may repeat but never fall, and the total stays 8200 in every report.
        EXPECT_GE(b.ui.bytes[i].first, b.ui.bytes[i - 1].first);
        EXPECT_EQ(b.ui.bytes[i].second, 8200);
    }

    b.ui.bytes.clear();
    b.c.Bench().Eeprom().SetContents(std::vector<uint8_t>(100, 0x33), Loaded);
    ZI1ProgramData program(b.c.Memory().WorkerContextFor(&b.c.Bench().Project()),
                           {&b.c.Bench().Eeprom(), false, board::kWriteEeprom, 512});
    ASSERT_EQ(program.DoModal(), kOpDone);
    ASSERT_FALSE(b.ui.bytes.empty());
    // The total is 100, the loaded bytes, not the 512 passed as the area size.
    EXPECT_EQ(b.ui.bytes.front(), (std::pair<int64_t, int64_t>{0, 100}));
    EXPECT_EQ(b.ui.bytes.back(), (std::pair<int64_t, int64_t>{100, 100}));

    b.ui.bytes.clear();
    // ProgressScript only calls BeginStage and ReportProgress, so no byte counts may appear.
    ProgressScript script(b.c.Memory().WorkerContextFor(nullptr));
    script.stages = {{3, {0, 1, 2}}};
    EXPECT_EQ(script.DoModal(), kOpDone);
    EXPECT_TRUE(b.ui.bytes.empty());
}

// ---- Firmware upload --------------------------------------------------------

std::vector<uint8_t> Image()
{
    std::vector<uint8_t> image(ZI1SelfProgram::kImageSize);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 31 + 7);
    return image;
}

// Copies out everything a test checks, since the Bench is destroyed when Upload returns.
struct UploadRun {
    int result;
    std::vector<std::string> boxes;
    std::vector<std::string> status;
    std::vector<int> percents;
    size_t bytesWritten;
    std::vector<std::string> log;
};

// Builds a fresh bench for each run with device index 0 and lets script set up the board first.
// With cancelMidway, the installed hook requests a cancel at command 500 and then passes every
// command on to the hook the script installed.
UploadRun Upload(std::function<void(FakeBoard&)> script, bool cancelMidway = false)
{
    Bench<HideRecordingUi> b;
    b.c.Bench().Project().DeviceIndex = 0;
    script(b.Board());
    const auto image = Image();
    ZI1SelfProgram op(b.c.Memory().WorkerContextFor(nullptr), image);
    if (cancelMidway) {
        // The earlier hook is copied into the new lambda, so replacing hook does not lose it.
        auto previous = b.Board().hook;
        b.Board().hook = [&op, previous](const std::vector<uint8_t>& cmd, int i, std::vector<uint8_t>& r) {
            if (i == 500)
                op.RequestCancel();  // Escape: the upload goes on
            if (previous)
                previous(cmd, i, r);
        };
    }
    // A braced initialiser evaluates left to right, so the operation has run before the box,
    // status and percent records are read.
    UploadRun run{RunOperation(b.c.Report(), op), b.ui.Texts(UiEvent::Box), b.ui.Texts(UiEvent::Status),
                  b.ui.percents, b.Board().BytesWritten(), b.Board().Log()};
    EXPECT_TRUE(b.ui.hidden) << "the upload cannot be cancelled";
    return run;
}

TEST(FirmwareUploadTest, CompleteUploadWithItsPauses)
{
    const UploadRun run = Upload([](FakeBoard&) {});
    EXPECT_EQ(run.result, kOpDone);
    EXPECT_TRUE(run.boxes.empty());
    // One '^' byte, then 12288 image bytes in 3072 groups of four, then the final '%'.
    EXPECT_EQ(run.bytesWritten, 1u + 12288u + 1u);
    const auto& log = run.log;
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4),
              (std::vector<std::string>{"sleep 100", "5E", "sleep 100", "07 26 45 64"}));
    EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
              (std::vector<std::string>{"sleep 200", "sleep 150", "25", "sleep 50"}));
    EXPECT_EQ(std::count(log.begin(), log.end(), "sleep 15"), 3072 / 32);
    // The last group has index 3071, and 3071 * 100 / 3072 = 99.97, which rounds down to 99.
    EXPECT_EQ(run.percents.back(), 99);  // 3071 * 100 / 3072
}

TEST(FirmwareUploadTest, BoardOutcomes)
{
    struct Case {
        const char* what;
        std::function<void(FakeBoard&)> script;
        int result;
        std::vector<std::string> boxes;
    };
    const std::string connection = "Connection error";
    const Case cases[] = {
        {"bootloader not ready: no image byte is sent",
         [](FakeBoard& b) {
             b.hook = [](const std::vector<uint8_t>& c, int, std::vector<uint8_t>& r) {
                 if (c[0] == '^') r = {'-'};
             };
         },
         kOpLinkError, {Translate(msg::ProgrammerNotReadyUpdate)}},
        {"final '%' answered '*'",
         [](FakeBoard& b) {
             b.hook = [](const std::vector<uint8_t>& c, int i, std::vector<uint8_t>& r) {
                 // An answer of '*' to the final '%' still counts as a successful upload.
                 if (c[0] == '%' && i > 3000) r = {'*'};
             };
         },
         kOpDone, {}},
        {"final '%' answered '-'",
         [](FakeBoard& b) {
             b.hook = [](const std::vector<uint8_t>& c, int i, std::vector<uint8_t>& r) {
                 if (c[0] == '%' && i > 3000) r = {'-'};
             };
         },
         kOpLinkError, {Translate(msg::UpdateFirmwareVersionFailed)}},
        {"final '%' unanswered",
         [](FakeBoard& b) {
             b.hook = [](const std::vector<uint8_t>& c, int i, std::vector<uint8_t>& r) {
                 if (c[0] == '%' && i > 3000) r.clear();
             };
         },
         kOpLinkError, {connection}},
        {"a board that keeps talking after the upload",
         [](FakeBoard& b) { b.babbleAfterUpload = true; }, kOpLinkError, {connection}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const auto start = std::chrono::steady_clock::now();
        const UploadRun run = Upload(k.script);
        // Every outcome, failures included, must end within 4 seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
        EXPECT_EQ(run.result, k.result);
        EXPECT_EQ(run.boxes, k.boxes);
        // On success no status line appears. If the bootloader is not ready, only the '^' byte is
        // sent. Every other failure is both logged as status and shown in a box, with the same
        // text.
        if (k.result == kOpDone) {
            EXPECT_TRUE(run.status.empty());
        } else if (k.boxes == std::vector<std::string>{Translate(msg::ProgrammerNotReadyUpdate)}) {
            EXPECT_EQ(run.bytesWritten, 1u);
        } else {
            EXPECT_EQ(run.status, k.boxes) << "logged and shown as well";
        }
    }
}

TEST(FirmwareUploadTest, MissingAcknowledgementAtGroup1000)
{
    const UploadRun run = Upload([](FakeBoard& b) {
        // Command 0 is '^'; group g is command g + 1.
        b.hook = [](const std::vector<uint8_t>&, int i, std::vector<uint8_t>& r) {
            if (i == 1001) r.clear();
        };
    });
    EXPECT_EQ(run.result, kOpLinkError);
    EXPECT_EQ(run.boxes, std::vector<std::string>{"Connection error"});
    EXPECT_EQ(run.percents.back(), 32);  // 999 * 100 / 3072; group 1000 never reported
    // Groups 0 through 1000 are sent, 1001 groups of four bytes, after the single '^' byte.
    EXPECT_EQ(run.bytesWritten, 1u + 4u * 1001u);
}

TEST(FirmwareUploadTest, EscapeDoesNotStopTheUpload)
{
    // A cancel requested at command 500 is ignored: all 12290 bytes are still written and the
    // upload ends Done.
    const UploadRun run = Upload([](FakeBoard&) {}, true);
    EXPECT_EQ(run.result, kOpDone);
    EXPECT_EQ(run.bytesWritten, 1u + 12288u + 1u);
}

}  // namespace
}  // namespace zelko
