// SPDX-License-Identifier: GPL-3.0-or-later
// The window's geometry and its events: where the room goes when it is
// resized, its minimum size, minimising, what it remembers, the keyboard, the
// device search, and files dropped on it.
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QMenuBar>
#include <QMimeData>
#include <QLabel>
#include <QtTest>

#include "core/text/Messages.h"
#include "core/devices/DeviceTable.h"
#include "gui/app/DeviceSearch.h"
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
    explicit ShownWindow(const std::string& settings = kSimSettings) : config(settings)
    {
        w.InitDialog({"zelko"});
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            qWarning("window not exposed");
    }
    QRect Geometry(int id) { return FindControl(&w, id)->geometry(); }
    QPoint CentreOf(int id)
    {
        QWidget* c = FindControl(&w, id);
        return c->mapTo(&w, c->rect().center());
    }
    // A control's rectangle in the window's coordinates.
    QRect InWindow(int id)
    {
        QWidget* c = FindControl(&w, id);
        return QRect(c->mapTo(&w, QPoint(0, 0)), c->size());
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

    void roomGoesToTheFlashView();
    void minimumSizeIsSmall();
    void maximiseRestoreAndMinimise();
    void sizeAndSplitterAreRemembered();
    void deviceSearch();
    void devicePickerShowsTheLongestName();
    void messagePaneKeepsEveryMessage();
    void dropTargets();
    void droppedProjectIsOpenedLikeOpen();
};

void WindowLayoutTest::roomGoesToTheFlashView()
{
    ShownWindow t;
    const QSize start = t.w.size();
    const QRect flash = t.InWindow(kIdPlaceholderFlash);
    const QRect eeprom = t.InWindow(kIdPlaceholderEeprom);
    const QRect erase = t.InWindow(kIdChipErase);
    const QRect status = t.InWindow(kIdStatusLine);
    // Help stands at the right end of the menu bar, Advanced at the left.
    QMenuBar* bar = t.w.menuBar();
    auto helpGap = [bar] {
        return bar->width() - bar->actionGeometry(TopLevelMenus(bar).last()).right();
    };
    QVERIFY2(helpGap() < 20, qPrintable(QString("gap %1").arg(helpGap())));
    QVERIFY(bar->actionGeometry(TopLevelMenus(bar)[0]).left() < 20);
    QVERIFY(bar->actionGeometry(TopLevelMenus(bar)[4]).right() <
            bar->actionGeometry(TopLevelMenus(bar).last()).left());

    const int dx = 200, dy = 150;
    t.w.resize(start + QSize(dx, dy));
    QTRY_COMPARE(t.w.size(), start + QSize(dx, dy));
    // The Flash view takes all the new height and the width; the EEPROM view
    // only widens; the Device column keeps its width at the right edge; the
    // status line widens at the bottom.
    QCOMPARE(t.InWindow(kIdPlaceholderFlash).height(), flash.height() + dy);
    QCOMPARE(t.InWindow(kIdPlaceholderFlash).width(), flash.width() + dx);
    QCOMPARE(t.InWindow(kIdPlaceholderEeprom).height(), eeprom.height());
    QCOMPARE(t.InWindow(kIdPlaceholderEeprom).width(), eeprom.width() + dx);
    QCOMPARE(t.InWindow(kIdChipErase).width(), erase.width());
    QCOMPARE(t.InWindow(kIdChipErase).right(), erase.right() + dx);
    QCOMPARE(t.InWindow(kIdStatusLine).width(), status.width() + dx);
    QCOMPARE(t.InWindow(kIdStatusLine).top(), status.top() + dy);
    // The hex views fill their areas.
    QCOMPARE(t.w.FlashPreview()->size(), FindControl(&t.w, kIdPlaceholderFlash)->size());
    QCOMPARE(t.w.EepromPreview()->size(), FindControl(&t.w, kIdPlaceholderEeprom)->size());
    QVERIFY2(helpGap() < 20, qPrintable(QString("gap %1").arg(helpGap())));

    // Back to the start size: every control is back where it was.
    t.w.resize(start);
    QTRY_COMPARE(t.w.size(), start);
    QCOMPARE(t.InWindow(kIdPlaceholderFlash), flash);
    QCOMPARE(t.InWindow(kIdChipErase), erase);
}

