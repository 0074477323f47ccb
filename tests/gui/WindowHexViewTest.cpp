// SPDX-License-Identifier: GPL-3.0-or-later
// The hex views inside the window against the simulated board: the verify
// differences listed after a failed verify and each one shown in the view,
// the byte figures of a real transfer, the character set kept in the
// settings, and the built-in guide when the desktop opens nothing.
#include <QAbstractButton>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QScrollBar>
#include <QLabel>
#include <QtTest>

#include "core/text/Messages.h"
#include "gui/app/GuiKit.h"
#include "gui/app/MainWindow.h"
#include "gui/app/OperationDialog.h"
#include "gui/dialogs/GuideViewer.h"
#include "gui/preview/MismatchList.h"
#include "sim/SimTransport.h"
#include "support/WindowFixture.h"
#include "support/BufferContents.h"

using namespace zelko;
using namespace zelko::gui;
using namespace zelko::test;

namespace {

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

void LoadRamp(MainWindow& w, int n)
{
    std::vector<uint8_t> data(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        data[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
    MemoryBuffer& b = w.Core().Bench().Flash();
    b.SetContents(std::move(data), Loaded);
    b.SetFileName("ramp.bin");
    w.UpdateControls();
}

}  // namespace

class WindowHexViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { sim::RegisterBuiltInSimulator(); }
    void failedVerifyListsTheDifferences();
    void transferShowsItsBytes();
    void characterSetIsKept();
    void guideOpensInItsOwnWindowWithoutABrowser();
};

// Program 4 KiB, change three bytes of the buffer, verify: the list holds the
// three (address, buffer, chip), and choosing one shows it in the Flash view.
// A verify that passes hides the list again.
void WindowHexViewTest::failedVerifyListsTheDifferences()
{
    Window t;
    t.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.w));
    Commands& c = t.w.Core();
    LoadRamp(t.w, 4096);
    Button(&t.w, kIdFlashProgram)->click();
    QCOMPARE(t.w.LastResult().outcome, CommandOutcome::Done);
    MemoryBuffer& b = c.Bench().Flash();
    for (int a : {0x20, 0x7FF, 0xFF0})
        FlipByte(b, static_cast<size_t>(a));
    QVERIFY(!t.w.VerifyDifferences());
    Button(&t.w, kIdFlashVerify)->click();
    MismatchList* list = t.w.VerifyDifferences();
    QVERIFY(list);
    QVERIFY(list->window()->isVisible());
    QCOMPARE(list->View(), t.w.FlashPreview());
    // It opens where it hides nothing of the view it shows the bytes in.
    const QRect flashView(t.w.FlashPreview()->mapToGlobal(QPoint(0, 0)), t.w.FlashPreview()->size());
    QVERIFY2(!list->window()->frameGeometry().intersects(flashView),
             qPrintable(QString("list at %1,%2 %3x%4, view at %5,%6 %7x%8")
                            .arg(list->window()->x()).arg(list->window()->y())
                            .arg(list->window()->width()).arg(list->window()->height())
                            .arg(flashView.x()).arg(flashView.y())
                            .arg(flashView.width()).arg(flashView.height())));
    QCOMPARE(list->Rows(), 3);
    const uint8_t chip = static_cast<uint8_t>(0x7FF * 7);
    QCOMPARE(list->RowTexts(1), (QStringList{QStringLiteral("007FF"), HexText(static_cast<uint8_t>(chip ^ 0xFF)),
                                             HexText(chip)}));
    list->Choose(2);
    QCOMPARE(t.w.FlashPreview()->MarkBegin(), 0xFF0);
    QCOMPARE(t.w.FlashPreview()->Cursor(), 0xFF0);
    const int row = 0xFF0 / 16;
    QVERIFY(t.w.FlashPreview()->FirstRow() <= row &&
            row < t.w.FlashPreview()->FirstRow() + t.w.FlashPreview()->VisibleRows());

    for (int a : {0x20, 0x7FF, 0xFF0})
        FlipByte(b, static_cast<size_t>(a));
    Button(&t.w, kIdFlashVerify)->click();
    QCOMPARE(t.w.LastResult().outcome, CommandOutcome::Done);
    QVERIFY(!list->window()->isVisible());

    // Many differences: the window opens big enough for every row kept in
    // detail and for the summary, without scrolling.
    for (int a = 0x100; a < 0x100 + 40; ++a)
        FlipByte(b, static_cast<size_t>(a));
    Button(&t.w, kIdFlashVerify)->click();
    QVERIFY(list->window()->isVisible());
    QTest::qWait(20);
    QCOMPARE(list->Rows(), int(kVerifyMismatchesKept));
    auto* table = list->findChild<QTreeWidget*>(QStringLiteral("mismatchTable"));
    QVERIFY(table);
    QVERIFY(!table->verticalScrollBar()->isVisible());
    QVERIFY(!table->horizontalScrollBar()->isVisible());
    const QRect last = table->visualItemRect(table->topLevelItem(list->Rows() - 1));
    QVERIFY2(last.bottom() < table->viewport()->height(),
             qPrintable(QString("%1 of %2").arg(last.bottom()).arg(table->viewport()->height())));
    auto* summary = list->findChild<QLabel*>(QStringLiteral("mismatchSummary"));
    QVERIFY(summary->width() >= summary->sizeHint().width());
}

