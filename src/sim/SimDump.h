// SPDX-License-Identifier: GPL-3.0-or-later
// The text dump of a simulated chip: its signature, lock and fuse bytes and
// the lines of its memories that are not erased. zi1sim and avr-rig write it.
#pragma once

#include <string>

#include "sim/SimChip.h"

namespace zelko::sim {

// Writes the dump to `path` through a temporary file, so that a reader never
// sees half of one. `boardLine` describes the board (one line, no newline).
// False with `error` when it could not be written.
bool WriteChipDump(const std::string& path, const SimChip& chip, const std::string& boardLine,
                   std::string& error);

}  // namespace zelko::sim
