// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/lockfuse/ChipCheck.h"

#include "core/text/Messages.h"

namespace zelko {

ChipDecision DecideChipBeforeWrite(const DeviceRecord& device, const std::array<int, 3>& s,
                                   bool erasesFirst)
{
    if (SignatureBelongsTo(device, s[0], s[1], s[2]))
        return {ChipFit::Matches, true};
    if (IsLockedSignature(s[0], s[1], s[2]))
        return {ChipFit::Locked, erasesFirst};
    return {ChipFit::Other, false};
}

std::string ChipFoundName(const std::array<int, 3>& s)
{
    if (const int index = FindBySignature(s[0], s[1], s[2]); index >= 0)
        return DeviceAt(index).name;
    return Translate(s[0] == 0x1E || s[0] == 0x1F ? msg::UnknownATMELDevice : msg::UnknownDeviceStatus);
}

}  // namespace zelko
