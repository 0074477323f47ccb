// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/preview/HexView.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <algorithm>

#include "gui/app/GuiKit.h"
#include "gui/preview/ByteText.h"

namespace zelko::gui {
namespace {

const QEvent::Type kRefreshEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Rows scrolled by the scroll bar's page area.
constexpr int kPageRows = 16;

// Hex digits of the highest address, at least five.
int AddressDigits(int64_t length)
{
    int digits = 5;
    for (int64_t top = length - 1; top >= (int64_t{1} << (4 * digits)); ++digits) {
    }
    return digits;
}

}  // namespace

QColor StateColour(uint8_t state)
{
    switch (state) {
    case Saved: return QColor(0, 0, 128);
    case Programmed: return QColor(0, 0, 255);
    case Verified: return QColor(0, 128, 0);
    case ReadBack: return QColor(0, 96, 0);
    case Failed: return QColor(255, 0, 0);
    case Changed: return QColor(255, 0, 255);
    case Loaded:
    default: return QColor(0, 0, 0);
    }
}

QColor CursorColour()
{
    return QColor(0, 128, 128);
}

QColor HexView::Background() const
{
    // The state colours are dark: under a dark theme keep a light page.
    const QColor base = palette().color(QPalette::Base);
    return base.lightness() >= 160 ? base : QColor(255, 255, 255);
}

HexView::HexView(MemoryBuffer& buffer, QWidget* parent)
    : QAbstractScrollArea(parent), buffer_(buffer)
{
    // Both views carry 1022; their object names tell them apart.
    setObjectName(buffer.IsEeprom ? QStringLiteral("previewEeprom") : QStringLiteral("previewFlash"));
    SetControlId(this, kControlId);
    setWindowTitle(buffer.IsEeprom ? QStringLiteral("Preview Eeprom") : QStringLiteral("Preview Flash"));
    setFrameShape(QFrame::NoFrame);  // the view draws its own frame, thicker with the focus
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setPageStep(kPageRows);
    viewport()->setCursor(Qt::IBeamCursor);
    // The paint covers every pixel: nothing to erase first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    UpdateFontMetrics();

    buffer_.Preview = this;
    UpdateScrollRange();
}

HexView::~HexView()
{
    if (buffer_.Preview == this)
        buffer_.Preview = nullptr;
}

void HexView::Refresh()
{
    if (QThread::currentThread() == thread()) {
        RefreshNow();
        return;
    }
    if (refreshQueued_.exchange(true))
        return;  // one is on its way already
    std::lock_guard lock(postMutex_);
    QCoreApplication::postEvent(this, new QEvent(kRefreshEvent));
}

void HexView::RefreshNow()
{
    UpdateScrollRange();
    viewport()->update();
}

void HexView::SetSwapBytes(bool swap)
{
    if (swapBytes_ == swap)
        return;
    swapBytes_ = swap;
    viewport()->update();
}

int HexView::FirstRow() const
{
    return verticalScrollBar()->value();
}

HexLayout HexView::Layout() const
{
    const int addressWidth = AddressDigits(buffer_.Length) * digitWidth_ + 3;
    return HexLayout(charWidth_, lineHeight_, addressWidth, swapBytes_);
}

QSize HexView::sizeHint() const
{
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Room for the 3-pixel focus frame right of the last grid line.
    return QSize(Layout().ContentWidth() + 3 + bar + 2 * frameWidth(), lineHeight_ * 12 + 4);
}

void HexView::UpdateFontMetrics()
{
    const QFontMetrics fm(font());
    charWidth_ = fm.averageCharWidth() + 4;
    lineHeight_ = fm.height() + 4;
    digitWidth_ = fm.horizontalAdvance(QStringLiteral("0"));
    ascent_ = fm.ascent();
}

void HexView::UpdateScrollRange()
{
    const int height = viewport()->height();
    verticalScrollBar()->setRange(0, Layout().ScrollMaximum(buffer_.Length, height));
}

void HexView::EnsureCursorVisible()
{
    const int visible = std::max(1, Layout().VisibleLines(viewport()->height()));
    const int row = static_cast<int>(cursor_ / HexLayout::kBytesPerRow);
    QScrollBar* bar = verticalScrollBar();
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + visible)
        bar->setValue(row - visible + 1);
}

