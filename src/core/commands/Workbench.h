// SPDX-License-Identifier: GPL-3.0-or-later
// What the commands work on: the Flash and EEPROM buffers, the project's
// settings and the choice of port (port, speed, board delays). A front end
// owns one; the commands take it by reference. It lives on the UI thread; a
// transfer's worker touches only the buffer it was given, under the buffer's
// lock.
#pragma once

#include <array>

#include "core/buffers/MemoryBuffer.h"
#include "core/buffers/ProjectSettings.h"
#include "core/devices/DeviceTable.h"
#include "core/link/LinkSession.h"
#include "core/link/PortMap.h"

namespace zelko {

// The board the commands talk to and how.
struct PortChoice {
    int port = 0;       // 1-based; 0 = no board configured
    int baudIndex = 0;  // 0..4
    std::array<int, 4> boardDelays{};  // pre-read, page read, page write, post-send (ms)
};

class Workbench {
public:
    // `owner` hears of the buffers' changes (the front end's refresh).
    explicit Workbench(BufferOwner* owner = nullptr);
    Workbench(const Workbench&) = delete;
    Workbench& operator=(const Workbench&) = delete;

    MemoryBuffer& Flash() { return flash_; }
    MemoryBuffer& Eeprom() { return eeprom_; }
    MemoryBuffer& Buffer(bool eeprom) { return eeprom ? eeprom_ : flash_; }
    const MemoryBuffer& Flash() const { return flash_; }
    const MemoryBuffer& Eeprom() const { return eeprom_; }
    // A buffer for a file that is not one of the project's images (a
    // conversion, a job's byte): wired to the project and the owner like the
    // real ones, and never padded to whole words.
    MemoryBuffer LooseBuffer();

    ProjectSettings& Project() { return project_; }
    const ProjectSettings& Project() const { return project_; }
    int DeviceIndex() const { return project_.DeviceIndex; }
    const DeviceRecord& SelectedDevice() const { return DeviceAt(project_.DeviceIndex); }

    // What the project sets for a programming session.
    SessionSettings Session() const
    {
        return SessionSettings{&SelectedDevice(), project_.SPIPeriod, project_.Polling,
                               project_.ResetStrobeLength};
    }

    PortChoice& Port() { return port_; }
    const PortChoice& Port() const { return port_; }

    // Which device each port number opens, with this front end's overrides.
    PortMap& Ports() { return ports_; }
    const PortMap& Ports() const { return ports_; }

private:
    MemoryBuffer flash_;
    MemoryBuffer eeprom_;
    BufferOwner* owner_;
    ProjectSettings project_;
    PortChoice port_;
    PortMap ports_;
};

}  // namespace zelko
