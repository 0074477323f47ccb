// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/lockfuse/LockFuse.h"

#include "core/text/Messages.h"

namespace zelko {

std::string WrittenBytesText(const LockFuseProgramOutcome& o)
{
    std::string fuses;
    const std::pair<const char*, const std::optional<uint8_t>*> bytes[] = {
        {"low", &o.low}, {"high", &o.high}, {"ext", &o.ext}};
    for (const auto& [name, value] : bytes)
        if (*value)
            fuses += FormatText(fuses.empty() ? "%s %02X" : " %s %02X", name, **value);
    std::string lock;
    if (o.lock)
        lock = FormatText("lock %02X", *o.lock);
    else if (o.lockMode >= 0)
        lock = Text(msg::LockMode, o.lockMode);
    if (fuses.empty() || lock.empty())
        return fuses + lock;
    return fuses + ", " + lock;
}

}  // namespace zelko
