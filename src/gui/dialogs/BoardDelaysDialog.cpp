// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/dialogs/BoardDelaysDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/link/DeviceAccess.h"
#include "gui/dialogs/DialogKit.h"

namespace zelko::gui {

BoardDelaysDialog::BoardDelaysDialog(const std::array<int, 4>& delays, QWidget* parent)
    : QDialog(parent), delays(delays)
{
    setObjectName(QStringLiteral("BoardDelaysDialog"));
    setWindowTitle(QStringLiteral("Advanced Board Settings"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* warning = new QLabel(
        QStringLiteral("WARNING: This window is provided to be used by advanced users/programmers "
                       "only. Changing this delays to large values may degrade perfomance."),
        this);
    warning->setWordWrap(true);

    static const char* const kLabels[] = {"Pre-read delay", "Page read delay", "Page write delay",
                                          "Post-send delay"};
    auto* grid = new QGridLayout;
    for (size_t i = 0; i < edits_.size(); ++i) {
        const int row = static_cast<int>(i);
        auto* label = new QLabel(QString::fromUtf8(kLabels[i]), this);
        edits_[i] = WithId(new QLineEdit(QString::number(delays[i]), this), kDelayIds[i]);
        edits_[i]->setFixedWidth(edits_[i]->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 10);
        label->setBuddy(edits_[i]);
        grid->addWidget(label, row, 0);
        grid->addWidget(edits_[i], row, 1);
        grid->addWidget(new QLabel(QStringLiteral("ms"), this), row, 2);
    }
    grid->setColumnStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    AddOkCancel(this, buttons, QStringLiteral("OK"), QStringLiteral("Cancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(warning);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(sizeHint().width() * 3 / 2, sizeHint().height());
}

void BoardDelaysDialog::accept()
{
    std::array<int, 4> values{};
    for (size_t i = 0; i < edits_.size(); ++i) {
        const std::optional<int32_t> v = ReadIntField(edits_[i], {kBoardDelayMin, kBoardDelayMax});
        if (!v)
            return;
        values[i] = *v;
    }
    delays = values;
    QDialog::accept();
}

}  // namespace zelko::gui
