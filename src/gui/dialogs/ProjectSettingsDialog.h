// SPDX-License-Identifier: GPL-3.0-or-later
// The Project Settings dialog: the device, the link options, the reset strobe
// length, the SCK period, the auto-program steps and their lock and fuse bits,
// the serial-number counters and the write-delay overrides of one project.
//
// OK writes straight into the project's settings. Cancel leaves them as they
// were, except that the reset strobe length is rounded up to a length the
// slider offers as soon as the dialog opens, and that Configure... records
// whether the device's lock bits can be read.
#pragma once

#include <array>

#include "core/buffers/ProjectSettings.h"
#include "gui/dialogs/DialogKit.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace zelko {
class Commands;
}

namespace zelko::gui {

class ProjectSettingsDialog : public SettingsDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 138;

    ProjectSettingsDialog(Commands& commands, ProjectSettings& settings, QWidget* parent = nullptr);

    // The device chosen in the list, read on OK.
    int deviceChoice = -1;
    // The lock and fuse bits the auto-program would write, as edited so far.
    LockFuseSettings WorkingLockFuse;

    void Retranslate() override;

    // Opens the lock and fuse bits dialog for the auto-program (button 3).
    // False when refused (another device chosen) or not saved.
    bool ConfigureLockFuse();

protected:
    void accept() override;

private:
    void InitDialog() override;
    void ApplyEnableRules();
    void UpdateStrobeLabel();
    void OnAutoprogramClicked();
    // The typed values, checked in the order the dialog lays them out; false
    // (after the prompt, with the field focused) when one does not pass.
    bool CheckFields();

    Commands& commands_;
    ProjectSettings& settings_;

    QComboBox* deviceCombo_ = nullptr;
    QComboBox* sckCombo_ = nullptr;
    QSlider* strobeSlider_ = nullptr;
    QLabel* strobeLabel_ = nullptr;
    QPushButton* configureButton_ = nullptr;
    QLineEdit* flashAddress_ = nullptr;   // 1068
    QLineEdit* eepromAddress_ = nullptr;  // 1071
    // Delay edits 1143, 1142, 1148, 1150 with their check boxes 1140, 1141,
    // 1147, 1149, and the texts the edits opened with.
    std::array<QLineEdit*, 4> delayEdits_{};
    std::array<QCheckBox*, 4> delayChecks_{};
    std::array<QString, 4> delayOpenTexts_{};
    std::array<int32_t, 4> delayValues_{};
};

}  // namespace zelko::gui
