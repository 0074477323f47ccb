// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/preview/MismatchList.h"

#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/text/Messages.h"
#include "gui/app/GuiKit.h"
#include "gui/preview/ByteText.h"
#include "gui/preview/HexTexts.h"
#include "gui/preview/HexView.h"

namespace zelko::gui {

// Builds a summary label above a flat, single-selection, three-column table: address, expected
// byte and the chip's byte.
MismatchList::MismatchList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mismatchList"));
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("mismatchSummary"));
    table_ = new QTreeWidget(this);
    table_->setObjectName(QStringLiteral("mismatchTable"));
    table_->setColumnCount(3);
    table_->setRootIsDecorated(false);
    table_->setUniformRowHeights(true);
    table_->setAllColumnsShowFocus(true);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->header()->setStretchLastSection(true);
    table_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A monospace family with the TypeWriter hint, so the hex columns line up even when no family
    // of that name is installed.
    QFont mono = table_->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    table_->setFont(mono);
    // The label's mnemonic moves focus to the table.
    summary_->setBuddy(table_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(summary_);
    layout->addWidget(table_, 1);

    // A null current item becomes row -1, which OnCurrentRow ignores.
    connect(table_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        OnCurrentRow(item ? table_->indexOfTopLevelItem(item) : -1);
    });
    // A click on the row that is already current jumps there again.
    connect(table_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { OnCurrentRow(table_->indexOfTopLevelItem(item)); });
    // Enter or a double click on a row jumps to its address as well.
    connect(table_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { OnCurrentRow(table_->indexOfTopLevelItem(item)); });
    Retranslate();
}

// The total is raised to at least the number of kept rows, so the summary never claims fewer
// differences than it lists: kept 3 with total 0 gives total 3 and the "all differences" text.
void MismatchList::SetMismatches(const std::vector<VerifyMismatch>& kept, int total)
{
    kept_ = kept;
    total_ = std::max(total, static_cast<int>(kept.size()));
    table_->clear();
    for (const VerifyMismatch& m : kept_) {
        auto* item = new QTreeWidgetItem(table_);
        // The address as at least five upper-case hex digits, zero-padded: 0x1A0 becomes "001A0".
        item->setText(0, QStringLiteral("%1").arg(m.address, 5, 16, QLatin1Char('0')).toUpper());
        item->setText(1, HexText(m.expected));
        item->setText(2, HexText(m.actual));
        for (int c = 0; c < 3; ++c)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Updates the summary for the new counts.
    Retranslate();
}

void MismatchList::SetView(HexView* view)
{
    view_ = view;
}

HexView* MismatchList::View() const
{
    return view_;
}

int MismatchList::Rows() const
{
    return table_->topLevelItemCount();
}

QStringList MismatchList::RowTexts(int row) const
{
    const QTreeWidgetItem* item = table_->topLevelItem(row);
    if (!item)
        return {};
    return {item->text(0), item->text(1), item->text(2)};
}

QString MismatchList::Summary() const
{
    return summary_->text();
}

// Making the current item current again emits no change signal, so that case calls OnCurrentRow
// directly; a row outside the table does nothing.
void MismatchList::Choose(int row)
{
    if (QTreeWidgetItem* item = table_->topLevelItem(row)) {
        if (table_->currentItem() == item)
            OnCurrentRow(row);
        else
            table_->setCurrentItem(item);
    }
}

void MismatchList::OnCurrentRow(int row)
{
    // Rows are checked against the kept mismatches, the data behind the table's rows.
    if (row < 0 || row >= static_cast<int>(kept_.size()))
        return;
    const int address = kept_[static_cast<size_t>(row)].address;
    // The signal is emitted even when no view is set, and whether or not GoTo found the byte.
    if (view_)
        view_->GoTo(address);
    emit addressChosen(address);
}

QSize MismatchList::sizeHint() const
{
    const QFontMetrics fm(table_->font());
    const QHeaderView* header = table_->header();
    // Each column as wide as its heading or a few characters more than its
    // widest cell, whichever is more.
    int columns = 0;
    // Each column's width is the wider of its heading and its widest cell, with five hex digits as
    // the minimum cell width, plus three average characters of padding.
    for (int c = 0; c < table_->columnCount(); ++c) {
        const int heading = header->sectionSizeHint(c);
        int cells = fm.horizontalAdvance(QStringLiteral("00000"));
        for (int row = 0; row < table_->topLevelItemCount(); ++row)
            cells = std::max(cells, fm.horizontalAdvance(table_->topLevelItem(row)->text(c)));
        columns += std::max(heading, cells) + 3 * fm.averageCharWidth();
    }
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int frame = 2 * table_->frameWidth();
    const int width = std::max(summary_->sizeHint().width(), columns + bar + frame);
    const int rowHeight = table_->topLevelItemCount() > 0 ? table_->sizeHintForRow(0) : fm.height() + 4;
    // Room for at least kVerifyMismatchesKept rows, so the hint does not shrink when there are
    // fewer mismatches.
    const int rows = static_cast<int>(std::max(kept_.size(), kVerifyMismatchesKept));
    // A negative layout spacing counts as none.
    const int spacing = std::max(0, layout()->spacing());
    const int height = summary_->sizeHint().height() + spacing + header->sizeHint().height() +
                       rows * rowHeight + frame + 2;
    return QSize(width, height);
}

void MismatchList::Retranslate()
{
    table_->setHeaderLabels(
        {Tr(text::AddressHeading), Tr(text::ExpectedHeading), Tr(text::ChipHeading)});
    const int shown = static_cast<int>(kept_.size());
    // "First n of total" when fewer were kept than found, else "all total differences".
    summary_->setText(shown < total_ ? FromCore(Text(text::FirstDifferences, shown, total_))
                                     : FromCore(Text(text::AllDifferences, total_)));
    const QString title = Tr(text::VerifyDifferences);
    setWindowTitle(title);
    table_->setAccessibleName(title);
    // The table's accessible description repeats the summary, so a screen reader hears the counts.
    table_->setAccessibleDescription(summary_->text());
}

}  // namespace zelko::gui
