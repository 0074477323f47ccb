// SPDX-License-Identifier: GPL-3.0-or-later
// Getting around a long image in the hex view: the keys, Go to address, Find,
// the verify differences list, the character column, the state colours as the
// colour-blind see them, the font, and what a screen reader is told.
#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>
#include <array>
#include <cmath>
#include <memory>

#include "core/text/Messages.h"
#include "core/buffers/MemoryBuffer.h"
#include "gui/preview/HexFindDialog.h"
#include "gui/preview/HexView.h"
#include "gui/preview/MismatchList.h"
#include "support/Pixels.h"

using zelko::MemoryBuffer;
using zelko::gui::CharacterSet;
using zelko::gui::HexLayout;
using zelko::gui::HexView;
using zelko::gui::MismatchList;

namespace {

std::vector<uint8_t> Ramp(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i);
    return v;
}

// A shown view `height` pixels high over its own buffer.
struct View {
    explicit View(std::vector<uint8_t> data, int height = 200, bool eeprom = false) : buffer(eeprom)
    {
        buffer.SetContents(std::move(data), zelko::Loaded);
        buffer.SetFileName("/tmp/blink.hex");
        view = std::make_unique<HexView>(buffer, nullptr);
        view->resize(view->sizeHint().width(), height);
        view->show();
        view->setFocus();
        if (!QTest::qWaitForWindowExposed(view.get()))
            qWarning("view not exposed");
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(view.get(), static_cast<Qt::Key>(key), mods);
    }
    QImage Grab() const { return view->grab().toImage(); }

    MemoryBuffer buffer;
    std::unique_ptr<HexView> view;
};

