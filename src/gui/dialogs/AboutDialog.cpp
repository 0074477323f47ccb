// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/dialogs/AboutDialog.h"

#include <QCommandLinkButton>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/app/GuiKit.h"
#include "gui/preview/HexTexts.h"

#ifndef ZELKO_HOMEPAGE_URL
#define ZELKO_HOMEPAGE_URL "https://zelko.invalid/"
#endif
#ifndef ZELKO_SUPPORT_MAIL
#define ZELKO_SUPPORT_MAIL "maintainers@zelko.invalid"
#endif

namespace zelko::gui {

QUrl AboutDialog::WebSite()
{
    return QUrl(QStringLiteral(ZELKO_HOMEPAGE_URL));
}

QUrl AboutDialog::SupportMail()
{
    return QUrl(QStringLiteral("mailto:") + QStringLiteral(ZELKO_SUPPORT_MAIL));
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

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
    QLabel* line = centred(1127, QString());
    line->setWordWrap(true);

    auto link = [this](int id, const QUrl& url) {
        auto* button = new QCommandLinkButton(this);
        SetControlId(button, id);
        button->setDescription(url.scheme() == QLatin1String("mailto") ? url.path() : url.toString());
        button->setToolTip(url.toString());
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, url] { openUrl(url); });
        return button;
    };
    QCommandLinkButton* site = link(3007, WebSite());
    QCommandLinkButton* mail = link(3008, SupportMail());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    connect(buttons, &QDialogButtonBox::accepted, this, &AboutDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture);
    layout->addWidget(name);
    layout->addWidget(version);
    layout->addWidget(platform);
    layout->addWidget(line);
    layout->addWidget(site);
    layout->addWidget(mail);
    layout->addWidget(buttons);

    TranslateWidgets(this, 132);
    // Texts of this box that the dialog table does not carry.
    line->setText(Tr(text::MakerLine));
    site->setText(Tr(text::WebSite));
    mail->setText(Tr(text::WriteToSupport));
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    setMinimumWidth(fontMetrics().averageCharWidth() * 50);
}

}  // namespace zelko::gui
