// SPDX-License-Identifier: GPL-3.0-or-later
// The window at a scale factor of 2 (a 1600x1000 screen shows 800x500 of its
// pixels): the smallest window still fits well inside, every control there.
#include <QApplication>
#include <QPlainTextEdit>
#include <QtTest>

#include "gui/app/GuiKit.h"
#include "gui/app/MainWindow.h"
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

int main(int argc, char** argv)
{
    // Before the application exists, as a user's environment would set it.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    WindowScaleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WindowScaleTest.moc"
