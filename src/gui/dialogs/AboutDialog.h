// SPDX-License-Identifier: GPL-3.0-or-later
// The About box: the program's name and version, a line about it, and two
// link buttons, to the web site and a mail to support.
#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>

namespace zelko::gui {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    // Where the link buttons lead: the web site (control 3007) and a mail to
    // support (3008). Set at build time (ZELKO_HOMEPAGE_URL, ZELKO_SUPPORT_MAIL).
    static QUrl WebSite();
    static QUrl SupportMail();

    // Opens a link; the desktop's handler unless replaced (tests).
    std::function<bool(const QUrl&)> openUrl;
};

}  // namespace zelko::gui
