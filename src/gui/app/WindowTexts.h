// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue ids of the texts the main window shows itself (rows in
// core/app/MessageCatalogueExtra.cpp, in English and Russian).
#pragma once

namespace zelko::gui {

enum WindowText : int {
    kFindDevice = 2700,
    kFindDeviceTip = 2701,
    kSaveChangesQuestion = 2702,  // %s: what is modified
    kProjectSettingsModified = 2703,
    kChipEraseQuestion = 2704,  // %s: the device
    kDontAskAgain = 2705,
    kAutoProgramPass = 2706,    // %s: the device
    kAutoProgramFail = 2707,    // %s: the device, %s: the reason
    kBufferModified = 2708,     // %s: Flash or EEPROM, %s: its file
};

}  // namespace zelko::gui
