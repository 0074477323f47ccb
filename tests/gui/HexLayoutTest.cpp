// SPDX-License-Identifier: GPL-3.0-or-later
// The hex view's geometry without a widget: cells from addresses and addresses
// from points, the column heads, the scroll range.
#include <QtTest>

#include "gui/preview/ByteText.h"
#include "gui/preview/HexSearch.h"
#include "gui/preview/HexLayout.h"

using zelko::gui::CursorMove;
using zelko::gui::HexLayout;
using Hit = HexLayout::Hit;

namespace {

constexpr int kW = 10;  // cell unit
constexpr int kH = 15;  // row height

QPoint Centre(const QRect& r)
{
    return QPoint(r.x() + r.width() / 2, r.y() + r.height() / 2);
}

}  // namespace

class HexLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void cellsMapToAddressesAndBack_data();
    void cellsMapToAddressesAndBack();
    void pointsOutsideTheBytesHitNothing_data();
    void pointsOutsideTheBytesHitNothing();
    void columnBoundaries();
    void swappedColumnHeadsAndPartners();
    void rowsAndScrollRange_data();
    void rowsAndScrollRange();
    void longAddressesWidenTheAddressColumn();
    void byteTexts();
    void characterSets();
    void cursorMoves_data();
    void cursorMoves();
    void pageRowsAndScrollingToTheCursor();
    void typedAddresses();
    void typedHexBytes();
    void findGoesRoundTheEnds();
};

// Every byte's hex and character cell leads back to that byte, for the first
// and a scrolled view, in a full row and in a short last row.
void HexLayoutTest::cellsMapToAddressesAndBack_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("firstRow");
    QTest::newRow("one row, top") << qint64{16} << qint64{0};
    QTest::newRow("17 bytes: second row holds one") << qint64{17} << qint64{0};
    QTest::newRow("scrolled 3 rows") << qint64{256} << qint64{3};
    QTest::newRow("8 MiB scrolled to its end") << qint64{8 << 20} << qint64{(8 << 20) / 16 - 20};
}

void HexLayoutTest::cellsMapToAddressesAndBack()
{
    QFETCH(qint64, length);
    QFETCH(qint64, firstRow);
    const HexLayout layout(kW, kH);
    const qint64 begin = firstRow * 16;
    const qint64 end = std::min(length, begin + 20 * 16);
    for (qint64 i = begin; i < end; ++i) {
        const int row = static_cast<int>(HexLayout::RowOf(i, firstRow));
        const int column = HexLayout::ColumnOf(i);
        const QPoint hex = Centre(layout.HexCell(row, column));
        const QPoint chr = Centre(layout.CharCell(row, column));
        QCOMPARE(layout.HitTest(hex.x(), hex.y(), firstRow, length), (Hit{i, zelko::gui::HexHighHalf}));
        QCOMPARE(layout.HitTest(chr.x(), chr.y(), firstRow, length), (Hit{i, zelko::gui::CharacterEdit}));
    }
    // The cell after the last byte is empty.
    if (length % 16 != 0) {
        const qint64 past = length;
        const QPoint hex = Centre(layout.HexCell(static_cast<int>(HexLayout::RowOf(past, firstRow)),
                                                 HexLayout::ColumnOf(past)));
        QVERIFY(!layout.HitTest(hex.x(), hex.y(), firstRow, length));
    }
}

void HexLayoutTest::pointsOutsideTheBytesHitNothing_data()
{
    const HexLayout layout(kW, kH);
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<qint64>("length");
    const QPoint firstHex = Centre(layout.HexCell(0, 0));
    QTest::newRow("empty buffer") << firstHex.x() << firstHex.y() << qint64{0};
    QTest::newRow("header row") << firstHex.x() << kH << qint64{64};
    QTest::newRow("address column") << kW << firstHex.y() << qint64{64};
    QTest::newRow("gap at the character grid line") << layout.CharGridX() << firstHex.y() << qint64{64};
    QTest::newRow("right of the characters")
        << layout.EndGridX() + 2 * kW << firstHex.y() << qint64{64};
    QTest::newRow("below the last row") << firstHex.x() << Centre(layout.HexCell(4, 0)).y() << qint64{64};
}

void HexLayoutTest::pointsOutsideTheBytesHitNothing()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(qint64, length);
    QVERIFY(!HexLayout(kW, kH).HitTest(x, y, 0, length));
}

