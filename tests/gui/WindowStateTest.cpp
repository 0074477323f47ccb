// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's state as the user sees it: the title's "*", which buttons
// are enabled, Inv and Inc, the language switch, the recent projects, the file
// commands and the small dialogs.
#include <QAction>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <functional>

#include "core/text/Messages.h"
#include "core/devices/DeviceTable.h"
#include "gui/app/FileDialogs.h"
#include "gui/app/GuiKit.h"
#include "gui/app/MainWindow.h"
#include "gui/dialogs/LoadAddressDialog.h"
#include "sim/SimBoard.h"
#include "sim/SimTransport.h"
#include "support/WindowFixture.h"
#include "support/BufferContents.h"

using namespace zelko;
using namespace zelko::gui;
using namespace zelko::test;

namespace {

const std::string kFixtures = ZELKO_FIXTURES;

// A window after start-up without a project, with the file dialogs answered
// from `names`.
struct Window {
    explicit Window(const std::string& settings = kSimSettings) : config(settings)
    {
        w.InitDialog({"zelko"});
        w.SetFileNameProvider([this](FileRequest, bool, const std::string&) {
            std::optional<std::string> name;
            if (!names.empty()) {
                name = names.front();
                names.pop_front();
            }
            return name;
        });
    }
    QComboBox* Combo(int id) { return qobject_cast<QComboBox*>(FindControl(&w, id)); }
    bool Enabled(int id) { return FindControl(&w, id)->isEnabled(); }
    void SelectInLists(int deviceIndex)
    {
        Combo(kIdGroupCombo)->setCurrentIndex(DeviceAt(deviceIndex).group);
        Combo(kIdDeviceCombo)->setCurrentIndex(PositionInGroup(deviceIndex));
    }
    Commands& Core() { return w.Core(); }

    ConfigScope config;
    MainWindow w;
    BoxAnswerer boxes{w};
    std::deque<std::optional<std::string>> names;
};

// A project without images for `device`, with an SPI period.
void WriteProject(const std::filesystem::path& path, int device = kDefaultDeviceIndex, int spi = 4)
{
    WriteFile(path, "[Files]\nFlash=[Unspecified]\nEeprom=[Unspecified]\n[Settings]\nSPIPeriod=" +
                        std::to_string(spi) + "\n[Device]\nDeviceNo=" +
                        std::to_string(DeviceAt(device).deviceNo) + "\n");
}

QString Title(int code)
{
    return QString::fromUtf8(Translate(code));
}

}  // namespace

class WindowStateTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { sim::RegisterBuiltInSimulator(); }
    void cleanup() { LanguageRussian = false; }

    void controlsCarryTheirIds();
    void titleMarksUnsavedChanges();
    void enableRules();
    void invertAndIncrement();
    void enterAndEscapeKeepTheWindowOpen();
    void unsavedWorkIsNotDroppedWithoutAQuestion();
    void chipEraseAsksFirst();
    void russianSwitchSurvivesMenuRebuild();
    void recentProjectsOrder();
    void fileCommandsAndTheirStatusLines();
    void fileDialogsOfEachCommand();
    void loadAddressDialog();
    void guideFoundOrReported();
    void aboutBox();
};

void WindowStateTest::controlsCarryTheirIds()
{
    Window t;
    for (int id : {1111, 1003, 1059, 1006, 32790, 1002, 1112, 1004, 1060, 1007, 32791, 1001, 1057,
                   1148, 1079, 1005, 1016, 1103, 1015, 32779, 1009, 1010, 1013, 1011, 1014, 1012,
                   1008}) {
        QWidget* c = FindControl(&t.w, id);
        QVERIFY2(c, qPrintable(QString("control %1").arg(id)));
        QCOMPARE(c->property("controlId").toInt(), id);
        QCOMPARE(c->objectName(), QString("c%1").arg(id));
    }
    for (int id : {32784, 32780, 32783, 32781, 32782, 32792, 1015, 32800, 1056, 1006, 32908, 32790,
                   32776, 32774, 32771, 1009, 1010, 1013, 1007, 32909, 32791, 32772, 32775, 32773,
                   1011, 1012, 1014, 32795, 1016, 32785, 32907, 32910, 32779, 32777, 32904, 32901,
                   32789, 16})
        QVERIFY2(FindAction(t.w.menuBar(), id), qPrintable(QString("command %1").arg(id)));
    QCOMPARE(t.Combo(kIdSckCombo)->count(), 7);
    QCOMPARE(t.Combo(kIdSckCombo)->currentText(), QString("8 uS  (125 kHz)"));
    QCOMPARE(t.Combo(kIdGroupCombo)->count(), kGroupCount);
    QCOMPARE(t.w.CurrentDeviceIndex(), kDefaultDeviceIndex);
    QCOMPARE(t.w.FlashPreview()->property("controlId").toInt(), 1022);
}

