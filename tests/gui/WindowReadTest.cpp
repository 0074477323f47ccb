// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the chip into the window against the simulated board: the buffer
// is named for the chip, never for the file it held, so Save asks where to
// write; a read that is cancelled or fails gives back the image that was
// loaded; the verify differences of an auto-program run are listed like those
// of Verify.
#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QtTest>

#include <filesystem>

#include "core/devices/DeviceTable.h"
#include "core/text/Messages.h"
#include "gui/app/GuiKit.h"
#include "gui/app/MainWindow.h"
#include "gui/app/OperationDialog.h"
#include "gui/preview/MismatchList.h"
#include "sim/SimTransport.h"
#include "support/WindowFixture.h"

using namespace zelko;
using namespace zelko::gui;
using namespace zelko::test;

namespace {

const std::string kFixtures = ZELKO_FIXTURES;

std::string Settings(const std::string& port)
{
    return "[Connect]\nCOM=1\n[Ports]\nCOM1=" + port + "\n";
}

struct Window {
    explicit Window(const std::string& settings = kSimSettings) : config(settings)
    {
        sim::ResetSimBoards();
        w.InitDialog({"zelko"});
        w.SetFileNameProvider([this](FileRequest what, bool, const std::string&) {
            asked << what;
            return answer;
        });
    }
    Controller& Core() { return w.Core(); }
    QString FlashLabel() { return static_cast<QLabel*>(FindControl(&w, kIdFlashLabel))->text(); }
    // blink.hex copied into the settings' folder and loaded into Flash.
    std::filesystem::path LoadBlink()
    {
        const std::filesystem::path image = config.Dir() / "blink.hex";
        std::filesystem::copy_file(kFixtures + "/blink.hex", image,
                                   std::filesystem::copy_options::overwrite_existing);
        [&] { QVERIFY(Core().LoadFile(Core().flashBuffer, image.string())); }();
        w.UpdateControls();
        return image;
    }

    ConfigScope config;
    MainWindow w;
    BoxAnswerer boxes{w};
    QList<FileRequest> asked;
    std::optional<std::string> answer;
};

}  // namespace

class WindowReadTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { sim::RegisterBuiltInSimulator(); }
    void readNeverTakesTheFilesName();
    void unfinishedReadKeepsTheImage_data();
    void unfinishedReadKeepsTheImage();
    void autoProgramListsItsVerifyDifferences();
    void progressBarShowsAFewPercent();
    void firstSizeShowsEveryHexColumn();
};

// Read Flash over a loaded blink.hex: the buffer and its label carry the
// chip's name and the time, Save asks for a file (and writes nothing when
// that is cancelled), and blink.hex still holds the image.
void WindowReadTest::readNeverTakesTheFilesName()
{
    Window t;
    Watchdog watchdog(60, "readNeverTakesTheFilesName");
    const std::filesystem::path image = t.LoadBlink();
    const std::string original = ReadFile(image);
    QCOMPARE(t.FlashLabel(), QString::fromStdString(image.string()));

    Button(&t.w, kIdFlashRead)->click();
    QCOMPARE(t.Core().LastOutcome, CommandOutcome::Done);
    const MemoryBuffer& b = t.Core().flashBuffer;
    QCOMPARE(b.Length, DeviceAt(t.Core().projectSettings.DeviceIndex).flashSize);
    QCOMPARE(QString::fromStdString(b.FileName), QString::fromUtf8(kUnspecified));
    const QString chip = QString::fromUtf8(DeviceAt(t.Core().projectSettings.DeviceIndex).name);
    const QRegularExpression named(QRegularExpression::escape(chip) +
                                   QStringLiteral(" \\(read \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\\)\\*"));
    QVERIFY2(named.match(t.FlashLabel()).hasMatch(), qPrintable(t.FlashLabel()));
    QVERIFY(!t.FlashLabel().contains(QStringLiteral("blink")));

    // Save asks where to write; cancelled, nothing is written.
    QVERIFY(t.w.ExecuteCommand(kIdFlashSave));
    QCOMPARE(t.asked, QList<FileRequest>{FileRequest::SaveImage});
    QCOMPARE(ReadFile(image), original);
    QVERIFY(b.Modified);

    // Given a name, the read goes there and the buffer takes that name.
    const std::filesystem::path dump = t.config.Dir() / "dump.bin";
    t.answer = dump.string();
    QVERIFY(t.w.ExecuteCommand(kIdFlashSave));
    QCOMPARE(ReadFile(image), original);
    QCOMPARE(ReadFile(dump).size(), static_cast<size_t>(b.Length));
    QCOMPARE(t.FlashLabel(), QString::fromStdString(dump.string()));

    // The EEPROM's read is named the same way.
    Button(&t.w, kIdEepromRead)->click();
    QCOMPARE(t.Core().LastOutcome, CommandOutcome::Done);
    QVERIFY(QString::fromStdString(t.Core().eepromBuffer.LabelText()).startsWith(chip + " ("));
}

void WindowReadTest::unfinishedReadKeepsTheImage_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<int>("outcome");
    QTest::newRow("cancelled") << "sim:ATmega8/8A,slow=1" << true << int(CommandOutcome::Cancelled);
    // The third block's reply is lost: the read fails half-way.
    QTest::newRow("board stops answering") << "sim:ATmega8/8A,noreply=0x7D:3" << false
                                           << int(CommandOutcome::Failed);
    QTest::newRow("no board") << "/nonexistent/ttyUSB9" << false << int(CommandOutcome::Failed);
}

