// SPDX-License-Identifier: GPL-3.0-or-later
// The About box: the program's name and version.
#pragma once

#include <QDialog>

namespace zelko::gui {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace zelko::gui
