// SPDX-License-Identifier: GPL-3.0-or-later
// Interface Settings and Advanced Board Settings: the port number and speed
// as stored, the device behind each number, and the board delays.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "core/commands/Commands.h"
#include "core/text/Messages.h"
#include "gui/dialogs/BoardDelaysDialog.h"
#include "gui/dialogs/InterfaceSettingsDialog.h"
#include "gui/dialogs/SettingsCommands.h"
#include "support/DialogTestSupport.h"
#include "support/WindowFixture.h"

using namespace zelko;
using namespace zelko::test;
using zelko::gui::BoardDelaysDialog;
using zelko::gui::InterfaceSettingsDialog;
using zelko::gui::PortEnvironment;
using zelko::gui::SerialDeviceChoice;

namespace {

// The stable by-id name of the single fake adapter; FakeMachine treats it and /dev/ttyUSB0 as the
// same device when access is asked, so choosing either name shows the same permission problem.
const char* const kById = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0";

// One FTDI adapter on /dev/ttyUSB0 that this user may not open.
PortEnvironment FakeMachine()
{
    PortEnvironment env;
    // present lists the one adapter with its by-id name, product, maker and serial;
    // eachNumberShowsItsDevice expects these joined into the caption of port 1.
    env.present = [] {
        return std::vector<SerialDeviceChoice>{
            {"/dev/ttyUSB0", kById, "FT232R USB UART", "FTDI", "A10K3XYZ"}};
    };
    // defaults names /dev/ttyUSB0 as the automatic device, which is why port 1 with nothing stored
    // is labelled automatic with this adapter.
    env.defaults = [] { return std::vector<std::string>{"/dev/ttyUSB0"}; };
    // Access is decided by name alone: either name of the adapter gives NoPermission with a group
    // hint, names starting with "sim" are Simulated, and every other name is Missing with a
    // does-not-exist reason.
    env.access = [](const std::string& device) {
        DeviceAccess a;
        if (device == "/dev/ttyUSB0" || device == kById) {
            a.state = DeviceAccessState::NoPermission;
            a.reason = Text(msg::NotMemberGroupOwns, "dialout", "dialout");
        } else if (device.rfind("sim", 0) == 0) {
            a.state = DeviceAccessState::Simulated;
        } else {
            a.state = DeviceAccessState::Missing;
            a.reason = Text(msg::DeviceDoesNotExist, device.c_str());
        }
        return a;
    };
    return env;
}

// Commands whose settings file starts empty for each test.
struct Setup {
    // Members are built in declaration order, so ui exists before c is given it. The store is
    // swapped after construction so each test starts from a fresh file in its own temporary
    // folder.
    Setup() : dir(), ui(), c(ui)
    {
        c.Settings().Store() = SettingsStore(dir / "zelko.conf");
    }
    TempDir dir;
    RecordingUi ui;
    Commands c;
};

// Port buttons are numbered from 1 as the user sees them, while kPortIds is indexed from 0, hence
// n - 1: port 13 reads kPortIds[12].
QRadioButton* PortButton(QWidget* dlg, int n)
{
    return ControlAs<QRadioButton>(dlg, InterfaceSettingsDialog::kPortIds[static_cast<size_t>(n - 1)]);
}
// Device captions use id kPortDeviceLabelBase + n with no shift, so port 4's label is base + 4.
QString PortLabel(QWidget* dlg, int n)
{
    return Caption(dlg, InterfaceSettingsDialog::kPortDeviceLabelBase + n);
}
void PressOk(QWidget* dlg)
{
    // In these dialogs id 1 is OK and id 2 is Cancel.
    Click(ControlAs<QPushButton>(dlg, 1));
}
QComboBox* Chooser(QWidget* dlg)
{
    return ControlAs<QComboBox>(dlg, InterfaceSettingsDialog::kDeviceChooser);
}
// Rows are found by item data, not by display text; a missing value fails the test and names the
// value.
void Choose(QWidget* dlg, const QString& value)
{
    QComboBox* box = Chooser(dlg);
    const int row = box->findData(value);
    QVERIFY2(row >= 0, qPrintable(value));
    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to act like
    // a user's pick that the dialog reacts to.
    box->setCurrentIndex(row);
    emit box->activated(row);
}

// Runs the Interface Settings command and acts on its dialog.
bool RunCommand(Setup& s, bool atStartup, std::function<void(InterfaceSettingsDialog*)> act)
{
    bool fired = false;
    // The handler runs once the command's modal dialog is open. If act leaves it open, Cancel
    // closes it so the modal loop ends and RunInterfaceSettings can return.
    const auto modal = WhenModalOpens([&](QWidget* w) {
        fired = true;
        auto* dlg = qobject_cast<InterfaceSettingsDialog*>(w);
        QVERIFY(dlg);
        act(dlg);
        if (dlg->isVisible())
            Click(ControlAs<QPushButton>(dlg, 2));
    });
    // The command's own verdict: true after a successful OK, false after Cancel or a refused OK.
    const bool ok = gui::RunInterfaceSettings(s.c, nullptr, atStartup, FakeMachine());
    // Only a warning; each test asserts the outcome it cares about.
    if (!fired)
        qWarning("the dialog did not open");
    return ok;
}

}  // namespace

class InterfaceSettingsDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetUpDialogTestEnvironment(); }

    // Rows map a stored COM value to the checked button, the free-port edit (id 3005) and the
    // value kept after OK. Values up to 0 fall back to port 1, values 1 to 13 check their own
    // button, and larger ones check button 13 with the number in the edit: 20 checks 13, shows
    // "20" and keeps 20.
    void portNumbersAsStored_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("checked");  // port button number
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("kept");
        QTest::newRow("none") << 0 << 1 << "13" << 1;
        QTest::newRow("negative") << -4 << 1 << "13" << 1;
        QTest::newRow("5") << 5 << 5 << "13" << 5;
        QTest::newRow("12") << 12 << 12 << "13" << 12;
        QTest::newRow("13") << 13 << 13 << "13" << 13;
        QTest::newRow("20") << 20 << 13 << "20" << 20;
    }
    void portNumbersAsStored()
    {
        QFETCH(int, stored);
        QFETCH(int, checked);
        QFETCH(QString, edit);
        QFETCH(int, kept);
        Setup s;
        s.c.Settings().Store().WriteInt("Connect", "COM", stored);
        const bool ok = RunCommand(s, false, [&](InterfaceSettingsDialog* dlg) {
            QVERIFY(PortButton(dlg, checked)->isChecked());
            QCOMPARE(ControlAs<QLineEdit>(dlg, 3005)->text(), edit);
            PressOk(dlg);
        });
        QVERIFY(ok);
        QCOMPARE(s.c.Bench().Port().port, kept);
        QCOMPARE(s.c.Settings().Store().ReadInt("Connect", "COM", -1), kept);
    }

    void freePortTakesTheTypedNumber()
    {
        Setup s;
        RunCommand(s, false, [&](InterfaceSettingsDialog* dlg) {
            Click(PortButton(dlg, 13));
            ControlAs<QLineEdit>(dlg, 3005)->clear();
            // The edit takes digits only, so typing "7x7" leaves "77", and that becomes the port.
            QTest::keyClicks(ControlAs<QLineEdit>(dlg, 3005), QStringLiteral("7x7"));
            QCOMPARE(ControlAs<QLineEdit>(dlg, 3005)->text(), QStringLiteral("77"));
            PressOk(dlg);
        });
        QCOMPARE(s.c.Bench().Port().port, 77);
        // An empty edit is port 0: no port chosen.
        RunCommand(s, false, [&](InterfaceSettingsDialog* dlg) {
            // This run starts from the stored 77, which checks button 13 with "77" in the edit.
            ControlAs<QLineEdit>(dlg, 3005)->clear();
            PressOk(dlg);
        });
        QCOMPARE(s.c.Bench().Port().port, 0);
    }

    void speedIndexes()
    {
        Setup s;
        // 4 is out of range: no speed button is checked and no button 10005 exists, yet OK still
        // stores index 0.
        s.c.Settings().Store().WriteInt("Connect", "HighSpeed", 4);
        RunCommand(s, false, [&](InterfaceSettingsDialog* dlg) {
            for (int id : InterfaceSettingsDialog::kSpeedIds)
                QVERIFY(!ControlAs<QRadioButton>(dlg, id)->isChecked());
            QVERIFY(Control(dlg, 10005) == nullptr);
            PressOk(dlg);
        });
        QCOMPARE(s.c.Bench().Port().baudIndex, 0);
        QCOMPARE(s.c.Settings().Store().ReadInt("Connect", "HighSpeed", -1), 0);
        RunCommand(s, false, [&](InterfaceSettingsDialog* dlg) {
            // Speed button ids run from 10001 for index 0, so 10003 gives index 2.
            Click(ControlAs<QRadioButton>(dlg, 10003));
            PressOk(dlg);
        });
        QCOMPARE(s.c.Bench().Port().baudIndex, 2);
    }

    void cancelRereadsButStoresNothing()
    {
        Setup s;
        s.c.Settings().Store().WriteInt("Connect", "COM", 3);
        // The in-memory port differs from the file, so the test can tell whether Cancel rereads
        // the settings.
        s.c.Bench().Port().port = 9;  // changed only in memory
        const bool ok = RunCommand(s, false, [&](InterfaceSettingsDialog* dlg) {
            QVERIFY(PortButton(dlg, 3)->isChecked());
            Click(PortButton(dlg, 4));
            Choose(dlg, QStringLiteral("sim"));
            Click(ControlAs<QPushButton>(dlg, 2));
        });
        // Cancel returns false, puts back the stored 3 over the in-memory 9, and writes no device
        // for port 4.
        QVERIFY(!ok);
        QCOMPARE(s.c.Bench().Port().port, 3);
        QCOMPARE(s.c.Settings().Store().ReadInt("Connect", "COM", -1), 3);
        QCOMPARE(s.c.Settings().Store().ReadString("Ports", "COM4", "unset"), std::string("unset"));
    }

    void atStartupItOpensOnNoPort()
    {
        Setup s;
        s.c.Settings().Store().WriteInt("Connect", "COM", 6);
        s.c.Settings().Store().WriteInt("Connect", "HighSpeed", 2);
        // At start-up the dialog ignores the stored port 6 and speed 2, opening on port 1 and low
        // speed; OK then puts 1 and 1 in memory.
        RunCommand(s, true, [&](InterfaceSettingsDialog* dlg) {
            QVERIFY(PortButton(dlg, 1)->isChecked());
            QVERIFY(ControlAs<QRadioButton>(dlg, 10001)->isChecked());
            Click(ControlAs<QRadioButton>(dlg, 10002));
            PressOk(dlg);
        });
        QCOMPARE(s.c.Bench().Port().port, 1);
        QCOMPARE(s.c.Bench().Port().baudIndex, 1);
        // Start-up stores the values itself.
        QCOMPARE(s.c.Settings().Store().ReadInt("Connect", "COM", -1), 6);
    }

    void eachNumberShowsItsDevice()
    {
        Setup s;
        s.c.Settings().Store().WriteString("Ports", "COM2", "sim:ATmega8/8A");
        s.c.Settings().Store().WriteString("Ports", "COM4", "/dev/pts/9");
        // Built directly rather than through the command, so captions can be read without a modal
        // loop.
        InterfaceSettingsDialog dlg(s.c.Settings().Store(), FakeMachine());
        dlg.show();
        // A stored sim: value names its board, a stored path is shown as it is, and an unassigned
        // port other than 1 shows NoDevice.
        QCOMPARE(PortLabel(&dlg, 1), QString::fromStdString(Text(
            msg::Automatic, "/dev/ttyUSB0 \u2013 FT232R USB UART (FTDI, A10K3XYZ)")));
        QCOMPARE(PortLabel(&dlg, 2), QString::fromStdString(Text(msg::SimulatedBoardNamed, "ATmega8/8A")));
        QCOMPARE(PortLabel(&dlg, 3), QString::fromUtf8(Translate(msg::NoDevice)));
        QCOMPARE(PortLabel(&dlg, 4), QStringLiteral("/dev/pts/9"));
        QCOMPARE(PortLabel(&dlg, 13), QString::fromUtf8(Translate(msg::NoDevice)));
        // Why port 1 cannot be used: the group to join.
        QCOMPARE(Control(&dlg, InterfaceSettingsDialog::kPortDeviceLabelBase + 1)->toolTip(),
                 QString::fromStdString(Text(msg::NotMemberGroupOwns, "dialout", "dialout")));
        // Before any click the status line carries the same permission reason as port 1's tooltip.
        QCOMPARE(Caption(&dlg, InterfaceSettingsDialog::kDeviceStatus),
                 QString::fromStdString(Text(msg::NotMemberGroupOwns, "dialout", "dialout")));
        // Selecting a port loads its device into the chooser and updates the status: a missing
        // path for port 4, ready for the simulated board on port 2.
        Click(PortButton(&dlg, 4));
        QCOMPARE(Chooser(&dlg)->currentText(), QStringLiteral("/dev/pts/9"));
        QCOMPARE(Caption(&dlg, InterfaceSettingsDialog::kDeviceStatus),
                 QString::fromStdString(Text(msg::DeviceDoesNotExist, "/dev/pts/9")));
        Click(PortButton(&dlg, 2));
        QCOMPARE(Chooser(&dlg)->currentText(), QStringLiteral("sim:ATmega8/8A"));
        QCOMPARE(Caption(&dlg, InterfaceSettingsDialog::kDeviceStatus), QString::fromUtf8(Translate(msg::ReadyToUse)));
    }

    void assignAndStoreOnOk()
    {
        Setup s;
        InterfaceSettingsDialog dlg(s.c.Settings().Store(), FakeMachine());
        dlg.port = 3;
        dlg.show();
        // Choices are held per port and written only on OK: COM3 stays empty until PressOk, then
        // all three are written and dlg.port is the last checked button.
        Choose(&dlg, QStringLiteral("sim"));
        QCOMPARE(PortLabel(&dlg, 3), QString::fromUtf8(Translate(msg::SimulatedBoard)));
        Click(PortButton(&dlg, 1));
        // The adapter by its by-id name, which survives re-plugging.
        Choose(&dlg, QString::fromUtf8(kById));
        Click(PortButton(&dlg, 5));
        Chooser(&dlg)->setEditText(QStringLiteral("/dev/pts/3"));
        // Emitting editingFinished stands in for the user leaving the typed field; after it, port
        // 5's label shows the typed path.
        emit Chooser(&dlg)->lineEdit()->editingFinished();
        QCOMPARE(PortLabel(&dlg, 5), QStringLiteral("/dev/pts/3"));
        QCOMPARE(s.c.Settings().Store().ReadString("Ports", "COM3", ""), std::string());
        PressOk(&dlg);
        QCOMPARE(dlg.port, 5);
        QCOMPARE(s.c.Settings().Store().ReadString("Ports", "COM3", ""), std::string("sim"));
        QCOMPARE(s.c.Settings().Store().ReadString("Ports", "COM1", ""), std::string(kById));
        QCOMPARE(s.c.Settings().Store().ReadString("Ports", "COM5", ""), std::string("/dev/pts/3"));

        // Back to automatic.
        InterfaceSettingsDialog again(s.c.Settings().Store(), FakeMachine());
        again.port = 3;
        again.show();
        QCOMPARE(Chooser(&again)->currentData().toString(), QStringLiteral("sim"));
        // Row 0 is the automatic entry. Choosing it writes an empty string for COM3 rather than
        // dropping the key, since the "unset" default is not returned.
        Chooser(&again)->setCurrentIndex(0);
        emit Chooser(&again)->activated(0);
        PressOk(&again);
        QCOMPARE(s.c.Settings().Store().ReadString("Ports", "COM3", "unset"), std::string());
    }

    // A settings file that cannot be written: a device given to a port would
    // be lost at once (the port's device is looked up in the file), so OK says
    // why and the dialog stays; a port number alone holds for this run, and
    // the user is told it was not stored.
    void settingsThatCannotBeSaved()
    {
        Setup s;
        // A plain file where a folder is expected makes the settings path unwritable.
        WriteFile(s.dir / "file", "not a folder");
        s.c.Settings().Store() = SettingsStore(s.dir / "file" / "zelko.conf");
        const QString why =
            QString::fromStdString(Text(msg::CannotSaveSettingsIn, (s.dir / "file" / "zelko.conf").string().c_str()));
        {
            MessageBoxCatcher boxes;
            // With a device chosen, OK shows the cannot-save message and keeps the dialog open;
            // RunCommand then cancels, so the command fails and the port stays 0.
            const bool ok = RunCommand(s, false, [&](InterfaceSettingsDialog* dlg) {
                Click(PortButton(dlg, 4));
                Choose(dlg, QStringLiteral("sim"));
                PressOk(dlg);
                QTRY_COMPARE(boxes.Texts(), QStringList{why});
                QVERIFY(dlg->isVisible());
            });
            QVERIFY(!ok);
            QCOMPARE(s.c.Bench().Port().port, 0);
        }
        s.ui.Clear();
        // With only a port number, OK succeeds, port 2 is used, and the same message is reported
        // once through the recording Ui as a box.
        const bool ok = RunCommand(s, false, [&](InterfaceSettingsDialog* dlg) {
            Click(PortButton(dlg, 2));
            PressOk(dlg);
        });
        QVERIFY(ok);
        QCOMPARE(s.c.Bench().Port().port, 2);
        QCOMPARE(s.ui.Texts(UiEvent::Box), std::vector<std::string>{why.toStdString()});

        // The board delays hold for this run too, and the same is said.
        s.ui.Clear();
        const auto modal = WhenModalOpens([&](QWidget* w) {
            // kDelayIds[2] is the page-write field in advancedDelays' rows; 30 must reach memory
            // though it cannot be saved.
            ControlAs<QLineEdit>(w, BoardDelaysDialog::kDelayIds[2])->setText(QStringLiteral("30"));
            PressOk(w);
        });
        gui::RunAdvancedBoardSettings(s.c, nullptr);
        QCOMPARE(s.c.Bench().Port().boardDelays[2], 30);
        QCOMPARE(s.ui.Texts(UiEvent::Box), std::vector<std::string>{why.toStdString()});
    }

    void russianCaptions()
    {
        // Captions are switched to Russian for this test only. Cancel, the low-speed button and
        // the title are compared as literals, and the status reason is compared with the
        // translated Text.
        LanguageScope russian(true);
        Setup s;
        InterfaceSettingsDialog dlg(s.c.Settings().Store(), FakeMachine());
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Настройки интерфейса"));
        QCOMPARE(Caption(&dlg, 2), QStringLiteral("Отмена"));
        QCOMPARE(Caption(&dlg, 10001), QStringLiteral("Низкая скорость"));
        QCOMPARE(Caption(&dlg, InterfaceSettingsDialog::kDeviceStatus),
                 QString::fromStdString(Text(msg::NotMemberGroupOwns, "dialout", "dialout")));
        QVERIFY(Caption(&dlg, InterfaceSettingsDialog::kDeviceStatus).contains(QStringLiteral("группу")));
    }

    void advancedDelays_data()
    {
        // field indexes kDelayIds (0 pre-read, 1 page read, 2 page write, 3 post-send). An empty
        // prompt means the value is accepted; the range is 0 to 1000 inclusive, and non-numbers
        // get a different prompt.
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("page write 1001") << 2 << "1001" << "Enter an integer between 0 and 1000.";
        QTest::newRow("page write 1000") << 2 << "1000" << "";
        QTest::newRow("pre-read 0") << 0 << "0" << "";
        QTest::newRow("post-send -1") << 3 << "-1" << "Enter an integer between 0 and 1000.";
        QTest::newRow("page read text") << 1 << "ten" << "Enter an integer.";
    }
    void advancedDelays()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QString, prompt);
        Setup s;
        // Special2 is the key of field 1, since keys are "Special" plus field + 1. The 7 shows up
        // in edit 1077 and lets a refused entry be checked against it.
        s.c.Settings().Store().WriteInt("Connect", "Special2", 7);
        bool fired = false;
        const auto modal = WhenModalOpens([&](QWidget* w) {
            fired = true;
            auto* dlg = qobject_cast<BoardDelaysDialog*>(w);
            QVERIFY(dlg);
            QCOMPARE(ControlAs<QLineEdit>(dlg, 1077)->text(), QStringLiteral("7"));
            QLineEdit* edit = ControlAs<QLineEdit>(dlg, BoardDelaysDialog::kDelayIds[static_cast<size_t>(field)]);
            edit->setText(typed);
            MessageBoxCatcher boxes;
            PressOk(dlg);
            // A refused entry raises the prompt, keeps the dialog open and returns focus to the
            // bad edit; Cancel then closes it.
            if (!prompt.isEmpty()) {
                QTRY_COMPARE(boxes.Texts(), QStringList{prompt});
                QVERIFY(dlg->isVisible());
                QCOMPARE(dlg->focusWidget(), edit);
                Click(ControlAs<QPushButton>(dlg, 2));
            }
        });
        gui::RunAdvancedBoardSettings(s.c, nullptr);
        QVERIFY(fired);
        const std::string key = "Special" + std::to_string(field + 1);
        if (prompt.isEmpty()) {
            QCOMPARE(s.c.Bench().Port().boardDelays[static_cast<size_t>(field)], typed.toInt());
            QCOMPARE(s.c.Settings().Store().ReadInt("Connect", key, -5), typed.toInt());
        } else {
            // After Cancel, field 1 holds its stored 7. The other fields' keys were never written,
            // so ReadInt returns the -5 default.
            QCOMPARE(s.c.Bench().Port().boardDelays[1], 7);  // re-read from the settings
            QCOMPARE(s.c.Settings().Store().ReadInt("Connect", key, -5), field == 1 ? 7 : -5);
        }
    }
};

// QTEST_MAIN supplies main with an application object, and the .moc include is needed because a
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(InterfaceSettingsDialogTest)
#include "InterfaceSettingsDialogTest.moc"