void WindowStateTest::titleMarksUnsavedChanges()
{
    Window t;
    const QString clean = "[Unspecified] - " + Title(msg::ProgramTitle);
    QCOMPARE(t.w.windowTitle(), clean);

    // A group switch selects the group's first device without a mark.
    const int otherGroup = (DeviceAt(kDefaultDeviceIndex).group + 1) % kGroupCount;
    t.Combo(kIdGroupCombo)->setCurrentIndex(otherGroup);
    QCOMPARE(t.Core().Bench().Project().DeviceIndex, DeviceInGroup(otherGroup, 0));
    QCOMPARE(t.w.windowTitle(), clean);

    // The SPI period alone: no mark either.
    t.Combo(kIdSckCombo)->setCurrentIndex(2);
    QCOMPARE(t.Core().Bench().Project().SPIPeriod, 2);
    QCOMPARE(t.w.windowTitle(), clean);

    // Another device of the same group: marked.
    QVERIFY(DeviceCountInGroup(otherGroup) > 1);
    t.Combo(kIdDeviceCombo)->setCurrentIndex(1);
    QCOMPARE(t.Core().Bench().Project().DeviceIndex, DeviceInGroup(otherGroup, 1));
    QCOMPARE(t.w.windowTitle(), "[Unspecified]* - " + Title(msg::ProgramTitle));
    QCOMPARE(t.w.CurrentDeviceIndex(), t.Core().Bench().Project().DeviceIndex);

    // New clears it.
    QVERIFY(t.w.ExecuteCommand(kIdProjectNew));
    QCOMPARE(t.w.windowTitle(), clean);
}

void WindowStateTest::enableRules()
{
    Window t;
    const int at89s51 = FindByName("AT89S51");
    const int atmega8 = kDefaultDeviceIndex;
    QVERIFY(at89s51 >= 0);
    QCOMPARE(DeviceAt(at89s51).eepromSize, 0);
    QCOMPARE(DeviceAt(at89s51).calibrationCount, 0);
    QVERIFY(DeviceAt(atmega8).calibrationCount != 0);
    QAction* calibration = FindAction(t.w.menuBar(), kIdReadCalibration);

    // Nothing loaded: only what needs no image.
    for (int id : {kIdChipErase, kIdAutoProgram, kIdBlankCheck, kIdFlashRead, kIdEepromRead,
                   kIdReadSignatureButton})
        QVERIFY2(t.Enabled(id), qPrintable(QString::number(id)));
    for (int id : {kIdFlashProgram, kIdFlashVerify, kIdEepromProgram, kIdEepromVerify})
        QVERIFY2(!t.Enabled(id), qPrintable(QString::number(id)));
    QVERIFY(calibration->isEnabled());

    // A Flash file enables Program and Verify Flash; closing it disables them.
    t.names = {kFixtures + "/blink.hex", kFixtures + "/blink.eep"};
    QVERIFY(t.w.ExecuteCommand(kIdFlashLoad));
    QVERIFY(t.Enabled(kIdFlashProgram) && t.Enabled(kIdFlashVerify));
    QVERIFY(t.w.ExecuteCommand(kIdEepromLoad));
    QVERIFY(t.Enabled(kIdEepromProgram) && t.Enabled(kIdEepromVerify));
    QVERIFY(t.w.ExecuteCommand(kIdFlashClose));
    QVERIFY(!t.Enabled(kIdFlashProgram) && !t.Enabled(kIdFlashVerify));

    // A device without EEPROM: its EEPROM buttons stay off with an EEPROM
    // image loaded; without calibration bytes the menu item is grayed.
    t.SelectInLists(at89s51);
    QCOMPARE(t.Core().Bench().Project().DeviceIndex, at89s51);
    QVERIFY(t.Core().Bench().Eeprom().HasData());
    for (int id : {kIdEepromProgram, kIdEepromVerify, kIdEepromRead})
        QVERIFY2(!t.Enabled(id), qPrintable(QString::number(id)));
    QVERIFY(!FindAction(t.w.menuBar(), kIdReadCalibration)->isEnabled());
    // Only the buttons follow the rules: the menu keeps its commands.
    QVERIFY(FindAction(t.w.menuBar(), kIdEepromProgram)->isEnabled());

    t.SelectInLists(atmega8);
    QVERIFY(t.Enabled(kIdEepromProgram) && t.Enabled(kIdEepromRead));
    QVERIFY(FindAction(t.w.menuBar(), kIdReadCalibration)->isEnabled());
}

