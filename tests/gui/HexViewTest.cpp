// SPDX-License-Identifier: GPL-3.0-or-later
// The hex view as a user meets it: clicking and typing into bytes, the colours
// of the byte states read back from the screen, scrolling a long image, and
// refreshes arriving from a worker thread.
#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

#include "core/buffers/MemoryBuffer.h"
#include "gui/preview/HexView.h"
#include "support/Pixels.h"

using zelko::MemoryBuffer;
using zelko::gui::HexView;
using zelko::gui::HexLayout;
using zelko::gui::StateColour;
using zelko::test::CountInk;
using zelko::test::CountPixels;
using zelko::test::InkColourIndex;

namespace {

QPoint Centre(const QRect& r)
{
    return QPoint(r.x() + r.width() / 2, r.y() + r.height() / 2);
}

// The inside of a cell, away from grid lines.
QRect Inner(const QRect& r)
{
    return r.adjusted(1, 1, -1, -1);
}

// The state colours by state, then the cursor's.
QList<QColor> Inks()
{
    QList<QColor> inks;
    for (int s = 0; s <= zelko::Changed; ++s)
        inks << StateColour(static_cast<uint8_t>(s));
    inks << zelko::gui::CursorColour();
    return inks;
}
constexpr int kTeal = zelko::Changed + 1;

// The inside of an address cell, clear of the thick focus frame too.
QRect InnerAddress(const QRect& r)
{
    return r.adjusted(3, 1, -1, -1);
}

std::vector<uint8_t> Ramp(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i);
    return v;
}

// A shown view over its own buffer.
struct View {
    explicit View(std::vector<uint8_t> data, int height = 300, bool eeprom = false)
        : buffer(eeprom)
    {
        buffer.SetContents(std::move(data), zelko::Loaded);
        view = std::make_unique<HexView>(buffer, nullptr);
        view->resize(view->sizeHint().width(), height);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            qWarning("view not exposed");
    }
    // Cell centres of the byte at buffer row/column as currently scrolled.
    QPoint HexAt(int64_t index) const
    {
        const HexLayout l = view->Layout();
        return Centre(l.HexCell(static_cast<int>(HexLayout::RowOf(index, view->FirstRow())),
                                HexLayout::ColumnOf(index)));
    }
    QPoint CharAt(int64_t index) const
    {
        const HexLayout l = view->Layout();
        return Centre(l.CharCell(static_cast<int>(HexLayout::RowOf(index, view->FirstRow())),
                                 HexLayout::ColumnOf(index)));
    }
    void Click(QPoint p, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(view->viewport(), button, Qt::NoModifier, p);
    }
    void Type(const char* keys)
    {
        for (const char* k = keys; *k; ++k)
            QTest::keyClick(view.get(), *k);
    }
    QImage Grab() const { return view->grab().toImage(); }
    QColor Background() const { return view->Background(); }

    MemoryBuffer buffer;
    std::unique_ptr<HexView> view;
};

}  // namespace

class HexViewTest : public QObject {
    Q_OBJECT

private slots:
    void carriesItsIds();
    void followsItsBufferWithoutBeingTold();
    void hexDigitsOverwriteByteAndMoveOn();
    void charactersOverwriteBytes();
    void swappedViewEditsThePartnerByte();
    void lastByteEndsEditing();
    void rightClickEndsEditingAndOtherClicksKeepIt();
    void closedOrBusyBufferIgnoresTyping();
    void keysStayInTheView();
    void typingPastTheBottomScrollsTheCursorIntoSight();
    void coloursFollowByteStates();
    void busyBufferShowsEveryByteBlack();
    void rowsShownForShortAndEmptyBuffers();
    void focusFrameIsThickWithTheFocus();
    void scrollsToTheEndOfAnImageBeyond512KiB();
    void scrollActions();
    void narrowViewScrollsSidewaysToEveryColumn();
    void refreshFromAnotherThreadReachesTheView();
};

void HexViewTest::carriesItsIds()
{
    for (bool eeprom : {false, true}) {
        MemoryBuffer buffer(eeprom);
        HexView view(buffer, nullptr);
        QCOMPARE(view.property("controlId").toInt(), 1022);
        QCOMPARE(view.windowTitle(), eeprom ? QStringLiteral("Preview Eeprom") : QStringLiteral("Preview Flash"));
        QCOMPARE(view.EditMode(), 0);
        QVERIFY(!view.SwapBytes());
    }
}

