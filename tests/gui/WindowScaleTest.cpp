// SPDX-License-Identifier: GPL-3.0-or-later
// The window at a scale factor of 2 (a 1600x1000 screen shows 800x500 of its
// pixels): the smallest window still fits well inside, every control there.
#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest>

#include "gui/app/GuiKit.h"
#include "gui/app/MainWindow.h"
#include "gui/preview/HexView.h"
#include "sim/SimTransport.h"
#include "support/WindowFixture.h"

using namespace zelko;
using namespace zelko::gui;
using namespace zelko::test;

class WindowScaleTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { sim::RegisterBuiltInSimulator(); }
    void smallestWindowFitsAHalfScreen();
    void hexViewsReachEveryColumnOnTheScreen();
};

void WindowScaleTest::smallestWindowFitsAHalfScreen()
{
    QCOMPARE(qApp->devicePixelRatio(), 2.0);
    for (bool russian : {false, true}) {
        ConfigScope config(std::string(kSimSettings) + (russian ? "[Language]\nRussian=1\n" : ""));
        MainWindow w;
        w.InitDialog({"zelko"});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.resize(100, 100);
        QTest::qWait(20);
        // In device pixels, well inside 1600x1000 with room for a panel.
        const QSize device = w.size() * 2;
        qInfo("smallest window %dx%d device pixels (%s)", device.width(), device.height(),
              russian ? "Russian" : "English");
        QVERIFY2(device.width() <= 1280 && device.height() <= 800,
                 qPrintable(QString("%1x%2").arg(device.width()).arg(device.height())));
        for (int id : {kIdStatusLine, kIdChipErase, kIdDeviceCombo, kIdPlaceholderFlash,
                       kIdPlaceholderEeprom})
            QVERIFY2(FindControl(&w, id)->isVisibleTo(&w), qPrintable(QString::number(id)));
        QVERIFY(w.findChild<QPlainTextEdit*>("messagePane")->isVisibleTo(&w));
    }
}

// The window filling the 1600x1000 screen (800x500 of its pixels) and at its
// smallest: where a hex view is narrower than its rows, it scrolls sideways
// far enough to show the last grid line; where it is not, nothing scrolls.
void WindowScaleTest::hexViewsReachEveryColumnOnTheScreen()
{
    ConfigScope config(kSimSettings);
    MainWindow w;
    w.InitDialog({"zelko"});
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    bool narrow = false;
    for (QSize size : {QSize(800, 500), QSize(100, 100)}) {
        w.resize(size);
        QTest::qWait(20);
        for (HexView* view : {w.FlashPreview(), w.EepromPreview()}) {
            const int width = view->viewport()->width();
            const int content = view->Layout().ContentWidth();
            QScrollBar* across = view->horizontalScrollBar();
            qInfo("%s at %dx%d: %d of %d pixels wide, scrolls %d", qPrintable(view->objectName()),
                  w.width(), w.height(), width, content, across->maximum());
            QVERIFY(across->maximum() + width >= content);
            QCOMPARE(across->isVisibleTo(view), content + 3 > width);
            narrow = narrow || content > width;
        }
    }
    // The smallest window at this scale is narrower than the rows: the case
    // above was met.
    QVERIFY(narrow);
}

int main(int argc, char** argv)
{
    // Before the application exists, as a user's environment would set it.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    WindowScaleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WindowScaleTest.moc"
