// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/devices/DeviceTable.h"
#include "core/link/BoardChannel.h"
#include "core/operations/ZI1Operations.h"
#include "core/text/MessageIds.h"

namespace zelko {

// The device chosen in the settings, or the table entry at kDefaultDeviceIndex when none is
// chosen.
const DeviceRecord& ZI1Transfer::Device() const
{
    return settings_.device ? *settings_.device : DeviceAt(kDefaultDeviceIndex);
}

// Shows the connection error, records the failure and returns kOpLinkError, so a caller can return
// its result directly.
int ZI1Transfer::LinkError()
{
    notes_.Box(msg::ConnectionError);
    notes_.Fail(LinkFailure::ConnectionError);
    return kOpLinkError;
}

// A per-byte delay set in the settings is turned into a code by DelayCode; without one, the device
// record's read delay code is used.
uint8_t ZI1Transfer::ReadDelayCode(bool isFlash) const
{
    const DeviceRecord& d = Device();
    if (isFlash)
        return settings_.flashByteDelayMs ? DelayCode(*settings_.flashByteDelayMs)
                                          : static_cast<uint8_t>(d.flashReadDelayCode);
    return settings_.eepromByteDelayMs ? DelayCode(*settings_.eepromByteDelayMs)
                                       : static_cast<uint8_t>(d.eepromReadDelayCode);
}

// The delay set for that memory in the settings, or fallbackMs when none is set.
int ZI1Transfer::BytePauseMs(bool isFlash, int fallbackMs) const
{
    const std::optional<int>& delay =
        isFlash ? settings_.flashByteDelayMs : settings_.eepromByteDelayMs;
    return delay.value_or(fallbackMs);
}

}  // namespace zelko
