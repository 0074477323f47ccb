// SPDX-License-Identifier: GPL-3.0-or-later
// The Settings commands that open the settings dialogs, over the core's
// Commands. The main window calls them and does its own part afterwards
// (selecting the device the Project Settings chose, say).
#pragma once

#include <optional>

class QWidget;

namespace zelko {
class Commands;
}

namespace zelko::gui {

struct PortEnvironment;

// Interface Settings. From the menu it re-reads COM and HighSpeed from the
// settings first and stores the choice there on OK; at start-up (no port set)
// it opens on port 0 and the base speed and leaves storing to start-up. On OK
// the workbench's port choice holds it. True on OK.
bool RunInterfaceSettings(Commands& c, QWidget* parent, bool atStartup);
bool RunInterfaceSettings(Commands& c, QWidget* parent, bool atStartup,
                          const PortEnvironment& environment);

// Advanced Board Settings: re-reads the four board delays, and stores them on OK.
void RunAdvancedBoardSettings(Commands& c, QWidget* parent);

// Project Settings on the workbench's project; the device chosen on OK,
// nullopt on Cancel.
std::optional<int> RunProjectSettings(Commands& c, QWidget* parent);

// Lock&Fuse Bits: reads the chip and opens the dialog on what it read.
void RunLockFuseBits(Commands& c, QWidget* parent);

}  // namespace zelko::gui
