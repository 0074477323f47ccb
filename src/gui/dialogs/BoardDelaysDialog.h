// SPDX-License-Identifier: GPL-3.0-or-later
// Advanced Board Settings: the four pauses the memory transfers insert, for
// boards or adapters that need more time. Opened by a right double-click on
// the main window; no menu leads here, and its texts are the same in both
// languages.
#pragma once

#include <QDialog>
#include <array>

class QLineEdit;

namespace zelko::gui {

class BoardDelaysDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr std::array<int, 4> kDelayIds{1076, 1077, 1078, 1079};

    // The delays in order: pre-read, page read, page write, post-send (ms).
    explicit BoardDelaysDialog(const std::array<int, 4>& delays, QWidget* parent = nullptr);

    // The edited delays, valid after OK.
    std::array<int, 4> delays{};

protected:
    void accept() override;

private:
    std::array<QLineEdit*, 4> edits_{};
};

}  // namespace zelko::gui