// The buffer's own changes reach the view with nobody refreshing it: a new
// image (length and bytes), new states, a new name, closing; two views on one
// buffer both follow it, and a destroyed view is no longer told.
void HexViewTest::followsItsBufferWithoutBeingTold()
{
    View v(Ramp(64), 200);
    HexView& view = *v.view;
    auto second = std::make_unique<HexView>(v.buffer, nullptr);
    const HexLayout l = view.Layout();
    const int visible = l.VisibleLines(view.viewport()->height());
    QCOMPARE(view.verticalScrollBar()->maximum(), 0);

    v.buffer.SetContents(std::vector<uint8_t>(4096, 0x3C), zelko::Loaded);
    QCOMPARE(view.verticalScrollBar()->maximum(), 4096 / 16 - visible);
    QVERIFY(second->verticalScrollBar()->maximum() > 0);
    QImage image = v.Grab();
    QVERIFY(image == view.grab().toImage());
    QCOMPARE(InkColourIndex(image, Inner(l.HexCell(0, 0)), v.Background(), Inks()), int{zelko::Loaded});

    v.buffer.SetAllStates(zelko::Verified);
    image = v.Grab();
    QCOMPARE(InkColourIndex(image, Inner(l.HexCell(0, 0)), v.Background(), Inks()), int{zelko::Verified});

    v.buffer.SetFileName("flash-image.hex");
    QVERIFY2(view.accessibleDescription().contains(QStringLiteral("flash-image.hex")),
             qPrintable(view.accessibleDescription()));

    second.reset();
    v.buffer.CloseBuffer();
    QCOMPARE(view.verticalScrollBar()->maximum(), 0);
    image = v.Grab();
    QCOMPARE(CountInk(image, InnerAddress(l.AddressCell(0)), v.Background()), 0);
}

void HexViewTest::hexDigitsOverwriteByteAndMoveOn()
{
    View v(Ramp(64));
    v.Click(v.HexAt(5));
    QCOMPARE(v.view->EditMode(), 1);
    QCOMPARE(v.view->Cursor(), 5);
    QVERIFY(!v.buffer.Modified());

    v.Type("g");  // not a hex digit: nothing changes, the mode stays
    QCOMPARE(v.view->EditMode(), 1);
    QCOMPARE(v.buffer.Bytes()[5], 0x05);

    v.Type("a");
    QCOMPARE(v.buffer.Bytes()[5], 0xA5);  // high half set, low half kept
    QCOMPARE(v.view->EditMode(), 2);
    QVERIFY(v.buffer.Modified());
    v.Type("z");
    QCOMPARE(v.view->EditMode(), 2);
    v.Type("B");
    QCOMPARE(v.buffer.Bytes()[5], 0xAB);
    QCOMPARE(v.buffer.States()[5], zelko::Changed);
    QCOMPARE(v.view->Cursor(), 6);
    QCOMPARE(v.view->EditMode(), 1);
    QCOMPARE(v.buffer.States()[6], zelko::Loaded);

    // The edited byte shows magenta, the next one (the cursor) teal.
    const QImage image = v.Grab();
    const HexLayout l = v.view->Layout();
    QCOMPARE(InkColourIndex(image, Inner(l.HexCell(0, 5)), v.Background(), Inks()), int{zelko::Changed});
    QCOMPARE(InkColourIndex(image, Inner(l.HexCell(0, 6)), v.Background(), Inks()), kTeal);
}

void HexViewTest::charactersOverwriteBytes()
{
    View v(Ramp(64));
    v.Click(v.CharAt(17));
    QCOMPARE(v.view->EditMode(), 3);
    QCOMPARE(v.view->Cursor(), 17);
    v.Type("Z");
    QCOMPARE(v.buffer.Bytes()[17], 'Z');
    QCOMPARE(v.buffer.States()[17], zelko::Changed);
    // With the code page chosen Cyrillic goes in through it; Enter is a
    // character here too.
    v.view->SetCharacterSet(zelko::gui::CharacterSet::Cp1251);
    QTest::keyClick(v.view.get(), Qt::Key_Shift);  // no text: no edit
    QCOMPARE(v.view->Cursor(), 18);
    QKeyEvent cyrillic(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x0416)));
    QApplication::sendEvent(v.view.get(), &cyrillic);
    QCOMPARE(v.buffer.Bytes()[18], 0xC6);
    QTest::keyClick(v.view.get(), Qt::Key_Return);
    QCOMPARE(v.buffer.Bytes()[19], 0x0D);
    QCOMPARE(v.view->Cursor(), 20);
    QCOMPARE(v.view->EditMode(), 3);
}

