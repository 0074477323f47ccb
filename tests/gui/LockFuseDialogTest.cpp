// SPDX-License-Identifier: GPL-3.0-or-later
// The lock and fuse bits dialog on the simulated board: names and layout by
// device, the safety question before Program and save (never before Verify),
// the two uses, Enter, and the chip operations behind the buttons.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "core/commands/Commands.h"
#include "core/text/Messages.h"
#include "core/devices/DeviceTable.h"
#include "core/devices/LockFuseTable.h"
#include "core/link/PortMap.h"
#include "gui/dialogs/LockFuseDialog.h"
#include "sim/SimTransport.h"
#include "support/DialogTestSupport.h"

using namespace zelko;
using namespace zelko::test;
using zelko::gui::LockFuseDialog;

namespace {

// Commands whose port 1 leads to a simulated board carrying a chip of
// `device`, with the sim options given (",lfuse=0x62" ...).
struct Bench {
    // Every test talks to the chip through port 1. The constructor sets the project's device,
    // selects port 1, and overrides that port with a "sim:" name. It then keeps the simulated
    // board for that name, so tests can read its fuse bytes and count the commands it received.
    // The options are appended as they are, so ",lfuse=0x6A,hfuse=0xFF" gives
    // "sim:ATtiny13/13A,lfuse=0x6A,hfuse=0xFF". The simulated boards are reset before the board is
    // looked up.
    explicit Bench(const char* device, const std::string& options = "")
    {
        index = FindByName(device);
        c.Bench().Project().DeviceIndex = index;
        c.Bench().Port().port = 1;
        sim::ResetSimBoards();
        port = std::string("sim:") + device + options;
        c.Bench().Ports().Override(1, port);
        std::string error;
        board = sim::SimBoardFor(port, index, error);
    }
    // The table is looked up through the device's lockFuseTableIndex on each call, so it always
    // belongs to the device chosen in the constructor.
    const LockFuseTable& Table() const { return LockFuseTableAt(DeviceAt(index).lockFuseTableIndex); }
    // Searches the table's first fuseCount names in order and compares them as UTF-8 text. It
    // returns the fuse's position, which is also its index in kFuseIds and in
    // LockFuseSettings::fuses, or -1 when the table has no such name.
    int Fuse(const char* name) const
    {
        for (int i = 0; i < Table().fuseCount; ++i)
            if (QString::fromUtf8(Table().fuseNames[static_cast<size_t>(i)]) == QLatin1String(name))
                return i;
        return -1;
    }
    // These count the commands the simulated board has received, by command character. Tests
    // compare them before and after a click to tell whether the dialog touched the chip at all.
    int Writes() const { return board->CommandCount('4'); }
    int Sessions() const { return board->CommandCount('%'); }

    // ui is declared before c because c is built from it, and members are initialized in
    // declaration order.
    RecordingUi ui;
    Commands c{ui};
    int index = -1;
    std::string port;
    std::shared_ptr<sim::SimBoard> board;
};

QPushButton* FuseBox(QWidget* dlg, int fuse)
{
    // The same fuse position indexes the table's names, the settings' fuses and this array of box
    // ids.
    return ControlAs<QPushButton>(dlg, LockFuseDialog::kFuseIds[static_cast<size_t>(fuse)]);
}

// The settings a chip fresh from the factory would read as, with the table's
// recommendations followed.
LockFuseSettings Recommended(const LockFuseTable& t)
{
    // Starts from default settings, takes readability from the table, then lets
    // ApplyRecommendedPresets put the recommended bits on top.
    LockFuseSettings s;
    s.readable = t.lockReadable;
    ApplyRecommendedPresets(t, s);
    return s;
}

}  // namespace

class LockFuseDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetUpDialogTestEnvironment(); }

    void externalClockAsksNamingTheBits()
    {
        // Checking all four CKSEL boxes gives CKSEL 0000. chipSettings is filled in before the
        // click, so the question comes with no chip session at all. Its full text is the heading,
        // one bullet line for the objection, and the closing sentence.
        Bench b("ATmega328/328P");
        LockFuseSettings s = Recommended(b.Table());
        LockFuseDialog dlg(b.c, b.index, s);
        dlg.chipSettings = s;  // opened on what the chip holds
        dlg.show();
        for (const char* name : {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3"})
            FuseBox(&dlg, b.Fuse(name))->setChecked(true);
        // The recording UI answers Yes/No questions from this queue in order, so a single false
        // answers the one question with No.
        b.ui.answers = {false};
        Click(ControlAs<QPushButton>(&dlg, 1132));

        const auto asked = b.ui.Texts(UiEvent::YesNo);
        QCOMPARE(asked.size(), size_t{1});
        QCOMPARE(QString::fromStdString(asked[0]),
                 QString::fromUtf8(Translate(msg::QuestionHeading)) +
                     QStringLiteral("\n  -  CKSEL 0000 selects an external clock on XTAL1: without one the "
                                    "chip stops answering") +
                     QString::fromUtf8(Translate(msg::QuestionEnd)));
        // The question is the last recorded event. It carries the Warning title and the Question
        // icon, and after the No the dialog is still showing.
        const UiEvent question = b.ui.Events().back();
        QCOMPARE(question.title, std::string(Translate(msg::Warning)));
        QCOMPARE(question.icon, BoxIcon::Question);
        QVERIFY(dlg.isVisible());
        QCOMPARE(b.Sessions(), 0);
    }

    void spienUncheckedAndNoSendsNothing()
    {
        // Low byte 0x6A has bit 7 clear, and the SPIEN box starts checked. Unchecking it and
        // answering Yes writes a low byte with bit 7 set, which the final check reads as 0x80.
        Bench b("ATtiny13/13A", ",lfuse=0x6A,hfuse=0xFF");
        LockFuseDialog dlg(b.c, b.index, Recommended(b.Table()));
        dlg.chipSettings = Recommended(b.Table());
        dlg.show();
        QPushButton* spien = FuseBox(&dlg, b.Fuse("SPIEN"));
        QVERIFY(spien->isChecked());
        spien->setChecked(false);

        b.ui.answers = {false};
        Click(ControlAs<QPushButton>(&dlg, 1132));
        const auto asked = b.ui.Texts(UiEvent::YesNo);
        QCOMPARE(asked.size(), size_t{1});
        QVERIFY(QString::fromStdString(asked[0]).contains(
            QStringLiteral("SPIEN unprogrammed switches serial programming off")));
        // No: nothing went to the board, the boxes are as the user left them.
        QCOMPARE(b.Sessions(), 0);
        QCOMPARE(b.Writes(), 0);
        QVERIFY(dlg.isVisible());
        QVERIFY(!spien->isChecked());
        // After a No, currentSettings is still the default-constructed value, so declining does
        // not copy the boxes into it.
        QCOMPARE(dlg.currentSettings, LockFuseSettings{});

        // Yes: the fuses go to the chip.
        b.ui.answers = {true};
        Click(ControlAs<QPushButton>(&dlg, 1132));
        // The second click asks again rather than reusing the first answer, so two Yes/No events
        // are recorded in all.
        QCOMPARE(b.ui.Count(UiEvent::YesNo), 2);
        QCOMPARE(b.board->Chip().FuseByteValue(FuseByte::Low) & 0x80, 0x80);
        // After a write, initialSettings holds what went to the chip, so SPIEN's entry is 0.
        QCOMPARE(dlg.initialSettings.fuses[static_cast<size_t>(b.Fuse("SPIEN"))], uint8_t{0});
    }

    void verifyNeverAsks()
    {
        // Verify is clicked here with two risky changes and no chipSettings, and it still asks
        // nothing. It opens sessions to read the chip and reports a mismatch, because the boxes
        // differ from 0x6A/0xFF. It leaves the fuse bytes as they were, yet it copies the boxes
        // into currentSettings, where RSTDISBL reads 1.
        Bench b("ATtiny13/13A", ",lfuse=0x6A,hfuse=0xFF");
        LockFuseSettings s = Recommended(b.Table());
        LockFuseDialog dlg(b.c, b.index, s);
        dlg.show();
        FuseBox(&dlg, b.Fuse("SPIEN"))->setChecked(false);
        FuseBox(&dlg, b.Fuse("RSTDISBL"))->setChecked(true);
        Click(ControlAs<QPushButton>(&dlg, 4));
        QCOMPARE(b.ui.Count(UiEvent::YesNo), 0);
        // The chip was read and compared with the boxes, and left as it was.
        QVERIFY(b.Sessions() > 0);
        QCOMPARE(b.board->Chip().FuseByteValue(FuseByte::Low), uint8_t{0x6A});
        QCOMPARE(b.board->Chip().FuseByteValue(FuseByte::High), uint8_t{0xFF});
        const UiEvent last = b.ui.Events().back();
        QCOMPARE(last.kind, UiEvent::Box);
        QVERIFY(QString::fromStdString(last.text).startsWith(QString::fromUtf8(Translate(msg::LockFuseBitsVerifyFailed))));
        QCOMPARE(dlg.currentSettings.fuses[static_cast<size_t>(b.Fuse("RSTDISBL"))], uint8_t{1});
    }

    void lockModeNamesByFamily_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QList<int>>("names");
        QTest::addColumn<bool>("fourthEnabled");
        // Columns: the device, the message ids expected on the four lock-mode radios in order, and
        // whether control 1089 is enabled. The two AT89 devices share one set of names and both
        // enable 1089.
        QTest::newRow("AVR") << "ATmega8/8A" << QList<int>{1006, 1007, 1008, 1009} << false;
        QTest::newRow("AT89S51") << "AT89S51" << QList<int>{1010, 1011, 1012, 1013} << true;
        QTest::newRow("AT89S8253") << "AT89S8253" << QList<int>{1010, 1011, 1012, 1013} << true;
    }
    void lockModeNamesByFamily()
    {
        QFETCH(QString, device);
        QFETCH(QList<int>, names);
        QFETCH(bool, fourthEnabled);
        Bench b(device.toUtf8().constData());
        LockFuseSettings s;
        // Lock mode 2 must check the third radio and only that one.
        s.lockMode = 2;
        LockFuseDialog dlg(b.c, b.index, s);
        dlg.show();
        for (int m = 0; m < 4; ++m) {
            auto* radio = ControlAs<QRadioButton>(&dlg, LockFuseDialog::kLockModeIds[static_cast<size_t>(m)]);
            QCOMPARE(radio->text(), QString::fromUtf8(Translate(names[m])));
            QCOMPARE(radio->isChecked(), m == 2);
        }
        QCOMPARE(Control(&dlg, 1089)->isEnabled(), fourthEnabled);
    }

    // The ATtiny13 table fills 13 of the 24 fuse boxes. Boxes 13 to 23 show the Unused caption and
    // are disabled, and every boot lock control does the same.
    void unusedBoxesOfAThirteenFuseTable()
    {
        Bench b("ATtiny13/13A");
        LockFuseDialog dlg(b.c, b.index, LockFuseSettings{});
        dlg.show();
        QCOMPARE(b.Table().fuseCount, 13);
        for (int i = 0; i < 24; ++i) {
            QPushButton* box = FuseBox(&dlg, i);
            if (i < 13) {
                QCOMPARE(box->text(), QString::fromUtf8(b.Table().fuseNames[static_cast<size_t>(i)]));
                QVERIFY(box->isEnabled());
            } else {
                QCOMPARE(box->text(), QString::fromUtf8(Translate(msg::Unused)));
                QVERIFY(!box->isEnabled());
            }
        }
        // No boot lock bits on this chip; no extended byte to show.
        for (int id : LockFuseDialog::kBootLockIds) {
            QCOMPARE(Caption(&dlg, id), QString::fromUtf8(Translate(msg::Unused)));
            QVERIFY(!Control(&dlg, id)->isEnabled());
        }
        // The third byte-value caption stays empty on this device.
        QCOMPARE(Caption(&dlg, LockFuseDialog::kByteValueIds[2]), QString());
    }

    void emptyFuseIsShownDisabledWithItsState()
    {
        Bench b("ATtiny441");
        LockFuseSettings s;
        // A table entry named "_EMPTY_" gets a disabled box that still shows its state from the
        // settings, here checked. Box 23, the last of the 24, stays enabled.
        s.fuses[5] = 1;  // the "_EMPTY_" bit of the low byte
        LockFuseDialog dlg(b.c, b.index, s);
        dlg.show();
        QCOMPARE(FuseBox(&dlg, 5)->text(), QStringLiteral("_EMPTY_"));
        QVERIFY(!FuseBox(&dlg, 5)->isEnabled());
        QVERIFY(FuseBox(&dlg, 5)->isChecked());
        QVERIFY(FuseBox(&dlg, 23)->isEnabled());
    }

    // A checked box is a programmed bit and reads as 0 in its byte. CKDIV8 (low bit 7) gives 0xFF
    // & ~0x80 = 0x7F. SPIEN then gives high 0xFF & ~0x20 = 0xDF, and CKSEL1 takes low to 0x7F &
    // ~0x02 = 0x7D. setChecked alone is enough to update the captions.
    void columnBytesFollowTheBoxes()
    {
        Bench b("ATmega328/328P");
        LockFuseSettings s;
        s.fuses[7] = 1;  // CKDIV8
        LockFuseDialog dlg(b.c, b.index, s);
        dlg.show();
        QCOMPARE(Caption(&dlg, 3201), QStringLiteral("0x7F"));
        QCOMPARE(Caption(&dlg, 3202), QStringLiteral("0xFF"));
        QCOMPARE(Caption(&dlg, 3203), QStringLiteral("0xFF"));
        FuseBox(&dlg, b.Fuse("SPIEN"))->setChecked(true);   // high bit 5
        FuseBox(&dlg, b.Fuse("CKSEL1"))->setChecked(true);  // low bit 1
        QCOMPARE(Caption(&dlg, 3201), QStringLiteral("0x7D"));
        QCOMPARE(Caption(&dlg, 3202), QStringLiteral("0xDF"));
    }

    void clockSourceFollowsTheBoxes()
    {
        Bench b("ATmega328/328P");
        LockFuseSettings s;  // CKSEL 0010, SUT 10, CKDIV8 unprogrammed
        s.fuses[0] = s.fuses[2] = s.fuses[3] = s.fuses[4] = 1;
        LockFuseDialog dlg(b.c, b.index, s);
        dlg.show();
        const int id = LockFuseDialog::kClockSourceId;
        QCOMPARE(Caption(&dlg, id),
                 QStringLiteral("Clock: CKSEL 0010, SUT 10 — the internal RC oscillator, 8 MHz"));
        // click() toggles a checkable box. Here it programs CKSEL1, taking 0010 to 0000, and the
        // next click unprograms CKSEL0, giving 0001.
        FuseBox(&dlg, b.Fuse("CKSEL1"))->click();  // CKSEL 0000
        QCOMPARE(Caption(&dlg, id),
                 QStringLiteral("Clock: CKSEL 0000, SUT 10 — an external clock on XTAL1"));
        FuseBox(&dlg, b.Fuse("CKSEL0"))->click();  // CKSEL 0001: reserved
        QCOMPARE(Caption(&dlg, id),
                 QStringLiteral("Clock: CKSEL 0001, SUT 10 — a reserved combination"));
        {
            // The Russian scope lasts only for this block. Retranslate rebuilds the caption from
            // the same bits, and the call after the block puts the English caption back.
            LanguageScope russian(true);
            dlg.Retranslate();
            QCOMPARE(Caption(&dlg, id),
                     QString::fromUtf8("Тактирование: CKSEL 0001, SUT 10 — зарезервированный вариант"));
        }
        dlg.Retranslate();

        // No clock-select fuses, no line.
        Bench at89("AT89S51");
        LockFuseDialog none(at89.c, at89.index, LockFuseSettings{});
        none.show();
        QVERIFY(!ControlAs<QLabel>(&none, id)->isVisible());
    }

    void theTwoUses()
    {
        // In the default use (autoProgramMode false) the dialog shows the chip-operation title,
        // enables 5 and disables 1160. Because readable is false there, 3 and 4 stay disabled as
        // well. In auto-program use it shows the settings title, and 1160, 3 and 4 are enabled
        // while 5 is not.
        Bench b("ATmega8/8A");
        {
            LockFuseDialog dlg(b.c, b.index, LockFuseSettings{});
            dlg.show();
            QCOMPARE(dlg.windowTitle(), QString::fromUtf8(Translate(msg::LockFuseBits)));
            QVERIFY(!Control(&dlg, 1160)->isEnabled());
            QVERIFY(Control(&dlg, 5)->isEnabled());
            // Not readable: Read and Verify wait for a Program.
            QVERIFY(!Control(&dlg, 3)->isEnabled());
            QVERIFY(!Control(&dlg, 4)->isEnabled());
        }
        {
            LockFuseSettings s;
            s.readable = true;
            LockFuseDialog dlg(b.c, b.index, s);
            // Set before show(), the order every test here keeps.
            dlg.autoProgramMode = true;
            dlg.show();
            QCOMPARE(dlg.windowTitle(), QString::fromUtf8(Translate(msg::LockFuseBitsSettings)));
            QVERIFY(Control(&dlg, 1160)->isEnabled());
            QVERIFY(!Control(&dlg, 5)->isEnabled());
            QVERIFY(Control(&dlg, 3)->isEnabled());
            QVERIFY(Control(&dlg, 4)->isEnabled());
        }
    }

    void saveAndEnterResults()
    {
        Bench b("ATtiny13/13A");
        const LockFuseSettings rec = Recommended(b.Table());
        {
            // Enter runs the safety check and closes with OK, never with save.
            LockFuseDialog dlg(b.c, b.index, rec);
            dlg.autoProgramMode = true;
            dlg.show();
            // RSTDISBL checked makes Return ask first. No keeps the dialog open, and Yes closes it
            // with QDialog::Accepted, which is a different value from kSaveResult.
            FuseBox(&dlg, b.Fuse("RSTDISBL"))->setChecked(true);
            b.ui.answers = {false};
            QTest::keyClick(&dlg, Qt::Key_Return);
            QVERIFY(dlg.isVisible());
            b.ui.answers = {true};
            QTest::keyClick(&dlg, Qt::Key_Return);
            QVERIFY(!dlg.isVisible());
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            QVERIFY(dlg.result() != LockFuseDialog::kSaveResult);
            QCOMPARE(b.ui.Count(UiEvent::YesNo), 2);
        }
        {
            LockFuseDialog dlg(b.c, b.index, rec);
            dlg.autoProgramMode = true;
            dlg.show();
            // Radio 1087 gives lockMode 1. Clicking 1160 then ends with kSaveResult, and
            // currentSettings equals the recommendations with only lockMode changed.
            ControlAs<QRadioButton>(&dlg, 1087)->setChecked(true);
            Click(ControlAs<QPushButton>(&dlg, 1160));
            QCOMPARE(dlg.result(), LockFuseDialog::kSaveResult);
            LockFuseSettings want = rec;
            want.lockMode = 1;
            QCOMPARE(dlg.currentSettings, want);
            // Nothing touched the board.
            QCOMPARE(b.Sessions(), 0);
        }
        {
            LockFuseDialog dlg(b.c, b.index, rec);
            dlg.autoProgramMode = true;
            dlg.show();
            // Control 2 closes the dialog with QDialog::Rejected.
            Click(ControlAs<QPushButton>(&dlg, 2));
            QCOMPARE(dlg.result(), int(QDialog::Rejected));
        }
    }

    void readProgramVerifyOnTheChip()
    {
        // ATmega8 as delivered: low 0xE1, high 0xD9.
        Bench b("ATmega8/8A", ",lfuse=0xE1,hfuse=0xD9");
        LockFuseSettings read;
        QVERIFY(LockFuseReadOk(b.c.LockFuse().Read(read)));
        LockFuseDialog dlg(b.c, b.index, read);
        dlg.show();
        QCOMPARE(Caption(&dlg, 3201), QStringLiteral("0xE1"));
        QCOMPARE(Caption(&dlg, 3202), QStringLiteral("0xD9"));
        QVERIFY(ControlAs<QRadioButton>(&dlg, 1086)->isChecked());

        // BLB12 and lock mode 1, programmed without a question.
        ControlAs<QAbstractButton>(&dlg, 1094)->setChecked(true);
        ControlAs<QRadioButton>(&dlg, 1087)->setChecked(true);
        FuseBox(&dlg, b.Fuse("CKOPT"))->setChecked(true);
        Click(ControlAs<QPushButton>(&dlg, 1132));
        QCOMPARE(b.ui.Count(UiEvent::YesNo), 0);
        QCOMPARE(b.board->Chip().FuseByteValue(FuseByte::High), uint8_t{0xC9});
        QCOMPARE(dlg.initialSettings.lockMode, 1);

        // Clearing the events makes Events().back() the Verify result box, which reports OK
        // because the chip now matches the boxes.
        b.ui.Clear();
        Click(ControlAs<QPushButton>(&dlg, 4));
        QCOMPARE(QString::fromStdString(b.ui.Events().back().text), QString::fromUtf8(Translate(msg::LockFuseBitsVerifyOK)));

        // Read brings the boxes back to the chip's state.
        FuseBox(&dlg, b.Fuse("CKOPT"))->setChecked(false);
        // Read reloads the boxes from the chip. CKOPT comes back checked and control 1094 stays
        // checked, as programmed above.
        Click(ControlAs<QPushButton>(&dlg, 3));
        QVERIFY(FuseBox(&dlg, b.Fuse("CKOPT"))->isChecked());
        QVERIFY(ControlAs<QAbstractButton>(&dlg, 1094)->isChecked());
    }

    // Only what changes is judged, against the chip: SPIEN and DWEN have no
    // recommendation in the ATmega328P's table and are asked about all the
    // same; EESAVE beside clock fuses the chip already has passes.
    void programJudgesTheChangeAgainstTheChip()
    {
        // High byte 0xDA has bit 3 set. Programming EESAVE clears it: 0xDA & ~0x08 = 0xD2, with no
        // question because no risky bit changes.
        Bench b("ATmega328/328P", ",lfuse=0xFF,hfuse=0xDA,efuse=0xFD");
        LockFuseSettings read;
        QVERIFY(LockFuseReadOk(b.c.LockFuse().Read(read)));
        LockFuseDialog dlg(b.c, b.index, read);
        dlg.chipSettings = read;
        dlg.show();
        FuseBox(&dlg, b.Fuse("EESAVE"))->setChecked(true);
        Click(ControlAs<QPushButton>(&dlg, 1132));
        QCOMPARE(b.ui.Count(UiEvent::YesNo), 0);
        QCOMPARE(b.board->Chip().FuseByteValue(FuseByte::High), uint8_t{0xD2});

        // Each box is flipped and the question is declined. The question must name the fuse, and
        // neither a session nor a write may follow. The box is then flipped back, so the next name
        // is judged on its own.
        for (const char* name : {"DWEN", "SPIEN"}) {
            b.ui.Clear();
            const int sessions = b.Sessions();
            QPushButton* box = FuseBox(&dlg, b.Fuse(name));
            box->setChecked(!box->isChecked());
            b.ui.answers = {false};
            Click(ControlAs<QPushButton>(&dlg, 1132));
            const auto asked = b.ui.Texts(UiEvent::YesNo);
            QCOMPARE(asked.size(), size_t{1});
            QVERIFY2(QString::fromStdString(asked[0]).contains(QString::fromUtf8(name)), asked[0].c_str());
            QCOMPARE(b.Sessions(), sessions);  // No: the board heard nothing
            QCOMPARE(b.board->Chip().FuseByteValue(FuseByte::High), uint8_t{0xD2});
            box->setChecked(!box->isChecked());
        }
    }

    // Without a read of its own the dialog reads the chip before it judges a
    // Program; "Close and save settings" has no chip to judge against, and
    // judges every setting.
    void withoutAFreshReadProgramReadsFirst()
    {
        // The chip runs from an external clock already (CKSEL 0000).
        Bench b("ATmega328/328P", ",lfuse=0x60,hfuse=0xD9,efuse=0xFF");
        LockFuseSettings external;
        QVERIFY(LockFuseReadOk(b.c.LockFuse().Read(external)));
        const int sessions = b.Sessions();
        {
            // This dialog has no chipSettings, so Program first reads the chip in one session and
            // then writes in another. The chip already runs on CKSEL 0000, so only the EESAVE
            // change is judged and nothing is asked: 0xD9 & ~0x08 = 0xD1.
            LockFuseDialog dlg(b.c, b.index, external);
            dlg.show();
            FuseBox(&dlg, b.Fuse("EESAVE"))->setChecked(true);
            Click(ControlAs<QPushButton>(&dlg, 1132));
            QCOMPARE(b.ui.Count(UiEvent::YesNo), 0);
            QVERIFY(b.Sessions() >= sessions + 2);  // the read, then the write
            QCOMPARE(b.board->Chip().FuseByteValue(FuseByte::High), uint8_t{0xD1});
        }
        {
            // Saving in auto-program use has no chip to compare with, so the CKSEL 0000 in the
            // settings brings one question. The No keeps the dialog open.
            LockFuseDialog dlg(b.c, b.index, external);
            dlg.autoProgramMode = true;
            dlg.show();
            b.ui.answers = {false};
            Click(ControlAs<QPushButton>(&dlg, 1160));
            QCOMPARE(b.ui.Count(UiEvent::YesNo), 1);
            QVERIFY(QString::fromStdString(b.ui.Texts(UiEvent::YesNo)[0]).contains(QStringLiteral("CKSEL 0000")));
            QVERIFY(dlg.isVisible());
        }
    }

    void chipEraseReadsTheChipAgain()
    {
        // A lock byte of 0xFC reads as lock mode 2. Control 5 runs a chip erase that ends Done,
        // and the dialog reads the chip again afterwards: radio 1086 is checked and
        // initialSettings.lockMode is back to 0.
        Bench b("ATmega8/8A", ",lfuse=0xE1,hfuse=0xD9,lock=0xFC");
        LockFuseSettings read;
        QVERIFY(LockFuseReadOk(b.c.LockFuse().Read(read)));
        QCOMPARE(read.lockMode, 2);
        LockFuseDialog dlg(b.c, b.index, read);
        dlg.show();
        Click(ControlAs<QPushButton>(&dlg, 5));
        QCOMPARE(dlg.LastResult().outcome, CommandOutcome::Done);
        QVERIFY(ControlAs<QRadioButton>(&dlg, 1086)->isChecked());
        QCOMPARE(dlg.initialSettings.lockMode, 0);
    }

    void russianCaptions()
    {
        // Russian is switched on before the Bench and dialog are built, so all captions come in
        // Russian. Box 20 lies beyond the ATmega8's fuses and shows Unused, and radio 1086 carries
        // the No message.
        LanguageScope russian(true);
        Bench b("ATmega8/8A");
        LockFuseDialog dlg(b.c, b.index, LockFuseSettings{});
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QString::fromUtf8(Translate(msg::LockFuseBits)));
        QCOMPARE(Caption(&dlg, 1138),
                 QStringLiteral("Нажатая кнопка обозначает, что fuse бит запрограммирован (0)"));
        QCOMPARE(Caption(&dlg, 2), QStringLiteral("Закрыть без сохранения"));
        QCOMPARE(FuseBox(&dlg, 20)->text(), QString::fromUtf8(Translate(msg::Unused)));
        QCOMPARE(Caption(&dlg, 1086), QString::fromUtf8(Translate(msg::No)));
    }
};

QTEST_MAIN(LockFuseDialogTest)
#include "LockFuseDialogTest.moc"
