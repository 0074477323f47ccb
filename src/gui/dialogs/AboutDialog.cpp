// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/dialogs/AboutDialog.h"

#include <QDialogButtonBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/app/GuiKit.h"

namespace zelko::gui {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    auto* picture = new QLabel(this);
    picture->setPixmap(QIcon(QStringLiteral(":/zelko/zelko.svg")).pixmap(64, 64));
    picture->setAlignment(Qt::AlignCenter);
    auto centred = [this](int id, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setAlignment(Qt::AlignCenter);
        SetControlId(l, id);
        return l;
    };
    QLabel* name = centred(1104, QStringLiteral("ZELKO Software"));
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    name->setFont(bold);
    QLabel* version = centred(1107, QStringLiteral("Version %1").arg(QStringLiteral(ZELKO_VERSION)));
    QLabel* platform = centred(1105, QStringLiteral("For Linux, 64 bit"));
    QLabel* line = centred(1127, QStringLiteral("Programs AVR and AT89S chips through a ZI1 board, "
                                                "on the bench and on the line."));
    line->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    connect(buttons, &QDialogButtonBox::accepted, this, &AboutDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture);
    layout->addWidget(name);
    layout->addWidget(version);
    layout->addWidget(platform);
    layout->addWidget(line);
    layout->addWidget(buttons);

    TranslateWidgets(this, 132);
    setMinimumWidth(fontMetrics().averageCharWidth() * 50);
}

}  // namespace zelko::gui