void HexViewTest::swappedViewEditsThePartnerByte()
{
    View v(Ramp(32));
    v.view->SetSwapBytes(true);
    QVERIFY(v.view->SwapBytes());
    v.Click(v.HexAt(16));  // first cell of the second row
    QCOMPARE(v.view->Cursor(), 16);
    v.Type("c3");
    QCOMPARE(v.buffer.Bytes()[17], 0xC3);
    QCOMPARE(v.buffer.Bytes()[16], 16);
    QCOMPARE(v.buffer.States()[17], zelko::Changed);
    QCOMPARE(v.view->Cursor(), 17);
    v.Type("d4");
    QCOMPARE(v.buffer.Bytes()[16], 0xD4);
}

void HexViewTest::lastByteEndsEditing()
{
    for (int mode : {1, 3}) {
        View v(Ramp(17));
        v.Click(mode == 1 ? v.HexAt(16) : v.CharAt(16));
        QCOMPARE(v.view->EditMode(), mode);
        v.Type(mode == 1 ? "7e" : "~");
        QCOMPARE(v.buffer.Bytes()[16], 0x7E);
        QCOMPARE(v.view->EditMode(), 0);
        v.Type("11");  // not editing any more
        QCOMPARE(v.buffer.Bytes()[16], 0x7E);
        QCOMPARE(v.buffer.Bytes()[15], 15);
    }
}

void HexViewTest::rightClickEndsEditingAndOtherClicksKeepIt()
{
    View v(Ramp(64));
    v.Click(v.HexAt(3));
    const HexLayout l = v.view->Layout();
    v.Click(Centre(l.AddressCell(1)));  // outside the bytes
    QCOMPARE(v.view->EditMode(), 1);
    QCOMPARE(v.view->Cursor(), 3);
    v.Click(v.HexAt(40), Qt::RightButton);
    QCOMPARE(v.view->EditMode(), 0);
    v.Type("ff");
    QCOMPARE(v.buffer.Bytes()[3], 3);
}

void HexViewTest::closedOrBusyBufferIgnoresTyping()
{
    View v(Ramp(64));
    v.Click(v.HexAt(3));
    v.buffer.CloseBuffer();
    v.buffer.ClearModified();
    v.Type("ab");
    QVERIFY(!v.buffer.Modified());
    QVERIFY(v.buffer.Bytes().empty());
    v.Click(v.HexAt(0));  // nothing to click in an empty buffer
    QCOMPARE(v.view->Cursor(), 3);

    // While an operation runs the worker owns the bytes.
    View busy(Ramp(64));
    busy.Click(busy.HexAt(3));
    busy.buffer.Blocks().SetBusy(true);
    busy.Type("ab");
    QCOMPARE(busy.buffer.Bytes()[3], 3);
    QVERIFY(!busy.buffer.Modified());
}

// Enter and Escape typed into the view neither press the dialog's default
// button nor close it.
void HexViewTest::keysStayInTheView()
{
    // The buffer outlives the view the dialog deletes.
    MemoryBuffer buffer;
    QDialog dialog;
    auto* button = new QPushButton("OK", &dialog);
    button->setDefault(true);
    QSignalSpy clicked(button, &QPushButton::clicked);
    QSignalSpy finished(&dialog, &QDialog::finished);
    buffer.SetContents(Ramp(32), zelko::Loaded);
    auto* view = new HexView(buffer, &dialog);
    view->setGeometry(0, 40, view->sizeHint().width(), 200);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(view, key);  // not editing
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          Centre(view->Layout().HexCell(0, 0)));
        QTest::keyClick(view, key);  // editing hex: not a digit
    }
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(finished.count(), 0);
    QVERIFY(dialog.isVisible());
    // The last Escape ended editing, as a right click does.
    QCOMPARE(view->EditMode(), 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Centre(view->Layout().HexCell(0, 0)));
    QCOMPARE(view->EditMode(), 1);

    // A window shortcut on a plain key fires while nothing is being edited;
    // while a byte is, the key is typed into it instead.
    auto* action = new QAction(&dialog);
    action->setShortcut(Qt::Key_A);
    dialog.addAction(action);
    QSignalSpy triggered(action, &QAction::triggered);
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(view, 'a');
    QCOMPARE(triggered.count(), 0);
    QCOMPARE(buffer.Bytes()[0], 0xA0);
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier,
                      Centre(view->Layout().HexCell(0, 0)));
    QTest::keyClick(view, 'a');
    QCOMPARE(triggered.count(), 1);
}

