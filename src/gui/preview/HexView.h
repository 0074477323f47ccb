// SPDX-License-Identifier: GPL-3.0-or-later
// The hex view of one memory buffer: 16 bytes a row as address, hex digits and
// characters, each byte coloured by its state; a click starts overwriting bytes
// in hex or as characters, a right click or Escape ends it. The keyboard moves
// a cursor (arrows, Home/End, Page Up/Down by the rows in sight), Ctrl+G goes
// to an address and Ctrl+F finds bytes or text.
//
// Three parts: the buffer is the model (MemoryBuffer), HexLayout maps
// addresses to cells and back, and paintEvent formats only the rows in sight.
#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QColor>
#include <QEvent>
#include <QFont>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/buffers/MemoryBuffer.h"
#include "gui/preview/ByteText.h"
#include "gui/preview/HexLayout.h"

class QAction;

namespace zelko::gui {

class HexFindDialog;

// The text colour of a byte in each state. Programmed, verified, read back and
// failed differ in lightness as well as in hue, so that they stay apart for
// the colour-blind too.
QColor StateColour(uint8_t state);
// The cell colour behind a byte in each state: the page's, except behind a
// failed byte.
QColor StateBackground(uint8_t state, const QColor& page);
// The colour of the byte being edited.
QColor CursorColour();
// The outline around the bytes that Go to or Find showed.
QColor MarkColour();
// The translated name of a byte state ("verified").
QString StateName(uint8_t state);

// A fixed-pitch font of the size of `preferred`: `preferred` itself when it
// is fixed-pitch, else the first installed monospaced family.
QFont ChooseFixedFont(const QFont& preferred);

class HexView : public QAbstractScrollArea, public BufferObserver {
    Q_OBJECT

public:
    static constexpr int kControlId = 1022;

    // Shows `buffer` and watches it for changes until destroyed.
    HexView(MemoryBuffer& buffer, QWidget* parent);
    ~HexView() override;

    // The buffer changed (its length, bytes, states or names): new scroll
    // range and a repaint. The buffer calls it on the thread that changed it;
    // from another thread the work is queued to the view's own thread.
    void BufferChanged() override;

    // Show and edit the two bytes of every 16-bit word swapped.
    void SetSwapBytes(bool swap);
    bool SwapBytes() const { return swapBytes_; }

    // How the character column reads bytes (ASCII unless chosen otherwise).
    void SetCharacterSet(CharacterSet set);
    CharacterSet Characters() const { return charset_; }

    // One typed character applied to the byte at the cursor.
    void EditCharacter(QChar c);

    // 0 not editing, 1/2 next hex digit is the high/low half, 3 characters.
    int EditMode() const { return editMode_; }
    // The cell index of the cursor: the byte being edited while EditMode() is
    // not 0, the byte the keys move from otherwise.
    int64_t Cursor() const { return cursor_; }
    // The buffer row at the top of the view.
    int FirstRow() const;
    // How far the bytes are scrolled sideways, in pixels (the address column
    // stays in place).
    int LeftEdge() const;
    // Whole rows in sight, and what a page key moves.
    int VisibleRows() const;
    // The geometry in use (font units, address width, swap).
    HexLayout Layout() const;
    MemoryBuffer& Buffer() const { return buffer_; }
    // The page colour behind the bytes.
    QColor Background() const;

    // Shows the byte at buffer address `address` (and the `length` bytes from
    // there) outlined, with the cursor on it; false when there is no such byte.
    bool GoTo(int64_t address, int64_t length = 1);
    // The bytes Go to or Find outlined: [begin, end) in buffer addresses.
    int64_t MarkBegin() const { return markBegin_; }
    int64_t MarkEnd() const { return markEnd_; }

    // Go to address as typed ("1A0", "0x1A0"): empty when done, else the
    // reason it could not be.
    QString GoToAddressText(const QString& typed);
    // Finds `pattern` after (or before) the cursor, round the ends; shows the
    // match and returns true, or false when it is nowhere.
    bool Find(const QByteArray& pattern, bool forward);
    // The last pattern searched for, for Find Next/Previous.
    QByteArray LastPattern() const { return lastPattern_; }

    // What the view says to a screen reader: the byte at the cursor ("Address
    // 00010, value 3F, verified"), and the rows in sight as text.
    QString CursorDescription() const;
    QString VisibleText() const;
    // The accessible name ("Flash memory") and description in the current
    // language.
    QString AccessibleName() const;
    QString AccessibleDescription() const;

    // The view's own commands (also in its context menu).
    QAction* GoToAction() const { return goToAction_; }
    QAction* FindAction() const { return findAction_; }
    QAction* FindNextAction() const { return findNextAction_; }
    QAction* FindPreviousAction() const { return findPreviousAction_; }
    QAction* CharacterSetAction() const { return charsetAction_; }
    // The find window, once opened.
    HexFindDialog* FindDialog() const;

    QSize sizeHint() const override;
    // The view may be small, it scrolls both ways: the header and one row,
    // above the sideways scroll bar.
    QSize minimumSizeHint() const override;

signals:
    // The user chose another character set in the context menu.
    void characterSetChosen(zelko::gui::CharacterSet set);

public slots:
    void AskGoToAddress();
    void ShowFind();
    void FindNext();
    void FindPrevious();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void RefreshNow();
    void UpdateScrollRange();
    void UpdateFontMetrics();
    void EnsureCursorVisible();
    // Scrolls sideways so that the cell of `cell` is in sight.
    void EnsureCellVisible(int64_t cell);
    void MoveCursor(CursorMove move);
    void CursorMoved();
    void CreateActions();
    void RetranslateActions();
    // The buffer address shown at cell `cell`.
    int64_t AddressAt(int64_t cell) const;

    MemoryBuffer& buffer_;
    bool hasFocus_ = false;
    int charWidth_ = 0;
    int lineHeight_ = 15;
    int digitWidth_ = 0;  // advance of one hex digit
    int ascent_ = 0;
    int64_t cursor_ = 0;
    int editMode_ = NotEditing;
    bool swapBytes_ = false;
    CharacterSet charset_ = CharacterSet::Ascii;
    int64_t markBegin_ = 0;
    int64_t markEnd_ = 0;
    QByteArray lastPattern_;
    // A right click that ended editing opens no menu.
    bool rightClickEndedEditing_ = false;
    bool choosingFont_ = false;

    QAction* goToAction_ = nullptr;
    QAction* findAction_ = nullptr;
    QAction* findNextAction_ = nullptr;
    QAction* findPreviousAction_ = nullptr;
    QAction* charsetAction_ = nullptr;
    QPointer<HexFindDialog> findDialog_;

    // Coalesces refreshes queued from other threads into one event.
    std::atomic<bool> refreshQueued_{false};
    // Held while a refresh is posted and taken by its handler: Qt's own queue
    // lock is invisible to the thread sanitizer, this one is not.
    std::mutex postMutex_;

    // The shown rows' bytes and states, copied out of the buffer per paint.
    std::vector<uint8_t> rowBytes_;
    std::vector<uint8_t> rowStates_;
};

}  // namespace zelko::gui