bool HexView::event(QEvent* e)
{
    if (e->type() == kRefreshEvent) {
        { std::lock_guard lock(postMutex_); }
        refreshQueued_ = false;
        RefreshNow();
        return true;
    }
    if (e->type() == QEvent::ShortcutOverride && editMode_ != NotEditing) {
        // While editing, typed characters belong to the bytes, not to a
        // shortcut of the window that happens to use the same key.
        auto* key = static_cast<QKeyEvent*>(e);
        if (!key->text().isEmpty() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

void HexView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollRange();
}

void HexView::changeEvent(QEvent* e)
{
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        UpdateFontMetrics();
        UpdateScrollRange();
        updateGeometry();
        viewport()->update();
    }
}

void HexView::scrollContentsBy(int, int)
{
    // Rows are repainted, not moved: the header stays where it is.
    viewport()->update();
}

void HexView::focusInEvent(QFocusEvent* e)
{
    hasFocus_ = true;
    viewport()->update();
    QAbstractScrollArea::focusInEvent(e);
}

void HexView::focusOutEvent(QFocusEvent* e)
{
    hasFocus_ = false;
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(e);
}

void HexView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        const QPoint p = e->position().toPoint();
        if (buffer_.Length > 0) {
            if (auto hit = Layout().HitTest(p.x(), p.y(), FirstRow(), buffer_.Length)) {
                editMode_ = hit->mode;
                cursor_ = static_cast<int32_t>(hit->index);
            }
        }
        viewport()->update();
        e->accept();
        return;
    }
    if (e->button() == Qt::RightButton) {
        if (editMode_ != NotEditing) {
            editMode_ = NotEditing;
            viewport()->update();
        }
        e->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(e);
}

void HexView::mouseReleaseEvent(QMouseEvent* e)
{
    // Clicks are complete on the press; the release belongs to the view too.
    e->accept();
}

void HexView::keyPressEvent(QKeyEvent* e)
{
    const QString text = e->text();
    if (text.isEmpty()) {
        // Arrows and page keys scroll the view.
        QAbstractScrollArea::keyPressEvent(e);
    } else {
        for (QChar c : text)
            EditCharacter(c);
    }
    // Every key ends here: Enter must not press the window's default button,
    // nor Escape close anything.
    e->accept();
}

void HexView::EditCharacter(QChar c)
{
    MemoryBuffer& b = buffer_;
    // An operation owns a busy buffer's bytes; a closed buffer has none.
    if (editMode_ == NotEditing || b.Busy || !b.HasData() || cursor_ < 0 || cursor_ >= b.Length)
        return;
    const int64_t d = Layout().DisplayIndex(cursor_, b.Length);
    if (d >= static_cast<int64_t>(b.Data.size()) || d >= static_cast<int64_t>(b.States.size()))
        return;
    uint8_t& byte = b.Data[static_cast<size_t>(d)];
    const bool last = cursor_ + 1 == b.Length;

    if (editMode_ == HexHighHalf || editMode_ == HexLowHalf) {
        const auto digit = HexDigitValue(c);
        if (!digit)
            return;
        b.MarkModified();
        if (editMode_ == HexHighHalf) {
            byte = static_cast<uint8_t>((*digit << 4) | (byte & 0x0F));
            editMode_ = HexLowHalf;
        } else {
            byte = static_cast<uint8_t>((byte & 0xF0) | *digit);
            if (last) {
                editMode_ = NotEditing;
            } else {
                ++cursor_;
                editMode_ = HexHighHalf;
            }
        }
    } else {
        const auto value = ByteForCharacter(c);
        if (!value)
            return;
        byte = *value;
        if (last)
            editMode_ = NotEditing;
        else
            ++cursor_;
        b.MarkModified();
    }
    b.States[static_cast<size_t>(d)] = Changed;
    EnsureCursorVisible();
    viewport()->update();
}