void HexViewTest::typingPastTheBottomScrollsTheCursorIntoSight()
{
    View v(Ramp(1024), 200);
    const int visible = v.view->Layout().VisibleLines(v.view->viewport()->height());
    QVERIFY(visible > 1);
    const int64_t lastShown = int64_t{visible} * 16 - 1;
    v.Click(v.HexAt(lastShown));
    QCOMPARE(v.view->Cursor(), lastShown);
    v.Type("00");
    QCOMPARE(v.view->Cursor(), lastShown + 1);
    QCOMPARE(v.view->FirstRow(), 1);
}

// Each state's colour, read back from the painted cells; the cursor teal.
void HexViewTest::coloursFollowByteStates()
{
    View v(std::vector<uint8_t>(16, 0x88));
    for (int s = 0; s <= zelko::Changed; ++s)
        v.buffer.Blocks().SetStates(static_cast<size_t>(s), 1, static_cast<zelko::ByteState>(s));
    v.Click(v.HexAt(7));
    const QImage image = v.Grab();
    const HexLayout l = v.view->Layout();
    for (int c = 0; c < 8; ++c) {
        const QColor cell = c < 7 ? zelko::gui::StateBackground(static_cast<uint8_t>(c), v.Background())
                                  : v.Background();
        QCOMPARE(InkColourIndex(image, Inner(l.HexCell(0, c)), cell, Inks()), c);
        QCOMPARE(InkColourIndex(image, Inner(l.CharCell(0, c)), cell, Inks()), c);
    }
    // A failed byte's cell is tinted as well as its text coloured.
    const QColor failedCell = zelko::gui::StateBackground(zelko::Failed, v.Background());
    QVERIFY(failedCell != v.Background());
    QVERIFY(zelko::test::CountPixels(image, Inner(l.HexCell(0, zelko::Failed)), failedCell) > 10);
    QCOMPARE(zelko::gui::StateBackground(zelko::Verified, v.Background()), v.Background());
}

void HexViewTest::busyBufferShowsEveryByteBlack()
{
    View v(std::vector<uint8_t>(32, 0x88));
    for (int i = 0; i < 32; ++i)
        v.buffer.Blocks().SetStates(static_cast<size_t>(i), 1, static_cast<zelko::ByteState>(1 + i % 6));  // no Loaded among them
    v.Click(v.HexAt(2));
    v.buffer.Blocks().SetBusy(true);
    v.buffer.Watchers().NotifyChanged();
    const QImage image = v.Grab();
    const HexLayout l = v.view->Layout();
    for (int i = 0; i < 32; ++i) {
        const QRect cell = Inner(l.HexCell(i / 16, i % 16));
        QCOMPARE(InkColourIndex(image, cell, v.Background(), Inks()), int{zelko::Loaded});
    }
}