// The exact pixel edges of the clickable areas.
void HexLayoutTest::columnBoundaries()
{
    const HexLayout layout(kW, kH);
    const int y = Centre(layout.HexCell(0, 0)).y();
    const auto at = [&](int x) { return layout.HitTest(x, y, 0, 16); };
    QVERIFY(!at(3 * kW + 1));
    QCOMPARE(at(3 * kW + 2), (Hit{0, zelko::gui::HexHighHalf}));
    QCOMPARE(at(5 * kW + 1), (Hit{0, zelko::gui::HexHighHalf}));
    QCOMPARE(at(5 * kW + 2), (Hit{1, zelko::gui::HexHighHalf}));
    QCOMPARE(at(35 * kW + 1), (Hit{15, zelko::gui::HexHighHalf}));
    QVERIFY(!at(35 * kW + 2));
    QVERIFY(!at(35 * kW + 5));
    QCOMPARE(at(35 * kW + 6), (Hit{0, zelko::gui::CharacterEdit}));
    QCOMPARE(at(51 * kW + 5), (Hit{15, zelko::gui::CharacterEdit}));
    QVERIFY(!at(51 * kW + 6));
    // The first byte row starts right under the header line.
    QVERIFY(!layout.HitTest(3 * kW + 2, kH + 1, 0, 16));
    QCOMPARE(layout.HitTest(3 * kW + 2, kH + 2, 0, 16), (Hit{0, zelko::gui::HexHighHalf}));
}

void HexLayoutTest::swappedColumnHeadsAndPartners()
{
    const HexLayout plain(kW, kH);
    const HexLayout swapped(kW, kH, 0, true);
    QList<int> heads;
    for (int c = 0; c < 6; ++c)
        heads << swapped.ColumnHeadDigit(c);
    QCOMPARE(heads, (QList<int>{1, 0, 3, 2, 5, 4}));
    QCOMPARE(plain.ColumnHeadDigit(1), 1);

    // The first cell of a row shows (and edits) the second byte of the word.
    QCOMPARE(swapped.DisplayIndex(16, 64), 17);
    QCOMPARE(swapped.DisplayIndex(17, 64), 16);
    QCOMPARE(plain.DisplayIndex(16, 64), 16);
    // An odd-length buffer's last byte has no partner and stays in place.
    QCOMPARE(swapped.DisplayIndex(16, 17), 16);
}

void HexLayoutTest::rowsAndScrollRange_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("height");
    QTest::addColumn<qint64>("lines");
    QTest::addColumn<int>("scrollMaximum");
    // 200 px: (200 - 15 - 3) / 15 = 12 whole rows under the header.
    QTest::newRow("empty") << qint64{0} << 200 << qint64{0} << 0;
    QTest::newRow("17 bytes") << qint64{17} << 200 << qint64{2} << 0;
    QTest::newRow("exactly fits") << qint64{12 * 16} << 200 << qint64{12} << 0;
    QTest::newRow("one row more") << qint64{12 * 16 + 1} << 200 << qint64{13} << 1;
    // Beyond 32768 rows (512 KiB): the range still reaches the last row.
    QTest::newRow("8 MiB") << qint64{8 << 20} << 200 << qint64{524288} << 524288 - 12;
    QTest::newRow("view too small for a row") << qint64{64} << 10 << qint64{4} << 4;
}

void HexLayoutTest::rowsAndScrollRange()
{
    QFETCH(qint64, length);
    QFETCH(int, height);
    QFETCH(qint64, lines);
    QFETCH(int, scrollMaximum);
    const HexLayout layout(kW, kH);
    QCOMPARE(HexLayout::LineCount(length), lines);
    QCOMPARE(layout.ScrollMaximum(length, height), scrollMaximum);
    // Scrolled to the end, the buffer's last row is among the whole rows shown.
    if (lines > 0 && layout.VisibleLines(height) > 0)
        QVERIFY(scrollMaximum + layout.VisibleLines(height) >= lines);
}

void HexLayoutTest::longAddressesWidenTheAddressColumn()
{
    // Six address digits of 8 px do not fit the usual 3w = 30 px.
    const HexLayout wide(kW, kH, 6 * 8 + 3);
    QCOMPARE(wide.AddressWidth(), 51);
    QCOMPARE(wide.HexGridX(), 53);
    QCOMPARE(wide.CharGridX() - wide.HexGridX(), 32 * kW + 2);
    const QPoint hex = Centre(wide.HexCell(0, 3));
    QCOMPARE(wide.HitTest(hex.x(), hex.y(), 0, 64), (Hit{3, zelko::gui::HexHighHalf}));
    const QPoint chr = Centre(wide.CharCell(1, 15));
    QCOMPARE(wide.HitTest(chr.x(), chr.y(), 0, 64), (Hit{31, zelko::gui::CharacterEdit}));
    // A narrow request keeps 3w.
    QCOMPARE(HexLayout(kW, kH, 5).AddressWidth(), 3 * kW);
}

