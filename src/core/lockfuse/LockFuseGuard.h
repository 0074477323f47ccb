// SPDX-License-Identifier: GPL-3.0-or-later
// The guard before lock and fuse bits are written: it compares what will be
// written with what the chip holds now and judges only the bits that change.
// Settings that lock a serial programmer out of the chip (SPIEN unprogrammed,
// DWEN or RSTDISBL programmed, a clock source the board may not have) and the
// device table's recommendations need the user's consent; a lock mode that
// stops reading the chip is only a warning, locking being a normal production
// step. Pure: nothing here talks to the board.
#pragma once

#include <string>
#include <vector>

#include "core/buffers/ProjectSettings.h"

namespace zelko {

struct DeviceRecord;

struct GuardFinding {
    enum class Kind {
        Refuse,  // written only with the user's consent (or --unsafe-fuses)
        Warn,    // said, then written
    };
    Kind kind = Kind::Refuse;
    std::string bit;   // the bit or bits concerned: "SPIEN", "CKSEL", "lock"
    std::string text;  // what the change does, naming the bit, in the current language
};

// Judges the change from `current` (read from the chip in the same session) to
// `planned`. Empty when nothing needs saying.
std::vector<GuardFinding> JudgeLockFuseChange(const DeviceRecord& device,
                                              const LockFuseSettings& current,
                                              const LockFuseSettings& planned);

// The same when the chip's bits are not known (a device whose bits cannot be
// read, or settings kept for later runs on chips nobody has read): every bit
// counts as changed, and any clock source needing a part outside the chip is
// judged as if the chip ran from its internal oscillator.
std::vector<GuardFinding> JudgeLockFuseSettings(const DeviceRecord& device,
                                                const LockFuseSettings& planned);

// Whether any finding needs consent.
bool NeedsConsent(const std::vector<GuardFinding>& findings);

// The findings of one kind joined for one line: "A; B".
std::string FindingsOneLine(const std::vector<GuardFinding>& findings, GuardFinding::Kind kind);

// The window's question before writing: the heading, one line per finding,
// and "Continue?". Empty when no finding needs consent.
std::string GuardQuestion(const std::vector<GuardFinding>& findings);

}  // namespace zelko
