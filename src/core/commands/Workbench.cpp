// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/commands/Workbench.h"

namespace zelko {

Workbench::Workbench(BufferOwner* owner)
{
    project_.FlashBuffer = &flash_;
    project_.EepromBuffer = &eeprom_;
    flash_.Project = &project_;
    eeprom_.Project = &project_;
    flash_.Owner = owner;
    eeprom_.Owner = owner;
}

}  // namespace zelko
