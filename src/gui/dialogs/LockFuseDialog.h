// SPDX-License-Identifier: GPL-3.0-or-later
// The lock and fuse bits dialog: the lock mode, the fuse bits and the boot lock
// bits of one device by name, with the warning before a setting that can make
// the chip unreachable for a serial programmer.
//
// Two uses. Immediately (Settings > Lock&Fuse Bits): the buttons act on the
// chip, nothing is saved. For the auto-program (Project Settings >
// Configure...): the user edits the project's bits and keeps them with "Close
// and save settings" (result kSaveResult); Chip Erase is not offered.
#pragma once

#include <array>
#include <optional>

#include "core/commands/Result.h"
#include "core/buffers/ProjectSettings.h"
#include "gui/dialogs/DialogKit.h"

class QAbstractButton;
class QGridLayout;
class QLabel;
class QPushButton;
class QRadioButton;

namespace zelko {
class Commands;
struct DeviceRecord;
struct LockFuseTable;
}  // namespace zelko

namespace zelko::gui {

class LockFuseDialog : public SettingsDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 140;
    // The result of "Close and save settings"; every other way out is not saved.
    static constexpr int kSaveResult = 1160;
    // Fuse box ids by fuse index: Low bits 0..7, High, Extended.
    static constexpr std::array<int, 24> kFuseIds{
        1091, 1095, 1096, 1097, 1098, 1099, 1100, 1101, 1110, 1111, 1112, 1113,
        1117, 1118, 1119, 1120, 1102, 1121, 1104, 1122, 1107, 1108, 1109, 1116};
    static constexpr std::array<int, 4> kLockModeIds{1086, 1087, 1088, 1089};
    static constexpr std::array<int, 4> kBootLockIds{1092, 1103, 1093, 1094};
    // Beyond the dialog's template: the byte each fuse column makes.
    static constexpr std::array<int, 3> kByteValueIds{3201, 3202, 3203};
    // What the clock-select fuses of the boxes select, beneath the columns.
    static constexpr int kClockSourceId = 3204;

    LockFuseDialog(Commands& commands, int deviceIndex, const LockFuseSettings& settings,
                 QWidget* parent = nullptr);

    // Set by the caller before the dialog runs.
    bool autoProgramMode = false;
    // What the controls are filled from; follows the chip after every
    // successful Program, Read or erase.
    LockFuseSettings initialSettings;
    // What the controls held at the last data exchange: the dialog's result.
    LockFuseSettings currentSettings;
    // What the chip holds, as read in this session (set by the caller that
    // opened the dialog on a read; follows every Read, Program and erase).
    // A change is judged against it; Program reads the chip first without it.
    std::optional<LockFuseSettings> chipSettings;

    // How the dialog's last command (Program, Read, Verify, erase) ended.
    const Result& LastResult() const { return lastResult_; }

    // Captions in the current language; the check states stay as they are.
    void Retranslate() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void InitDialog() override;
    void RefreshControls();
    void UpdateByteValues();
    void UpdateClockSource();
    // The states the controls hold now.
    LockFuseSettings FromControls() const;
    // Reads the controls into currentSettings; with `validate` the safety
    // question comes first, and a No leaves everything as it was.
    bool DataExchange(bool validate);
    // The guard on writing `planned`: asks (No the default) before a change
    // that can lock a serial programmer out, shows the warnings in the
    // status line. False when the user said No.
    bool GuardConsents(const LockFuseSettings& planned);
    // What the chip holds now, after a read that `read` returned.
    void NoteChipRead(const LockFuseSettings& read);

    void OnProgramBits();
    void OnReadBits();
    void OnVerifyBits();
    void OnEraseChip();
    void OnSaveAndClose();
    void OnOK();

    const DeviceRecord& Device() const;
    const LockFuseTable& Table() const;

    Commands& commands_;
    Result lastResult_;
    int deviceIndex_;
    std::array<QRadioButton*, 4> lockRadios_{};
    std::array<QPushButton*, 24> fuseBoxes_{};
    std::array<QAbstractButton*, 4> bootLockBoxes_{};
    std::array<QLabel*, 3> byteValues_{};
    QLabel* clockSource_ = nullptr;
    QGridLayout* fuseGrid_ = nullptr;
    QPushButton* verifyButton_ = nullptr;
    QPushButton* readButton_ = nullptr;
    QPushButton* eraseButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
};

}  // namespace zelko::gui
