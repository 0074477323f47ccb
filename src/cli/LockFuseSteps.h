// SPDX-License-Identifier: GPL-3.0-or-later
// The lock and fuse steps of `fuses` that the -U jobs run too.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cli/CliOptions.h"
#include "core/devices/DeviceTable.h"
#include "core/devices/LockFuseSettings.h"

namespace zelko::cli {

// Writes the bits the STATE words name (as `fuses program` takes them:
// low=0xE2, lock=0xFC, NAME=1), starting from what the chip holds, through
// the lock/fuse guard, and reads the chip back. The exit status.
int ProgramLockFuseWords(const CliOptions& options, CliSession& session, const std::vector<std::string>& words);
// Reads the chip's lock and fuse bytes by avrdude's names; false after a
// message when they cannot be read.
bool ReadLockFuseBytes(const CliOptions& options, CliSession& session,
                       std::vector<std::pair<std::string, int>>& bytes);
// An AVR's bytes of the bits `s` (lfuse, hfuse, efuse as the chip has them,
// then lock); nothing for the other families.
std::vector<std::pair<std::string, int>> FuseBytesOf(const DeviceRecord& device, const LockFuseSettings& s);

}  // namespace zelko::cli
