// SPDX-License-Identifier: GPL-3.0-or-later
// The user guide in a window of the program's own, for a desktop without a
// browser to open it: the HTML page with its contents links, Back, and the
// links that leave the guide handed to the desktop.
#pragma once

#include <QDialog>

class QTextBrowser;

namespace zelko::gui {

class GuideViewer : public QDialog {
    Q_OBJECT
public:
    // Shows the guide `path` (an HTML file); non-modal, deleted on close.
    explicit GuideViewer(const QString& path, QWidget* parent = nullptr);
    QTextBrowser* Browser() const { return browser_; }

private:
    QTextBrowser* browser_;
};

}  // namespace zelko::gui
