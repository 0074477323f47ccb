// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/dialogs/FirmwareUpdateDialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/dialogs/DialogKit.h"

namespace zelko::gui {
namespace {

QLabel* Sunken(int id, QWidget* parent)
{
    auto* l = WithId(new QLabel(parent), id);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("Bootloader 1.0c")) + 12);
    return l;
}

}  // namespace

FirmwareUpdateDialog::FirmwareUpdateDialog(QWidget* parent) : SettingsDialog(parent)
{
    setObjectName(QStringLiteral("FirmwareUpdateDialog"));
    setWindowTitle(QStringLiteral("Self-Program Settings"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* group = WithId(new QGroupBox(QStringLiteral("Firmware version information"), this), 1153);
    auto* grid = new QGridLayout(group);
    grid->addWidget(WithId(new QLabel(QStringLiteral("Current version"), group), 1154), 0, 0);
    current_ = Sunken(1155, group);
    grid->addWidget(current_, 0, 1);
    grid->addWidget(WithId(new QLabel(QStringLiteral("New version"), group), 1156), 1, 0);
    next_ = Sunken(1157, group);
    grid->addWidget(next_, 1, 1);
    image_ = new QLabel(group);
    image_->setObjectName(QStringLiteral("image"));
    image_->setTextFormat(Qt::PlainText);
    image_->setWordWrap(true);
    image_->hide();
    grid->addWidget(image_, 2, 0, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    AddOkCancel(this, buttons, QStringLiteral("Update"), QStringLiteral("Cancel"));

    // Room for an image's path on one or two lines.
    setMinimumWidth(fontMetrics().averageCharWidth() * 52);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
}

void FirmwareUpdateDialog::InitDialog()
{
    Retranslate();
    image_->setText(imageText);
    image_->setVisible(!imageText.isEmpty());
}

void FirmwareUpdateDialog::Retranslate()
{
    TranslateWidgets(this, kDialogId);
    current_->setText(currentVersion);
    next_->setText(newVersion);
}

}  // namespace zelko::gui
