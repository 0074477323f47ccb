// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the chip into the window against the simulated board: the buffer
// is named for the chip, never for the file it held, so Save asks where to
// write; a read that is cancelled or fails gives back the image that was
// loaded; the verify differences of an auto-program run are listed like those
// of Verify.
#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QTemporaryFile>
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
#include "support/BufferContents.h"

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
            return what == FileRequest::SaveProject ? projectAnswer : answer;
        });
    }
    Commands& Core() { return w.Core(); }
    QString FlashLabel() { return static_cast<QLabel*>(FindControl(&w, kIdFlashLabel))->text(); }
    // blink.hex copied into the settings' folder and loaded into Flash.
    std::filesystem::path LoadBlink()
    {
        const std::filesystem::path image = config.Dir() / "blink.hex";
        std::filesystem::copy_file(kFixtures + "/blink.hex", image,
                                   std::filesystem::copy_options::overwrite_existing);
        [&] { QVERIFY(Core().Files().LoadFile(Core().Bench().Flash(), image.string())); }();
        w.UpdateControls();
        return image;
    }

    ConfigScope config;
    MainWindow w;
    BoxAnswerer boxes{w};
    QList<FileRequest> asked;
    std::optional<std::string> answer;         // for images
    std::optional<std::string> projectAnswer;  // for projects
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
    const std::vector<uint8_t> loaded = ContentsOf(t.Core().Bench().Flash());
    QCOMPARE(t.FlashLabel(), QString::fromStdString(image.string()));

    Button(&t.w, kIdFlashRead)->click();
    QCOMPARE(t.w.LastResult().outcome, CommandOutcome::Done);
    const MemoryBuffer& b = t.Core().Bench().Flash();
    QCOMPARE(b.Length(), DeviceAt(t.Core().Bench().Project().DeviceIndex).flashSize);
    const QString chip = QString::fromUtf8(DeviceAt(t.Core().Bench().Project().DeviceIndex).name);
    const QRegularExpression named(QRegularExpression::escape(chip) +
                                   QStringLiteral(" \\(read \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\\)\\*"));
    QVERIFY2(named.match(t.FlashLabel()).hasMatch(), qPrintable(t.FlashLabel()));
    QVERIFY(!t.FlashLabel().contains(QStringLiteral("blink")));

    // Save asks where to write; cancelled, nothing is written.
    QVERIFY(t.w.ExecuteCommand(kIdFlashSave));
    QCOMPARE(t.asked, QList<FileRequest>{FileRequest::SaveImage});
    QCOMPARE(ReadFile(image), original);
    QVERIFY(b.Modified());

    // Saving a project asks for the read's file too; cancelled, the project
    // still names the image, and the image keeps its contents.
    const std::filesystem::path project = t.config.Dir() / "p.zk2";
    t.projectAnswer = project.string();
    t.asked.clear();
    QVERIFY(t.w.ExecuteCommand(kIdProjectSaveAs));
    QVERIFY(t.asked.contains(FileRequest::SaveImage));
    QVERIFY2(ReadFile(project).find("Flash=" + image.string() + "\n") != std::string::npos,
             ReadFile(project).c_str());
    QCOMPARE(ReadFile(image), original);

    // Reload (after Discard) brings the image back, under its own name.
    t.boxes.answers = {QMessageBox::Discard};
    QVERIFY(t.w.ExecuteCommand(kIdFlashReload));
    QCOMPARE(t.FlashLabel(), QString::fromStdString(image.string()));
    QVERIFY(ContentsOf(b) == loaded);

    // Read again and saved under a name: the read goes there and the buffer
    // takes that name; the image is untouched.
    Button(&t.w, kIdFlashRead)->click();
    QVERIFY(named.match(t.FlashLabel()).hasMatch());
    const std::filesystem::path dump = t.config.Dir() / "dump.bin";
    t.answer = dump.string();
    QVERIFY(t.w.ExecuteCommand(kIdFlashSave));
    QCOMPARE(ReadFile(image), original);
    QCOMPARE(ReadFile(dump).size(), static_cast<size_t>(b.Length()));
    QCOMPARE(t.FlashLabel(), QString::fromStdString(dump.string()));
    QVERIFY(!b.Modified());

    // The EEPROM's read is named the same way.
    Button(&t.w, kIdEepromRead)->click();
    QCOMPARE(t.w.LastResult().outcome, CommandOutcome::Done);
    QVERIFY(QString::fromStdString(t.Core().Bench().Eeprom().LabelText()).startsWith(chip + " ("));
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
    const MemoryBuffer& b = t.Core().Bench().Flash();
    const std::vector<uint8_t> data = ContentsOf(b);
    const std::vector<uint8_t> states = StatesOf(b);
    const QString label = t.FlashLabel();
    QVERIFY(!b.Modified());
    QVERIFY(!t.Core().Bench().Project().Modified);
    const QString title = t.w.windowTitle();

    if (cancel) {
        connect(&t.w, &MainWindow::operationDialogOpened, this, [](OperationDialog* dialog) {
            QTimer::singleShot(150, dialog, [dialog] { Button(dialog, 2)->click(); });
        });
    }
    Button(&t.w, kIdFlashRead)->click();
    QCOMPARE(int(t.w.LastResult().outcome), outcome);
    QCOMPARE(b.Length(), static_cast<int32_t>(data.size()));
    QVERIFY(ContentsOf(b) == data);
    QVERIFY(StatesOf(b) == states);
    QCOMPARE(QString::fromStdString(b.FileName()), QString::fromStdString(image.string()));
    QVERIFY(!b.Modified());
    QVERIFY(!t.Core().Bench().Project().Modified);
    QCOMPARE(t.FlashLabel(), label);
    QCOMPARE(t.w.windowTitle(), title);
}