void WindowStateTest::invertAndIncrement()
{
    Window t;
    t.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.w));
    t.names = {kFixtures + "/blink.hex"};
    QVERIFY(t.w.ExecuteCommand(kIdFlashLoad));
    const std::vector<uint8_t> before = ContentsOf(t.Core().Bench().Flash());
    QVERIFY(!t.w.windowTitle().contains('*'));

    QTest::mouseClick(FindControl(&t.w, kIdInvert), Qt::LeftButton);
    QVERIFY(t.Core().Bench().Project().FlashInvert);
    QVERIFY(t.w.FlashPreview()->SwapBytes());
    QVERIFY(!t.w.EepromPreview()->SwapBytes());
    QVERIFY(t.w.windowTitle().contains("*"));
    QVERIFY(ContentsOf(t.Core().Bench().Flash()) == before);  // only the view swaps

    QVERIFY(t.w.ExecuteCommand(kIdProjectNew));  // clears the mark and Inv
    QVERIFY(!t.w.FlashPreview()->SwapBytes());
    QVERIFY(!qobject_cast<QCheckBox*>(FindControl(&t.w, kIdInvert))->isChecked());
    QVERIFY(!t.w.windowTitle().contains('*'));

    QTest::mouseClick(FindControl(&t.w, kIdIncrement), Qt::LeftButton);
    QVERIFY(t.Core().Bench().Project().AutoIncrement);
    QVERIFY(t.w.windowTitle().contains("*"));
    QTest::mouseClick(FindControl(&t.w, kIdIncrement), Qt::LeftButton);
    QVERIFY(!t.Core().Bench().Project().AutoIncrement);
}

void WindowStateTest::unsavedWorkIsNotDroppedWithoutAQuestion()
{
    Window t;
    t.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.w));
    Commands& c = t.Core();
    const std::filesystem::path image = t.config.Dir() / "blink.hex";
    std::filesystem::copy_file(kFixtures + "/blink.hex", image);
    const std::string original = ReadFile(image);
    auto editFlash = [&] {
        QVERIFY(c.Files().LoadFile(c.Bench().Flash(), image.string()));
        FlipByte(c.Bench().Flash(), 0);
        c.Bench().Flash().MarkModified();
        t.w.UpdateControls();
    };
    // Cancel keeps the edited buffer, whichever command or the close box
    // asked; the question names the buffer and its file.
    const std::function<void()> discarding[] = {
        [&] { QVERIFY(t.w.ExecuteCommand(kIdProjectClose)); },
        [&] { QVERIFY(t.w.ExecuteCommand(kIdProjectOpen)); },
        [&] { QVERIFY(t.w.ExecuteCommand(kIdProjectReload)); },
        [&] { QVERIFY(t.w.ExecuteCommand(kIdFlashReload)); },
        [&] { t.w.close(); },
    };
    editFlash();
    const std::vector<uint8_t> edited = ContentsOf(c.Bench().Flash());
    for (const auto& command : discarding) {
        t.boxes.boxes.clear();
        t.boxes.answers = {QMessageBox::Cancel};
        t.names = {std::string((t.config.Dir() / "other.zk2").string())};
        command();
        QCOMPARE(t.boxes.boxes.size(), 1);
        QVERIFY(t.boxes.boxes[0].text.contains("Flash"));
        QVERIFY(t.boxes.boxes[0].text.contains(QString::fromStdString(image.string())));
        QVERIFY(ContentsOf(c.Bench().Flash()) == edited);
        QVERIFY(c.Bench().Flash().Modified());
        QVERIFY(t.w.isVisible());
    }
    // Discard: Close empties the buffer; the file is as it was.
    t.boxes.answers = {QMessageBox::Discard};
    QVERIFY(t.w.ExecuteCommand(kIdProjectClose));
    QVERIFY(!c.Bench().Flash().HasData());
    QCOMPARE(ReadFile(image), original);

    // Save: the buffer is written to its file first, then closed.
    editFlash();
    t.boxes.boxes.clear();
    t.boxes.answers = {QMessageBox::Save};
    QVERIFY(t.w.ExecuteCommand(kIdProjectClose));
    QVERIFY(ReadFile(image) != original);
    QVERIFY(!c.Bench().Flash().HasData());
    // Nothing modified: no question at all, and the close box closes.
    t.boxes.boxes.clear();
    QVERIFY(t.w.ExecuteCommand(kIdProjectNew));
    t.w.close();
    QVERIFY(!t.w.isVisible());
    QVERIFY(t.boxes.boxes.isEmpty());
}

