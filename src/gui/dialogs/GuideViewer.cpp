// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/dialogs/GuideViewer.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "gui/app/GuiKit.h"
#include "gui/preview/HexTexts.h"

namespace zelko::gui {

GuideViewer::GuideViewer(const QString& path, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("guideViewer"));
    setWindowTitle(Tr(text::GuideTitle));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("guideBrowser"));
    // Pages of the guide open here; anything else (web, mail) goes to the
    // desktop, which may or may not have a program for it.
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(true);
    browser_->setSearchPaths({QFileInfo(path).absolutePath()});
    browser_->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    browser_->setAccessibleName(windowTitle());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* back = buttons->addButton(QStringLiteral("<"), QDialogButtonBox::ActionRole);
    back->setObjectName(QStringLiteral("guideBack"));
    back->setEnabled(false);
    back->setToolTip(QStringLiteral("Alt+Left"));
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser_, 1);
    layout->addWidget(buttons);
    const QFontMetrics fm(font());
    resize(fm.averageCharWidth() * 100, fm.height() * 40);
}

}  // namespace zelko::gui
