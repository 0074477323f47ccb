// SPDX-License-Identifier: GPL-3.0-or-later
// The window's geometry and its events: controls anchored to the edges while
// it is resized, its minimum size, minimising, and files dropped on it.
#include <QComboBox>
#include <QMenuBar>
#include <QMimeData>
#include <QtTest>

#include "core/app/Messages.h"
#include "core/devices/DeviceTable.h"
#include "gui/app/Anchors.h"
#include "gui/app/GuiKit.h"
#include "gui/app/MainWindow.h"
#include "sim/SimTransport.h"
#include "support/WindowFixture.h"

using namespace zelko;
using namespace zelko::gui;
using namespace zelko::test;

namespace {

const std::string kFixtures = ZELKO_FIXTURES;

struct ShownWindow {
    ShownWindow()
    {
        w.InitDialog({"zelko"});
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            qWarning("window not exposed");
    }
    QRect Geometry(int id) { return FindControl(&w, id)->geometry(); }
    QPoint CentreOf(int id)
    {
        return w.Client()->mapTo(&w, Geometry(id).center());
    }
    // Drops one file (or several) at a point of the window, as a drag would.
    void Drop(const QStringList& paths, QPoint at)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        data.setUrls(urls);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &drop);
    }

    ConfigScope config;
    MainWindow w;
    BoxAnswerer boxes{w};
};

}  // namespace

class WindowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { sim::RegisterBuiltInSimulator(); }

    void anchoredRectangles();
    void controlsFollowTheEdges();
    void cannotShrinkBelowTheStartSize();
    void maximiseRestoreAndMinimise();
    void dropTargets();
    void droppedProjectIsOpenedLikeOpen();
};

void WindowLayoutTest::anchoredRectangles()
{
    const QRect r(10, 20, 30, 40);
    struct Case {
        int flags;
        QRect expected;  // after growing by 5, 7
    };
    const Case cases[] = {
        {0, r},
        {kMoveRight, QRect(15, 20, 30, 40)},
        {kMoveDown, QRect(10, 27, 30, 40)},
        {kStretchRight, QRect(10, 20, 35, 40)},
        {kStretchRight | kMoveRight, QRect(10, 20, 35, 40)},  // stretching wins
        {kStretchDown | kStretchRight, QRect(10, 20, 35, 47)},
        {kStretchRight | kMoveDown, QRect(10, 27, 35, 40)},   // the status line
        {kMoveRight | kMoveDown, QRect(15, 27, 30, 40)},      // the SCK list
    };
    for (const Case& c : cases) {
        QCOMPARE(AnchoredRect(r, c.flags, 5, 7), c.expected);
        QCOMPARE(AnchoredRect(AnchoredRect(r, c.flags, 5, 7), c.flags, -5, -7), r);
    }
}

void WindowLayoutTest::controlsFollowTheEdges()
{
    ShownWindow t;
    const QSize start = t.w.size();
    std::map<int, QRect> before;
    const int ids[] = {1111, 1003, 1059, 1006, 32790, 1002, 1112, 1004, 1060, 1007, 32791, 1001,
                       1057, 1148, 1079, 1005, 1016, 1103, 1015, 32779, 1009, 1013, 1010, 1011,
                       1014, 1012, 1008};
    for (int id : ids)
        before[id] = t.Geometry(id);
    // Help stands at the right end of the menu bar, Advanced at the left.
    QMenuBar* bar = t.w.menuBar();
    auto helpGap = [bar] {
        return bar->width() - bar->actionGeometry(TopLevelMenus(bar).last()).right();
    };
    QVERIFY2(helpGap() < 20, qPrintable(QString("gap %1").arg(helpGap())));
    QVERIFY(bar->actionGeometry(TopLevelMenus(bar)[4]).right() < bar->width() / 2);

    const int dx = 120, dy = 80;
    t.w.resize(start + QSize(dx, dy));
    QTRY_COMPARE(t.w.Client()->size(), t.w.Client()->minimumSize() + QSize(dx, dy));

    auto expect = [&](int id, int left, int top, int width, int height) {
        const QRect was = before[id];
        const QRect want(was.x() + left, was.y() + top, was.width() + width, was.height() + height);
        QVERIFY2(t.Geometry(id) == want, qPrintable(QString("control %1").arg(id)));
    };
    // The groups and file labels widen; the EEPROM group and its area also grow
    // downwards.
    for (int id : {1111, 1003, 1002, 1004})
        expect(id, 0, 0, dx, 0);
    for (int id : {1112, 1001})
        expect(id, 0, 0, dx, dy);
    // The status line widens and moves down; the SCK list moves right and down.
    expect(1057, 0, dy, dx, 0);
    expect(1148, dx, dy, 0, 0);
    // Everything at the right edge moves right.
    for (int id : {1059, 1006, 32790, 1060, 1007, 32791, 1079, 1005, 1016, 1103, 1015, 32779,
                   1009, 1013, 1010, 1011, 1014, 1012, 1008})
        expect(id, dx, 0, 0, 0);
    // The hex views cover their areas.
    QCOMPARE(t.w.FlashPreview()->geometry(), t.Geometry(kIdPlaceholderFlash));
    QCOMPARE(t.w.EepromPreview()->geometry(), t.Geometry(kIdPlaceholderEeprom));
    QVERIFY2(helpGap() < 20, qPrintable(QString("gap %1").arg(helpGap())));

    // Back to the start size: every control is back where it was.
    t.w.resize(start);
    QTRY_COMPARE(t.w.size(), start);
    for (int id : ids)
        QVERIFY2(t.Geometry(id) == before[id], qPrintable(QString("control %1").arg(id)));
}

