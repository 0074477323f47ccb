// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialogs through the window on the simulated board, as a user
// reaches them: the menu, the status line and a right double-click.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

#include "core/text/MessageIdsWindow.h"
#include "core/text/Messages.h"
#include "core/devices/DeviceTable.h"
#include "gui/app/GuiKit.h"
#include "gui/app/MainWindow.h"
#include "gui/dialogs/BoardDelaysDialog.h"
#include "gui/dialogs/InterfaceSettingsDialog.h"
#include "gui/dialogs/LockFuseDialog.h"
#include "gui/dialogs/ProjectSettingsDialog.h"
#include "gui/dialogs/FirmwareUpdateDialog.h"
#include "gui/dialogs/SettingsCommands.h"
#include "core/operations/FirmwareImage.h"
#include "gui/app/OperationDialog.h"
#include "sim/SimBoard.h"
#include "sim/SimChip.h"
#include "sim/SimTransport.h"
#include "support/DialogTestSupport.h"
#include "support/WindowFixture.h"

using namespace zelko;
using namespace zelko::gui;
using namespace zelko::test;

// Each private slot is one QtTest case, run in declaration order. Every slot builds its own
// ConfigScope and MainWindow, so no window or settings carry over from one case to the next.
class SettingsEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first slot, so the "sim:" port strings the cases configure have a
    // simulator to open.
    void initTestCase() { sim::RegisterBuiltInSimulator(); }

    // Lock&Fuse Bits: read, change a bit, Program (No, then Yes), Verify.
    void lockFuseBitsOnTheChip()
    {
        // Port 1 is the one in use, and it is a simulated ATmega328/328P whose fuse bytes start at
        // the values in the string. The same string finds that board again later.
        ConfigScope config(
            "[Connect]\nCOM=1\n[Ports]\nCOM1=sim:ATmega328/328P,lfuse=0x62,hfuse=0xD9,efuse=0xFF\n");
        sim::ResetSimBoards();
        Watchdog watchdog(120, "lockFuseBitsOnTheChip");
        MainWindow w;
        BoxAnswerer boxes(w);
        w.InitDialog({"zelko"});
        const int device = FindByName("ATmega328/328P");
        w.SelectDevice(device);
        // Both calls are made before the check below, which confirms that the project itself now
        // holds the ATmega328/328P.
        w.OnDeviceChanged();
        QCOMPARE(w.Core().Bench().Project().DeviceIndex, device);
        w.show();

        bool opened = false;
        // The hook is held in a named variable until the end of the slot. Its lambda runs when the
        // Lock&Fuse dialog goes modal and drives the dialog while ExecuteCommand waits.
        const auto modal = WhenModalOpens([&](QWidget* dialog) {
            opened = true;
            auto* dlg = qobject_cast<LockFuseDialog*>(dialog);
            // A failing QVERIFY here returns from the lambda only, not from the slot. That is why
            // the opened flag is checked again once ExecuteCommand returns.
            QVERIFY(dlg);
            QCOMPARE(dlg->windowTitle(), QString::fromUtf8(Translate(msg::LockFuseBits)));
            // What the chip holds: 0x62 (CKDIV8, SUT0, CKSEL3, CKSEL2 and
            // CKSEL0 programmed), 0xD9.
            QCOMPARE(Caption(dlg, 3201), QStringLiteral("0x62"));
            QCOMPARE(Caption(dlg, 3202), QStringLiteral("0xD9"));
            // All four CKSEL programmed: external clock only. No first, then Yes.
            for (int i = 0; i < 4; ++i)
                ControlAs<QAbstractButton>(dlg, LockFuseDialog::kFuseIds[static_cast<size_t>(i)])->setChecked(true);
            // Programmed fuse bits read as 0. 0x62 is 0110 0010, and programming CKSEL1 clears bit
            // 1, which gives 0x60.
            QCOMPARE(Caption(dlg, 3201), QStringLiteral("0x60"));
            // The answer is queued before the click, because the Program command asks its question
            // while the click is being handled.
            boxes.answers = {QMessageBox::No};
            Click(ControlAs<QPushButton>(dlg, 1132));
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes[0].title, QString::fromUtf8(Translate(msg::Warning)));
            QVERIFY(boxes.boxes[0].text.contains(
                QStringLiteral("CKSEL 0000 selects an external clock on XTAL1: without one the chip stops answering")));
            // The program command asked and was answered No.
            QCOMPARE(dlg->LastResult().outcome, CommandOutcome::Cancelled);
            {
                auto board = sim::FindSimBoard(
                    "sim:ATmega328/328P,lfuse=0x62,hfuse=0xD9,efuse=0xFF", device);
                // The chip is read under the board's own mutex. The brace scope releases the lock
                // before the next click programs the board.
                std::lock_guard lock(board->Mutex());
                QCOMPARE(board->Chip().FuseByteValue(FuseByte::Low), uint8_t{0x62});
            }
            boxes.answers = {QMessageBox::Yes};
            Click(ControlAs<QPushButton>(dlg, 1132));
            QCOMPARE(boxes.boxes.size(), 3);  // the question, then "programmed"
            QCOMPARE(boxes.boxes[2].text, QString::fromUtf8(Translate(msg::LockFuseBitsProgrammed)));
            // This click adds the fourth box, and its text shows that the chip reads back what the
            // dialog holds.
            Click(ControlAs<QPushButton>(dlg, 4));
            QCOMPARE(boxes.boxes.size(), 4);
            QCOMPARE(boxes.boxes[3].text, QString::fromUtf8(Translate(msg::LockFuseBitsVerifyOK)));
            // The modal loop has to end here, or ExecuteCommand never returns and the checks after
            // it never run.
            Click(ControlAs<QPushButton>(dlg, 2));
        });
        QVERIFY(w.ExecuteCommand(kIdLockFuseBits));
        QVERIFY(opened);
        auto board = sim::FindSimBoard("sim:ATmega328/328P,lfuse=0x62,hfuse=0xD9,efuse=0xFF", device);
        std::lock_guard lock(board->Mutex());
        // The change stays on the chip after the dialog has closed: 0x62 became 0x60.
        QCOMPARE(board->Chip().FuseByteValue(FuseByte::Low), uint8_t{0x60});
    }

    void lockFuseBitsWithoutAPort()
    {
        ConfigScope config("[Connect]\nCOM=5\n");
        MainWindow w;
        BoxAnswerer boxes(w);
        w.InitDialog({"zelko"});
        // Forcing the bench's port to 0 after InitDialog overrides the COM=5 read from the
        // settings.
        w.Core().Bench().Port().port = 0;
        // The command still returns true. The refusal shows only as one NoBoardSpecified box and a
        // status line that asks for a port.
        QVERIFY(w.ExecuteCommand(kIdLockFuseBits));
        QCOMPARE(boxes.Texts(), QStringList{QString::fromUtf8(Translate(msg::NoBoardSpecified))});
        QCOMPARE(w.StatusText(), QString::fromUtf8(Translate(msg::SelectCOMPortClick)));
    }

    // Project Settings from the status line: the steps enabled there are the
    // ones Autoprogram runs.
    void projectSettingsStepsRunInTheAutoprogram()
    {
        ConfigScope config;  // port 1 is sim:ATmega8/8A
        sim::ResetSimBoards();
        Watchdog watchdog(120, "projectSettingsStepsRunInTheAutoprogram");
        MainWindow w;
        BoxAnswerer boxes(w);
        w.InitDialog({"zelko"});
        const std::string hex = std::string(ZELKO_FIXTURES) + "/blink.hex";
        // Stands in for the file dialog and returns the blink.hex fixture, whatever the request.
        w.SetFileNameProvider([&](FileRequest, bool, const std::string&) {
            return std::optional<std::string>(hex);
        });
        w.show();
        QVERIFY(w.ExecuteCommand(kIdFlashLoad));
        Commands& c = w.Core();
        QVERIFY(c.Bench().Flash().HasData());
        // The flag starts off, so a true value after the dialog can only come from the clicks in
        // it.
        QVERIFY(!c.Bench().Project().AutoFlashProgram);

        bool opened = false;
        const auto modal = WhenModalOpens([&](QWidget* dialog) {
            opened = true;
            QVERIFY(qobject_cast<ProjectSettingsDialog*>(dialog));
            // Each click toggles one box. The checks after the dialog show AutoErase,
            // AutoEmptyCheck, AutoFlashProgram and AutoFlashVerify all on.
            for (int id : {1063, 1069, 1061, 1062})
                Click(ControlAs<QCheckBox>(dialog, id));
            ControlAs<QComboBox>(dialog, 1145)->setCurrentIndex(3);
            Click(ControlAs<QPushButton>(dialog, 1));
        });
        // A left click on the status line opens Project Settings, and the modal hook above answers
        // it.
        QTest::mouseClick(FindControl(&w, kIdStatusLine), Qt::LeftButton);
        QVERIFY(opened);
        QVERIFY(c.Bench().Project().AutoErase && c.Bench().Project().AutoEmptyCheck);
        QVERIFY(c.Bench().Project().AutoFlashProgram && c.Bench().Project().AutoFlashVerify);
        QCOMPARE(c.Bench().Project().SPIPeriod, 3);
        // The main window's SCK combo follows the project's SPIPeriod, so both are at index 3.
        QCOMPARE(qobject_cast<QComboBox*>(FindControl(&w, kIdSckCombo))->currentIndex(), 3);
        // The asterisk in the title shows that the project was marked as changed.
        QVERIFY(w.windowTitle().contains('*'));

        QTest::mouseClick(Button(&w, kIdAutoProgram), Qt::LeftButton);
        QCOMPARE(w.LastResult().outcome, CommandOutcome::Done);
        // The status line names the flash length, which is the number of bytes loaded from
        // blink.hex.
        QCOMPARE(w.StatusText(), QString::fromStdString(Text(msg::AutoprogramDONEFlashBytes, c.Bench().Flash().Length())));
        // The verdict across the window: PASS and the chip.
        QVERIFY(w.Banner()->isVisible());
        QVERIFY(w.Banner()->property("pass").toBool());
        QCOMPARE(w.Banner()->text(), QString::fromStdString(Text(msg::AutoProgramPass, DeviceAt(c.Bench().Project().DeviceIndex).name)));
        auto board = sim::FindSimBoard("sim:ATmega8/8A", c.Bench().Project().DeviceIndex);
        QVERIFY(board);
        std::lock_guard lock(board->Mutex());
        const std::vector<uint8_t>& chip = board->Chip().Flash();
        // Only as many chip bytes as the loaded image holds are compared. The rest of the chip's
        // flash is not checked.
        QVERIFY(std::equal(c.Bench().Flash().Bytes().begin(), c.Bench().Flash().Bytes().end(), chip.begin()));
        // The mode packet carried the SCK period chosen in the dialog (4 us).
        QCOMPARE(board->ModePacket()[1], uint8_t{0x01});
    }

    // Lock and fuse bits configured for the auto-program on one device are not
    // written to another whose table gives the bits other meanings: bits 9,
    // 10, 13 and 14 of the ATmega8 (BOOTSZ0/1, SPIEN, WDTON) would program
    // DWEN on an ATmega328P and lock the serial programmer out.
    void autoprogramFusesDoNotFollowToAnotherDevice()
    {
        ConfigScope config("[Connect]\nCOM=1\n[Ports]\nCOM1=sim:ATmega328/328P\n");
        sim::ResetSimBoards();
        Watchdog watchdog(120, "autoprogramFusesDoNotFollowToAnotherDevice");
        TempDir dir;
        // DeviceNo=17 is the ATmega8/8A, as the check after InitDialog confirms. Fuse9, 10, 13 and
        // 14 set the bits named above the slot.
        WriteFile(dir / "m8.zk2", "[Files]\nFlash=[Unspecified]\nEeprom=[Unspecified]\n"
                                  "[AutoProgram]\nProgramFuse=1\nFuse9=1\nFuse10=1\nFuse13=1\n"
                                  "Fuse14=1\n[Device]\nDeviceNo=17\n");
        MainWindow w;
        BoxAnswerer boxes(w);
        // A second argument opens that project file at start-up.
        w.InitDialog({"zelko", (dir / "m8.zk2").string()});
        Commands& c = w.Core();
        QCOMPARE(c.Bench().Project().DeviceIndex, FindByName("ATmega8/8A"));
        QVERIFY(c.Bench().Project().ProgramFuse);

        // Read signature finds the ATmega328P and selects it.
        QVERIFY(w.ExecuteCommand(kIdReadSignature));
        const int m328 = FindByName("ATmega328/328P");
        QCOMPARE(c.Bench().Project().DeviceIndex, m328);
        // Switching to the other device clears ProgramFuse and zeroes the stored bits. One
        // LockFuseBitsSet box names both devices.
        QVERIFY(!c.Bench().Project().ProgramFuse);
        QCOMPARE(c.Bench().Project().LockFuse.fuses[14], uint8_t{0});
        QCOMPARE(boxes.Texts(), QStringList{QString::fromStdString(
                                    Text(msg::LockFuseBitsSet, "ATmega8/8A", "ATmega328/328P"))});
        auto board = sim::FindSimBoard("sim:ATmega328/328P", m328);
        QVERIFY(board);
        // Each call takes the lock and drops it on return, so the mutex is not held while the
        // auto-program below drives the board.
        auto high = [&] {
            std::lock_guard lock(board->Mutex());
            return board->Chip().FuseByteValue(FuseByte::High);
        };
        const uint8_t before = high();
        QVERIFY(w.ExecuteCommand(kIdAutoProgram));
        // On the ATmega328P, DWEN lives in the high fuse byte. An unchanged byte shows that no
        // fuse was written.
        QCOMPARE(high(), before);

        // The same through the device lists: back to the ATmega8 project, then
        // another group.
        boxes.boxes.clear();
        boxes.answers = {QMessageBox::Discard};  // the device changed above
        // Reloading the ATmega8 project brings ProgramFuse back, so the group change below has
        // bits to clear.
        QVERIFY(w.ExecuteCommand(kIdProjectReload));
        QVERIFY(c.Bench().Project().ProgramFuse);
        boxes.boxes.clear();
        auto* groups = qobject_cast<QComboBox*>(FindControl(&w, kIdGroupCombo));
        // Changing the group alone is enough to move off the ATmega8. The flags are cleared and
        // exactly one box is shown.
        groups->setCurrentIndex(DeviceAt(FindByName("ATtiny13/13A")).group);
        QVERIFY(!c.Bench().Project().ProgramFuse);
        QCOMPARE(c.Bench().Project().LockFuse.fuses[13], uint8_t{0});
        QCOMPARE(boxes.boxes.size(), 1);
    }

    // Interface Settings: the simulated board on port 2, then Read signature.
    void simulatedBoardOnAPortReadsTheSignature()
    {
        // The device named for port 1 does not exist, which the dialog reports.
        ConfigScope config("[Connect]\nCOM=1\n[Ports]\nCOM1=/dev/ttyUSB97\n");
        sim::ResetSimBoards();
        Watchdog watchdog(120, "simulatedBoardOnAPortReadsTheSignature");
        MainWindow w;
        BoxAnswerer boxes(w);
        w.InitDialog({"zelko"});
        w.show();

        bool opened = false;
        const auto modal = WhenModalOpens([&](QWidget* dialog) {
            opened = true;
            auto* dlg = qobject_cast<InterfaceSettingsDialog*>(dialog);
            QVERIFY(dlg);
            QVERIFY(ControlAs<QAbstractButton>(dlg, 1056)->isChecked());
            // Port 1's device is not there, and the dialog says so.
            QCOMPARE(Caption(dlg, InterfaceSettingsDialog::kDeviceStatus),
                     QString::fromStdString(Text(msg::DeviceDoesNotExist, "/dev/ttyUSB97")));
            // After this click the chooser edits port 2, as the port 2 label and the saved COM=2
            // below show.
            Click(ControlAs<QAbstractButton>(dlg, 1057));
            auto* chooser = ControlAs<QComboBox>(dlg, InterfaceSettingsDialog::kDeviceChooser);
            const int row = chooser->findData(QStringLiteral("sim"));
            QVERIFY(row >= 0);
            QCOMPARE(chooser->itemText(row), QString::fromUtf8(Translate(msg::SimulatedBoard)));
            chooser->setCurrentIndex(row);
            // QComboBox emits activated only on user interaction, not on setCurrentIndex. The test
            // emits it so that the dialog applies the choice.
            emit chooser->activated(row);
            QCOMPARE(Caption(dlg, InterfaceSettingsDialog::kPortDeviceLabelBase + 2), QString::fromUtf8(Translate(msg::SimulatedBoard)));
            Click(ControlAs<QPushButton>(dlg, 1));
        });
        QVERIFY(w.ExecuteCommand(kIdInterfaceSettings));
        QVERIFY(opened);
        Commands& c = w.Core();
        QCOMPARE(c.Bench().Port().port, 2);
        // The choice reaches the settings store as well as the bench: COM=2, with COM2 set to
        // "sim".
        QCOMPARE(c.Settings().Store().ReadInt("Connect", "COM", -1), 2);
        QCOMPARE(c.Settings().Store().ReadString("Ports", "COM2", ""), std::string("sim"));

        QVERIFY(w.ExecuteCommand(kIdReadSignature));
        QCOMPARE(w.LastResult().outcome, CommandOutcome::Done);
        // A bare "sim" port answers with signature 1E 93 07, which the window names ATmega8/8A.
        QCOMPARE(w.StatusText(), QString::fromStdString(Text(msg::SignatureRead, 0x1E, 0x93, 0x07, "ATmega8/8A")));
    }

    // Update firmware on a simulated board in its bootloader: the power-cycle
    // prompt, both versions and the image, the upload with no way to cancel.
    void firmwareUpdateOfTheSimulatedBoard()
    {
        const std::string image = std::string(ZELKO_SOURCE_DIR) + "/src/sim/data/zi1-firmware.bin";
        // The simulated board's image comes from this registered path in the source tree.
        RegisterSimulatorFirmwareImage([image] { return image; });
        // The board starts in its bootloader. After the update, HasFirmware must be true.
        const std::string port = "sim:ATmega8/8A,firmware=0,bootloader=1";
        ConfigScope config("[Connect]\nCOM=1\n[Ports]\nCOM1=" + port + "\n");
        sim::ResetSimBoards();
        Watchdog watchdog(120, "firmwareUpdateOfTheSimulatedBoard");
        MainWindow w;
        BoxAnswerer boxes(w);
        w.InitDialog({"zelko"});
        bool asked = false;
        // Records any request for a file. For the simulated board no request may come, because its
        // image is the registered one.
        w.SetFileNameProvider([&](FileRequest, bool, const std::string&) {
            asked = true;
            return std::nullopt;
        });
        w.show();

        bool opened = false;
        const auto modal = WhenModalOpens([&](QWidget* dialog) {
            opened = true;
            auto* dlg = qobject_cast<FirmwareUpdateDialog*>(dialog);
            QVERIFY(dlg);
            // The power-cycle prompt came first.
            QCOMPARE(boxes.Texts().value(0), QString::fromUtf8(Translate(msg::DetachThenAttachPower)));
            QCOMPARE(dlg->windowTitle(), QStringLiteral("Self-Program Settings"));
            QCOMPARE(Caption(dlg, 1155), QStringLiteral("ZI1 Bootloader"));
            QCOMPARE(Caption(dlg, 1157), QStringLiteral("1.0c"));
            QVERIFY(dlg->findChild<QLabel*>(QStringLiteral("image"))->text().contains(
                QString::fromStdString(image)));
            Click(ControlAs<QPushButton>(dlg, 1));
        });
        bool cancelHidden = false;
        bool cancelShown = false;
        // Each operation dialog gets a 20 ms timer that it owns, so the timer goes with it. On
        // each tick the timer records whether Cancel is offered and presses Escape.
        connect(&w, &MainWindow::operationDialogOpened, this, [&](OperationDialog* dialog) {
            auto* poll = new QTimer(dialog);
            connect(poll, &QTimer::timeout, dialog, [&, dialog] {
                (dialog->CancelOffered() ? cancelShown : cancelHidden) = true;
                QTest::keyClick(dialog, Qt::Key_Escape);  // must not stop it
            });
            poll->start(20);
        });
        QVERIFY(w.ExecuteCommand(kIdUpdateFirmware));
        // The lambda refers to locals of this function, so it is disconnected before they go out
        // of scope.
        disconnect(&w, &MainWindow::operationDialogOpened, this, nullptr);
        QVERIFY(opened);
        QVERIFY(!asked);
        // At least one poll saw no Cancel. cancelShown is recorded but not checked.
        QVERIFY(cancelHidden);
        QCOMPARE(w.LastResult().outcome, CommandOutcome::Done);
        auto board = sim::FindSimBoard(port);
        QVERIFY(board);
        std::lock_guard lock(board->Mutex());
        QVERIFY(board->HasFirmware());
        QCOMPARE(board->FirmwareVersion(), std::string("10c"));
    }

    // A real board gets only an image the user names; without one nothing is sent.
    void firmwareUpdateOfARealBoardAsksForTheImage()
    {
        ConfigScope config("[Connect]\nCOM=1\n[Ports]\nCOM1=/dev/ttyUSB97\n");
        MainWindow w;
        BoxAnswerer boxes(w);
        w.InitDialog({"zelko"});
        std::optional<FileRequest> asked;
        // Records which file was asked for and returns nothing, as a user who closes the file
        // dialog would.
        w.SetFileNameProvider([&](FileRequest what, bool, const std::string&) {
            asked = what;
            return std::nullopt;
        });
        QVERIFY(w.ExecuteCommand(kIdUpdateFirmware));
        QCOMPARE(asked, std::optional<FileRequest>(FileRequest::FirmwareImage));
        // With no image, the command ends Cancelled, reports that on the status line, and shows no
        // box.
        QCOMPARE(w.LastResult().outcome, CommandOutcome::Cancelled);
        QCOMPARE(w.StatusText(), QString::fromUtf8(Translate(msg::NoFirmwareImageChosen)));
        QVERIFY(boxes.boxes.isEmpty());
    }

    void rightDoubleClickOpensTheBoardDelays()
    {
        ConfigScope config;
        MainWindow w;
        BoxAnswerer boxes(w);
        w.InitDialog({"zelko"});
        w.show();
        // The window must be on screen before the double-click, or the event would not reach its
        // client area.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        bool opened = false;
        const auto modal = WhenModalOpens([&](QWidget* dialog) {
            opened = true;
            QVERIFY(qobject_cast<BoardDelaysDialog*>(dialog));
            ControlAs<QLineEdit>(dialog, 1078)->setText(QStringLiteral("25"));
            Click(ControlAs<QPushButton>(dialog, 1));
        });
        // A right double-click in the client area, here at (4, 4), opens Board Delays.
        QTest::mouseDClick(w.Client(), Qt::RightButton, Qt::NoModifier, QPoint(4, 4));
        // Polls until the flag is set instead of checking only once.
        QTRY_VERIFY(opened);
        // The third field maps to index 2 on the bench and to the key Special3 in the store, so
        // both read 25.
        QCOMPARE(w.Core().Bench().Port().boardDelays[2], 25);
        QCOMPARE(w.Core().Settings().Store().ReadInt("Connect", "Special3", -1), 25);
    }

    // A hand-edited delay beyond the dialog's range is shown, and kept, at the
    // range's end, even when the dialog is cancelled.
    void boardDelaysFromTheFileStayInRange()
    {
        ConfigScope config;
        MainWindow w;
        BoxAnswerer boxes(w);
        w.InitDialog({"zelko"});
        QString shown;
        const auto modal = WhenModalOpens([&](QWidget* dialog) {
            shown = ControlAs<QLineEdit>(dialog, 1076)->text();
            Click(ControlAs<QPushButton>(dialog, 2));
        });
        // The out-of-range value is written to the store before the dialog opens, as a hand edit
        // of the file would leave it.
        w.Core().Settings().Store().WriteInt("Connect", "Special1", 99999999);
        // Called directly instead of through the window's menu, on the same command core.
        RunAdvancedBoardSettings(w.Core(), &w);
        // 99999999 is shown as 1000, the end of the range, and the bench keeps 1000 at index 0.
        QCOMPARE(shown, QStringLiteral("1000"));
        QCOMPARE(w.Core().Bench().Port().boardDelays[0], 1000);
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(SettingsEndToEndTest)
#include "SettingsEndToEndTest.moc"