void WindowStateTest::chipEraseAsksFirst()
{
    Window t;
    sim::ResetSimBoards();
    const auto erases = [&t] {
        const auto board = sim::FindSimBoard("sim:ATmega8/8A", t.Core().Bench().Project().DeviceIndex);
        if (!board)
            return 0;  // no session yet
        std::lock_guard lock(board->Mutex());
        return board->Chip().ChipErases();
    };
    // No (the default, and Escape): nothing is erased.
    t.boxes.answers = {QMessageBox::No};
    QVERIFY(t.w.ExecuteCommand(kIdChipErase));
    QCOMPARE(t.boxes.boxes.size(), 1);
    QVERIFY(t.boxes.boxes[0].text.contains("ATmega8/8A"));
    QCOMPARE(erases(), 0);
    // Yes with "Do not ask again": erased, and the next erase asks nothing.
    t.boxes.onOpen = [](QMessageBox* box) {
        box->checkBox()->setChecked(true);
        box->button(QMessageBox::Yes)->click();
    };
    QVERIFY(t.w.ExecuteCommand(kIdChipErase));
    QCOMPARE(erases(), 1);
    QCOMPARE(t.Core().Settings().Store().ReadInt("Window", "ConfirmChipErase", 1), 0);
    t.boxes.onOpen = nullptr;
    t.boxes.boxes.clear();
    QVERIFY(t.w.ExecuteCommand(kIdChipErase));
    QCOMPARE(erases(), 2);
    QVERIFY(t.boxes.boxes.isEmpty());
}

void WindowStateTest::enterAndEscapeKeepTheWindowOpen()
{
    Window t;
    t.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.w));
    for (QWidget* target : {static_cast<QWidget*>(&t.w), FindControl(&t.w, kIdFlashProgram),
                            FindControl(&t.w, kIdChipErase)}) {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter);
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(t.w.isVisible());
    }
    // Enter on a focused button did not run its command: no box, no status.
    QVERIFY(t.boxes.boxes.isEmpty());
    QCOMPARE(t.w.StatusText(), Title(msg::ProgramTitle));
    // Exit closes it.
    QVERIFY(t.w.ExecuteCommand(kIdExit));
    QVERIFY(!t.w.isVisible());
}