void WindowLayoutTest::minimumSizeIsSmall()
{
    // Far below a 1366x768 screen, in both languages, with every control
    // still there: the views and the Device column scroll.
    for (bool russian : {false, true}) {
        ShownWindow t(std::string(kSimSettings) + (russian ? "[Language]\nRussian=1\n" : ""));
        QCOMPARE(bool(LanguageRussian), russian);
        t.w.resize(100, 100);
        QTest::qWait(20);
        const QSize smallest = t.w.size();
        QVERIFY2(smallest.width() <= 900 && smallest.height() <= 520,
                 qPrintable(QString("%1x%2").arg(smallest.width()).arg(smallest.height())));
        QVERIFY(t.w.FlashPreview()->isVisible() && t.w.FlashPreview()->height() > 0);
        QVERIFY(t.w.EepromPreview()->isVisible() && t.w.EepromPreview()->height() > 0);
        QVERIFY(FindControl(&t.w, kIdStatusLine)->isVisible());
    }
    LanguageRussian = false;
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

void WindowLayoutTest::sizeAndSplitterAreRemembered()
{
    QList<int> sizes;
    QSize size;
    {
        ConfigScope config;
        {
            MainWindow w;
            w.InitDialog({"zelko"});
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.resize(w.size() + QSize(60, 40));
            QTRY_VERIFY(w.ViewSplitter()->sizes().at(0) > 0);
            QList<int> wanted = w.ViewSplitter()->sizes();
            wanted[0] -= 30;
            wanted[1] += 30;
            w.ViewSplitter()->setSizes(wanted);
            sizes = w.ViewSplitter()->sizes();
            size = w.size();
            w.close();
        }
        QVERIFY(config.Read().find("[Window]") != std::string::npos);
        MainWindow w;
        w.InitDialog({"zelko"});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE(w.size(), size);
        QCOMPARE(w.ViewSplitter()->sizes(), sizes);
    }
    // A damaged value leaves the first layout.
    ConfigScope damaged(std::string(kSimSettings) + "[Window]\nGeometry=@@@\nSplitter=xyz\n");
    MainWindow fresh;
    fresh.InitDialog({"zelko"});
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    QVERIFY(fresh.FlashPreview()->height() > fresh.EepromPreview()->height());
}

void WindowLayoutTest::deviceSearch()
{
    // What people type on the bench: part of the name, or the short form.
    struct Case {
        const char* query;
        const char* first;  // the entry offered first
    };
    const Case cases[] = {
        {"m328", "ATmega328/328P"},       {"m328p", "ATmega328/328P"}, {"m328pb", "ATmega328PB"},
        {"2560", "ATmega2560/2561"},      {"2561", "ATmega2560/2561"}, {"t85", "ATtiny85"},
        {"TINY2313", "ATtiny2313/2313A"}, {"at89s52", "AT89S52"},      {"m16u4", "ATmega16U2/16U4"},
        {"pwm3b", "AT90PWM2B/3B"},        {"atmega8", "ATmega8/8A"},
    };
    for (const Case& k : cases) {
        const std::vector<int> found = FindDevices(k.query);
        QVERIFY2(!found.empty(), k.query);
        QCOMPARE(QString(DeviceAt(found.front()).name), QString(k.first));
    }
    QVERIFY(FindDevices("").empty());
    QVERIFY(FindDevices("zz9").empty());
    QCOMPARE(DeviceNameVariants("AT90PWM2/3"), (std::vector<std::string>{"AT90PWM2", "AT90PWM3"}));

    // In the window: typing and Enter selects the device as the lists would.
    ShownWindow t;
    auto* search = t.w.findChild<QLineEdit*>("deviceSearch");
    QVERIFY(search);
    search->setFocus();
    QTest::keyClicks(search, "m2560");
    QTest::keyClick(search, Qt::Key_Return);
    QTRY_COMPARE(t.w.CurrentDeviceIndex(), FindByName("ATmega2560/2561"));
    QCOMPARE(t.w.Core().Bench().Project().DeviceIndex, FindByName("ATmega2560/2561"));
    QVERIFY(t.w.Core().Bench().Project().Modified);
    QTRY_VERIFY(search->text().isEmpty());
}

void WindowLayoutTest::devicePickerShowsTheLongestName()
{
    for (bool russian : {false, true}) {
        ShownWindow t(std::string(kSimSettings) + (russian ? "[Language]\nRussian=1\n" : ""));
        auto* combo = qobject_cast<QComboBox*>(FindControl(&t.w, kIdDeviceCombo));
        int widest = 0;
        for (int i = 0; i < kDeviceCount; ++i)
            widest = std::max(widest, combo->fontMetrics().horizontalAdvance(DeviceAt(i).name));
        QVERIFY2(combo->width() > widest + 10,
                 qPrintable(QString("%1 %2").arg(combo->width()).arg(widest)));
        // Every button in the one font of the window, each wide enough for its
        // caption.
        for (QPushButton* b : t.w.Client()->findChildren<QPushButton*>()) {
            QCOMPARE(b->font(), t.w.Client()->font());
            QVERIFY2(b->width() >= b->fontMetrics().horizontalAdvance(b->text().remove('&')),
                     qPrintable(b->text()));
        }
    }
}

void WindowLayoutTest::messagePaneKeepsEveryMessage()
{
    ShownWindow t;
    const int before = static_cast<int>(t.w.Messages().size());
    // A status line longer than the window: cut there, whole in the tooltip
    // and in the pane, between the messages before and after it, and a box's
    // text too.
    const std::string longText = ": ERROR wrong chip: signature 1E 95 0F (ATmega328/328P), the project's device is "
                                 "ATmega8/8A; nothing was written" + std::string(200, '.');
    t.w.Ui().ShowStatusLine("first");
    t.w.Ui().ShowStatusLine(longText);
    // Cut, it starts at the left edge so that its beginning is readable.
    auto* statusLine = static_cast<QLabel*>(FindControl(&t.w, kIdStatusLine));
    QVERIFY(statusLine->alignment() & Qt::AlignLeft);
    t.w.Ui().ShowBox("a box", "title", BoxIcon::Warning);
    t.w.Ui().ShowStatusLine("last");
    QCOMPARE(t.w.Messages().mid(before),
             (QStringList{"first", QString::fromStdString(longText), "a box", "last"}));
    QCOMPARE(FindControl(&t.w, kIdStatusLine)->toolTip(), QString("last"));
    QVERIFY(statusLine->alignment() & Qt::AlignHCenter);
    QVERIFY(t.w.width() < 2000);

    // A real command: every status it showed, in order, the last one last.
    const int start = static_cast<int>(t.w.Messages().size());
    QVERIFY(t.w.ExecuteCommand(kIdReadSignatureButton));
    const QStringList run = t.w.Messages().mid(start);
    QVERIFY2(run.size() >= 2, qPrintable(run.join(" | ")));
    QCOMPARE(run.last(), t.w.StatusText());
    // Selectable and copyable, not editable.
    auto* pane = t.w.findChild<QPlainTextEdit*>("messagePane");
    QVERIFY(pane && pane->isReadOnly());
    QVERIFY(pane->textInteractionFlags() & Qt::TextSelectableByMouse);
}

void WindowLayoutTest::dropTargets()
{
    ShownWindow t;
    Commands& c = t.w.Core();
    const QPoint onEeprom = t.CentreOf(kIdPlaceholderEeprom);
    const QPoint onFlash = t.CentreOf(kIdPlaceholderFlash);
    const QPoint elsewhere = t.CentreOf(kIdChipErase);
    const QString hex = QString::fromStdString(kFixtures + "/blink.hex");
    const QString eep = QString::fromStdString(kFixtures + "/blink.eep");

    // A HEX file on the EEPROM view goes into the EEPROM buffer, with its
    // length message.
    t.Drop({hex}, onEeprom);
    QVERIFY(c.Bench().Eeprom().HasData());
    QVERIFY(!c.Bench().Flash().HasData());
    const MemoryBuffer& e = c.Bench().Eeprom();
    QCOMPARE(t.w.StatusText(), QString::fromStdString(Text(msg::EepromLength0xBytes, e.Length(), e.Length(),
                                                             static_cast<unsigned>(e.Checksum()))));

    // On the Flash view: the Flash buffer and message 1041.
    t.Drop({eep}, onFlash);
    QVERIFY(c.Bench().Flash().HasData());
    QCOMPARE(QString::fromStdString(c.Bench().Flash().FileName()), eep);
    QVERIFY(t.w.StatusText().startsWith("Flash length"));

    // Elsewhere an image only beeps; several files and a name that is all
    // extension are ignored.
    const QString status = t.w.StatusText();
    t.Drop({hex}, elsewhere);
    t.Drop({hex, eep}, onEeprom);
    TempDir dir;
    WriteFile(dir / ".hex", ":00000001FF\n");
    t.Drop({QString::fromStdString((dir / ".hex").string())}, onEeprom);
    QCOMPARE(QString::fromStdString(c.Bench().Eeprom().FileName()), hex);
    QCOMPARE(QString::fromStdString(c.Bench().Flash().FileName()), eep);
    QCOMPARE(t.w.StatusText(), status);
    QVERIFY(t.boxes.boxes.isEmpty());
}

void WindowLayoutTest::droppedProjectIsOpenedLikeOpen()
{
    ShownWindow t;
    Commands& c = t.w.Core();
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
        QCOMPARE(QString::fromStdString(c.Bench().Project().ProjectFile), QString::fromStdString(path.string()));
        QVERIFY(c.Bench().Flash().HasData());
        // As Project > Open: the device and SPI period shown, first in the
        // recent list, remembered for the next start.
        QCOMPARE(c.Bench().Project().DeviceIndex, atmega16);
        QCOMPARE(t.w.CurrentDeviceIndex(), atmega16);
        QCOMPARE(qobject_cast<QComboBox*>(FindControl(&t.w, kIdSckCombo))->currentIndex(), 1);
        QCOMPARE(QString::fromStdString(c.Settings().RecentProjects()[0]), QString::fromStdString(path.string()));
        QCOMPARE(c.Settings().Store().ReadInt("Recent", "LoadMostRecent", 0), 1);
        QCOMPARE(t.w.StatusText(), QString("Project loaded"));
    }
}

QTEST_MAIN(WindowLayoutTest)
#include "WindowLayoutTest.moc"