// A 17-byte buffer: two address rows, one byte in the second; an empty buffer
// shows the header and the grid only.
void HexViewTest::rowsShownForShortAndEmptyBuffers()
{
    View v(Ramp(17));
    QImage image = v.Grab();
    HexLayout l = v.view->Layout();
    const QColor bg = v.Background();
    QVERIFY(CountInk(image, InnerAddress(l.AddressCell(0)), bg) > 0);
    QVERIFY(CountInk(image, InnerAddress(l.AddressCell(1)), bg) > 0);
    QCOMPARE(CountInk(image, InnerAddress(l.AddressCell(2)), bg), 0);
    QVERIFY(CountInk(image, Inner(l.HexCell(1, 0)), bg) > 0);
    QCOMPARE(CountInk(image, Inner(l.HexCell(1, 1)), bg), 0);
    QCOMPARE(CountInk(image, Inner(l.CharCell(1, 1)), bg), 0);
    QVERIFY(!v.view->verticalScrollBar()->isVisible());

    v.buffer.CloseBuffer();
    image = v.Grab();
    l = v.view->Layout();
    QVERIFY(CountInk(image, Inner(l.HexCell(-1, 0)), bg) > 0);  // header
    QCOMPARE(CountInk(image, InnerAddress(l.AddressCell(0)), bg), 0);
    QCOMPARE(CountInk(image, Inner(l.HexCell(0, 0)), bg), 0);
    QCOMPARE(CountPixels(image, QRect(l.HexGridX(), 0, 1, 1), QColor(0, 0, 0)), 1);  // grid line
    QVERIFY(!v.view->verticalScrollBar()->isVisible());
}

void HexViewTest::focusFrameIsThickWithTheFocus()
{
    View v(Ramp(16));
    const int y = v.view->height() / 2;
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(v.view.get(), &out);
    QImage image = v.Grab();
    QCOMPARE(image.pixelColor(0, y), QColor(0, 0, 0));
    QCOMPARE(image.pixelColor(2, y), v.Background());
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(v.view.get(), &in);
    image = v.Grab();
    QCOMPARE(image.pixelColor(2, y), QColor(0, 0, 0));
    QCOMPARE(image.pixelColor(3, y), v.Background());
    QApplication::sendEvent(v.view.get(), &out);
    image = v.Grab();
    QCOMPARE(image.pixelColor(2, y), v.Background());
}

// 8 MiB is 524288 rows, far past 32768: the scroll range still reaches the
// last row, and a click there edits the last byte.
void HexViewTest::scrollsToTheEndOfAnImageBeyond512KiB()
{
    const int64_t size = 8 << 20;
    View v(std::vector<uint8_t>(size, 0x5A), 300);
    QScrollBar* bar = v.view->verticalScrollBar();
    const int visible = v.view->Layout().VisibleLines(v.view->viewport()->height());
    QCOMPARE(bar->maximum(), size / 16 - visible);
    QVERIFY(bar->isVisible());
    bar->setValue(bar->maximum());
    v.Click(v.HexAt(size - 1));
    QCOMPARE(v.view->Cursor(), size - 1);
    v.Type("12");
    QCOMPARE(v.buffer.Bytes()[size - 1], 0x12);
    QCOMPARE(v.view->EditMode(), 0);
    // Six-digit addresses get a wider column instead of running into the bytes.
    QVERIFY(v.view->Layout().AddressWidth() >
            QFontMetrics(v.view->font()).horizontalAdvance(QStringLiteral("7FFFF0")));
}