// Hex texts, and characters through the Cyrillic code page both ways.
void HexLayoutTest::byteTexts()
{
    using namespace zelko::gui;
    const auto cp = CharacterSet::Cp1251;
    QCOMPARE(HexText(0x0A), QStringLiteral("0A"));
    QCOMPARE(HexText(0xFF), QStringLiteral("FF"));
    QCOMPARE(CharText('A', cp), QStringLiteral("A"));
    QCOMPARE(CharText(0x00, cp), QStringLiteral("."));
    QCOMPARE(CharText(0x0D, cp), QStringLiteral("."));
    QCOMPARE(CharText(0xC0, cp), QString(QChar(0x0410)));  // А
    QCOMPARE(CharText(0xFF, cp), QString(QChar(0x044F)));  // я
    QCOMPARE(CharText(0xA8, cp), QString(QChar(0x0401)));  // Ё
    for (int b = 0; b < 256; ++b) {
        const QChar shown = CharText(static_cast<uint8_t>(b), cp).at(0);
        if (shown != u'.')
            QCOMPARE(ByteForCharacter(shown, cp), std::optional<uint8_t>(b));
    }
    QCOMPARE(ByteForCharacter(QChar(0x0416), cp), std::optional<uint8_t>(0xC6));  // Ж
    QCOMPARE(ByteForCharacter(QChar('\r'), cp), std::optional<uint8_t>(0x0D));
    QVERIFY(!ByteForCharacter(QChar(0x00E9), cp));  // é is not in the code page
    QCOMPARE(HexDigitValue(QChar('b')), std::optional<int>(11));
    QCOMPARE(HexDigitValue(QChar('F')), std::optional<int>(15));
    QVERIFY(!HexDigitValue(QChar('g')));
    QVERIFY(!HexDigitValue(QChar(0x0430)));  // Cyrillic а looks like a
}

// ASCII, the default, shows 0x20..0x7E and a dot for every other byte; the
// code page adds its letters. Typing follows the same set.
void HexLayoutTest::characterSets()
{
    using namespace zelko::gui;
    for (int b = 0; b < 256; ++b) {
        const QString ascii = CharText(static_cast<uint8_t>(b));
        if (b >= 0x20 && b < 0x7F)
            QCOMPARE(ascii, QString(QChar(b)));
        else
            QCOMPARE(ascii, QStringLiteral("."));
    }
    QCOMPARE(CharText(0xFF, CharacterSet::Ascii), QStringLiteral("."));
    QCOMPARE(CharText(0xFF, CharacterSet::Cp1251), QString(QChar(0x044F)));
    QVERIFY(!ByteForCharacter(QChar(0x0416), CharacterSet::Ascii));
    QCOMPARE(ByteForCharacter(QChar('Z'), CharacterSet::Ascii), std::optional<uint8_t>('Z'));
    QCOMPARE(BytesForText(QStringLiteral("OK"), CharacterSet::Ascii), std::optional<QByteArray>("OK"));
    QCOMPARE(BytesForText(QString::fromUtf8("Да"), CharacterSet::Cp1251),
             std::optional<QByteArray>("\xC4\xE0"));
    QVERIFY(!BytesForText(QString::fromUtf8("Да"), CharacterSet::Ascii));
}

// The keys' moves on a 40-byte buffer (rows 0..15, 16..31, 32..39) with pages
// of two rows.
void HexLayoutTest::cursorMoves_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<int>("move");
    QTest::addColumn<qint64>("to");
    auto row = [](const char* name, qint64 from, CursorMove move, qint64 to) {
        QTest::newRow(name) << from << static_cast<int>(move) << to;
    };
    row("left", 5, CursorMove::Left, 4);
    row("left wraps to the row above", 16, CursorMove::Left, 15);
    row("left stops at the first byte", 0, CursorMove::Left, 0);
    row("right", 5, CursorMove::Right, 6);
    row("right stops at the last byte", 39, CursorMove::Right, 39);
    row("up keeps the column", 20, CursorMove::Up, 4);
    row("up on the first row stays", 3, CursorMove::Up, 3);
    row("down keeps the column", 4, CursorMove::Down, 20);
    row("down where the last row is short stays", 25, CursorMove::Down, 25);
    row("home: start of the row", 21, CursorMove::RowStart, 16);
    row("end: end of the row", 17, CursorMove::RowEnd, 31);
    row("end of the short last row", 33, CursorMove::RowEnd, 39);
    row("page down: two rows", 2, CursorMove::PageDown, 34);
    row("page down past the end: last row, same column", 18, CursorMove::PageDown, 34);
    row("page down past the end of a short row: last byte", 13, CursorMove::PageDown, 39);
    row("page up: two rows", 37, CursorMove::PageUp, 5);
    row("page up past the start: first row, same column", 20, CursorMove::PageUp, 4);
    row("ctrl+home", 37, CursorMove::BufferStart, 0);
    row("ctrl+end", 3, CursorMove::BufferEnd, 39);
}

