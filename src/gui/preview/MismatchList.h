// SPDX-License-Identifier: GPL-3.0-or-later
// The differences a failed verify found, one row each (address, the buffer's
// byte, the chip's byte); choosing a row shows and marks that byte in the hex
// view. A self-contained widget: the window decides where it stands.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "core/buffers/MemoryBuffer.h"

class QLabel;
class QTreeWidget;

namespace zelko::gui {

class HexView;

class MismatchList : public QWidget {
    Q_OBJECT
public:
    explicit MismatchList(QWidget* parent = nullptr);

    // The differences kept in detail (the first ones) and how many there were
    // in all; no differences empties the list.
    void SetMismatches(const std::vector<VerifyMismatch>& kept, int total);
    void Clear() { SetMismatches({}, 0); }
    // The view a chosen row jumps in (none: only the signal).
    void SetView(HexView* view);
    HexView* View() const;

    int Rows() const;
    // The texts of row `row`: address, expected, chip.
    QStringList RowTexts(int row) const;
    QString Summary() const;
    // Chooses row `row`, as a click or the arrow keys do.
    void Choose(int row);

    // Texts again in the current language.
    void Retranslate();

    // Wide enough for the summary and the three columns, high enough for
    // every difference kept in detail.
    QSize sizeHint() const override;

signals:
    // A row was chosen: the address of its byte.
    void addressChosen(qint64 address);

private:
    void OnCurrentRow(int row);

    QLabel* summary_;
    QTreeWidget* table_;
    QPointer<HexView> view_;
    std::vector<VerifyMismatch> kept_;
    int total_ = 0;
};

}  // namespace zelko::gui