void WindowStateTest::russianSwitchSurvivesMenuRebuild()
{
    Window t;
    WriteProject(t.config.Dir() / "a.zk2");
    t.names = {(t.config.Dir() / "a.zk2").string()};
    QVERIFY(t.w.ExecuteCommand(kIdProjectOpen));

    // Language dialog: Russian, OK.
    const auto answer1 = WhenModalOpens([](QWidget* dialog) {
        QCOMPARE(qobject_cast<QRadioButton*>(FindControl(dialog, 1125))->isChecked(), true);
        qobject_cast<QRadioButton*>(FindControl(dialog, 1126))->click();
        Button(dialog, 1)->click();
    });
    QVERIFY(t.w.ExecuteCommand(kIdSelectLanguage));
    QVERIFY(LanguageRussian);

    auto checkRussian = [&t] {
        QCOMPARE(Button(&t.w, kIdFlashProgram)->text(), QString::fromUtf8("Программир. Flash"));
        QCOMPARE(qobject_cast<QGroupBox*>(FindControl(&t.w, kIdDeviceGroup))->title(),
                 QString::fromUtf8("Микросхема"));
        const QList<QAction*> top = TopLevelMenus(t.w.menuBar());
        QCOMPARE(top[0]->text(), QString::fromUtf8("Проект"));
        QCOMPARE(top[1]->text(), QString("&Flash"));
        QCOMPARE(top[2]->text(), QString("&Eeprom"));
        QCOMPARE(top[5]->text(), QString::fromUtf8("Помощь"));
        QCOMPARE(FindAction(t.w.menuBar(), kIdAbout)->text(), QString::fromUtf8("О программе..."));
        QCOMPARE(FindAction(t.w.menuBar(), kIdProjectOpen)->text(), QString::fromUtf8("Открыть..."));
        QVERIFY(t.w.windowTitle().endsWith(QString::fromUtf8("Программа ZELKO 11.68")));
    };
    checkRussian();

    // A recent project re-opened rebuilds the menu: still Russian.
    QAction* recent = FindAction(t.w.menuBar(), kIdRecentFirst);
    QVERIFY(recent);
    recent->trigger();
    checkRussian();
    QVERIFY(FindAction(t.w.menuBar(), kIdRecentFirst));
    QVERIFY(!FindAction(t.w.menuBar(), kIdRecentPlaceholder));

    // Back to English through the dialog, which opens with Russian checked.
    const auto answer2 = WhenModalOpens([](QWidget* dialog) {
        QCOMPARE(dialog->windowTitle(), QString::fromUtf8("Язык"));
        QCOMPARE(qobject_cast<QRadioButton*>(FindControl(dialog, 1126))->isChecked(), true);
        qobject_cast<QRadioButton*>(FindControl(dialog, 1125))->click();
        Button(dialog, 1)->click();
    });
    QVERIFY(t.w.ExecuteCommand(kIdSelectLanguage));
    QCOMPARE(Button(&t.w, kIdFlashProgram)->text(), QString("Program Flash"));
    QCOMPARE(FindAction(t.w.menuBar(), kIdAbout)->text(), QString("&About"));
}

void WindowStateTest::recentProjectsOrder()
{
    Window t;
    const auto dir = t.config.Dir();
    const int atmega16 = FindByName("ATmega16/16A");
    QVERIFY(atmega16 >= 0);
    WriteProject(dir / "a.zk2");
    WriteProject(dir / "b.zk2");
    WriteProject(dir / "c.zk2", atmega16, 2);
    auto recentTexts = [&t] {
        QStringList texts;
        for (int id = kIdRecentFirst; id <= kIdRecentLast; ++id)
            if (QAction* a = FindAction(t.w.menuBar(), id))
                texts << a->text();
        return texts;
    };
    const QString a = QString::fromStdString((dir / "a.zk2").string());
    const QString b = QString::fromStdString((dir / "b.zk2").string());
    const QString c = QString::fromStdString((dir / "c.zk2").string());
    QVERIFY(FindAction(t.w.menuBar(), kIdRecentPlaceholder));  // an empty list

    t.names = {a.toStdString(), b.toStdString(), c.toStdString()};
    for (int i = 0; i < 3; ++i)
        QVERIFY(t.w.ExecuteCommand(kIdProjectOpen));
    QCOMPARE(recentTexts(), (QStringList{c, b, a}));

    // The same project under another letter case moves up instead of doubling.
    t.names = {b.toUpper().toStdString()};
    QVERIFY(t.w.ExecuteCommand(kIdProjectOpen));  // not found on disk: not loaded
    QCOMPARE(recentTexts(), (QStringList{c, b, a}));
    t.Core().Settings().AddRecentProject(b.toUpper().toStdString());
    QCOMPARE(recentTexts(), (QStringList{b.toUpper(), c, a}));

    // A recent entry moves to the top before it loads, even when loading fails.
    std::filesystem::remove(dir / "a.zk2");
    QVERIFY(t.w.ExecuteCommand(kIdRecentFirst + 2));
    QCOMPARE(recentTexts(), (QStringList{a, b.toUpper(), c}));
    QVERIFY(t.boxes.Texts().last().contains("a.zk2"));  // the loader's error
    // The list is in the settings too.
    QVERIFY(QString::fromStdString(t.config.Read()).contains("Project1=" + a));

    // Opening a recent project selects its device and SPI period, and
    // remembers it for the next start.
    QVERIFY(t.w.ExecuteCommand(kIdRecentFirst + 2));  // c
    QCOMPARE(recentTexts().first(), c);
    QCOMPARE(t.w.CurrentDeviceIndex(), atmega16);
    QCOMPARE(t.Combo(kIdSckCombo)->currentIndex(), 2);
    QCOMPARE(t.Core().Settings().Store().ReadInt("Recent", "LoadMostRecent", 0), 1);
}