void HexLayoutTest::cursorMoves()
{
    QFETCH(qint64, from);
    QFETCH(int, move);
    QFETCH(qint64, to);
    QCOMPARE(HexLayout::MoveCursor(from, static_cast<CursorMove>(move), 40, 2), to);
}

// A page is the whole rows in sight (not a fixed 16), at least one; the rows
// scroll as little as needed to show a byte.
void HexLayoutTest::pageRowsAndScrollingToTheCursor()
{
    const HexLayout layout(kW, kH);
    // Header h + 3, then 8 whole rows.
    QCOMPARE(layout.PageRows(kH + 3 + 8 * kH), 8);
    QCOMPARE(layout.PageRows(kH + 3 + 8 * kH + kH - 1), 8);
    QCOMPARE(layout.PageRows(10), 1);
    QCOMPARE(HexLayout::FirstRowShowing(5 * 16, 2, 8), qint64{2});    // in sight: stays
    QCOMPARE(HexLayout::FirstRowShowing(1 * 16, 2, 8), qint64{1});    // above: its row on top
    QCOMPARE(HexLayout::FirstRowShowing(10 * 16, 2, 8), qint64{3});   // below: its row at the bottom
    QCOMPARE(HexLayout::MoveCursor(0, CursorMove::Right, 0, 8), qint64{0});  // empty buffer
}

void HexLayoutTest::typedAddresses()
{
    using zelko::gui::ParseAddress;
    const struct {
        const char* typed;
        std::optional<int64_t> address;
    } cases[] = {
        {"1A0", 0x1A0},      {"0x1a0", 0x1A0}, {"$1A0", 0x1A0}, {"1A0h", 0x1A0},
        {"  7fff0 ", 0x7FFF0}, {"0", 0},         {"", {}},        {"0x", {}},
        {"12G", {}},         {"-10", {}},      {"1 0", {}},     {"FFFFFFFFFFFFFFFF", {}},
    };
    for (const auto& c : cases)
        QVERIFY2(ParseAddress(QString::fromLatin1(c.typed)) == c.address, c.typed);
}

void HexLayoutTest::typedHexBytes()
{
    using zelko::gui::ParseHexBytes;
    const struct {
        const char* typed;
        std::optional<QByteArray> bytes;
    } cases[] = {
        {"DE AD be ef", QByteArray("\xDE\xAD\xBE\xEF")},
        {"DEADBEEF", QByteArray("\xDE\xAD\xBE\xEF")},
        {"0xDE, 0xAD", QByteArray("\xDE\xAD")},
        {"0C 94 3", QByteArray("\x0C\x94\x03")},
        {"A 1", QByteArray("\x0A\x01")},
        {"", {}},
        {"  ", {}},
        {"0C 9G", {}},
        {"hello", {}},
    };
    for (const auto& c : cases)
        QVERIFY2(ParseHexBytes(QString::fromLatin1(c.typed)) == c.bytes, c.typed);
}

// Next and previous from a position, round the ends, the position itself last;
// a pattern longer than the data or empty finds nothing.
void HexLayoutTest::findGoesRoundTheEnds()
{
    using zelko::gui::FindBytes;
    // Matches of AB CD at 2, 10 and 14.
    const std::vector<uint8_t> data = {0, 1, 0xAB, 0xCD, 4, 5, 6, 7, 8, 9, 0xAB, 0xCD, 12, 0xAB, 0xAB, 0xCD};
    const std::vector<uint8_t> p = {0xAB, 0xCD};
    const struct {
        int64_t from;
        bool forward;
        std::optional<int64_t> hit;
    } cases[] = {
        {-1, true, 2},  {2, true, 10},  {10, true, 14}, {14, true, 2},  // round the end
        {5, true, 10},  {14, false, 10}, {10, false, 2}, {2, false, 14}, // round the start
        {0, false, 14}, {15, false, 14},
    };
    for (const auto& c : cases) {
        const auto hit = FindBytes(data, p, c.from, c.forward);
        QVERIFY2(hit == c.hit, qPrintable(QStringLiteral("from %1 %2").arg(c.from).arg(c.forward)));
    }
    const std::vector<uint8_t> once = {0xAB, 0xCD};
    QCOMPARE(FindBytes(data, once, 2, true), std::optional<int64_t>(10));
    const std::vector<uint8_t> single = {12};
    QCOMPARE(FindBytes(data, single, 12, true), std::optional<int64_t>(12));  // only itself
    QVERIFY(!FindBytes(data, std::vector<uint8_t>{}, 0, true));
    QVERIFY(!FindBytes(data, std::vector<uint8_t>(17, 0), 0, true));
    QVERIFY(!FindBytes(data, std::vector<uint8_t>{0xEE}, 0, false));
}

QTEST_APPLESS_MAIN(HexLayoutTest)
#include "HexLayoutTest.moc"
