// SPDX-License-Identifier: GPL-3.0-or-later
// The hex view of one memory buffer: 16 bytes a row as address, hex digits and
// characters, each byte coloured by its state; a click starts overwriting bytes
// in hex or as characters, a right click ends it.
//
// Three parts: the buffer is the model (MemoryBuffer), HexLayout maps
// addresses to cells and back, and paintEvent formats only the rows in sight.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QEvent>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/buffers/MemoryBuffer.h"
#include "gui/preview/HexLayout.h"

namespace zelko::gui {

// The text colour of a byte in each state.
QColor StateColour(uint8_t state);
// The colour of the byte being edited.
QColor CursorColour();

class HexView : public QAbstractScrollArea, public BufferPreview {
    Q_OBJECT

public:
    static constexpr int kControlId = 1022;

    // Shows `buffer` and links it back (buffer.Preview) until destroyed.
    HexView(MemoryBuffer& buffer, QWidget* parent);
    ~HexView() override;

    // The buffer's length or contents changed: new scroll range and a repaint.
    // Any thread may call it; from another thread the work is queued to the
    // view's own thread.
    void Refresh() override;

    // Show and edit the two bytes of every 16-bit word swapped.
    void SetSwapBytes(bool swap);
    bool SwapBytes() const { return swapBytes_; }

    // One typed character applied to the byte at the cursor.
    void EditCharacter(QChar c);

    // 0 not editing, 1/2 next hex digit is the high/low half, 3 characters.
    int EditMode() const { return editMode_; }
    // The cell index being edited (meaningful while EditMode() is not 0).
    int32_t Cursor() const { return cursor_; }
    // The buffer row at the top of the view.
    int FirstRow() const;
    // The geometry in use (font units, address width, swap).
    HexLayout Layout() const;
    MemoryBuffer& Buffer() const { return buffer_; }
    // The page colour behind the bytes.
    QColor Background() const;

    QSize sizeHint() const override;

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

private:
    void RefreshNow();
    void UpdateScrollRange();
    void UpdateFontMetrics();
    void EnsureCursorVisible();

    MemoryBuffer& buffer_;
    bool hasFocus_ = false;
    int charWidth_ = 0;
    int lineHeight_ = 15;
    int digitWidth_ = 0;  // advance of one hex digit
    int ascent_ = 0;
    int32_t cursor_ = 0;
    int editMode_ = NotEditing;
    bool swapBytes_ = false;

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
