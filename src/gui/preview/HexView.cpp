// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/preview/HexView.h"

#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <algorithm>
#include <span>

#include "core/text/Messages.h"
#include "gui/app/GuiKit.h"
#include "gui/preview/HexFindDialog.h"
#include "gui/preview/HexSearch.h"
#include "gui/preview/HexTexts.h"
#include "gui/preview/HexViewAccessible.h"

namespace zelko::gui {
namespace {

const QEvent::Type kRefreshEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Hex digits of the highest address, at least five.
int AddressDigits(int64_t length)
{
    int digits = 5;
    for (int64_t top = length - 1; top >= (int64_t{1} << (4 * digits)); ++digits) {
    }
    return digits;
}

QString AddressText(int64_t address, int digits = 5)
{
    return QStringLiteral("%1").arg(address, digits, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

QColor StateColour(uint8_t state)
{
    switch (state) {
    case Saved: return QColor(0, 0, 128);
    case Programmed: return QColor(0, 80, 220);
    case Verified: return QColor(0, 100, 40);
    case ReadBack: return QColor(175, 110, 0);
    case Failed: return QColor(210, 0, 0);
    case Changed: return QColor(170, 0, 170);
    case Loaded:
    default: return QColor(0, 0, 0);
    }
}

QColor StateBackground(uint8_t state, const QColor& page)
{
    // Red and the read-back ochre look alike to the red-green colour-blind:
    // a failed byte also sits on a tinted cell.
    return state == Failed ? QColor(255, 205, 205) : page;
}

QColor CursorColour()
{
    return QColor(0, 128, 128);
}

QColor MarkColour()
{
    return QColor(0, 0, 160);
}

QString StateName(uint8_t state)
{
    return Tr(text::StateLoaded + std::min<int>(state, Changed));
}

QFont ChooseFixedFont(const QFont& preferred)
{
    if (QFontInfo(preferred).fixedPitch())
        return preferred;
    QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (preferred.pointSizeF() > 0)
        system.setPointSizeF(preferred.pointSizeF());
    if (QFontInfo(system).fixedPitch())
        return system;
    // The system's "fixed" font is not (a theme set it to a proportional one):
    // take a monospaced family that is installed.
    for (const char* family : {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "Noto Mono",
                               "Ubuntu Mono", "Courier New", "FreeMono", "Monospace"}) {
        QFont candidate(QString::fromLatin1(family));
        candidate.setPointSizeF(system.pointSizeF() > 0 ? system.pointSizeF() : 10);
        candidate.setStyleHint(QFont::TypeWriter);
        candidate.setFixedPitch(true);
        if (QFontInfo(candidate).fixedPitch())
            return candidate;
    }
    system.setStyleHint(QFont::TypeWriter);
    system.setFixedPitch(true);
    return system;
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
    InstallHexViewAccessibility();
    // Both views carry 1022; their object names tell them apart.
    setObjectName(buffer.IsEeprom() ? QStringLiteral("previewEeprom") : QStringLiteral("previewFlash"));
    SetControlId(this, kControlId);
    setWindowTitle(buffer.IsEeprom() ? QStringLiteral("Preview Eeprom") : QStringLiteral("Preview Flash"));
    setFrameShape(QFrame::NoFrame);  // the view draws its own frame, thicker with the focus
    setFocusPolicy(Qt::StrongFocus);
    // A view narrower than its rows (a large font, a high scale factor)
    // scrolls sideways, so that the character column can still be reached.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(1);
    viewport()->setCursor(Qt::IBeamCursor);
    // The paint covers every pixel: nothing to erase first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    setFont(ChooseFixedFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)));
    UpdateFontMetrics();
    CreateActions();

    buffer_.Watchers().Watch(this);
    UpdateScrollRange();
    setAccessibleName(AccessibleName());
    setAccessibleDescription(AccessibleDescription());
}

HexView::~HexView()
{
    buffer_.Watchers().StopWatching(this);
}

void HexView::CreateActions()
{
    auto make = [this](const QKeySequence& keys, auto slot) {
        auto* action = new QAction(this);
        action->setShortcut(keys);
        // Only while the view (or its find window) has the focus: the two
        // views of the window each have their own.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        return action;
    };
    goToAction_ = make(QKeySequence(Qt::CTRL | Qt::Key_G), &HexView::AskGoToAddress);
    findAction_ = make(QKeySequence::Find, &HexView::ShowFind);
    // F3 and Shift+F3 on every desktop: some bind Find Next to Ctrl+G, which
    // is Go to here.
    findNextAction_ = make(QKeySequence(Qt::Key_F3), &HexView::FindNext);
    findPreviousAction_ = make(QKeySequence(Qt::SHIFT | Qt::Key_F3), &HexView::FindPrevious);
    charsetAction_ = new QAction(this);
    charsetAction_->setCheckable(true);
    connect(charsetAction_, &QAction::triggered, this, [this](bool on) {
        SetCharacterSet(on ? CharacterSet::Cp1251 : CharacterSet::Ascii);
        emit characterSetChosen(charset_);
    });
    RetranslateActions();
}

void HexView::RetranslateActions()
{
    goToAction_->setText(Tr(text::GoToAddress) + QStringLiteral("..."));
    findAction_->setText(Tr(text::Find) + QStringLiteral("..."));
    findNextAction_->setText(Tr(text::FindNext));
    findPreviousAction_->setText(Tr(text::FindPrevious));
    charsetAction_->setText(Tr(text::Cp1251Characters));
}

void HexView::BufferChanged()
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
    // A shorter buffer keeps the cursor on a byte it has.
    if (cursor_ >= buffer_.Length() && buffer_.Length() > 0 && editMode_ == NotEditing)
        cursor_ = buffer_.Length() - 1;
    if (markEnd_ > buffer_.Length())
        markBegin_ = markEnd_ = 0;
    setAccessibleDescription(AccessibleDescription());
    viewport()->update();
}

void HexView::SetSwapBytes(bool swap)
{
    if (swapBytes_ == swap)
        return;
    swapBytes_ = swap;
    viewport()->update();
}

void HexView::SetCharacterSet(CharacterSet set)
{
    charsetAction_->setChecked(set == CharacterSet::Cp1251);
    if (charset_ == set)
        return;
    charset_ = set;
    viewport()->update();
}

int HexView::FirstRow() const
{
    return verticalScrollBar()->value();
}

int HexView::VisibleRows() const
{
    return Layout().PageRows(viewport()->height());
}

HexLayout HexView::Layout() const
{
    const int addressWidth = AddressDigits(buffer_.Length()) * digitWidth_ + 3;
    return HexLayout(charWidth_, lineHeight_, addressWidth, swapBytes_);
}

QSize HexView::sizeHint() const
{
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Room for the 3-pixel focus frame right of the last grid line.
    return QSize(Layout().ContentWidth() + 3 + bar + 2 * frameWidth(), lineHeight_ * 12 + 4);
}

QSize HexView::minimumSizeHint() const
{
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const HexLayout layout = Layout();
    return QSize(120, layout.HeaderLineY() + layout.LineHeight() + 4 + bar + 2 * frameWidth());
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
    const HexLayout layout = Layout();
    verticalScrollBar()->setRange(0, layout.ScrollMaximum(buffer_.Length(), height));
    // A page is what is in sight, for the keys and the scroll bar's trough.
    verticalScrollBar()->setPageStep(layout.PageRows(height));
    // Sideways in pixels: the rows with the focus frame after the last grid line.
    const int width = viewport()->width();
    QScrollBar* across = horizontalScrollBar();
    across->setRange(0, std::max(0, layout.ContentWidth() + 3 - width));
    across->setPageStep(std::max(1, width));
    across->setSingleStep(std::max(1, layout.CharWidth()));
}

int HexView::LeftEdge() const
{
    return horizontalScrollBar()->value();
}

void HexView::EnsureCellVisible(int64_t cell)
{
    // The byte's hex cell, or its character cell while characters are typed.
    const HexLayout layout = Layout();
    const int column = HexLayout::ColumnOf(cell);
    const QRect hex = layout.HexCell(0, column);
    const QRect chars = layout.CharCell(0, column);
    const QRect wanted = editMode_ == CharacterEdit ? chars : hex;
    QScrollBar* across = horizontalScrollBar();
    // Cells show right of the address column, from x = left + HexGridX() + 1.
    const int width = viewport()->width();
    const int fixed = layout.HexGridX() + 1;
    int left = across->value();
    if (wanted.right() + 2 > left + width)
        left = wanted.right() + 2 - width;
    if (wanted.left() < left + fixed)
        left = wanted.left() - fixed;
    across->setValue(std::clamp(left, 0, across->maximum()));
}

void HexView::EnsureCursorVisible()
{
    QScrollBar* bar = verticalScrollBar();
    const int64_t first = HexLayout::FirstRowShowing(cursor_, bar->value(), VisibleRows());
    bar->setValue(static_cast<int>(std::min<int64_t>(first, bar->maximum())));
    EnsureCellVisible(cursor_);
}

int64_t HexView::AddressAt(int64_t cell) const
{
    return Layout().DisplayIndex(cell, buffer_.Length());
}

void HexView::MoveCursor(CursorMove move)
{
    if (buffer_.Length() <= 0)
        return;
    const int page = VisibleRows();
    const int64_t from = cursor_;
    cursor_ = HexLayout::MoveCursor(cursor_, move, buffer_.Length(), page);
    // A page key turns the page: the cursor keeps its place in the view.
    if (move == CursorMove::PageDown || move == CursorMove::PageUp) {
        QScrollBar* bar = verticalScrollBar();
        const int64_t rows = (cursor_ / HexLayout::kBytesPerRow) - (from / HexLayout::kBytesPerRow);
        bar->setValue(static_cast<int>(std::clamp<int64_t>(bar->value() + rows, 0, bar->maximum())));
    }
    // A half-typed byte stays as typed; the next digit starts a new byte.
    if (editMode_ == HexLowHalf)
        editMode_ = HexHighHalf;
    markBegin_ = markEnd_ = 0;
    EnsureCursorVisible();
    CursorMoved();
    viewport()->update();
}

void HexView::CursorMoved()
{
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, CursorDescription());
        QAccessible::updateAccessibility(&event);
    }
}

bool HexView::GoTo(int64_t address, int64_t length)
{
    if (address < 0 || address >= buffer_.Length())
        return false;
    markBegin_ = address;
    markEnd_ = std::min<int64_t>(address + std::max<int64_t>(length, 1), buffer_.Length());
    // The cell showing `address` (swapping is its own inverse).
    cursor_ = Layout().DisplayIndex(address, buffer_.Length());
    if (editMode_ == HexLowHalf)
        editMode_ = HexHighHalf;
    // The match's last row in sight too, then its first.
    const int64_t lastCell = Layout().DisplayIndex(markEnd_ - 1, buffer_.Length());
    QScrollBar* bar = verticalScrollBar();
    int64_t first = HexLayout::FirstRowShowing(lastCell, bar->value(), VisibleRows());
    first = HexLayout::FirstRowShowing(cursor_, first, VisibleRows());
    bar->setValue(static_cast<int>(std::min<int64_t>(first, bar->maximum())));
    EnsureCellVisible(cursor_);
    CursorMoved();
    viewport()->update();
    return true;
}

QString HexView::GoToAddressText(const QString& typed)
{
    const auto address = ParseAddress(typed);
    if (!address || !GoTo(*address)) {
        return FromCore(Text(text::NoByteAtAddress, typed.trimmed().toUtf8().constData(),
                               static_cast<long long>(std::max(buffer_.Length(), 0))));
    }
    return {};
}

void HexView::AskGoToAddress()
{
    bool ok = false;
    QString typed = AddressText(AddressAt(cursor_));
    for (;;) {
        typed = QInputDialog::getText(this, Tr(text::GoToAddress), Tr(text::AddressPrompt),
                                      QLineEdit::Normal, typed, &ok);
        if (!ok)
            return;
        const QString problem = GoToAddressText(typed);
        if (problem.isEmpty())
            return;
        QMessageBox::warning(this, Tr(text::GoToAddress), problem);
    }
}

bool HexView::Find(const QByteArray& pattern, bool forward)
{
    lastPattern_ = pattern;
    if (pattern.isEmpty() || buffer_.Length() <= 0)
        return false;
    std::unique_lock<std::mutex> lock;
    if (buffer_.Busy())  // a worker is writing the bytes
        lock = std::unique_lock(buffer_.Blocks().ContentMutex());
    const std::span<const uint8_t> data = buffer_.Bytes();
    const std::span<const uint8_t> wanted(reinterpret_cast<const uint8_t*>(pattern.constData()),
                                          static_cast<size_t>(pattern.size()));
    // From the match shown last, or else from the cursor's byte.
    const bool onMatch = markEnd_ > markBegin_;
    const int64_t from = onMatch ? markBegin_ : AddressAt(cursor_) - (forward ? 1 : 0);
    const auto hit = FindBytes(data, wanted, from, forward);
    if (lock)
        lock.unlock();
    if (!hit)
        return false;
    return GoTo(*hit, pattern.size());
}

HexFindDialog* HexView::FindDialog() const
{
    return findDialog_;
}

void HexView::ShowFind()
{
    if (!findDialog_)
        findDialog_ = new HexFindDialog(this);
    findDialog_->show();
    findDialog_->raise();
    findDialog_->activateWindow();
    findDialog_->FocusPattern();
}

void HexView::FindNext()
{
    if (lastPattern_.isEmpty())
        ShowFind();
    else if (findDialog_)
        findDialog_->Search(true);
    else
        Find(lastPattern_, true);
}

void HexView::FindPrevious()
{
    if (lastPattern_.isEmpty())
        ShowFind();
    else if (findDialog_)
        findDialog_->Search(false);
    else
        Find(lastPattern_, false);
}

QString HexView::AccessibleName() const
{
    return Tr(buffer_.IsEeprom() ? text::EepromMemory : text::FlashMemory);
}

QString HexView::AccessibleDescription() const
{
    const std::string file = buffer_.DisplayName();
    return FromCore(Text(text::ViewDescription, static_cast<long long>(std::max(buffer_.Length(), 0)),
                           file.c_str()));
}

QString HexView::CursorDescription() const
{
    const MemoryBuffer& b = buffer_;
    if (b.Length() <= 0 || !b.HasData())
        return {};
    const int64_t d = AddressAt(std::clamp<int64_t>(cursor_, 0, b.Length() - 1));
    if (d >= b.Length())
        return {};
    const QString address = AddressText(d);
    const QString value = HexText(b.Bytes()[static_cast<size_t>(d)]);
    const QString state = StateName(b.States()[static_cast<size_t>(d)]);
    return FromCore(Text(text::ByteAtCursor, address.toUtf8().constData(),
                           value.toUtf8().constData(), state.toUtf8().constData()));
}

QString HexView::VisibleText() const
{
    const MemoryBuffer& b = buffer_;
    QStringList lines;
    const int64_t first = FirstRow();
    const int rows = VisibleRows();
    const HexLayout layout = Layout();
    const int digits = AddressDigits(b.Length());
    const int64_t readable = b.Length();
    for (int r = 0; r < rows; ++r) {
        const int64_t start = (first + r) * HexLayout::kBytesPerRow;
        if (start >= b.Length())
            break;
        QString hex;
        QString chars;
        for (int c = 0; c < HexLayout::kBytesPerRow && start + c < b.Length(); ++c) {
            const int64_t d = layout.DisplayIndex(start + c, b.Length());
            const uint8_t v = d < readable ? b.Bytes()[static_cast<size_t>(d)] : 0xFF;
            hex += QLatin1Char(' ') + HexText(v);
            chars += CharText(v, charset_);
        }
        lines << AddressText(start, digits) + hex + QStringLiteral("  ") + chars;
    }
    return lines.join(QLatin1Char('\n'));
}

bool HexView::event(QEvent* e)
{
    if (e->type() == kRefreshEvent) {
        { std::lock_guard lock(postMutex_); }
        refreshQueued_ = false;
        RefreshNow();
        return true;
    }
    if (e->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(e);
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        // While editing, typed characters belong to the bytes, not to a
        // shortcut of the window that happens to use the same key.
        if (editMode_ != NotEditing && plain && !key->text().isEmpty()) {
            e->accept();
            return true;
        }
        // The moving keys are the view's own, whatever the window binds.
        switch (key->key()) {
        case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
        case Qt::Key_Home: case Qt::Key_End: case Qt::Key_PageUp: case Qt::Key_PageDown:
            if (!(key->modifiers() & (Qt::AltModifier | Qt::MetaModifier))) {
                e->accept();
                return true;
            }
            break;
        default:
            break;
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
        // A font set from outside (a style sheet, a theme) that is not
        // fixed-pitch would break the columns.
        if (!choosingFont_ && !QFontInfo(font()).fixedPitch()) {
            choosingFont_ = true;
            setFont(ChooseFixedFont(font()));
            choosingFont_ = false;
        }
        UpdateFontMetrics();
        UpdateScrollRange();
        updateGeometry();
        viewport()->update();
    } else if (e->type() == QEvent::LanguageChange) {
        RetranslateActions();
        setAccessibleName(AccessibleName());
        setAccessibleDescription(AccessibleDescription());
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
        if (buffer_.Length() > 0) {
            // The address column does not scroll sideways; the bytes do.
            const HexLayout layout = Layout();
            const int x = p.x() > layout.HexGridX() ? p.x() + LeftEdge() : p.x();
            if (auto hit = layout.HitTest(x, p.y(), FirstRow(), buffer_.Length())) {
                editMode_ = hit->mode;
                cursor_ = hit->index;
                markBegin_ = markEnd_ = 0;
                CursorMoved();
            }
        }
        viewport()->update();
        e->accept();
        return;
    }
    if (e->button() == Qt::RightButton) {
        rightClickEndedEditing_ = editMode_ != NotEditing;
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

void HexView::contextMenuEvent(QContextMenuEvent* e)
{
    // The right click that ended editing was only that.
    if (e->reason() == QContextMenuEvent::Mouse && rightClickEndedEditing_) {
        rightClickEndedEditing_ = false;
        e->accept();
        return;
    }
    RetranslateActions();
    QMenu menu(this);
    menu.addAction(goToAction_);
    menu.addAction(findAction_);
    menu.addAction(findNextAction_);
    menu.addAction(findPreviousAction_);
    menu.addSeparator();
    menu.addAction(charsetAction_);
    menu.exec(e->globalPos());
    e->accept();
}

void HexView::keyPressEvent(QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    std::optional<CursorMove> move;
    switch (e->key()) {
    case Qt::Key_Left: move = CursorMove::Left; break;
    case Qt::Key_Right: move = CursorMove::Right; break;
    case Qt::Key_Up: move = CursorMove::Up; break;
    case Qt::Key_Down: move = CursorMove::Down; break;
    case Qt::Key_PageUp: move = CursorMove::PageUp; break;
    case Qt::Key_PageDown: move = CursorMove::PageDown; break;
    case Qt::Key_Home: move = ctrl ? CursorMove::BufferStart : CursorMove::RowStart; break;
    case Qt::Key_End: move = ctrl ? CursorMove::BufferEnd : CursorMove::RowEnd; break;
    default: break;
    }
    if (move) {
        MoveCursor(*move);
    } else if (editMode_ == NotEditing) {
        // Enter starts overwriting the byte at the cursor in hex, as a click
        // on it does; nothing else is typed into a view that is not editing.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && buffer_.Length() > 0 &&
            !buffer_.Busy()) {
            cursor_ = std::clamp<int64_t>(cursor_, 0, buffer_.Length() - 1);
            editMode_ = HexHighHalf;
            EnsureCursorVisible();
            viewport()->update();
        }
    } else if (e->key() == Qt::Key_Escape) {
        editMode_ = NotEditing;
        viewport()->update();
    } else if (!ctrl) {
        for (QChar c : e->text())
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
    if (editMode_ == NotEditing || b.Busy() || !b.HasData() || cursor_ < 0 || cursor_ >= b.Length())
        return;
    const int64_t d = Layout().DisplayIndex(cursor_, b.Length());
    if (d >= b.Length())
        return;
    uint8_t byte = b.Bytes()[static_cast<size_t>(d)];
    const bool last = cursor_ + 1 == b.Length();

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
        const auto value = ByteForCharacter(c, charset_);
        if (!value)
            return;
        byte = *value;
        if (last)
            editMode_ = NotEditing;
        else
            ++cursor_;
        b.MarkModified();
    }
    b.Blocks().WriteBlock(static_cast<size_t>(d), {&byte, 1}, Changed);
    markBegin_ = markEnd_ = 0;
    EnsureCursorVisible();
    CursorMoved();
    viewport()->update();
}

void HexView::paintEvent(QPaintEvent*)
{
    QWidget* port = viewport();
    const int width = port->width();
    const int height = port->height();
    const HexLayout layout = Layout();
    const int h = layout.LineHeight();
    const QColor page = Background();

    QPainter p(port);
    p.fillRect(0, 0, width, height, page);
    p.setFont(font());
    const QColor black(0, 0, 0);
    p.setPen(black);

    // The address column stays in place; the bytes right of it move with the
    // sideways scroll bar (at 0 whenever the rows fit).
    const int left = LeftEdge();
    p.drawLine(0, layout.HeaderLineY(), width - 1, layout.HeaderLineY());
    p.drawLine(layout.HexGridX(), 0, layout.HexGridX(), height - 1);
    p.save();
    p.setClipRect(layout.HexGridX() + 1, 0, std::max(0, width - layout.HexGridX() - 1), height);
    p.translate(-left, 0);
    for (int x : {layout.CharGridX(), layout.EndGridX()})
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

    const int64_t length = buffer_.Length();
    const int64_t first = FirstRow();
    const int rows = layout.PaintedRows(height);
    const int64_t begin = first * HexLayout::kBytesPerRow;
    const int64_t end = std::min<int64_t>(begin + int64_t{rows} * HexLayout::kBytesPerRow, length);

    // Bytes: copy the shown ones out first. While an operation runs the worker
    // writes the buffer block by block under the content lock.
    const bool busy = buffer_.Busy();
    const size_t count = end > begin ? static_cast<size_t>(end - begin) : 0;
    rowBytes_.assign(count, 0xFF);
    rowStates_.assign(count, Loaded);
    if (count > 0) {
        std::unique_lock<std::mutex> lock;
        if (busy)
            lock = std::unique_lock(buffer_.Blocks().ContentMutex());
        const std::span<const uint8_t> bytes = buffer_.Bytes();
        const std::span<const uint8_t> states = buffer_.States();
        for (size_t k = 0; k < count; ++k) {
            const int64_t d = layout.DisplayIndex(begin + static_cast<int64_t>(k), length);
            if (d < length) {
                rowBytes_[k] = bytes[static_cast<size_t>(d)];
                rowStates_[k] = states[static_cast<size_t>(d)];
            }
        }
    }

    const int64_t cursorCell = editMode_ != NotEditing ? cursor_ - begin : -1;
    uint8_t penState = 0xFF;  // none yet
    for (size_t k = 0; k < count; ++k) {
        const int c = static_cast<int>(k % HexLayout::kBytesPerRow);
        const int r = static_cast<int>(k / HexLayout::kBytesPerRow);
        const uint8_t byteState = busy ? uint8_t{Loaded} : rowStates_[k];
        const QColor cellBackground = StateBackground(byteState, page);
        if (cellBackground != page) {
            p.fillRect(layout.HexCell(r, c).adjusted(1, 1, 0, 0), cellBackground);
            p.fillRect(layout.CharCell(r, c).adjusted(0, 1, 0, 0), cellBackground);
        }
        // 0xFE stands for the cursor's colour.
        const uint8_t state =
            !busy && static_cast<int64_t>(k) == cursorCell ? uint8_t{0xFE} : byteState;
        if (state != penState) {
            p.setPen(state == 0xFE ? CursorColour() : StateColour(state));
            penState = state;
        }
        const uint8_t b = rowBytes_[k];
        drawRight(layout.HexCell(r, c), HexText(b), 2 * digitWidth_);
        const QString& ch = CharText(b, charset_);
        drawRight(layout.CharCell(r, c), ch, fm.horizontalAdvance(ch));
    }

    // What Go to or Find showed: outlined, row by row.
    if (markEnd_ > markBegin_ && count > 0) {
        p.setPen(QPen(MarkColour(), 2));
        p.setBrush(Qt::NoBrush);
        for (int r = 0; r * HexLayout::kBytesPerRow < static_cast<int>(count); ++r) {
            int lo = HexLayout::kBytesPerRow, hi = -1;
            for (int c = 0; c < HexLayout::kBytesPerRow; ++c) {
                const int64_t cell = begin + int64_t{r} * HexLayout::kBytesPerRow + c;
                if (cell >= end)
                    break;
                const int64_t d = layout.DisplayIndex(cell, length);
                if (d >= markBegin_ && d < markEnd_)
                    lo = std::min(lo, c), hi = std::max(hi, c);
            }
            if (hi < 0)
                continue;
            p.drawRect(layout.HexCell(r, lo).united(layout.HexCell(r, hi)).adjusted(1, 1, 0, 0));
            p.drawRect(layout.CharCell(r, lo).united(layout.CharCell(r, hi)).adjusted(0, 1, 0, 0));
        }
    }

    // The keys' cursor, while the view has the focus and nothing is edited.
    if (hasFocus_ && editMode_ == NotEditing && cursor_ >= begin && cursor_ < end) {
        const int k = static_cast<int>(cursor_ - begin);
        const int r = k / HexLayout::kBytesPerRow;
        const int c = k % HexLayout::kBytesPerRow;
        p.setPen(QPen(black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(layout.HexCell(r, c).adjusted(0, 0, -1, -1));
        p.drawRect(layout.CharCell(r, c).adjusted(0, 0, -1, -1));
    }
    p.restore();

    // Addresses.
    p.setPen(black);
    for (int r = 0; r < rows; ++r) {
        const int64_t address = (first + r) * HexLayout::kBytesPerRow;
        if (address >= length)
            break;
        const QString text = AddressText(address);
        drawRight(layout.AddressCell(r), text, static_cast<int>(text.size()) * digitWidth_);
    }

    // Frame: thick while the view has the keyboard focus.
    const int frame = hasFocus_ ? 3 : 1;
    p.fillRect(0, 0, width, frame, black);
    p.fillRect(0, height - frame, width, frame, black);
    p.fillRect(0, 0, frame, height, black);
    p.fillRect(width - frame, 0, frame, height, black);
}

}  // namespace zelko::gui
