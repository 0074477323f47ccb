// SPDX-License-Identifier: GPL-3.0-or-later
// Long operations through the window: the progress dialog over the core's
// runner, the worker's calls carried out on the UI thread, cancelling (also
// while the worker waits for an answer), and the window's refusal to close or
// start another command meanwhile. Also run under ThreadSanitizer.
#include <QAbstractButton>
#include <QMessageBox>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

#include <csignal>

#include "core/text/Messages.h"
#include "core/app/StopSignals.h"
#include "core/operations/OperationRunner.h"
#include "gui/app/GuiKit.h"
#include "gui/app/OperationDialog.h"
#include "gui/app/MainWindow.h"
#include "sim/SimTransport.h"
#include "support/WindowFixture.h"

using namespace zelko;
using namespace zelko::gui;
using namespace zelko::test;
using Clock = std::chrono::steady_clock;

namespace {

// Reports progress until it is cancelled or released.
class LoopingOperation : public OperationRunner {
public:
    using OperationRunner::OperationRunner;
    std::atomic<bool> release{false};
    bool Cancelled() const { return CancelRequested(); }

protected:
    int Run() override
    {
        BeginStage(50, "Testing", "Looping");
        for (int i = 0;; ++i) {
            if (CancelRequested())
                return kOpCancelled;
            if (release)
                return kOpDone;
            ReportProgress(i % 50);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

// Asks the user on the worker thread, then ends as the answer says.
class AskingOperation : public OperationRunner {
public:
    AskingOperation(const WorkerContext& context, UserInterface& ui) : OperationRunner(context), asker_(ui) {}
    std::atomic<int> answer{-1};

protected:
    int Run() override
    {
        BeginStage(10, "Testing", "Asking");
        const bool ok = asker_.AskOkCancel(Text(msg::WarningOnlyFirstBytes, 8192, "Flash"), Translate(msg::ProgrammerSeriesTitle));
        answer = ok ? 1 : 0;
        if (!ok) {
            MarkUserCancelled();
            return kOpCancelled;
        }
        return kOpDone;
    }

private:
    UserInterface& asker_;
};

// Works for a while, then notes when it finished.
class TimedOperation : public OperationRunner {
public:
    using OperationRunner::OperationRunner;
    Clock::time_point finished;
    int workMs = 300;

protected:
    int Run() override
    {
        BeginStage(0, "Testing", "Timed");
        std::this_thread::sleep_for(std::chrono::milliseconds(workMs));
        finished = Clock::now();
        return kOpDone;
    }
};

struct Window {
    explicit Window(const std::string& settings = kSimSettings) : config(settings)
    {
        sim::ResetSimBoards();
        w.InitDialog({"zelko"});
    }
    ConfigScope config;
    MainWindow w;
    BoxAnswerer boxes{w};
};

std::string Settings(const std::string& port)
{
    return "[Connect]\nCOM=1\n[Ports]\nCOM1=" + port + "\n";
}

// A Flash image of n bytes of a ramp in the window, as if loaded from the
// file `name`.
void LoadRamp(MainWindow& w, int n, const char* name)
{
    std::vector<uint8_t> data(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        data[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
    MemoryBuffer& b = w.Core().Bench().Flash();
    b.SetContents(std::move(data), Loaded);
    b.SetFileName(name);
    w.UpdateControls();
}

}  // namespace

class WindowOperationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { sim::RegisterBuiltInSimulator(); }

    void escapeCancelsEnterDoesNothing();
    void closesSoonAfterTheWorkerEnds();
    void neverShowsAHundredPercent();
    void cancelReleasesAPendingWorkerQuestion();
    void busyWindowRefusesToCloseAndToStartCommands();
    void stopSignalCancelsAndClosesTheWindow();
};

void WindowOperationTest::escapeCancelsEnterDoesNothing()
{
    Window t;
    Watchdog watchdog(60, "escapeCancelsEnterDoesNothing");
    LoopingOperation op(t.w.Core().Memory().WorkerContextFor(&t.w.Core().Bench().Project()));
    bool checked = false;
    connect(&t.w, &MainWindow::operationDialogOpened, this, [&](OperationDialog* dialog) {
        QTimer::singleShot(100, dialog, [&, dialog] {
            QVERIFY(dialog->isVisible());
            QCOMPARE(dialog->windowTitle(), QString("Testing"));
            QCOMPARE(dialog->StageText(), QString("Looping"));
            QCOMPARE(FindControl(dialog, 2)->property("controlId").toInt(), 2);
            QTest::keyClick(dialog, Qt::Key_Return);
            QTest::keyClick(dialog, Qt::Key_Enter);
            QTest::keyClick(FindControl(dialog, 2), Qt::Key_Return);
            QVERIFY(!op.Cancelled());
            QVERIFY(dialog->isVisible());
            // The window's close asks too, and nothing closes it but the timer.
            dialog->close();
            QVERIFY(op.Cancelled());
            QVERIFY(dialog->isVisible());
            QTest::keyClick(dialog, Qt::Key_Escape);
            QVERIFY(dialog->isVisible());
            checked = true;
        });
    });
    QCOMPARE(op.DoModal(), int(kOpCancelled));
    QVERIFY(checked);
    QVERIFY(op.UserCancelled());
    QVERIFY(!t.w.CurrentOperationDialog());

    // Escape alone stops a fresh run too.
    LoopingOperation op2(t.w.Core().Memory().WorkerContextFor(&t.w.Core().Bench().Project()));
    disconnect(&t.w, &MainWindow::operationDialogOpened, this, nullptr);
    connect(&t.w, &MainWindow::operationDialogOpened, this, [&](OperationDialog* dialog) {
        QTimer::singleShot(50, dialog, [dialog] { QTest::keyClick(dialog, Qt::Key_Escape); });
    });
    QCOMPARE(op2.DoModal(), int(kOpCancelled));
    QVERIFY(op2.UserCancelled());

    // Once Cancel is hidden nothing asks the worker to stop.
    LoopingOperation op3(t.w.Core().Memory().WorkerContextFor(&t.w.Core().Bench().Project()));
    disconnect(&t.w, &MainWindow::operationDialogOpened, this, nullptr);
    connect(&t.w, &MainWindow::operationDialogOpened, this, [&](OperationDialog* dialog) {
        QTimer::singleShot(50, dialog, [&op3, dialog] {
            dialog->HideCancel();
            QTest::keyClick(dialog, Qt::Key_Escape);
            dialog->close();
            QVERIFY(!op3.Cancelled());
            QVERIFY(dialog->isVisible());
            op3.release = true;
        });
    });
    QCOMPARE(op3.DoModal(), int(kOpDone));
    QVERIFY(!op3.UserCancelled());
}

void WindowOperationTest::closesSoonAfterTheWorkerEnds()
{
    Window t;
    Watchdog watchdog(60, "closesSoonAfterTheWorkerEnds");
    // The dialog looks at the worker every 150 ms and closes at the first look
    // that finds it finished, so it is gone within 150 ms of the worker's end.
    // Counting the looks keeps the test honest on a busy machine; the time is
    // only printed.
    long worst = 0;
    for (int workMs : {230, 300, 370}) {
        TimedOperation op(t.w.Core().Memory().WorkerContextFor(&t.w.Core().Bench().Project()));
        op.workMs = workMs;
        int looks = 0;
        int looksAfterTheEnd = 0;
        const auto c = connect(&t.w, &MainWindow::operationDialogOpened, this,
                               [&](OperationDialog* dialog) {
                                   connect(dialog, &OperationDialog::polled, dialog,
                                           [&](bool finished) {
                                               ++looks;
                                               looksAfterTheEnd += finished ? 1 : 0;
                                           });
                               });
        QCOMPARE(op.DoModal(), int(kOpDone));
        disconnect(c);
        const long lateMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - op.finished).count();
        worst = std::max(worst, lateMs);
        QVERIFY(looks >= 1);
        QCOMPARE(looksAfterTheEnd, 1);
        QVERIFY(!t.w.CurrentOperationDialog());
    }
    qInfo("the dialog closed at worst %ld ms after its worker ended", worst);
}

void WindowOperationTest::neverShowsAHundredPercent()
{
    Window t;
    Watchdog watchdog(120, "neverShowsAHundredPercent");
    LoadRamp(t.w, 8192, "ramp.bin");
    QList<int> shown;
    QStringList texts;
    connect(&t.w, &MainWindow::operationDialogOpened, this, [&](OperationDialog* dialog) {
        connect(dialog, &OperationDialog::percentShown, dialog, [&, dialog](int p) {
            shown << p;
            texts << dialog->PercentText();
        });
    });
    Button(&t.w, kIdFlashProgram)->click();
    QCOMPARE(t.w.LastResult().outcome, CommandOutcome::Done);
    Button(&t.w, kIdFlashRead)->click();
    QCOMPARE(t.w.LastResult().outcome, CommandOutcome::Done);
    QVERIFY(!shown.isEmpty());
    QVERIFY(*std::max_element(shown.begin(), shown.end()) >= 90);
    QVERIFY(*std::max_element(shown.begin(), shown.end()) < 100);
    QVERIFY(!texts.contains(QString::fromStdString(Text(msg::PercentCompleted, 100))));
    QVERIFY(texts.contains(QString::fromStdString(Text(msg::PercentCompleted, 50))));
}

void WindowOperationTest::cancelReleasesAPendingWorkerQuestion()
{
    Window t;
    Watchdog watchdog(60, "cancelReleasesAPendingWorkerQuestion");
    Commands& c = t.w.Core();
    AskingOperation op(c.Memory().WorkerContextFor(&c.Bench().Project()), c.Ui());
    QPointer<OperationDialog> progress;
    QWidget* progressWindow = nullptr;
    connect(&t.w, &MainWindow::operationDialogOpened, this, [&](OperationDialog* d) {
        progress = d;
        progressWindow = d;
    });
    QWidget* questionParent = nullptr;
    t.boxes.onOpen = [&](QMessageBox* box) {
        questionParent = box->parentWidget();
        QVERIFY(progress);
        // The user reaches Cancel of the progress dialog while the question
        // waits: the question gets its negative answer and the worker stops.
        Button(progress, 2)->click();
    };
    QCOMPARE(op.DoModal(), int(kOpCancelled));
    QCOMPARE(t.boxes.boxes.size(), 1);
    QCOMPARE(t.boxes.boxes[0].text, QString::fromStdString(Text(msg::WarningOnlyFirstBytes, 8192, "Flash")));
    QCOMPARE(t.boxes.boxes[0].title, QString::fromUtf8(Translate(msg::ProgrammerSeriesTitle)));
    QVERIFY(questionParent && questionParent == progressWindow);  // over the progress dialog
    QCOMPARE(op.answer.load(), 0);
    QVERIFY(op.UserCancelled());
    QVERIFY(!t.w.IsBusy());
    QVERIFY(!t.w.CurrentOperationDialog());
}

void WindowOperationTest::busyWindowRefusesToCloseAndToStartCommands()
{
    // A board that answers slowly, so that the transfer takes a while.
    Window t(Settings("sim:ATmega8/8A,slow=1"));
    Watchdog watchdog(120, "busyWindowRefusesToCloseAndToStartCommands");
    t.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.w));
    LoadRamp(t.w, 2048, "ramp.bin");
    bool tried = false;
    bool queuedRan = false;
    connect(&t.w, &MainWindow::operationDialogOpened, this, [&](OperationDialog* dialog) {
        QTimer::singleShot(30, dialog, [&] {
            QVERIFY(t.w.IsBusy());
            t.w.close();
            QVERIFY(t.w.isVisible());
            QVERIFY(!t.w.ExecuteCommand(kIdChipErase));
            QVERIFY(!t.w.ExecuteCommand(kIdExit));
            tried = true;
        });
        // A command queued meanwhile is refused when it comes up.
        QMetaObject::invokeMethod(
            &t.w, [&] { queuedRan = t.w.ExecuteCommand(kIdFlashRead); }, Qt::QueuedConnection);
    });
    Button(&t.w, kIdFlashProgram)->click();
    QVERIFY(tried);
    QVERIFY(!queuedRan);
    QCOMPARE(t.w.LastResult().outcome, CommandOutcome::Done);
    QVERIFY(!t.w.IsBusy());
    // The wait cursor is gone once the command is over.
    QVERIFY(!QGuiApplication::overrideCursor());
    t.w.close();
    QVERIFY(!t.w.isVisible());
}

// SIGTERM while Program Flash runs: the transfer is cancelled as with its
// Cancel button, the log says what the chip holds, and the window closes
// once the command is over.
void WindowOperationTest::stopSignalCancelsAndClosesTheWindow()
{
    Window t(Settings("sim:ATmega8/8A,slow=1"));
    Watchdog watchdog(120, "stopSignalCancelsAndClosesTheWindow");
    t.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.w));
    t.w.WatchStopSignals();
    Commands& c = t.w.Core();
    LoadRamp(t.w, 2048, "ramp.bin");
    TempDir dir;
    const std::string log = (dir / "job.log").string();
    c.Bench().Project().Log = log;
    connect(&t.w, &MainWindow::operationDialogOpened, this, [&](OperationDialog* dialog) {
        QTimer::singleShot(100, dialog, [] { std::raise(SIGTERM); });
    });
    Button(&t.w, kIdFlashProgram)->click();
    QCOMPARE(t.w.LastResult().outcome, CommandOutcome::Cancelled);
    QTRY_VERIFY_WITH_TIMEOUT(!t.w.isVisible(), 5000);
    const QString text = QString::fromStdString(ReadFile(log));
    QVERIFY2(text.contains(Translate(msg::ProgrammingCancelled)), qPrintable(text));
    QVERIFY2(text.contains("Flash programmed up to 0x"), qPrintable(text));
    QVERIFY2(text.contains("of 0x07FF; the chip is not usable as it is."), qPrintable(text));
    QVERIFY2(text.contains("SIGTERM received"), qPrintable(text));
    ForgetStopRequest();
}

QTEST_MAIN(WindowOperationTest)
#include "WindowOperationTest.moc"