// Whatever stops a read, the buffer holds the loaded image again: its bytes,
// its states, its file name, and no unsaved-change mark on it or the project.
void WindowReadTest::unfinishedReadKeepsTheImage()
{
    QFETCH(QString, port);
    QFETCH(bool, cancel);
    QFETCH(int, outcome);
    Window t(Settings(port.toStdString()));
    Watchdog watchdog(120, "unfinishedReadKeepsTheImage");
    const std::filesystem::path image = t.LoadBlink();
    const MemoryBuffer& b = t.Core().flashBuffer;
    const std::vector<uint8_t> data = b.Data;
    const std::vector<uint8_t> states = b.States;
    const QString label = t.FlashLabel();
    QVERIFY(!b.Modified);
    QVERIFY(!t.Core().projectSettings.Modified);
    const QString title = t.w.windowTitle();

    if (cancel) {
        connect(&t.w, &MainWindow::operationDialogOpened, this, [](OperationDialog* dialog) {
            QTimer::singleShot(150, dialog, [dialog] { Button(dialog, 2)->click(); });
        });
    }
    Button(&t.w, kIdFlashRead)->click();
    QCOMPARE(int(t.Core().LastOutcome), outcome);
    QCOMPARE(b.Length, static_cast<int32_t>(data.size()));
    QVERIFY(b.Data == data);
    QVERIFY(b.States == states);
    QCOMPARE(QString::fromStdString(b.FileName), QString::fromStdString(image.string()));
    QVERIFY(!b.Modified);
    QVERIFY(!t.Core().projectSettings.Modified);
    QCOMPARE(t.FlashLabel(), label);
    QCOMPARE(t.w.windowTitle(), title);
}

// An auto-program whose Flash verify fails lists the differences, as Verify
// does; a run that passes puts the list away.
void WindowReadTest::autoProgramListsItsVerifyDifferences()
{
    Window t;
    Watchdog watchdog(120, "autoProgramListsItsVerifyDifferences");
    Controller& c = t.Core();
    std::vector<uint8_t> ramp(2048);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint8_t>(i * 7);
    c.flashBuffer.SetContents(ramp, Loaded);
    c.flashBuffer.FileName = "ramp.bin";
    t.w.UpdateControls();
    Button(&t.w, kIdFlashProgram)->click();
    QCOMPARE(c.LastOutcome, CommandOutcome::Done);

    ProjectSettings& p = c.projectSettings;
    p.AutoFlashVerify = true;
    for (int a : {0x10, 0x400})
        c.flashBuffer.Data[static_cast<size_t>(a)] ^= 0xFF;
    QVERIFY(t.w.ExecuteCommand(kIdAutoProgram));
    QVERIFY(!t.w.Banner()->property("pass").toBool());
    MismatchList* list = t.w.VerifyDifferences();
    QVERIFY(list);
    QVERIFY(list->window()->isVisible());
    QCOMPARE(list->View(), t.w.FlashPreview());
    QCOMPARE(list->Rows(), 2);
    QCOMPARE(list->RowTexts(1).value(0), QStringLiteral("00400"));

    for (int a : {0x10, 0x400})
        c.flashBuffer.Data[static_cast<size_t>(a)] ^= 0xFF;
    QVERIFY(t.w.ExecuteCommand(kIdAutoProgram));
    QVERIFY(t.w.Banner()->property("pass").toBool());
    QVERIFY(!list->window()->isVisible());
}

// A real read: once the figures say a few percent, the bar shows a piece of
// progress in the highlight colour, not an empty groove.
void WindowReadTest::progressBarShowsAFewPercent()
{
    Window t(Settings("sim:ATmega8/8A,slow=1"));
    Watchdog watchdog(120, "progressBarShowsAFewPercent");
    int grabbedAt = -1;
    QImage shot;
    connect(&t.w, &MainWindow::operationDialogOpened, this, [&](OperationDialog* dialog) {
        connect(dialog, &OperationDialog::percentShown, dialog, [&, dialog](int p) {
            if (grabbedAt >= 0 || p < 2 || p > 6)
                return;
            grabbedAt = p;
            auto* bar = dialog->findChild<QProgressBar*>();
            shot = bar->grab().toImage();
            QTimer::singleShot(0, dialog, [dialog] { Button(dialog, 2)->click(); });
        });
    });
    Button(&t.w, kIdFlashRead)->click();
    QVERIFY(grabbedAt >= 2);
    QVERIFY(!shot.isNull());
    const QColor highlight = t.w.palette().color(QPalette::Highlight);
    int columns = 0;
    for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, shot.height() / 2);
        if (std::abs(c.hue() - highlight.hue()) < 20 && c.saturation() > 60)
            ++columns;
    }
    qInfo("at %d %% of a %d pixel bar: %d columns of progress", grabbedAt, shot.width(), columns);
    QVERIFY2(columns >= 3, qPrintable(QString::number(columns)));
}

// The window's first size on a 1366x768 or a larger screen shows the Flash
// view's rows whole (address, the 16 bytes and their characters) without
// scrolling sideways, in both languages.
void WindowReadTest::firstSizeShowsEveryHexColumn()
{
    for (bool russian : {false, true}) {
        for (QSize screen : {QSize(1366, 768), QSize(1920, 1080)}) {
            Window t(std::string(kSimSettings) + (russian ? "[Language]\nRussian=1\n" : ""));
            t.w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&t.w));
            const QSize first = t.w.FirstSize(screen);
            t.w.resize(first);
            QTest::qWait(20);
            QCOMPARE(t.w.size(), first);
            HexView* view = t.w.FlashPreview();
            QVERIFY2(view->width() >= view->sizeHint().width(),
                     qPrintable(QString("%1x%2: %3 < %4")
                                    .arg(screen.width())
                                    .arg(screen.height())
                                    .arg(view->width())
                                    .arg(view->sizeHint().width())));
        }
    }
}

QTEST_MAIN(WindowReadTest)
#include "WindowReadTest.moc"
