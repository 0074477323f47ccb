// SPDX-License-Identifier: GPL-3.0-or-later
// The Interface Settings dialog: which port the programmer board is on and how
// fast the line runs.
//
// The program numbers its ports 1, 2, ... as the board's documentation does.
// On Linux a number is a name for a device, the settings value Ports/COM<N>:
// beside each number the dialog shows the device it stands for now, and for
// the chosen number the user may pick a serial device that is present (with
// its /dev/serial/by-id name, description, maker and serial number), type a
// path (a pseudo-terminal, say), or choose the simulated board. A device this
// user cannot open says why and what to do about it.
#pragma once

#include <QString>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/link/DeviceAccess.h"
#include "gui/dialogs/DialogKit.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace zelko {
class SettingsStore;
}

namespace zelko::gui {

// One serial device present on the machine.
struct SerialDeviceChoice {
    std::string path;          // /dev/ttyUSB0
    std::string byId;          // its /dev/serial/by-id link, or empty
    std::string description;   // as the system reports them; any may be empty
    std::string manufacturer;
    std::string serialNumber;
};

// Where the dialog learns about the machine's devices; tests give their own.
struct PortEnvironment {
    // The serial devices present.
    std::function<std::vector<SerialDeviceChoice>()> present;
    // The devices the port numbers stand for when nothing is set, in order.
    std::function<std::vector<std::string>()> defaults;
    std::function<DeviceAccess(const std::string&)> access;

    // Qt's list of serial ports, the core's default order and access check.
    static PortEnvironment System();
};

class InterfaceSettingsDialog : public SettingsDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 130;
    // Port buttons by port number 1..13 (13: the number typed beside it).
    static constexpr std::array<int, 13> kPortIds{1056, 1057, 1058, 1059, 1149, 1150, 1151,
                                                  1152, 1153, 1154, 1155, 1156, 1157};
    static constexpr int kFreePortEdit = 3005;
    // Speed buttons for the speed indexes 0..3; index 4 has none.
    static constexpr std::array<int, 4> kSpeedIds{10001, 10002, 10003, 10004};
    // Beyond the template: the device beside each port button (by port number
    // 1..13), and the device chooser for the chosen port.
    static constexpr int kPortDeviceLabelBase = 3300;
    static constexpr int kDeviceGroup = 3020;
    static constexpr int kDeviceChooser = 3021;
    static constexpr int kDeviceStatus = 3022;
    static constexpr int kRescanButton = 3023;

    InterfaceSettingsDialog(SettingsStore& settings, PortEnvironment environment = PortEnvironment::System(),
              QWidget* parent = nullptr);

    // Set by the caller before the dialog runs; the choice after OK.
    int port = 0;
    int speedIndex = 0;

    // The device a port number opens, as it would be with the assignments made
    // so far in the dialog and the devices found when it opened (empty when
    // none).
    std::string DeviceOf(int portNumber) const;
    // Assigns a device to a port number (empty: back to the default device).
    void Assign(int portNumber, const std::string& device);

    void Retranslate() override;

protected:
    void accept() override;

private:
    void InitDialog() override;
    // Looks at the machine's serial devices: when the dialog opens and on Rescan.
    void ScanDevices();
    // The device set for a port number in this dialog or in the settings;
    // empty when the number stands for its default device.
    std::string SetDeviceOf(int portNumber) const;
    // The device a port number stands for when none is set (empty: none).
    std::string DefaultDeviceOf(int portNumber) const;
    DeviceAccess AccessOf(const std::string& device) const;
    // The port number the buttons choose now (13: the typed one).
    int ChosenPort() const;
    void RefreshPortLabels();
    void RefreshChooser();
    void FillChooser();
    void OnChooserActivated(int row);
    void OnChooserTyped();
    QString DeviceText(const std::string& device) const;

    SettingsStore& settings_;
    PortEnvironment env_;
    std::map<int, std::string> assigned_;  // made in this dialog, stored on OK
    std::vector<SerialDeviceChoice> present_;
    std::vector<std::string> defaults_;  // env_.defaults() as last scanned
    std::array<QRadioButton*, 13> portButtons_{};
    std::array<QLabel*, 13> portLabels_{};
    std::array<QRadioButton*, 4> speedButtons_{};
    QLineEdit* freePort_ = nullptr;
    QComboBox* chooser_ = nullptr;
    QLabel* status_ = nullptr;
    QWidget* deviceGroup_ = nullptr;
};

}  // namespace zelko::gui
