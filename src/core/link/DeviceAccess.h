// SPDX-License-Identifier: GPL-3.0-or-later
// What stands between the user and a serial device: whether it is there,
// whether this user may open it, and whether another program holds it. Found
// without opening the device, because opening a serial port can reset what
// is attached to it; the Interface Settings dialog shows it beside each port.
#pragma once

#include <string>
#include <vector>

namespace zelko {

// Port numbers 1..12 have a button of their own in the Interface Settings
// dialog; button 13 takes any number typed beside it.
inline constexpr int kPortButtonCount = 12;
inline constexpr int kFreePortButton = 13;

// The advanced board delays (ms) the user may set.
inline constexpr int kBoardDelayMin = 0;
inline constexpr int kBoardDelayMax = 1000;

enum class DeviceAccessState {
    Unset,        // no device named
    Simulated,    // the built-in simulator
    Available,    // present, this user may open it, nobody holds it
    Missing,      // no such file (unplugged?)
    NotSerial,    // exists, but is no character device
    NoPermission, // this user may not open it
    Busy,         // another program holds it
};

struct DeviceAccess {
    DeviceAccessState state = DeviceAccessState::Unset;
    // Why the device cannot be used and what to do about it, in the current
    // language; empty when it can be used.
    std::string reason;
    bool Usable() const
    {
        return state == DeviceAccessState::Simulated || state == DeviceAccessState::Available;
    }
};

// Checks a device name as a port value holds it: a path, "sim" or "sim:...".
DeviceAccess CheckDeviceAccess(const std::string& device);

// What a user refused a device can do about it: join the group that owns it,
// log in again when the account is in the group already, or, for a device
// only its owner may open, have its mode changed.
std::string PermissionAdvice(const std::string& devicePath);

// The /dev/serial/by-id link that leads to `devicePath` (full path), or empty.
// Such a name stays the same when the adapter is plugged into another socket.
std::string SerialByIdLink(const std::string& devicePath);

// A program holding a device open.
struct DeviceHolder {
    int pid = 0;
    std::string program;  // its command name; empty when unknown
};

// Other processes holding the device: by an flock() on it, by a lock file in
// /var/lock or /run/lock, or by an open descriptor this user can see.
std::vector<DeviceHolder> FindDeviceHolders(const std::string& devicePath);

}  // namespace zelko
