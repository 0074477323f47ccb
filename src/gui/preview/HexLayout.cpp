// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/preview/HexLayout.h"

#include <algorithm>

namespace zelko::gui {

// Computes all the hex view's geometry from three font units and a swap flag, with no widget
// involved. The constructor keeps the cell width and row height at least 1, so the divisions in
// VisibleLines, PaintedRows and HitTest never divide by zero. It keeps the address width at least
// 3 cell units, so 0 gives the usual 3w. The static helpers handle rows and cursor movement by
// cell index, and DisplayIndex maps a cell to the buffer byte it shows. HitTest runs the cell
// rectangles' arithmetic backwards.
HexLayout::HexLayout(int charWidth, int lineHeight, int addressWidth, bool swapBytes)
    : w_(std::max(charWidth, 1)),
      h_(std::max(lineHeight, 1)),
      a_(std::max(addressWidth, 3 * w_)),
      swap_(swapBytes)
{
}

int64_t HexLayout::LineCount(int64_t length)
{
    // Rounds up: 16 bytes give 1 row, 17 give 2.
    return length <= 0 ? 0 : (length + kBytesPerRow - 1) / kBytesPerRow;
}

int HexLayout::VisibleLines(int height) const
{
    // The header row and 3 pixels of lines come off first; with h = 20, a height of 103 gives (103
    // - 23) / 20 = 4 rows.
    return std::max(0, (height - h_ - 3) / h_);
}

int HexLayout::PaintedRows(int height) const
{
    // Counts a row that is cut off at the bottom; with h = 20, a height of 110 paints 106 / 20 = 5
    // rows, while VisibleLines gives 4.
    return std::max(0, (height - 4) / h_);
}

int HexLayout::ScrollMaximum(int64_t length, int height) const
{
    // No cap on the row count: the last row of a long image must be reachable.
    const int64_t max = LineCount(length) - VisibleLines(height);
    // The scroll bar takes an int, so a huge row count is held at INT32_MAX.
    return static_cast<int>(std::clamp<int64_t>(max, 0, INT32_MAX));
}

int HexLayout::PageRows(int height) const
{
    // At least one row, so a page key always moves even in a view too short for a whole row.
    return std::max(1, VisibleLines(height));
}

int64_t HexLayout::MoveCursor(int64_t index, CursorMove move, int64_t length, int pageRows)
{
    // An empty buffer has no byte to stand on: the cursor goes to 0.
    if (length <= 0)
        return 0;
    const int64_t last = length - 1;
    // An index out of range is first brought back onto the buffer, so each move starts from a real
    // byte.
    index = std::clamp<int64_t>(index, 0, last);
    const int64_t rowStart = index - index % kBytesPerRow;
    const int64_t page = int64_t{std::max(pageRows, 1)} * kBytesPerRow;
    switch (move) {
    case CursorMove::Left: return std::max<int64_t>(index - 1, 0);
    case CursorMove::Right: return std::min(index + 1, last);
    // A row up or down keeps the column; where there is no such row the
    // cursor stays.
    case CursorMove::Up: return index >= kBytesPerRow ? index - kBytesPerRow : index;
    case CursorMove::Down: return index + kBytesPerRow <= last ? index + kBytesPerRow : index;
    case CursorMove::RowStart: return rowStart;
    case CursorMove::RowEnd: return std::min(rowStart + kBytesPerRow - 1, last);
    // A page keeps the column as far as the buffer goes, then ends on its
    // first or last byte.
    case CursorMove::PageUp: return index >= page ? index - page : index % kBytesPerRow;
    case CursorMove::PageDown: {
        if (index + page <= last)
            return index + page;
        // With 40 bytes (last = 39, 39 % 16 = 7), index 10 and a page of 32: 42 > 39, and the same
        // column of the last row, 32 + 10 = 42, is also past the end, so the cursor ends on 39.
        const int64_t sameColumnLastRow = last - last % kBytesPerRow + index % kBytesPerRow;
        return sameColumnLastRow <= last ? sameColumnLastRow : last;
    }
    case CursorMove::BufferStart: return 0;
    case CursorMove::BufferEnd: return last;
    }
    return index;
}

int64_t HexLayout::FirstRowShowing(int64_t index, int64_t firstRow, int visibleRows)
{
    // Moves the view as little as possible; with firstRow 10, 4 visible rows and the cell in row
    // 15, the new first row is 12.
    const int64_t row = std::max<int64_t>(index, 0) / kBytesPerRow;
    const int64_t visible = std::max(visibleRows, 1);
    if (row < firstRow)
        return row;
    if (row >= firstRow + visible)
        return row - visible + 1;
    return firstRow;
}

QRect HexLayout::AddressCell(int row) const
{
    // Row 0 starts at h + 2, just under the header line.
    return QRect(1, h_ + 2 + row * h_, a_ - 1, h_);
}

QRect HexLayout::HexCell(int row, int column) const
{
    if (row < 0)  // the header sits one pixel right of the bytes
        return QRect(a_ + 3 + 2 * column * w_, 0, 2 * w_, h_);
    return QRect(a_ + 2 + 2 * column * w_, (row + 1) * h_ + 2, 2 * w_, h_);
}

QRect HexLayout::CharCell(int row, int column) const
{
    const int left = a_ + 32 * w_;
    if (row < 0)
        return QRect(left + 5 + column * w_, 0, w_, h_);
    return QRect(left + 6 + column * w_, (row + 1) * h_ + 2, w_, h_);
}

int HexLayout::ColumnHeadDigit(int column) const
{
    // XOR 1 swaps each pair of columns: 0 and 1, 2 and 3, and so on.
    return swap_ ? (column ^ 1) : column;
}

int64_t HexLayout::DisplayIndex(int64_t i, int64_t length) const
{
    if (!swap_)
        return i;
    // With 5 bytes, index 4 would pair with 5, which does not exist, so it stays 4.
    const int64_t partner = (i % 2 == 0) ? i + 1 : i - 1;
    // An odd-length buffer has no partner for its last byte: show it in place.
    return partner < length ? partner : i;
}

std::optional<HexLayout::Hit> HexLayout::HitTest(int x, int y, int64_t firstRow,
                                                         int64_t length) const
{
    if (length <= 0 || x < 0 || y < h_ + 2)
        return std::nullopt;
    // (y - 2) / h counts the header as row 0; with h = 20, y = 45 gives 2 - 1 = 1, the second row
    // shown.
    const int64_t base = (firstRow + (y - 2) / h_ - 1) * kBytesPerRow;
    int column = -1;
    int mode = NotEditing;
    // Each hex cell is two units wide. Points between the hex area's edge and the first character
    // cell (a + 32w + 2 to a + 32w + 6) fall in neither branch and miss.
    if (x >= HexGridX() && x < a_ + 32 * w_ + 2) {
        column = (x - HexGridX()) / w_ / 2;
        mode = HexHighHalf;
    } else if (x >= a_ + 32 * w_ + 6) {
        column = (x - a_ - 32 * w_ - 6) / w_;
        mode = CharacterEdit;
    }
    // Rejects columns right of the character cells and cells past the buffer's end on a partial
    // last row.
    if (column < 0 || column >= kBytesPerRow || base < 0 || base + column >= length)
        return std::nullopt;
    return Hit{base + column, mode};
}

}  // namespace zelko::gui
