// SPDX-License-Identifier: GPL-3.0-or-later
// The identification commands: Read Signature, Read Calibration Bytes and
// Programmer Info.
#pragma once

#include "core/commands/ProjectCommands.h"
#include "core/commands/Reporter.h"
#include "core/commands/Result.h"
#include "core/commands/Workbench.h"
#include "core/link/LinkSession.h"

namespace zelko {

class IdentifyCommands {
public:
    IdentifyCommands(Workbench& bench, LinkSession& session, Reporter& reporter,
                     ProjectCommands& project)
        : bench_(bench), session_(session), reporter_(reporter), project_(project)
    {
    }
    IdentifyCommands(const IdentifyCommands&) = delete;
    IdentifyCommands& operator=(const IdentifyCommands&) = delete;

    // Reads the chip's signature; another known device's selects that device.
    // Locked for a locked chip. `chip` tells what the chip was to the device
    // selected before (ChipCheck.h).
    Result ReadSignature();
    // The selected device's calibration bytes in `bytes`, 1 MHz first.
    Result ReadCalibration();
    // The board's name in `boardName` and, when it tells it, its serial number.
    Result ProgrammerInfo();

private:
    Workbench& bench_;
    LinkSession& session_;
    Reporter& reporter_;
    ProjectCommands& project_;
};

}  // namespace zelko
