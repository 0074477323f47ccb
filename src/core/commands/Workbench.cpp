// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/commands/Workbench.h"

namespace zelko {

Workbench::Workbench(BufferOwner* owner)
    : flash_(false, &project_, owner), eeprom_(true, &project_, owner), owner_(owner)
{
    // The project settings keep pointers to these two member buffers, so those pointers stay valid
    // only as long as this Workbench does.
    project_.FlashBuffer = &flash_;
    project_.EepromBuffer = &eeprom_;
}

MemoryBuffer Workbench::LooseBuffer()
{
    return MemoryBuffer(true, &project_, owner_);
}

}  // namespace zelko