void HexView::paintEvent(QPaintEvent*)
{
    QWidget* port = viewport();
    const int width = port->width();
    const int height = port->height();
    const HexLayout layout = Layout();
    const int h = layout.LineHeight();

    QPainter p(port);
    p.fillRect(0, 0, width, height, Background());
    p.setFont(font());
    const QColor black(0, 0, 0);
    p.setPen(black);

    // Grid.
    p.drawLine(0, layout.HeaderLineY(), width - 1, layout.HeaderLineY());
    for (int x : {layout.HexGridX(), layout.CharGridX(), layout.EndGridX()})
        p.drawLine(x, 0, x, height - 1);

    // Every text sits right-aligned in its cell, vertically centred. The font
    // is fixed-pitch, so positions come from the advance, not from a layout.
    const QFontMetrics fm(font());
    const int baseline = (h - fm.height()) / 2 + ascent_;
    auto drawRight = [&](const QRect& cell, const QString& text, int advance) {
        p.drawText(cell.x() + cell.width() - advance, cell.y() + baseline, text);
    };

    // Header: column digits.
    for (int c = 0; c < HexLayout::kBytesPerRow; ++c) {
        const uint8_t digit = static_cast<uint8_t>(layout.ColumnHeadDigit(c));
        drawRight(layout.HexCell(-1, c), HexText(digit), 2 * digitWidth_);
        const QString head = HexText(digit).right(1);
        drawRight(layout.CharCell(-1, c), head, digitWidth_);
    }

    const int64_t length = buffer_.Length;
    const int64_t first = FirstRow();
    const int rows = layout.PaintedRows(height);
    const int64_t begin = first * HexLayout::kBytesPerRow;
    const int64_t end = std::min<int64_t>(begin + int64_t{rows} * HexLayout::kBytesPerRow, length);

    // Addresses.
    for (int r = 0; r < rows; ++r) {
        const int64_t address = (first + r) * HexLayout::kBytesPerRow;
        if (address >= length)
            break;
        const QString text = QStringLiteral("%1").arg(address, 5, 16, QLatin1Char('0')).toUpper();
        drawRight(layout.AddressCell(r), text, static_cast<int>(text.size()) * digitWidth_);
    }

    // Bytes: copy the shown ones out first. While an operation runs the worker
    // writes the buffer block by block under the content lock.
    const bool busy = buffer_.Busy;
    const size_t count = end > begin ? static_cast<size_t>(end - begin) : 0;
    rowBytes_.assign(count, 0xFF);
    rowStates_.assign(count, Loaded);
    if (count > 0) {
        std::unique_lock<std::mutex> lock;
        if (busy)
            lock = std::unique_lock(BufferContentMutex());
        const int64_t readable = std::min<int64_t>(
            length, static_cast<int64_t>(std::min(buffer_.Data.size(), buffer_.States.size())));
        for (size_t k = 0; k < count; ++k) {
            const int64_t d = layout.DisplayIndex(begin + static_cast<int64_t>(k), length);
            if (d < readable) {
                rowBytes_[k] = buffer_.Data[static_cast<size_t>(d)];
                rowStates_[k] = buffer_.States[static_cast<size_t>(d)];
            }
        }
    }

    const int64_t cursorCell = editMode_ != NotEditing ? cursor_ - begin : -1;
    uint8_t penState = 0xFF;  // none yet
    for (size_t k = 0; k < count; ++k) {
        const int c = static_cast<int>(k % HexLayout::kBytesPerRow);
        const int r = static_cast<int>(k / HexLayout::kBytesPerRow);
        // 0xFE stands for the cursor's colour.
        const uint8_t state = busy ? uint8_t{Loaded}
                              : static_cast<int64_t>(k) == cursorCell ? uint8_t{0xFE}
                                                                      : rowStates_[k];
        if (state != penState) {
            p.setPen(state == 0xFE ? CursorColour() : StateColour(state));
            penState = state;
        }
        const uint8_t b = rowBytes_[k];
        drawRight(layout.HexCell(r, c), HexText(b), 2 * digitWidth_);
        const QString& ch = CharText(b);
        drawRight(layout.CharCell(r, c), ch, fm.horizontalAdvance(ch));
    }

    // Frame: thick while the view has the keyboard focus.
    const int frame = hasFocus_ ? 3 : 1;
    p.fillRect(0, 0, width, frame, black);
    p.fillRect(0, height - frame, width, frame, black);
    p.fillRect(0, 0, frame, height, black);
    p.fillRect(width - frame, 0, frame, height, black);
}

}  // namespace zelko::gui
