// SPDX-License-Identifier: GPL-3.0-or-later
// Where things sit in the hex view: rows, columns, cells and the way back from
// a point to a byte. No widget here, so the geometry is tested on its own.
//
// Two units come from the font: the cell unit w (average character width + 4)
// and the row height h (character height + 4). The columns, left to right:
//
//   address (width A, normally 3w) | 16 hex cells of 2w | 16 character cells of w
//
// with a one-pixel grid line before each column group and after the last one,
// and a header row of column digits above a horizontal grid line at y = h + 2.
// Byte row r (0 = the first row under the header) spans (r+1)h+2 .. (r+2)h+2.
#pragma once

#include <QRect>
#include <cstdint>
#include <optional>

namespace zelko::gui {

// How typed keys change the byte at the cursor.
enum PreviewEditMode : int {
    NotEditing = 0,
    HexHighHalf = 1,  // the next hex digit is the byte's high half
    HexLowHalf = 2,   // the next hex digit is the byte's low half
    CharacterEdit = 3,
};

// A cursor movement by the keyboard.
enum class CursorMove {
    Left,
    Right,
    Up,
    Down,
    RowStart,     // Home
    RowEnd,       // End
    PageUp,
    PageDown,
    BufferStart,  // Ctrl+Home
    BufferEnd,    // Ctrl+End
};

class HexLayout {
public:
    static constexpr int kBytesPerRow = 16;

    // `addressWidth` 0 means the usual 3w; longer addresses need a wider column.
    HexLayout(int charWidth, int lineHeight, int addressWidth = 0, bool swapBytes = false);

    int CharWidth() const { return w_; }
    int LineHeight() const { return h_; }
    int AddressWidth() const { return a_; }
    bool SwapBytes() const { return swap_; }

    // Rows of a buffer of `length` bytes (the last one may be partial).
    static int64_t LineCount(int64_t length);
    // Whole byte rows that fit under the header in a view `height` pixels high.
    int VisibleLines(int height) const;
    // Rows the paint routine formats (the last may be cut by the bottom edge).
    int PaintedRows(int height) const;
    // Largest first row: 0 when everything fits. Covers every row of the buffer.
    int ScrollMaximum(int64_t length, int height) const;
    // Rows a page key (and a click in the scroll bar's trough) moves: the
    // whole rows in sight, at least one.
    int PageRows(int height) const;

    // Where the cursor at cell index `index` goes; it stays on a byte of a
    // buffer of `length` bytes. `pageRows` is what PageRows() gives.
    static int64_t MoveCursor(int64_t index, CursorMove move, int64_t length, int pageRows);
    // The first row to show so that the row of cell `index` is in sight,
    // scrolling as little as possible from `firstRow`.
    static int64_t FirstRowShowing(int64_t index, int64_t firstRow, int visibleRows);

    // The grid: one horizontal line, three vertical ones.
    int HeaderLineY() const { return h_ + 2; }
    int HexGridX() const { return a_ + 2; }
    int CharGridX() const { return a_ + 32 * w_ + 4; }
    int EndGridX() const { return a_ + 48 * w_ + 6; }
    // Width that shows every column, the last grid line included.
    int ContentWidth() const { return EndGridX() + 1; }

    // Cells by row (relative to the first shown row; -1 is the header) and column 0..15.
    QRect AddressCell(int row) const;
    QRect HexCell(int row, int column) const;
    QRect CharCell(int row, int column) const;

    // The digit shown over a column: with swapped bytes the columns of a word
    // trade places (01 00 03 02 ...).
    int ColumnHeadDigit(int column) const;
    // The buffer index shown (and edited) at cell index i.
    int64_t DisplayIndex(int64_t i, int64_t length) const;

    // A click: the byte cell under (x, y) and the edit mode it starts
    // (HexHighHalf or CharacterEdit); nothing outside the bytes.
    struct Hit {
        int64_t index;
        int mode;
        bool operator==(const Hit&) const = default;
    };
    std::optional<Hit> HitTest(int x, int y, int64_t firstRow, int64_t length) const;

    // The way back: the row of cell index i when `firstRow` is the first shown
    // row (negative or past the bottom when scrolled out), and its column.
    static int64_t RowOf(int64_t index, int64_t firstRow) { return index / kBytesPerRow - firstRow; }
    static int ColumnOf(int64_t index) { return static_cast<int>(index % kBytesPerRow); }

private:
    int w_;
    int h_;
    int a_;
    bool swap_;
};

}  // namespace zelko::gui