// An auto-program whose Flash verify fails lists the differences, as Verify
// does; a run that passes puts the list away.
void WindowReadTest::autoProgramListsItsVerifyDifferences()
{
    Window t;
    Watchdog watchdog(120, "autoProgramListsItsVerifyDifferences");
    Commands& c = t.Core();
    std::vector<uint8_t> ramp(2048);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint8_t>(i * 7);
    c.Bench().Flash().SetContents(ramp, Loaded);
    c.Bench().Flash().SetFileName("ramp.bin");
    t.w.UpdateControls();
    Button(&t.w, kIdFlashProgram)->click();
    QCOMPARE(t.w.LastResult().outcome, CommandOutcome::Done);

    ProjectSettings& p = c.Bench().Project();
    p.AutoFlashVerify = true;
    for (int a : {0x10, 0x400})
        FlipByte(c.Bench().Flash(), static_cast<size_t>(a));
    QVERIFY(t.w.ExecuteCommand(kIdAutoProgram));
    QVERIFY(!t.w.Banner()->property("pass").toBool());
    MismatchList* list = t.w.VerifyDifferences();
    QVERIFY(list);
    QVERIFY(list->window()->isVisible());
    QCOMPARE(list->View(), t.w.FlashPreview());
    QCOMPARE(list->Rows(), 2);
    QCOMPARE(list->RowTexts(1).value(0), QStringLiteral("00400"));

    for (int a : {0x10, 0x400})
        FlipByte(c.Bench().Flash(), static_cast<size_t>(a));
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

// Started without a remembered size on a 1366x768 screen, the window shows
// the Flash view's rows whole (address, the 16 bytes and their characters)
// without scrolling sideways, in both languages, with the sample loaded.
void WindowReadTest::firstSizeShowsEveryHexColumn()
{
    QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1366, 768));
    TempDir dir;
    CopySample(dir.path());
    const CurrentDirScope cwd(dir.path());
    for (bool russian : {false, true}) {
        ConfigScope config(std::string(kSimSettings) + (russian ? "[Language]\nRussian=1\n" : ""));
        MainWindow w;
        w.InitDialog({"zelko", "samples/blink/blink.zk2"});
        QVERIFY(w.Core().Bench().Flash().HasData());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        HexView* view = w.FlashPreview();
        QTRY_VERIFY2(view->width() >= view->sizeHint().width(),
                     qPrintable(QString("%1 < %2").arg(view->width()).arg(view->sizeHint().width())));
        QVERIFY(w.width() <= 1366);
    }
}

int main(int argc, char** argv)
{
    // The offscreen platform's screen is 800x600 unless told otherwise: this
    // test wants a laptop's 1366x768.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    QTemporaryFile screens;
    if (platform.isEmpty() || platform == "offscreen") {
        if (!screens.open())
            return 1;
        screens.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768,
                           "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        screens.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
    }
    QApplication app(argc, argv);
    WindowReadTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "WindowReadTest.moc"
