// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/app/MessageOperations.h"
#include "core/text/Messages.h"
#include "core/buffers/ProjectSettings.h"
#include "core/devices/DeviceTable.h"
#include "core/link/LinkSession.h"
#include "core/operations/ZI1Operations.h"

namespace zelko {

const DeviceRecord& ZI1Transfer::Device() const
{
    if (settings_)
        return DeviceAt(settings_->DeviceIndex);
    return link_.CurrentDevice ? *link_.CurrentDevice : DeviceAt(kDefaultDeviceIndex);
}

int ZI1Transfer::LinkError()
{
    messages_.ReportMessage(Translate(msg::ConnectionError));
    return kOpLinkError;
}

uint8_t ZI1Transfer::ReadDelayCode(bool isFlash) const
{
    const DeviceRecord& d = Device();
    const ProjectSettings& p = *settings_;
    if (isFlash)
        return p.DelayByte ? DelayCode(p.DelayByteValue)
                           : static_cast<uint8_t>(d.flashReadDelayCode);
    return p.DelayByte2 ? DelayCode(p.DelayByteValue2)
                        : static_cast<uint8_t>(d.eepromReadDelayCode);
}

int ZI1Transfer::BytePauseMs(bool isFlash, int fallbackMs) const
{
    const ProjectSettings& p = *settings_;
    if (isFlash)
        return p.DelayByte ? p.DelayByteValue : fallbackMs;
    return p.DelayByte2 ? p.DelayByteValue2 : fallbackMs;
}

}  // namespace zelko