void WindowLayoutTest::cannotShrinkBelowTheStartSize()
{
    ShownWindow t;
    const QSize start = t.w.size();
    t.w.resize(start / 2);
    QTest::qWait(20);
    QVERIFY(t.w.width() >= start.width());
    QVERIFY(t.w.height() >= start.height());
    QVERIFY(t.w.minimumSize().width() >= start.width());
    QVERIFY(t.w.minimumSize().height() >= start.height());
    // And the hex view shows its full rows at that size.
    QVERIFY(t.w.FlashPreview()->width() >= t.w.FlashPreview()->sizeHint().width());
}

void WindowLayoutTest::maximiseRestoreAndMinimise()
{
    ShownWindow t;
    const QRect status = t.Geometry(kIdStatusLine);
    const QRect erase = t.Geometry(kIdChipErase);

    t.w.showMinimized();
    QTest::qWait(50);
    t.w.showNormal();
    QTest::qWait(50);
    QCOMPARE(t.Geometry(kIdStatusLine), status);
    QCOMPARE(t.Geometry(kIdChipErase), erase);

    t.w.showMaximized();
    QTest::qWait(50);
    t.w.showNormal();
    QTRY_COMPARE(t.Geometry(kIdStatusLine), status);
    QCOMPARE(t.Geometry(kIdChipErase), erase);
}

void WindowLayoutTest::dropTargets()
{
    ShownWindow t;
    Controller& c = t.w.Core();
    const QPoint onEeprom = t.CentreOf(kIdPlaceholderEeprom);
    const QPoint onFlash = t.CentreOf(kIdPlaceholderFlash);
    const QPoint elsewhere = t.CentreOf(kIdChipErase);
    const QString hex = QString::fromStdString(kFixtures + "/blink.hex");
    const QString eep = QString::fromStdString(kFixtures + "/blink.eep");

    // A HEX file on the EEPROM view goes into the EEPROM buffer, with its
    // length message.
    t.Drop({hex}, onEeprom);
    QVERIFY(c.eepromBuffer.HasData());
    QVERIFY(!c.flashBuffer.HasData());
    const MemoryBuffer& e = c.eepromBuffer;
    QCOMPARE(t.w.StatusText(), QString::fromStdString(Format(1074, e.Length, e.Length,
                                                             static_cast<unsigned>(e.Checksum()))));

    // On the Flash view: the Flash buffer and message 1041.
    t.Drop({eep}, onFlash);
    QVERIFY(c.flashBuffer.HasData());
    QCOMPARE(QString::fromStdString(c.flashBuffer.FileName), eep);
    QVERIFY(t.w.StatusText().startsWith("Flash length"));

    // Elsewhere an image only beeps; several files and a name that is all
    // extension are ignored.
    const QString status = t.w.StatusText();
    t.Drop({hex}, elsewhere);
    t.Drop({hex, eep}, onEeprom);
    TempDir dir;
    WriteFile(dir / ".hex", ":00000001FF\n");
    t.Drop({QString::fromStdString((dir / ".hex").string())}, onEeprom);
    QCOMPARE(QString::fromStdString(c.eepromBuffer.FileName), hex);
    QCOMPARE(QString::fromStdString(c.flashBuffer.FileName), eep);
    QCOMPARE(t.w.StatusText(), status);
    QVERIFY(t.boxes.boxes.isEmpty());
}

void WindowLayoutTest::droppedProjectIsOpenedLikeOpen()
{
    ShownWindow t;
    Controller& c = t.w.Core();
    TempDir dir;
    const int atmega16 = FindByName("ATmega16/16A");
    QVERIFY(atmega16 >= 0);
    const std::string project = "[Files]\nFlash=" + kFixtures + "/blink.hex\nEeprom=[Unspecified]\n"
                                "[Settings]\nSPIPeriod=1\n[Device]\nDeviceNo=" +
                                std::to_string(DeviceAt(atmega16).deviceNo) + "\n";
    // The extension in any letter case, and the project dialogs' own ones, on
    // a view or elsewhere.
    struct Case {
        const char* name;
        int target;
    };
    const Case cases[] = {{"job.ZI1", kIdChipErase}, {"job.zk2", kIdPlaceholderFlash},
                          {"job.Zelko", kIdPlaceholderEeprom}};
    for (const Case& k : cases) {
        QVERIFY(t.w.ExecuteCommand(kIdProjectClose));
        t.w.SelectDevice(kDefaultDeviceIndex);
        const std::filesystem::path path = dir / k.name;
        WriteFile(path, project);
        t.Drop({QString::fromStdString(path.string())}, t.CentreOf(k.target));
        QCOMPARE(QString::fromStdString(c.projectSettings.ProjectFile), QString::fromStdString(path.string()));
        QVERIFY(c.flashBuffer.HasData());
        // As Project > Open: the device and SPI period shown, first in the
        // recent list, remembered for the next start.
        QCOMPARE(c.projectSettings.DeviceIndex, atmega16);
        QCOMPARE(t.w.CurrentDeviceIndex(), atmega16);
        QCOMPARE(qobject_cast<QComboBox*>(FindControl(&t.w, kIdSckCombo))->currentIndex(), 1);
        QCOMPARE(QString::fromStdString(c.recentProjects[0]), QString::fromStdString(path.string()));
        QCOMPARE(c.settings.ReadInt("Recent", "LoadMostRecent", 0), 1);
        QCOMPARE(t.w.StatusText(), QString("Project loaded"));
    }
}

QTEST_MAIN(WindowLayoutTest)
#include "WindowLayoutTest.moc"
