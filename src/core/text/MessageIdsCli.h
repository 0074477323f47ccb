// SPDX-License-Identifier: GPL-3.0-or-later
// The named ids of zelko-cli's own rows of the message catalogue that only
// the command line uses (the -U jobs, --json), kept apart from MessageIds.h
// so that a new row of the command line does not rebuild everything.
#pragma once

#include "core/text/MessageId.h"

namespace zelko::msg {

// -U %s: byte %u of the chip is 0x%02X, not 0x%02X
inline constexpr MessageId<4> JobValueDiffers{2264};
// --json: standard output carries the JSON object; write the data to a file...
inline constexpr MessageId<0> JsonNoStandardOutput{2265};
// -U and -e make a job of their own: give them without a command ('%s')
inline constexpr MessageId<1> JobsWithCommand{2266};

}  // namespace zelko::msg
