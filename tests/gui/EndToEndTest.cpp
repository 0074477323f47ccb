// SPDX-License-Identifier: GPL-3.0-or-later
// A first programming run as a user makes it: open the sample project, press
// Program Flash and Verify Flash on the simulated board, and read the status
// line and the colours of the Flash view.
#include <QAbstractButton>
#include <QLabel>
#include <QtTest>

#include "core/text/Messages.h"
#include "gui/app/GuiKit.h"
#include "gui/app/MainWindow.h"
#include "gui/preview/HexView.h"
#include "sim/SimBoard.h"
#include "sim/SimChip.h"
#include "sim/SimTransport.h"
#include "support/Pixels.h"
#include "support/WindowFixture.h"

using namespace zelko;
using namespace zelko::gui;
using namespace zelko::test;

namespace {

// The colour the Flash view draws byte `index` in (an index into the state
// colours, the cursor's after them).
int InkOfByte(HexView& view, int index)
{
    QList<QColor> inks;
    for (int s = 0; s <= Changed; ++s)
        inks << StateColour(static_cast<uint8_t>(s));
    inks << CursorColour();
    const HexLayout l = view.Layout();
    const QRect cell = l.HexCell(static_cast<int>(HexLayout::RowOf(index, view.FirstRow())),
                                 HexLayout::ColumnOf(index));
    const QImage image = view.viewport()->grab().toImage();
    return InkColourIndex(image, cell.adjusted(1, 1, -1, -1),
                          view.palette().color(QPalette::Base), inks);
}

}  // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { sim::RegisterBuiltInSimulator(); }
    void programAndVerifyTheSample();
};

void EndToEndTest::programAndVerifyTheSample()
{
    TempDir dir;
    CopySample(dir.path());
    CurrentDirScope cwd(dir.path());
    ConfigScope config;  // port 1 is sim:ATmega8/8A
    sim::ResetSimBoards();
    Watchdog watchdog(120, "programAndVerifyTheSample");

    MainWindow w;
    BoxAnswerer boxes(w);
    w.InitDialog({"zelko"});
    w.SetFileNameProvider([](FileRequest what, bool, const std::string& initial) {
        return what == FileRequest::OpenProject && initial == "Untitled"
                   ? std::optional<std::string>("samples/blink/blink.zk2")
                   : std::nullopt;
    });
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // Project > Open.
    QAction* open = FindAction(w.menuBar(), kIdProjectOpen);
    open->trigger();
    QCOMPARE(w.StatusText(), QString("Project loaded"));
    QCOMPARE(w.windowTitle(), "samples/blink/blink.zk2 - " + QString::fromUtf8(Translate(msg::ProgramTitle)));
    QCOMPARE(qobject_cast<QLabel*>(FindControl(&w, kIdFlashLabel))->text(),
             QString("samples/blink/blink.hex"));
    Commands& c = w.Core();
    const int length = c.Bench().Flash().Length();
    QVERIFY(length > 83);
    HexView& view = *w.FlashPreview();
    QTRY_COMPARE(InkOfByte(view, 0), int(Loaded));

    // Program Flash: the status line and blue bytes.
    QAbstractButton* program = Button(&w, kIdFlashProgram);
    QVERIFY(program->isEnabled());
    QTest::mouseClick(program, Qt::LeftButton);
    QCOMPARE(w.LastResult().outcome, CommandOutcome::Done);
    QCOMPARE(w.StatusText(), QString::fromStdString(Text(msg::FlashProgramDoneBytes, length)));
    QTRY_COMPARE(InkOfByte(view, 0), int(Programmed));
    QCOMPARE(InkOfByte(view, 83), int(Programmed));

    // Verify Flash: OK and green.
    QTest::mouseClick(Button(&w, kIdFlashVerify), Qt::LeftButton);
    QCOMPARE(w.LastResult().outcome, CommandOutcome::Done);
    QCOMPARE(w.StatusText(), QString::fromStdString(Text(msg::FlashVerifyOKBytes, length)));
    QTRY_COMPARE(InkOfByte(view, 0), int(Verified));
    QCOMPARE(InkOfByte(view, 83), int(Verified));
    QVERIFY(boxes.boxes.isEmpty());

    // The chip holds the image.
    std::shared_ptr<sim::SimBoard> board = sim::FindSimBoard("sim:ATmega8/8A", c.Bench().Project().DeviceIndex);
    QVERIFY(board);
    {
        std::lock_guard lock(board->Mutex());
        const std::vector<uint8_t>& chip = board->Chip().Flash();
        QVERIFY(std::equal(c.Bench().Flash().Bytes().begin(), c.Bench().Flash().Bytes().end(), chip.begin()));
    }

    // A byte changed in the view, then Verify: the difference shows red.
    view.setFocus();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      view.Layout().HexCell(0, 0).center());
    QCOMPARE(view.EditMode(), 1);
    const uint8_t old = c.Bench().Flash().Bytes()[0];
    const char* digits = old == 0x00 ? "11" : "00";
    QTest::keyClicks(&view, digits);
    QVERIFY(c.Bench().Flash().Bytes()[0] != old);
    QTRY_COMPARE(InkOfByte(view, 0), int(Changed));
    QVERIFY(w.windowTitle().contains('*'));
    QTest::mouseClick(view.viewport(), Qt::RightButton);  // ends editing
    QCOMPARE(view.EditMode(), 0);
    boxes.answers = {QMessageBox::Ok};
    QTest::mouseClick(Button(&w, kIdFlashVerify), Qt::LeftButton);
    QCOMPARE(w.LastResult().outcome, CommandOutcome::Differs);
    QTRY_COMPARE(InkOfByte(view, 0), int(Failed));
    QCOMPARE(InkOfByte(view, 1), int(Verified));
}

QTEST_MAIN(EndToEndTest)
#include "EndToEndTest.moc"