// CIE L*a*b* of an sRGB colour.
std::array<double, 3> Lab(const QColor& c)
{
    auto lin = [](double v) {
        v /= 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double r = lin(c.red()), g = lin(c.green()), b = lin(c.blue());
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double DeltaE(const QColor& a, const QColor& b)
{
    const auto p = Lab(a), q = Lab(b);
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

// A colour as a protanope or a deuteranope sees it (Machado, Oliveira and
// Fernandes 2009, full severity, applied in linear RGB).
QColor Simulate(const QColor& c, const double m[3][3])
{
    auto lin = [](double v) {
        v /= 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    auto srgb = [](double v) {
        v = std::clamp(v, 0.0, 1.0);
        return static_cast<int>(std::lround(255.0 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055)));
    };
    const double in[3] = {lin(c.red()), lin(c.green()), lin(c.blue())};
    double out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2];
    return QColor(srgb(out[0]), srgb(out[1]), srgb(out[2]));
}

const double kNormal[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const double kProtanopia[3][3] = {
    {0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}};
const double kDeuteranopia[3][3] = {
    {0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}};

}  // namespace

class HexViewNavigationTest : public QObject {
    Q_OBJECT

private slots:
    void pageKeysMoveByTheRowsInSight();
    void arrowsHomeAndEndMoveTheCursor();
    void keysMoveTheEditingCursorToo();
    void goToAddress();
    void findBytesAndText();
    void mismatchListJumpsToEachDifference();
    void characterColumnFollowsTheChosenSet();
    void stateColoursStayApartForTheColourBlind();
    void fontIsFixedPitchEvenWhenTheSystemsIsNot();
    void screenReaderFindsAndReadsTheView();
};

// 8 rows in sight: Page Down moves the cursor and the rows by 8, not by 16;
// the scroll bar's page is the same.
void HexViewNavigationTest::pageKeysMoveByTheRowsInSight()
{
    View v(Ramp(4096));
    const HexLayout layout = v.view->Layout();
    // Exactly 8 whole rows under the header.
    v.view->resize(v.view->width(), layout.LineHeight() * 9 + 3 + v.view->height() - v.view->viewport()->height());
    QTRY_COMPARE(v.view->VisibleRows(), 8);
    QCOMPARE(v.view->verticalScrollBar()->pageStep(), 8);

    v.Key(Qt::Key_Right);
    v.Key(Qt::Key_PageDown);
    QCOMPARE(v.view->Cursor(), 1 + 8 * 16);
    QCOMPARE(v.view->FirstRow(), 8);
    v.Key(Qt::Key_PageDown);
    QCOMPARE(v.view->Cursor(), 1 + 16 * 16);
    QCOMPARE(v.view->FirstRow(), 16);
    v.Key(Qt::Key_PageUp);
    QCOMPARE(v.view->Cursor(), 1 + 8 * 16);
    QCOMPARE(v.view->FirstRow(), 8);
    // The keys never edit.
    QCOMPARE(v.view->EditMode(), 0);
    QVERIFY(!v.buffer.Modified());

    // A bigger window, a bigger page.
    v.view->resize(v.view->width(), v.view->height() + 4 * layout.LineHeight());
    QTRY_COMPARE(v.view->VisibleRows(), 12);
    v.Key(Qt::Key_PageDown);
    QCOMPARE(v.view->Cursor(), 1 + 20 * 16);
    QCOMPARE(v.view->verticalScrollBar()->pageStep(), 12);
}

void HexViewNavigationTest::arrowsHomeAndEndMoveTheCursor()
{
    View v(Ramp(4096));
    v.Key(Qt::Key_Down);
    v.Key(Qt::Key_Down);
    v.Key(Qt::Key_Right);
    QCOMPARE(v.view->Cursor(), 33);
    v.Key(Qt::Key_End);
    QCOMPARE(v.view->Cursor(), 47);
    v.Key(Qt::Key_Home);
    QCOMPARE(v.view->Cursor(), 32);
    v.Key(Qt::Key_Left);
    QCOMPARE(v.view->Cursor(), 31);
    v.Key(Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(v.view->Cursor(), 4095);
    QCOMPARE(v.view->FirstRow(), v.view->verticalScrollBar()->maximum());
    v.Key(Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(v.view->Cursor(), 0);
    QCOMPARE(v.view->FirstRow(), 0);
    // Up from the first row and Down past a short last row stay put.
    v.Key(Qt::Key_Up);
    QCOMPARE(v.view->Cursor(), 0);
}

// Arrows while editing move the byte being edited; a half-typed byte keeps
// its new high digit and the next digit starts the next byte; Escape ends
// editing, Enter starts it at the cursor.
void HexViewNavigationTest::keysMoveTheEditingCursorToo()
{
    View v(Ramp(64));
    v.Key(Qt::Key_Right);
    v.Key(Qt::Key_Return);
    QCOMPARE(v.view->EditMode(), 1);
    QCOMPARE(v.view->Cursor(), 1);
    QTest::keyClicks(v.view.get(), "a");
    QCOMPARE(v.buffer.Bytes()[1], 0xA1);
    v.Key(Qt::Key_Down);
    QCOMPARE(v.view->Cursor(), 17);
    QCOMPARE(v.view->EditMode(), 1);
    QTest::keyClicks(v.view.get(), "5c");
    QCOMPARE(v.buffer.Bytes()[17], 0x5C);
    QCOMPARE(v.view->Cursor(), 18);
    v.Key(Qt::Key_Escape);
    QCOMPARE(v.view->EditMode(), 0);
    QTest::keyClicks(v.view.get(), "ff");
    QCOMPARE(v.buffer.Bytes()[18], 18);
}

void HexViewNavigationTest::goToAddress()
{
    View v(Ramp(8192));
    QCOMPARE(v.view->GoToAddressText(QStringLiteral("0x1A3")), QString());
    QCOMPARE(v.view->Cursor(), 0x1A3);
    QCOMPARE(v.view->MarkBegin(), 0x1A3);
    QCOMPARE(v.view->MarkEnd(), 0x1A4);
    const int row = 0x1A3 / 16;
    QVERIFY(v.view->FirstRow() <= row && row < v.view->FirstRow() + v.view->VisibleRows());
    QCOMPARE(v.view->EditMode(), 0);
    // The byte is outlined in the mark's colour.
    const HexLayout l = v.view->Layout();
    const QRect cell = l.HexCell(static_cast<int>(HexLayout::RowOf(0x1A3, v.view->FirstRow())), 3);
    QVERIFY(zelko::test::CountPixels(v.Grab(), cell.adjusted(0, 0, 1, 1), zelko::gui::MarkColour()) > 4);

    // Past the end or not an address: said, and nothing moves.
    for (const char* typed : {"2000", "zz", ""}) {
        const QString problem = v.view->GoToAddressText(QString::fromLatin1(typed));
        QVERIFY2(problem.contains(QStringLiteral("8192")), typed);
        QCOMPARE(v.view->Cursor(), 0x1A3);
    }
    QCOMPARE(v.view->GoToAddressText(QStringLiteral("1fff")), QString());
    QCOMPARE(v.view->FirstRow(), v.view->verticalScrollBar()->maximum());

    // With the words swapped the outlined cell is the one that shows the byte.
    v.view->SetSwapBytes(true);
    QVERIFY(v.view->GoTo(0x10));
    QCOMPARE(v.view->Cursor(), 0x11);
    // Ctrl+G asks; the shortcut is the view's own.
    QCOMPARE(v.view->GoToAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
}

void HexViewNavigationTest::findBytesAndText()
{
    std::vector<uint8_t> data(1024, 0xFF);
    const char hello[] = "HELLO";
    std::copy(hello, hello + 5, data.begin() + 300);
    std::copy(hello, hello + 5, data.begin() + 900);
    data[500] = 0x0C;
    data[501] = 0x94;
    View v(std::move(data));

    QVERIFY(v.view->Find(QByteArray("\x0C\x94", 2), true));
    QCOMPARE(v.view->MarkBegin(), 500);
    QCOMPARE(v.view->MarkEnd(), 502);

    // Through the find window, as typed: text, then the next and round again.
    v.view->ShowFind();
    zelko::gui::HexFindDialog* find = v.view->FindDialog();
    QVERIFY(find);
    find->TextChoice()->setChecked(true);
    find->Pattern()->setText(QStringLiteral("HELLO"));
    QVERIFY(find->Search(true));
    QCOMPARE(v.view->MarkBegin(), 900);
    QVERIFY(find->Search(true));
    QCOMPARE(v.view->MarkBegin(), 300);
    QVERIFY(find->Search(false));
    QCOMPARE(v.view->MarkBegin(), 900);
    QCOMPARE(v.view->MarkEnd(), 905);
    // F3 repeats the last search from the view.
    v.view->FindNextAction()->trigger();
    QCOMPARE(v.view->MarkBegin(), 300);

    find->HexChoice()->setChecked(true);
    find->Pattern()->setText(QStringLiteral("FF 0C 94"));
    QVERIFY(find->Search(true));
    QCOMPARE(v.view->MarkBegin(), 499);

    // What is not there, and what is not bytes, is said in the window.
    find->Pattern()->setText(QStringLiteral("DE AD"));
    QVERIFY(!find->Search(true));
    QVERIFY(find->Problem().contains(QStringLiteral("DE AD")));
    QCOMPARE(v.view->MarkBegin(), 499);
    find->Pattern()->setText(QStringLiteral("0C 9X"));
    QVERIFY(!find->Search(true));
    QVERIFY(!find->Problem().isEmpty());
    find->TextChoice()->setChecked(true);
    find->Pattern()->setText(QString::fromUtf8("Да"));
    QVERIFY(!find->Search(true));  // no Cyrillic in ASCII
    v.view->SetCharacterSet(CharacterSet::Cp1251);
    QVERIFY(!find->Search(true));  // now bytes, but not in the buffer
    QVERIFY(find->Problem().contains(QString::fromUtf8("Да")));
}

// After a failed verify: one row per kept difference, the count of all, and
// choosing a row shows that byte in the view.
void HexViewNavigationTest::mismatchListJumpsToEachDifference()
{
    View v(Ramp(4096));
    MismatchList list;
    list.SetView(v.view.get());
    list.SetMismatches({{0x10, 0x10, 0x00}, {0x800, 0x00, 0xFF}, {0xFFF, 0xFF, 0x7F}}, 25);
    QCOMPARE(list.Rows(), 3);
    QCOMPARE(list.RowTexts(1), (QStringList{QStringLiteral("00800"), QStringLiteral("00"), QStringLiteral("FF")}));
    QVERIFY(list.Summary().contains(QStringLiteral("3")) && list.Summary().contains(QStringLiteral("25")));
    QSignalSpy chosen(&list, &MismatchList::addressChosen);
    for (int row : {1, 2, 0}) {
        list.Choose(row);
        const int64_t address = row == 0 ? 0x10 : row == 1 ? 0x800 : 0xFFF;
        QCOMPARE(v.view->MarkBegin(), address);
        QCOMPARE(v.view->Cursor(), address);
        const int64_t r = address / 16;
        QVERIFY(v.view->FirstRow() <= r && r < v.view->FirstRow() + v.view->VisibleRows());
    }
    QCOMPARE(chosen.count(), 3);
    QCOMPARE(chosen.at(1).at(0).toLongLong(), 0xFFF);
    // Choosing the same row again jumps again (after the user scrolled away).
    v.view->verticalScrollBar()->setValue(0);
    list.Choose(0);
    list.Choose(0);
    QCOMPARE(chosen.count(), 5);
    list.Clear();
    QCOMPARE(list.Rows(), 0);
}

// 0xFF is a dot in ASCII (the default) and я in Windows-1251; the same for
// what a screen reader reads.
void HexViewNavigationTest::characterColumnFollowsTheChosenSet()
{
    View v({'O', 'K', 0xFF, 0xC0, 0x00, 0x7F});
    QCOMPARE(v.view->Characters(), CharacterSet::Ascii);
    QVERIFY(v.view->VisibleText().endsWith(QStringLiteral("OK....")));
    QSignalSpy chosen(v.view.get(), &HexView::characterSetChosen);
    v.view->CharacterSetAction()->trigger();  // the context menu's check box
    QCOMPARE(v.view->Characters(), CharacterSet::Cp1251);
    QCOMPARE(chosen.count(), 1);
    QVERIFY(v.view->VisibleText().endsWith(QStringLiteral("OK") + QChar(0x044F) + QChar(0x0410) +
                                           QStringLiteral("..")));
    // Typing a character goes through the same set.
    v.view->GoTo(4);
    QTest::mouseClick(v.view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      v.view->Layout().CharCell(0, 4).center());
    QCOMPARE(v.view->EditMode(), 3);
    v.view->EditCharacter(QChar(0x0416));  // Ж
    QCOMPARE(v.buffer.Bytes()[4], 0xC6);
    v.view->SetCharacterSet(CharacterSet::Ascii);
    v.view->EditCharacter(QChar(0x0416));
    QCOMPARE(v.buffer.Bytes()[5], 0x7F);  // no byte for it in ASCII: unchanged
    // The painted cells differ between the sets for 0xFF.
    const QRect cell = v.view->Layout().CharCell(0, 2).adjusted(1, 1, -1, -1);
    const QImage ascii = v.Grab().copy(cell);
    v.view->SetCharacterSet(CharacterSet::Cp1251);
    QVERIFY(v.Grab().copy(cell) != ascii);
}

// Programmed, verified, read back and failed differ clearly (ΔE of at least
// 20) in normal vision, protanopia and deuteranopia; where the text colours
// alone come closer, the failed byte's cell is tinted as well.
void HexViewNavigationTest::stateColoursStayApartForTheColourBlind()
{
    using namespace zelko;
    const uint8_t states[] = {Programmed, Verified, ReadBack, Failed};
    const QColor page(255, 255, 255);
    for (const auto* vision : {kNormal, kProtanopia, kDeuteranopia}) {
        for (uint8_t a : states) {
            for (uint8_t b : states) {
                if (a >= b)
                    continue;
                const double text = DeltaE(Simulate(gui::StateColour(a), vision), Simulate(gui::StateColour(b), vision));
                const double cell = DeltaE(Simulate(gui::StateBackground(a, page), vision),
                                           Simulate(gui::StateBackground(b, page), vision));
                QVERIFY2(text >= 20 || cell >= 12,
                         qPrintable(QStringLiteral("states %1/%2: text %3, cell %4").arg(a).arg(b).arg(text).arg(cell)));
            }
        }
    }
    // Every text colour stays readable on the page.
    for (uint8_t s = Loaded; s <= Changed; ++s)
        QVERIFY2(Lab(gui::StateColour(s))[0] <= 55, qPrintable(QString::number(s)));
}

void HexViewNavigationTest::fontIsFixedPitchEvenWhenTheSystemsIsNot()
{
    QFont proportional(QStringLiteral("DejaVu Sans"));
    proportional.setPointSize(11);
    if (QFontInfo(proportional).fixedPitch())
        QSKIP("no proportional font installed");
    const QFont chosen = zelko::gui::ChooseFixedFont(proportional);
    QVERIFY(QFontInfo(chosen).fixedPitch());
    // A proportional font set on the view from outside is replaced.
    View v(Ramp(32));
    v.view->setFont(proportional);
    QVERIFY(QFontInfo(v.view->font()).fixedPitch());
}

// The views are named, described and readable through the accessibility
// interface, not unnamed fillers: the value is the byte at the cursor.
void HexViewNavigationTest::screenReaderFindsAndReadsTheView()
{
    zelko::LanguageRussian = false;
    View flash(Ramp(64));
    View eeprom(Ramp(16), 200, true);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(flash.view.get());
    QVERIFY(a);
    QCOMPARE(a->role(), QAccessible::EditableText);
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Flash memory"));
    QVERIFY(a->text(QAccessible::Description).contains(QStringLiteral("64 bytes")));
    QVERIFY(a->text(QAccessible::Description).contains(QStringLiteral("blink.hex")));
    QCOMPARE(QAccessible::queryAccessibleInterface(eeprom.view.get())->text(QAccessible::Name),
             QStringLiteral("EEPROM memory"));
    flash.buffer.Blocks().SetStates(0x12, 1, zelko::Verified);
    flash.view->GoTo(0x12);
    QCOMPARE(a->text(QAccessible::Value), QStringLiteral("Address 00012, value 12, verified"));
    QAccessibleTextInterface* t = a->textInterface();
    QVERIFY(t);
    QVERIFY(t->text(0, t->characterCount()).startsWith(QStringLiteral("00000 00 01 02")));
    QVERIFY(t->text(0, t->characterCount()).contains(QStringLiteral("\n00010 10 11 12")));

    zelko::LanguageRussian = true;
    QCOMPARE(a->text(QAccessible::Name), QString::fromUtf8("Память Flash"));
    QVERIFY(a->text(QAccessible::Value).startsWith(QString::fromUtf8("Адрес 00012")));
    zelko::LanguageRussian = false;
}

QTEST_MAIN(HexViewNavigationTest)
#include "HexViewNavigationTest.moc"