// A real read of the simulated chip's 8 KiB: the figures line counts bytes of
// the whole memory, and the window has a title before its first stage.
void WindowHexViewTest::transferShowsItsBytes()
{
    Window t;
    QStringList figures;
    QString firstTitle;
    connect(&t.w, &MainWindow::operationDialogOpened, this, [&](OperationDialog* dialog) {
        firstTitle = dialog->windowTitle();
        connect(dialog, &OperationDialog::percentShown, dialog,
                [&, dialog](int) { figures << dialog->FiguresText(); });
    });
    Button(&t.w, kIdFlashRead)->click();
    QCOMPARE(t.w.LastResult().outcome, CommandOutcome::Done);
    QVERIFY(!firstTitle.isEmpty());
    QVERIFY(firstTitle != QStringLiteral("zelko"));
    QVERIFY(!figures.isEmpty());
    for (const QString& line : figures)
        QVERIFY2(line.contains(QStringLiteral(" of 8192 bytes")), qPrintable(line));
}

// The context menu's choice goes to both views and into the settings; the
// next window starts with it.
void WindowHexViewTest::characterSetIsKept()
{
    std::string saved;
    {
        Window t;
        QCOMPARE(t.w.FlashPreview()->Characters(), CharacterSet::Ascii);
        t.w.EepromPreview()->CharacterSetAction()->trigger();
        QCOMPARE(t.w.FlashPreview()->Characters(), CharacterSet::Cp1251);
        QCOMPARE(t.w.EepromPreview()->Characters(), CharacterSet::Cp1251);
        saved = t.config.Read();
        QVERIFY(saved.find("[Preview]\nCharacterSet=1251") != std::string::npos);
    }
    Window again(saved);
    QCOMPARE(again.w.FlashPreview()->Characters(), CharacterSet::Cp1251);
}

void WindowHexViewTest::guideOpensInItsOwnWindowWithoutABrowser()
{
    Window t;
    const std::string guide = std::string(ZELKO_SOURCE_DIR) + "/docs/help/zelko.htm";
    t.w.SetGuideCandidates({guide});
    t.w.openDocument = [](const QString&) { return false; };
    QVERIFY(t.w.ExecuteCommand(kIdGuide));
    QCOMPARE(t.boxes.boxes.size(), 0);
    GuideViewer* viewer = t.w.findChild<GuideViewer*>();
    QVERIFY(viewer);
    QVERIFY(viewer->isVisible());
    QVERIFY(viewer->Browser()->toPlainText().contains(QStringLiteral("ZELKO")));
    QVERIFY(viewer->Browser()->source().toLocalFile().endsWith(QStringLiteral("docs/help/zelko.htm")));
    viewer->close();
}

QTEST_MAIN(WindowHexViewTest)
#include "WindowHexViewTest.moc"
