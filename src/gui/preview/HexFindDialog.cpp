// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/preview/HexFindDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/text/Messages.h"
#include "gui/app/GuiKit.h"
#include "gui/preview/HexSearch.h"
#include "gui/preview/HexTexts.h"
#include "gui/preview/HexView.h"

namespace zelko::gui {

// Builds the hex view's find window and turns what is typed into a byte pattern for the view's
// search. Both buttons and the view's F3 keys lead to Search, which parses the text as hex bytes
// or as text in the view's current character set, then hands the bytes to the view's Find. The
// view keeps the pattern and the shown match, so each later search goes on from that match. The
// problem label says why the last search failed; a successful search clears it, and so does
// editing the pattern.
HexFindDialog::HexFindDialog(HexView* view) : QDialog(view), view_(view)
{
    setObjectName(QStringLiteral("hexFind"));
    setWindowTitle(Tr(text::Find) + QStringLiteral(" - ") + view->AccessibleName());
    pattern_ = new QLineEdit(this);
    pattern_->setObjectName(QStringLiteral("findPattern"));
    pattern_->setAccessibleName(Tr(text::Find));
    hex_ = new QRadioButton(Tr(text::HexBytes), this);
    text_ = new QRadioButton(Tr(text::TextKind), this);
    // Hex is the starting kind, so a pattern such as "0C 94" works without choosing anything.
    hex_->setChecked(true);
    next_ = new QPushButton(Tr(text::FindNext), this);
    previous_ = new QPushButton(Tr(text::FindPrevious), this);
    // Enter in the pattern line presses Find Next.
    next_->setDefault(true);
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("findProblem"));
    problem_->setWordWrap(true);
    // A screen reader hears "not found" as it appears.
    problem_->setAccessibleName(Tr(text::Find));

    auto* kinds = new QHBoxLayout;
    kinds->addWidget(hex_);
    kinds->addWidget(text_);
    kinds->addStretch();
    auto* buttons = new QDialogButtonBox(Qt::Horizontal, this);
    buttons->addButton(previous_, QDialogButtonBox::ActionRole);
    buttons->addButton(next_, QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pattern_);
    layout->addLayout(kinds);
    layout->addWidget(problem_);
    layout->addWidget(buttons);

    connect(next_, &QPushButton::clicked, this, [this] { Search(true); });
    connect(previous_, &QPushButton::clicked, this, [this] { Search(false); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    // Only edits by the user clear the message; textEdited is not emitted when the text is set by
    // code.
    connect(pattern_, &QLineEdit::textEdited, problem_, &QLabel::clear);
    // The view's Find Next/Previous keys work here too.
    addAction(view->FindNextAction());
    addAction(view->FindPreviousAction());
    // About 48 average characters wide, so a long hex pattern stays readable.
    setMinimumWidth(fontMetrics().averageCharWidth() * 48);
}

void HexFindDialog::FocusPattern()
{
    pattern_->setFocus(Qt::OtherFocusReason);
    pattern_->selectAll();
}

QString HexFindDialog::Problem() const
{
    return problem_->text();
}

bool HexFindDialog::Search(bool forward)
{
    const QString typed = pattern_->text();
    // In text mode the view's character set at the time of the search decides the bytes, so
    // switching sets between searches changes what is looked for.
    std::optional<QByteArray> bytes =
        hex_->isChecked() ? ParseHexBytes(typed) : BytesForText(typed, view_->Characters());
    // An empty result counts as no pattern too; the message depends on the chosen kind, not on
    // which parser failed.
    if (!bytes || bytes->isEmpty()) {
        problem_->setText(hex_->isChecked() ? Tr(text::NotHexBytes)
                                            : FromCore(Text(text::NoByteForCharacter,
                                                              typed.toUtf8().constData())));
        return false;
    }
    // Find also moves the cursor and outlines the match, so a repeat search starts from there.
    if (!view_->Find(*bytes, forward)) {
        problem_->setText(FromCore(Text(text::NotFound, typed.toUtf8().constData())));
        return false;
    }
    problem_->clear();
    return true;
}

}  // namespace zelko::gui
