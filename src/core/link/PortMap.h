// SPDX-License-Identifier: GPL-3.0-or-later
// Which device a port number opens. Port N opens the device named by the
// settings value Ports/COM<N> (a path such as /dev/ttyUSB0 or /dev/pts/7, or
// "sim" / "sim:NAME" for the built-in simulator).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/link/Transport.h"

namespace zelko {

// Makes the built-in simulator's transport. `spec` is "sim" or "sim:NAME";
// `selectedDevice` is the device index selected in the program (the chip of a
// plain "sim"). The simulator library registers itself once at start-up, for
// the whole process; the core does not link it.
using SimTransportFactory =
    std::function<std::unique_ptr<Transport>(const std::string& spec, int selectedDevice)>;

void RegisterSimTransportFactory(SimTransportFactory factory);
const SimTransportFactory& SimFactory();

// The device the settings give port N: the value Ports/COM<N>, else the N-th
// entry of DefaultSerialDevices(); empty when there is none, and when the
// settings file is there but cannot be read.
std::string SettingsPortDevice(int portNumber);

// The serial devices present, in the order of the default port numbers:
// /dev/ttyUSB*, then /dev/ttyACM*, then /dev/ttyS*, each by its number.
std::vector<std::string> DefaultSerialDevices();

// Whether a device name stands for the built-in simulator ("sim" or "sim:...").
bool IsSimPortName(const std::string& device);

// The transport for a device: the simulator for "sim" / "sim:NAME", else a
// serial device path. nullptr (with `error` set) when it cannot be made.
std::unique_ptr<Transport> MakePortTransport(const std::string& device, int selectedDevice,
                                             std::string& error);

// Which device each port number opens for one front end: its own overrides
// (zelko-cli --port PATH), else what the settings give. Each front end (and
// each board of a gang run, and each test) has its own; it is used on the
// thread of the commands that own it.
class PortMap {
public:
    // An in-memory value of Ports/COM<N> for this map only, ahead of the
    // settings; an empty device removes it.
    void Override(int portNumber, const std::string& device);

    // The device port N opens: the override, else SettingsPortDevice(N).
    std::string Device(int portNumber) const;

    // What port N opens, for SerialPort's transport factory: nullptr when the
    // map names no device for it, else the device's transport, or one whose
    // open fails with the reason it cannot be made. `deviceName` receives the
    // device.
    std::unique_ptr<Transport> MakeTransport(int portNumber, int selectedDevice,
                                             std::string& deviceName) const;

private:
    std::map<int, std::string> overrides_;
};

}  // namespace zelko
