// SPDX-License-Identifier: GPL-3.0-or-later
// The firmware update's confirmation: the version the board runs now and the
// version it would get, with "Update" and "Cancel".
#pragma once

#include <QString>
#include "gui/dialogs/DialogKit.h"

class QLabel;

namespace zelko::gui {

class FirmwareUpdateDialog : public SettingsDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 150;

    explicit FirmwareUpdateDialog(QWidget* parent = nullptr);

    // Set by the caller before the dialog runs.
    QString currentVersion;
    QString newVersion;
    // The image that would be sent, when the user chose one (shown with its
    // size); empty for the image that comes with the simulated board.
    QString imageText;

    void Retranslate() override;

protected:
    void InitDialog() override;

private:
    QLabel* current_ = nullptr;
    QLabel* next_ = nullptr;
    QLabel* image_ = nullptr;
};

}  // namespace zelko::gui
