// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/lockfuse/ChipCheck.h"

#include "core/text/Messages.h"

namespace zelko {

bool NoChipAnswers(const std::array<int, 3>& s)
{
    const bool ones = (s[0] & 0xFF) == 0xFF && (s[1] & 0xFF) == 0xFF && (s[2] & 0xFF) == 0xFF;
    const bool zeros = s[0] == 0 && s[1] == 0 && s[2] == 0;
    return ones || zeros;
}

ChipFit JudgeChip(const DeviceRecord& device, const std::array<int, 3>& s)
{
    // Several records share a signature (the ATA parts and the ATmega they
    // are built on): the chip matches when it carries the selected record's
    // own signature, whichever record the table lists first.
    if (SignatureBelongsTo(device, s[0], s[1], s[2]))
        return ChipFit::Matches;
    if (IsLockedSignature(s[0], s[1], s[2]))
        return ChipFit::Locked;
    return NoChipAnswers(s) ? ChipFit::NoChip : ChipFit::Other;
}

ChipStep DecideChip(ChipFit fit, ChipUse use, OtherChip policy)
{
    if (fit == ChipFit::Matches)
        return ChipStep::GoOn;
    if (use == ChipUse::Read) {
        // A locked chip answers filler, an empty socket the lines' level:
        // neither is a memory, whoever accepts what.
        if (fit == ChipFit::Locked)
            return ChipStep::RefuseLocked;
        if (fit == ChipFit::NoChip || policy == OtherChip::Refuse)
            return ChipStep::RefuseOther;
        return ChipStep::GoOnOther;
    }
    if (fit == ChipFit::Locked) {
        // The erase opens the chip and reads its signature again.
        if (use == ChipUse::EraseAndWrite)
            return ChipStep::GoOn;
        switch (policy) {
        case OtherChip::Ask: return ChipStep::AskErase;
        case OtherChip::Refuse: return ChipStep::RefuseLocked;
        case OtherChip::Accept: return ChipStep::GoOnOther;
        }
    }
    switch (policy) {
    case OtherChip::Ask: return ChipStep::AskOther;
    case OtherChip::Refuse: return ChipStep::RefuseOther;
    case OtherChip::Accept: return ChipStep::GoOnOther;
    }
    return ChipStep::RefuseOther;
}

std::string ChipFoundName(const std::array<int, 3>& s)
{
    if (const int index = FindBySignature(s[0], s[1], s[2]); index >= 0)
        return DeviceAt(index).name;
    return Translate(s[0] == 0x1E || s[0] == 0x1F ? msg::UnknownATMELDevice : msg::UnknownDeviceStatus);
}

}  // namespace zelko