void WindowStateTest::fileCommandsAndTheirStatusLines()
{
    Window t;
    TempDir out;
    t.names = {kFixtures + "/blink.eep"};
    QVERIFY(t.w.ExecuteCommand(kIdEepromLoad));
    const MemoryBuffer& e = t.Core().Bench().Eeprom();
    QCOMPARE(t.w.StatusText(), QString::fromStdString(Text(msg::EepromLength0xBytes, e.Length(), e.Length(),
                                                             static_cast<unsigned>(e.Checksum()))));
    QCOMPARE(qobject_cast<QLabel*>(FindControl(&t.w, kIdEepromLabel))->text(),
             QString::fromStdString(kFixtures + "/blink.eep"));

    // Save As under a new name; the label follows.
    const std::string saved = (out / "copy.eep").string();
    t.names = {saved};
    QVERIFY(t.w.ExecuteCommand(kIdEepromSaveAs));
    QVERIFY(std::filesystem::exists(saved));
    QCOMPARE(qobject_cast<QLabel*>(FindControl(&t.w, kIdEepromLabel))->text(),
             QString::fromStdString(saved));

    // A cancelled dialog changes nothing.
    t.names = {std::nullopt};
    const QString status = t.w.StatusText();
    QVERIFY(t.w.ExecuteCommand(kIdFlashLoad));
    QCOMPARE(t.w.StatusText(), status);
    QVERIFY(!t.Core().Bench().Flash().HasData());

    // Load At: the dialog proposes the current length; OK appends there.
    const int before = e.Length();
    t.names = {kFixtures + "/blink.eep"};
    const auto answer3 = WhenModalOpens([before](QWidget* dialog) {
        QCOMPARE(dialog->windowTitle(), QString("Load Address"));
        QCOMPARE(qobject_cast<QLineEdit*>(FindControl(dialog, 1128))->text(),
                 QString("%1").arg(before, 4, 16, QChar('0')).toUpper());
        Button(dialog, 1)->click();
    });
    QVERIFY(t.w.ExecuteCommand(kIdEepromLoadAt));
    QCOMPARE(e.Length(), 2 * before);

    // Close empties the buffer and the label.
    QVERIFY(t.w.ExecuteCommand(kIdEepromClose));
    QVERIFY(!e.HasData());
    QCOMPARE(qobject_cast<QLabel*>(FindControl(&t.w, kIdEepromLabel))->text(), QString("[Unspecified]"));
}

