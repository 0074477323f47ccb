// SPDX-License-Identifier: GPL-3.0-or-later
// The lock and fuse commands: read, program and verify the lock, fuse and
// boot lock bits. Each runs its own session at the base line speed: these few
// bytes gain nothing from a faster line, and a board left at 19200 bit/s is
// the safest state to end in.
//
// Programming passes the lock/fuse guard first (lockfuse/LockFuseGuard.h):
// settings that would lock a serial programmer out of the chip are written
// only with the consent the request carries, so the window, unattended runs
// and zelko-cli make the same decision.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "core/commands/MemoryCommands.h"
#include "core/commands/Reporter.h"
#include "core/commands/Result.h"
#include "core/commands/Workbench.h"
#include "core/link/LinkSession.h"
#include "core/lockfuse/LockFuse.h"
#include "core/lockfuse/LockFuseGuard.h"

namespace zelko {

struct LockFuseReadRequest {
    // The chip was locked on purpose: a chip answering 00 01 02 as its
    // signature is taken for the selected device without a question.
    bool lockedChipExpected = false;
    OtherChip otherChip = OtherChip::Ask;
};

// What becomes of a change the guard finds risky (one that can lock a serial
// programmer out, or goes against the device table's recommendations).
enum class GuardConsent {
    Ask,     // someone is there: a question, No being the default
    Refuse,  // nobody can consent (an unattended run, zelko-cli without --unsafe-fuses)
    Given,   // consent was given beforehand (zelko-cli --unsafe-fuses)
};

struct LockFuseProgramRequest {
    LockFuseSettings settings{};
    // What the chip holds now, read just before; none when its bits cannot be
    // read (then every bit counts as changed).
    std::optional<LockFuseSettings> current{};
    GuardConsent consent = GuardConsent::Ask;
    // An auto-program step: no box after a success, and a missing board goes
    // to the quiet run's log.
    bool quiet = false;
};

// What Program did, beyond its Result.
struct LockFuseProgramReport {
    // The guard's findings on the change, warnings included; a front end
    // shows the warnings (and, when refused, the reasons).
    std::vector<GuardFinding> findings;
    // True when the guard stopped the write: nothing reached the chip.
    bool refusedByGuard = false;
    // The bytes the chip acknowledged.
    LockFuseProgramOutcome written;
};

// True when a Read gave the chip's bits, or found that the device's bits
// cannot be read (the settings' `readable` false): either way the caller may
// go on.
inline bool LockFuseReadOk(const Result& read)
{
    return read.Done() || read.outcome == CommandOutcome::Unreadable;
}

class LockFuseCommands {
public:
    LockFuseCommands(Workbench& bench, LinkSession& session, Reporter& reporter)
        : bench_(bench), session_(session), reporter_(reporter)
    {
    }
    LockFuseCommands(const LockFuseCommands&) = delete;
    LockFuseCommands& operator=(const LockFuseCommands&) = delete;

    // Reads the chip's bits into `bits`. Unreadable (with `bits.readable`
    // false) for a device whose bits cannot be read.
    Result Read(LockFuseSettings& bits, const LockFuseReadRequest& request = {});
    // Writes the request's settings after the guard; `report`, when given,
    // gets the findings and the bytes written.
    Result Program(const LockFuseProgramRequest& request, LockFuseProgramReport* report = nullptr);
    // Reads the chip and reports whether it holds `expected`: Done or Differs.
    Result Verify(const LockFuseSettings& expected);
    // Reads the chip and reports whether the bits `named` sets hold what it
    // says; every other bit is taken as the chip holds it.
    Result VerifyNamed(const std::function<void(LockFuseSettings&)>& named, bool lockedChipExpected);

    // The guard's findings on writing `planned` over `current` (none: the
    // chip's bits are not known).
    std::vector<GuardFinding> Judge(const std::optional<LockFuseSettings>& current,
                                    const LockFuseSettings& planned) const;

private:
    bool OpenSession();
    // Writes without the guard (it has been passed).
    Result Write(const LockFuseSettings& settings, bool quiet, LockFuseProgramOutcome& out);
    Result ReadForVerify(LockFuseSettings& actual, bool lockedChipExpected);
    Result CompareVerify(const LockFuseSettings& expected, const LockFuseSettings& actual);

    Workbench& bench_;
    LinkSession& session_;
    Reporter& reporter_;
};

}  // namespace zelko
