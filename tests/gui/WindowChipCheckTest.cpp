// SPDX-License-Identifier: GPL-3.0-or-later
// The window and a chip of another type on the board: Program Flash's
// question names the chip found and Enter answers No, and the auto-program
// with "Auto check signature" leaves the chip as it was, as it does when the
// operator answers No to the project's risky lock and fuse bits.
#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "core/text/MessageIdsWindow.h"
#include "core/text/Messages.h"
#include "core/devices/DeviceTable.h"
#include "gui/app/MainWindow.h"
#include "sim/SimBoard.h"
#include "sim/SimTransport.h"
#include "support/WindowFixture.h"

using namespace zelko;
using namespace zelko::gui;
using namespace zelko::test;

namespace {

// An ATmega328P in the socket of a job for the ATmega8.
const std::string kOtherChip = "sim:ATmega8/8A,signature=1E950F";

std::string Settings(const std::string& port)
{
    return "[Connect]\nCOM=1\n[Ports]\nCOM1=" + port + "\n";
}

}  // namespace

class WindowChipCheckTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { sim::RegisterBuiltInSimulator(); }
    void enterDoesNotProgramAnotherChip();
    void autoProgramLeavesAnotherChipUntouched();
    void autoProgramAsksBeforeRiskyFuses();
};

void WindowChipCheckTest::enterDoesNotProgramAnotherChip()
{
    ConfigScope config(Settings(kOtherChip));
    sim::ResetSimBoards();
    Watchdog watchdog(60, "enterDoesNotProgramAnotherChip");
    MainWindow w;
    w.InitDialog({"zelko"});
    BoxAnswerer boxes(w);
    Commands& c = w.Core();
    c.Bench().Project().DeviceIndex = FindByName("ATmega8/8A");
    c.Bench().Project().CheckSign = true;
    c.Bench().Flash().SetContents(std::vector<uint8_t>(64, 0x5A), Loaded);
    c.Bench().Flash().SetFileName("app.bin");
    w.UpdateControls();

    bool noIsDefault = false;
    boxes.onOpen = [&](QMessageBox* box) {
        noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
        QTest::keyClick(box, Qt::Key_Return);
    };
    QVERIFY(w.ExecuteCommand(kIdFlashProgram));
    QCOMPARE(boxes.Texts(), QStringList{QString::fromStdString(
                                Text(msg::DeviceSignatureDoesNot, 0x1E, 0x95, 0x0F, "ATmega328/328P", "ATmega8/8A"))});
    QVERIFY(noIsDefault);
    QCOMPARE(w.StatusText(), QString::fromUtf8(Translate(msg::ProgrammingCancelled)));
    const auto board = sim::FindSimBoard(kOtherChip);
    QVERIFY(board);
    QCOMPARE(board->Chip().PageWrites(), 0);
    QCOMPARE(board->Chip().Flash()[0], uint8_t(0xFF));
}

void WindowChipCheckTest::autoProgramLeavesAnotherChipUntouched()
{
    TempDir dir;
    CopySample(dir.path());  // erase, blank check, EEPROM and Flash; Auto check signature on
    CurrentDirScope cwd(dir.path());
    ConfigScope config(Settings(kOtherChip));
    sim::ResetSimBoards();
    Watchdog watchdog(60, "autoProgramLeavesAnotherChipUntouched");
    MainWindow w;
    BoxAnswerer boxes(w);
    w.InitDialog({"zelko", "samples/blink/blink.zk2"});
    QVERIFY(w.Core().Bench().Project().CheckSign && w.Core().Bench().Project().AutoErase);

    QVERIFY(w.ExecuteCommand(kIdAutoProgram));
    const std::string verdict = Text(msg::AutoprogramERRORWrongChip, 0x1E, 0x95, 0x0F, "ATmega328/328P", "ATmega8/8A");
    QCOMPARE(w.StatusText(), QString::fromStdString(verdict));
    QVERIFY(!w.LastResult().Done());
    // The FAIL banner names the project's chip and gives the whole reason.
    QVERIFY(!w.Banner()->isHidden());
    QVERIFY(!w.Banner()->property("pass").toBool());
    QCOMPARE(w.Banner()->text(),
             QString::fromStdString(Text(msg::AutoProgramFail, "ATmega8/8A", verdict.c_str())));
    const auto board = sim::FindSimBoard(kOtherChip);
    QVERIFY(board);
    QCOMPARE(board->Chip().ChipErases(), 0);
    QCOMPARE(board->Chip().PageWrites(), 0);
    QCOMPARE(board->Chip().Eeprom()[0], uint8_t(0xFF));
}

// The project's fuses select a crystal for a chip that runs from its internal
// oscillator: the run asks before it erases anything, No (the default) ends
// it with the guard's reason, Yes writes the bits.
void WindowChipCheckTest::autoProgramAsksBeforeRiskyFuses()
{
    const std::string port = "sim:ATmega8/8A,lfuse=0xE1,hfuse=0xD9";
    ConfigScope config(Settings(port));
    sim::ResetSimBoards();
    Watchdog watchdog(60, "autoProgramAsksBeforeRiskyFuses");
    MainWindow w;
    w.InitDialog({"zelko"});
    BoxAnswerer boxes(w);
    Commands& c = w.Core();
    c.Bench().Project().DeviceIndex = FindByName("ATmega8/8A");
    c.Bench().Project().AutoErase = c.Bench().Project().ProgramFuse = true;
    c.Bench().Project().LockFuse.fuses[13] = 1;  // SPIEN only: CKSEL 1111, an external crystal
    w.UpdateControls();

    bool noIsDefault = false;
    boxes.onOpen = [&](QMessageBox* box) {
        noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
        QTest::keyClick(box, Qt::Key_Return);
    };
    QVERIFY(w.ExecuteCommand(kIdAutoProgram));
    QCOMPARE(boxes.Texts().size(), 1);
    QVERIFY(boxes.Texts().front().contains("CKSEL 1111"));
    QVERIFY(noIsDefault);
    QVERIFY(!w.LastResult().Done());
    QVERIFY(w.StatusText().contains("CKSEL 1111"));
    QVERIFY(w.StatusText().endsWith(QString::fromUtf8(Translate(msg::FuseGuardStoppedRun))));
    QVERIFY(!w.Banner()->isHidden());
    QVERIFY(!w.Banner()->property("pass").toBool());
    const auto board = sim::FindSimBoard(port);
    QVERIFY(board);
    QCOMPARE(board->Chip().ChipErases(), 0);
    QCOMPARE(board->Chip().FuseByteValue(FuseByte::Low), uint8_t(0xE1));

    boxes.onOpen = nullptr;
    boxes.answers = {QMessageBox::Yes};
    QVERIFY(w.ExecuteCommand(kIdAutoProgram));
    QCOMPARE(board->Chip().ChipErases(), 1);
    QCOMPARE(board->Chip().FuseByteValue(FuseByte::Low), uint8_t(0xFF));
}

QTEST_MAIN(WindowChipCheckTest)
#include "WindowChipCheckTest.moc"