void WindowStateTest::fileDialogsOfEachCommand()
{
    struct Case {
        FileRequest what;
        bool eeprom;
        QStringList suffixes;  // of the filters, in order ("" for all files)
        QString defaultSuffix;
        bool save;
    };
    const Case cases[] = {
        {FileRequest::OpenImage, false, {"hex", "bin", ""}, "hex", false},
        {FileRequest::OpenImage, true, {"eep", "hex", "bin", ""}, "eep", false},
        {FileRequest::SaveImage, false, {"hex", "eep", "bin", ""}, "hex", true},
        {FileRequest::SaveImage, true, {"eep", "hex", "bin", ""}, "eep", true},
        // Projects: a name typed without extension gets .zk2, which the open
        // dialog's first filter lists.
        {FileRequest::OpenProject, false, {"zk2", "zelko"}, "zk2", false},
        {FileRequest::SaveProject, false, {"zk2", "zelko"}, "zk2", true},
    };
    for (const Case& c : cases) {
        const FileDialogSpec spec = FileDialogFor(c.what, c.eeprom);
        QStringList suffixes;
        for (const QString& f : spec.filters)
            suffixes << SuffixOfFilter(f);
        QCOMPARE(suffixes, c.suffixes);
        QCOMPARE(spec.defaultSuffix, c.defaultSuffix);
        QCOMPARE(spec.save, c.save);
    }

    // The real dialog: "Untitled" proposed; a typed name gets the extension.
    QWidget parent;
    TempDir dir;
    const auto answer4 = WhenModalOpens([&dir](QWidget* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(edit);
        QCOMPARE(edit->text(), QString("Untitled"));
        edit->setText(QString::fromStdString((dir / "image").string()));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const std::optional<std::string> name =
        RunFileDialog(&parent, FileDialogFor(FileRequest::SaveImage, true), "Untitled");
    QVERIFY(name);
    QCOMPARE(QString::fromStdString(*name), QString::fromStdString((dir / "image.eep").string()));
}

void WindowStateTest::loadAddressDialog()
{
    struct Case {
        int proposal;
        const char* typed;  // nullptr: keep the proposal
        bool decimal;
        long long start;
    };
    const Case cases[] = {
        {300, nullptr, false, 300},      // 012C
        {300, nullptr, true, 12},        // the digits are read in the base checked at OK
        {0, "FFFFFF", false, 16777215},
        {0, "1A", true, 1},              // decimal stops at the first non-digit
        {0, "-5", true, 5},              // a sign cannot be typed
        {0, "1234567", false, 0x123456}, // at most six characters
        {0, "ab", false, 0xAB},          // taken upper-case
    };
    for (const Case& c : cases) {
        LoadAddressDialog dialog(c.proposal);
        auto* edit = qobject_cast<QLineEdit*>(FindControl(&dialog, 1128));
        if (c.proposal == 300)
            QCOMPARE(edit->text(), QString("012C"));
        QVERIFY(qobject_cast<QRadioButton*>(FindControl(&dialog, 1130))->isChecked());
        if (c.typed) {
            edit->clear();
            QTest::keyClicks(edit, c.typed);
        }
        if (c.decimal)
            qobject_cast<QRadioButton*>(FindControl(&dialog, 1129))->click();
        Button(&dialog, 1)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.StartAddress(), c.start);
        if (c.typed && std::string(c.typed) == "ab")
            QCOMPARE(edit->text(), QString("AB"));
    }
}

void WindowStateTest::guideFoundOrReported()
{
    Window t;
    TempDir dir;
    QString opened;
    t.w.openDocument = [&opened](const QString& path) {
        opened = path;
        return true;
    };
    t.w.SetGuideCandidates({(dir / "missing/help/zelko.htm").string()});
    QVERIFY(t.w.ExecuteCommand(kIdGuide));
    QVERIFY(opened.isEmpty());
    QCOMPARE(t.boxes.boxes.size(), 1);
    QCOMPARE(t.boxes.boxes[0].text, QString::fromStdString(Text(msg::CannotFindHelpFile, "help/zelko.htm")));
    QCOMPARE(t.boxes.boxes[0].title, Title(msg::ProgrammerSeriesTitle));
    QCOMPARE(t.boxes.boxes[0].icon, QMessageBox::Information);

    // The first candidate that can be opened is the one.
    const std::string guide = std::string(ZELKO_SOURCE_DIR) + "/docs/help/zelko.htm";
    t.w.SetGuideCandidates({(dir / "missing.htm").string(), guide});
    QVERIFY(t.w.ExecuteCommand(kIdGuide));
    QVERIFY(opened.endsWith("docs/help/zelko.htm"));
    // The program itself looks only beside itself and in ../share/zelko.
    for (const std::string& place : MainWindow::DefaultGuideCandidates())
        QVERIFY(place.find("/docs/help/") == std::string::npos);
    QCOMPARE(t.boxes.boxes.size(), 1);

    // A desktop without a program for HTML files: the guide opens in the
    // program's own viewer (WindowHexViewTest), with no box.
}

void WindowStateTest::aboutBox()
{
    Window t;
    QString text;
    const auto answer5 = WhenModalOpens([&text](QWidget* dialog) {
        text = dialog->windowTitle() + "|" + qobject_cast<QLabel*>(FindControl(dialog, 1104))->text() +
               "|" + qobject_cast<QLabel*>(FindControl(dialog, 1107))->text();
        Button(dialog, 1)->click();
    });
    QVERIFY(t.w.ExecuteCommand(kIdAbout));
    QCOMPARE(text, QString("About|ZELKO Software|Version 11.68, June 2018"));
}

QTEST_MAIN(WindowStateTest)
#include "WindowStateTest.moc"