// A view narrower than its rows (a large font or a high scale factor) scrolls
// sideways: the character column can be seen, clicked and typed into, the
// cursor brings its cell into sight, and the addresses stay where they are.
void HexViewTest::narrowViewScrollsSidewaysToEveryColumn()
{
    View v(Ramp(256), 300);
    HexView& view = *v.view;
    const HexLayout l = view.Layout();
    view.resize(l.CharGridX(), 300);
    QTest::qWait(20);
    QScrollBar* across = view.horizontalScrollBar();
    const int width = view.viewport()->width();
    QVERIFY(across->isVisible());
    QCOMPARE(across->maximum() + width, l.ContentWidth() + 3);

    // Scrolled to the end: the last character column and the closing grid
    // line are in sight, and so is the address of the row.
    across->setValue(across->maximum());
    QCOMPARE(view.LeftEdge(), across->maximum());
    const QPoint shift(view.LeftEdge(), 0);
    QImage image = view.viewport()->grab().toImage();
    const QRect lastChar = Inner(l.CharCell(0, 15)).translated(-shift);
    QVERIFY(QRect(0, 0, width, image.height()).contains(lastChar));
    QVERIFY(CountInk(image, lastChar, v.Background()) > 0);
    QVERIFY(CountPixels(image, QRect(l.EndGridX() - shift.x(), l.HeaderLineY() + 2, 1, l.LineHeight()),
                        Qt::black) == l.LineHeight());
    QVERIFY(CountInk(image, InnerAddress(l.AddressCell(0)), v.Background()) > 0);

    // A click on the scrolled character cell edits that byte, not the one the
    // same point shows unscrolled.
    v.Click(v.CharAt(15) - shift);
    QCOMPARE(view.Cursor(), 15);
    QCOMPARE(view.EditMode(), int(zelko::gui::CharacterEdit));
    v.Type("Z");
    QCOMPARE(v.buffer.Bytes()[15], uint8_t('Z'));
    QTest::keyClick(&view, Qt::Key_Escape);

    // Back at the left, a click on a hex cell and Home/End keep the cursor's
    // cell in sight while characters are typed.
    across->setValue(0);
    v.Click(v.CharAt(16 + 2) - QPoint(view.LeftEdge(), 0));
    QCOMPARE(view.Cursor(), 16 + 2);
    QTest::keyClick(&view, Qt::Key_End);
    QCOMPARE(view.Cursor(), 16 + 15);
    const QRect endCell = l.CharCell(1, 15).translated(-view.LeftEdge(), 0);
    QVERIFY2(endCell.left() >= l.HexGridX() && endCell.right() < width,
             qPrintable(QString("%1..%2 of %3").arg(endCell.left()).arg(endCell.right()).arg(width)));
    QTest::keyClick(&view, Qt::Key_Escape);
    QTest::keyClick(&view, Qt::Key_Home);
    const QRect homeCell = l.HexCell(1, 0).translated(-view.LeftEdge(), 0);
    QVERIFY(homeCell.left() >= l.HexGridX() && homeCell.right() < width);

    // Wide enough again: no sideways scrolling left over.
    view.resize(view.sizeHint().width(), 300);
    QTest::qWait(20);
    QCOMPARE(across->maximum(), 0);
    QCOMPARE(view.LeftEdge(), 0);
}

void HexViewTest::scrollActions()
{
    View v(Ramp(4096), 200);
    QScrollBar* bar = v.view->verticalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(bar->value(), 1);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // A page is the rows in sight.
    QCOMPARE(bar->value(), 1 + v.view->VisibleRows());
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    QCOMPARE(bar->value(), 0);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(v.view->FirstRow(), bar->maximum());
    // A wheel notch towards the user scrolls down a few rows.
    bar->setValue(0);
    const QPoint at = v.HexAt(0);
    QWheelEvent wheel(at, v.view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(v.view->viewport(), &wheel);
    QVERIFY(bar->value() > 0);
    // Clicking after scrolling picks the byte under the pointer.
    bar->setValue(10);
    v.Click(Centre(v.view->Layout().HexCell(0, 2)));
    QCOMPARE(v.view->Cursor(), 10 * 16 + 2);
}

// A worker fills a busy buffer under the content lock and asks for refreshes
// while the UI thread keeps painting; the last refresh brings the new scroll
// range.
void HexViewTest::refreshFromAnotherThreadReachesTheView()
{
    View v(std::vector<uint8_t>(4096, 0xFF), 200);
    MemoryBuffer& b = v.buffer;
    b.Blocks().SetBusy(true);
    b.Watchers().NotifyChanged();
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        while (!started)
            std::this_thread::yield();
        for (size_t i = 0; i < b.Bytes().size(); ++i) {
            const uint8_t value = static_cast<uint8_t>(i);
            b.Blocks().WriteBlock(i, {&value, 1}, zelko::ReadBack);
            if (i % 64 == 0)
                b.Watchers().NotifyChanged();
        }
        done = true;
    });
    int paints = 0;
    do {
        QCoreApplication::processEvents();
        v.Grab();
        ++paints;
        started = true;
    } while (!done);
    worker.join();
    QVERIFY(paints > 1);
    b.Blocks().SetBusy(false);

    // The length changes on the UI thread (as after a load) while the view
    // is not watching; only the refresh comes from elsewhere.
    b.Watchers().StopWatching(v.view.get());
    b.SetContents(std::vector<uint8_t>(16384, 0xFF), zelko::Loaded);
    b.Watchers().Watch(v.view.get());
    std::thread refresher([&] { b.Watchers().NotifyChanged(); });
    refresher.join();
    const int visible = v.view->Layout().VisibleLines(v.view->viewport()->height());
    QTRY_COMPARE(v.view->verticalScrollBar()->maximum(), 16384 / 16 - visible);
}

QTEST_MAIN(HexViewTest)
#include "HexViewTest.moc"
