// SPDX-License-Identifier: GPL-3.0-or-later
// The Project Settings dialog: what it shows of a project, what OK writes back
// and what Cancel still leaves behind, the checks of typed values, and the
// auto-program's lock and fuse bits through the nested dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include "core/commands/Commands.h"
#include "core/text/Messages.h"
#include "core/devices/DeviceTable.h"
#include "core/devices/LockFuseTable.h"
#include "gui/dialogs/LockFuseDialog.h"
#include "gui/dialogs/ProjectSettingsDialog.h"
#include "support/DialogTestSupport.h"
#include "support/WindowFixture.h"

using namespace zelko;
using namespace zelko::test;
using zelko::gui::LockFuseDialog;
using zelko::gui::ProjectSettingsDialog;

namespace {

// Each test gets its own Commands with an ATtiny13 project. ui comes before c and p after it,
// since c is built from ui, p binds to c's project, and members are initialized in declaration
// order.
struct Project {
    Project() { c.Bench().Project().DeviceIndex = FindByName("ATtiny13/13A"); }
    RecordingUi ui;
    Commands c{ui};
    ProjectSettings& p = c.Bench().Project();
};

QCheckBox* Box(QWidget* dlg, int id)
{
    return ControlAs<QCheckBox>(dlg, id);
}
QLineEdit* Edit(QWidget* dlg, int id)
{
    return ControlAs<QLineEdit>(dlg, id);
}
// Control 1 commits the dialog. Every test that expects the project to change goes through here.
void PressOk(QWidget* dlg)
{
    Click(ControlAs<QPushButton>(dlg, 1));
}

}  // namespace

class ProjectSettingsDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetUpDialogTestEnvironment(); }

    // The dialog moves a stored length up to the next slider step and clamps it at the ends. 400
    // becomes position 4, 500 ms, and 5000 becomes the last position, 6, at 2000 ms. Both 0 and 20
    // land on position 0, 20 ms.
    void strobeRoundsUpAndStaysRoundedAfterCancel_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("label");
        QTest::newRow("400") << 400 << 4 << "500 ms";
        QTest::newRow("5000") << 5000 << 6 << "2000 ms";
        QTest::newRow("20") << 20 << 0 << "20 ms";
        QTest::newRow("0") << 0 << 0 << "20 ms";
    }
    void strobeRoundsUpAndStaysRoundedAfterCancel()
    {
        QFETCH(int, stored);
        QFETCH(int, position);
        QFETCH(QString, label);
        Project pr;
        pr.p.ResetStrobeLength = stored;
        ProjectSettingsDialog dlg(pr.c, pr.p);
        dlg.show();
        QCOMPARE(ControlAs<QSlider>(&dlg, 1084)->value(), position);
        QCOMPARE(Caption(&dlg, 1085), label);
        Click(ControlAs<QPushButton>(&dlg, 2));
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        // Even Cancel leaves the rounded length in the project. The label's first word, "500" from
        // "500 ms", is the value now stored.
        QCOMPARE(pr.p.ResetStrobeLength, label.section(' ', 0, 0).toInt());
    }

    void sliderWritesItsLength()
    {
        Project pr;
        ProjectSettingsDialog dlg(pr.c, pr.p);
        dlg.show();
        auto* slider = ControlAs<QSlider>(&dlg, 1084);
        slider->setFocus();
        // From position 0, one page up lands on position 3, shown as 200 ms, and OK stores 200.
        QTest::keyClick(slider, Qt::Key_PageUp);  // a page is three positions
        QCOMPARE(slider->value(), 3);
        QCOMPARE(Caption(&dlg, 1085), QStringLiteral("200 ms"));
        PressOk(&dlg);
        QCOMPARE(pr.p.ResetStrobeLength, 200);
    }

    void delayRanges_data()
    {
        QTest::addColumn<int>("check");
        QTest::addColumn<int>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("prompt");  // empty: accepted
        // An empty prompt means OK is accepted. The general integer message is expected when the
        // text is not an integer, is empty, or overflows int32.
        const QString integer = QString::fromUtf8(Translate(msg::EnterInteger));
        QTest::newRow("Flash byte 37") << 1140 << 1143 << "37" << "Enter an integer between 0 and 36.";
        QTest::newRow("Flash byte 36") << 1140 << 1143 << "36" << "";
        QTest::newRow("Flash byte -1") << 1140 << 1143 << "-1" << "Enter an integer between 0 and 36.";
        QTest::newRow("Flash page 2") << 1141 << 1142 << "2" << "Enter an integer between 3 and 50.";
        QTest::newRow("Flash page 3") << 1141 << 1142 << "3" << "";
        QTest::newRow("Flash page 50") << 1141 << 1142 << "50" << "";
        QTest::newRow("Flash page 51") << 1141 << 1142 << "51" << "Enter an integer between 3 and 50.";
        QTest::newRow("Eeprom byte 37") << 1147 << 1148 << "37" << "Enter an integer between 0 and 36.";
        // Spaces around the number are trimmed, and this eeprom page delay takes any int32,
        // negatives included. 2147483648 is one past the int32 maximum.
        QTest::newRow("Eeprom page -500") << 1149 << 1150 << " -500 " << "";
        QTest::newRow("Eeprom page 2147483647") << 1149 << 1150 << "2147483647" << "";
        QTest::newRow("Eeprom page too big") << 1149 << 1150 << "2147483648" << integer;
        QTest::newRow("Eeprom page 12ms") << 1149 << 1150 << "12ms" << integer;
        QTest::newRow("Flash byte empty") << 1140 << 1143 << "" << integer;
    }
    void delayRanges()
    {
        QFETCH(int, check);
        QFETCH(int, edit);
        QFETCH(QString, typed);
        QFETCH(QString, prompt);
        Project pr;
        ProjectSettingsDialog dlg(pr.c, pr.p);
        dlg.show();
        QLineEdit* field = Edit(&dlg, edit);
        // Each delay edit stays disabled until its check box is clicked.
        QVERIFY(!field->isEnabled());
        Click(Box(&dlg, check));
        QVERIFY(field->isEnabled());
        field->setText(typed);
        MessageBoxCatcher boxes;
        PressOk(&dlg);
        // QTRY_COMPARE polls until the count of caught message boxes matches or the wait times
        // out, so a box that appears after the click returns is still counted.
        QTRY_COMPARE(boxes.Texts().size(), prompt.isEmpty() ? 0 : 1);
        if (prompt.isEmpty()) {
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            const int32_t* values[] = {&pr.p.DelayByteValue, &pr.p.DelayPageValue,
                                       &pr.p.DelayByteValue2, &pr.p.DelayPageValue2};
            // Maps the edit id to the project field that row writes: 1143 the byte value, 1142 the
            // page value, 1148 the second byte value, and any other the second page value.
            const int which = edit == 1143 ? 0 : edit == 1142 ? 1 : edit == 1148 ? 2 : 3;
            QCOMPARE(*values[which], typed.trimmed().toInt());
        } else {
            QCOMPARE(boxes.Texts().first(), prompt);
            QVERIFY(dlg.isVisible());
            // A rejected value keeps the dialog open and returns focus to the bad field. Neither
            // delay flag reaches the project.
            QCOMPARE(dlg.focusWidget(), field);
            // Nothing reached the project.
            QCOMPARE(pr.p.DelayByte, false);
            QCOMPARE(pr.p.DelayPage, false);
        }
    }

    void promptsInRussian()
    {
        LanguageScope russian(true);
        Project pr;
        ProjectSettingsDialog dlg(pr.c, pr.p);
        dlg.show();
        Click(Box(&dlg, 1141));
        // 99 is outside the flash page range 3 to 50, so the Russian prompt names those same
        // bounds.
        Edit(&dlg, 1142)->setText(QStringLiteral("99"));
        MessageBoxCatcher boxes;
        PressOk(&dlg);
        QTRY_COMPARE(boxes.Texts().size(), 1);
        QCOMPARE(boxes.Texts().first(), QStringLiteral("Введите целое число от 3 до 50."));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Настройки проекта"));
        QCOMPARE(Caption(&dlg, 3001), QStringLiteral("Использовать опрос готовности"));
        QCOMPARE(Caption(&dlg, 1144), QStringLiteral("Автопрограммирование"));
    }

    void languageChangeRecaptionsAndKeepsWhatWasEntered()
    {
        Project pr;
        ProjectSettingsDialog dlg(pr.c, pr.p);
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Project Settings"));
        Click(Box(&dlg, 1063));
        // The scope starts after construction, so the English title is seen first. A
        // LanguageChange event then recaptions the dialog while box 1063, checked before, keeps
        // its state.
        LanguageScope russian(true);
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(&dlg, &change);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Настройки проекта"));
        QCOMPARE(Caption(&dlg, 1063), QStringLiteral("Стирание микросхемы"));
        QVERIFY(Box(&dlg, 1063)->isChecked());
    }

    void counterAddressesInHex()
    {
        Project pr;
        // Counter addresses are shown in hex without a prefix, so 0x10 appears as "10". "1a2b" is
        // read as hex, 1·4096 + 10·256 + 2·16 + 11 = 6699, and is shown again upper-case as
        // "1A2B".
        pr.p.AutoIncAddress = 0x10;
        {
            ProjectSettingsDialog dlg(pr.c, pr.p);
            dlg.show();
            QCOMPARE(Edit(&dlg, 1071)->text(), QStringLiteral("10"));
            QCOMPARE(Edit(&dlg, 1068)->text(), QStringLiteral("0"));
            QVERIFY(!Edit(&dlg, 1068)->isEnabled());
            Click(Box(&dlg, 1067));
            QVERIFY(Edit(&dlg, 1068)->isEnabled());
            Edit(&dlg, 1068)->setText(QStringLiteral("1a2b"));
            // Eight characters at most; a text without a leading digit keeps the address.
            Click(Box(&dlg, 1070));
            Edit(&dlg, 1071)->clear();
            // Nine typed digits stop at eight characters. The "xyz" set afterwards has no leading
            // digit, so AutoIncAddress stays 0x10.
            QTest::keyClicks(Edit(&dlg, 1071), QStringLiteral("123456789"));
            QCOMPARE(Edit(&dlg, 1071)->text().size(), 8);
            Edit(&dlg, 1071)->setText(QStringLiteral("xyz"));
            PressOk(&dlg);
        }
        QCOMPARE(pr.p.AutoIncAddressFlash, 6699);
        QCOMPARE(pr.p.AutoIncAddress, 0x10);
        QVERIFY(pr.p.AutoIncrementFlash);
        ProjectSettingsDialog again(pr.c, pr.p);
        again.show();
        QCOMPARE(Edit(&again, 1068)->text(), QStringLiteral("1A2B"));
    }

    void okWritesEveryBinding()
    {
        Project pr;
        ProjectSettingsDialog dlg(pr.c, pr.p);
        dlg.show();
        // Each of these twelve boxes starts unchecked in a fresh project, so one click checks it,
        // and OK sets the twelve flags tested below.
        for (int id : {1030, 1036, 1096, 1063, 1069, 1060, 1061, 1062, 1064, 1065, 1066, 1070})
            Click(Box(&dlg, id));
        ControlAs<QComboBox>(&dlg, 1145)->setCurrentIndex(2);
        // The device combo's index is the FindByName index, so it can be set straight from the
        // table.
        ControlAs<QComboBox>(&dlg, 1005)->setCurrentIndex(FindByName("ATmega8/8A"));
        PressOk(&dlg);
        const ProjectSettings& p = pr.p;
        QVERIFY(p.Polling && p.CheckSign && p.NoSynchronization && p.AutoErase && p.AutoEmptyCheck);
        QVERIFY(p.AutoFlashReload && p.AutoFlashProgram && p.AutoFlashVerify);
        QVERIFY(p.AutoEepromReload && p.AutoEepromProgram && p.AutoEepromVerify && p.AutoIncrement);
        QCOMPARE(p.SPIPeriod, 2);
        // The device goes back to the caller, which selects it.
        QCOMPARE(dlg.deviceChoice, FindByName("ATmega8/8A"));
        QCOMPARE(p.DeviceIndex, FindByName("ATtiny13/13A"));
    }

    void captionLabelWorksItsBox()
    {
        Project pr;
        ProjectSettingsDialog dlg(pr.c, pr.p);
        dlg.show();
        // Clicking the caption label 3002 checks box 1036, just as clicking the box would.
        QTest::mouseClick(Control(&dlg, 3002), Qt::LeftButton);
        QVERIFY(Box(&dlg, 1036)->isChecked());
    }

    void configureForAnotherDeviceIsRefused()
    {
        Project pr;
        // ProgramFuse set makes control 3 usable. Once the device combo names ATmega8, pressing it
        // gives one SelectProperChipFirst box and nothing else.
        pr.p.ProgramFuse = true;
        ProjectSettingsDialog dlg(pr.c, pr.p);
        dlg.show();
        ControlAs<QComboBox>(&dlg, 1005)->setCurrentIndex(FindByName("ATmega8/8A"));
        // Should the bits dialog open anyway, it is closed again (and noticed).
        bool opened = false;
        // If a bits dialog did open, Click would not return until it closed. This timer closes any
        // other modal after 300 ms and records that one appeared.
        QTimer::singleShot(300, &dlg, [&] {
            if (QWidget* w = QApplication::activeModalWidget(); w && w != &dlg) {
                opened = true;
                w->close();
            }
        });
        Click(ControlAs<QPushButton>(&dlg, 3));
        QCOMPARE(pr.ui.Texts(UiEvent::Box), std::vector<std::string>{Translate(msg::SelectProperChipFirst)});
        QVERIFY(!opened);
    }

    void autoprogramCancelledLeavesTheBoxUnchecked()
    {
        Project pr;
        ProjectSettingsDialog dlg(pr.c, pr.p);
        dlg.show();
        bool sawPresets = false;
        bool fired = false;
        // Checking 1144 opens a nested LockFuseDialog, which WhenModalOpens hands to the lambda.
        // The lambda checks the settings title and the preset SPIEN box, then cancels with 2. The
        // outer box ends unchecked and control 3 disabled.
        const auto modal = WhenModalOpens([&](QWidget* w) {
            fired = true;
            auto* lf = qobject_cast<LockFuseDialog*>(w);
            QVERIFY(lf);
            QCOMPARE(lf->windowTitle(), QString::fromUtf8(Translate(msg::LockFuseBitsSettings)));
            // SPIEN (fuse 7) comes preset to its recommended state.
            sawPresets = ControlAs<QPushButton>(lf, LockFuseDialog::kFuseIds[7])->isChecked();
            Click(ControlAs<QPushButton>(lf, 2));
        });
        Click(Box(&dlg, 1144));
        QVERIFY(fired);
        QVERIFY(sawPresets);
        QVERIFY(!Box(&dlg, 1144)->isChecked());
        QVERIFY(!Control(&dlg, 3)->isEnabled());
        // Readability reaches the project even though nothing was saved.
        QVERIFY(pr.p.LockFuse.readable);
        // The presets stay in WorkingLockFuse, yet cancelling the outer dialog leaves ProgramFuse
        // off.
        QCOMPARE(dlg.WorkingLockFuse.fuses[7], uint8_t{1});
        Click(ControlAs<QPushButton>(&dlg, 2));
        QVERIFY(!pr.p.ProgramFuse);
    }

    void autoprogramSavedReachesTheProject()
    {
        Project pr;
        ProjectSettingsDialog dlg(pr.c, pr.p);
        dlg.show();
        bool fired = false;
        // In the nested dialog, 1087 selects lock mode 1 and 1160 saves. The outer box becomes
        // checked and control 3 enabled. Box 1151 then makes OK store ProgramFuseBeforeAll along
        // with the saved bits.
        const auto modal = WhenModalOpens([&](QWidget* w) {
            fired = true;
            Click(ControlAs<QAbstractButton>(w, 1087));  // lock mode 1
            Click(ControlAs<QPushButton>(w, 1160));
        });
        Click(Box(&dlg, 1144));
        QVERIFY(fired);
        QVERIFY(Box(&dlg, 1144)->isChecked());
        QVERIFY(Control(&dlg, 3)->isEnabled());
        Click(Box(&dlg, 1151));
        PressOk(&dlg);
        QVERIFY(pr.p.ProgramFuse);
        QVERIFY(pr.p.ProgramFuseBeforeAll);
        QCOMPARE(pr.p.LockFuse.lockMode, 1);
        QCOMPARE(pr.p.LockFuse.fuses[7], uint8_t{1});
    }

    // "Close and save settings" of the auto-program's bits asks before a
    // setting that locks the programmer out, No being the default; a No
    // keeps the dialog open and nothing reaches the project.
    void savingALockOutAsks()
    {
        Project pr;
        ProjectSettingsDialog dlg(pr.c, pr.p);
        dlg.show();
        int asked = -1;
        bool stayedOpen = false;
        const auto modal = WhenModalOpens([&](QWidget* w) {
            // SPIEN comes preset checked, so this click unprograms it. The declined question
            // leaves the nested dialog visible, and 2 then cancels it.
            Click(ControlAs<QPushButton>(w, LockFuseDialog::kFuseIds[7]));  // SPIEN off
            pr.ui.answers = {false};
            Click(ControlAs<QPushButton>(w, 1160));
            asked = pr.ui.Count(UiEvent::YesNo);
            stayedOpen = w->isVisible();
            Click(ControlAs<QPushButton>(w, 2));
        });
        Click(Box(&dlg, 1144));
        QCOMPARE(asked, 1);
        QVERIFY(stayedOpen);
        QVERIFY(QString::fromStdString(pr.ui.Texts(UiEvent::YesNo)[0]).contains(QStringLiteral("SPIEN")));
        QVERIFY(!Box(&dlg, 1144)->isChecked());
        Click(ControlAs<QPushButton>(&dlg, 2));
        QVERIFY(!pr.p.ProgramFuse);
    }

    void uncheckingAutoprogramDiscardsTheBits()
    {
        Project pr;
        // Unchecking 1144 before OK clears ProgramFuse and resets the whole LockFuse to default,
        // including the lock mode, fuse and boot-lock entries set here.
        pr.p.ProgramFuse = true;
        pr.p.ProgramFuseBeforeAll = true;
        pr.p.LockFuse.lockMode = 2;
        pr.p.LockFuse.fuses[3] = 1;
        pr.p.LockFuse.bootLocks[1] = 1;
        ProjectSettingsDialog dlg(pr.c, pr.p);
        dlg.show();
        Click(Box(&dlg, 1144));
        QVERIFY(!Box(&dlg, 1144)->isChecked());
        PressOk(&dlg);
        QVERIFY(!pr.p.ProgramFuse);
        QCOMPARE(pr.p.LockFuse, LockFuseSettings{});
    }

    void untouchedOutOfRangeValueOfADisabledEditIsKept()
    {
        Project pr;
        // DelayByte is off, so its edit is disabled and the 100, outside 0 to 36, is never
        // checked. OK accepts without a box and keeps 100.
        pr.p.DelayByteValue = 100;  // from a hand-edited project file
        ProjectSettingsDialog dlg(pr.c, pr.p);
        dlg.show();
        MessageBoxCatcher boxes;
        PressOk(&dlg);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(pr.p.DelayByteValue, 100);
        QVERIFY(boxes.Texts().isEmpty());
    }
};

// QTEST_MAIN creates the application and runs each private slot. The .moc include supplies the
// Q_OBJECT code for a class defined in this file.
QTEST_MAIN(ProjectSettingsDialogTest)
#include "ProjectSettingsDialogTest.moc"
