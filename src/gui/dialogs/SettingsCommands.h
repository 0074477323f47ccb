// SPDX-License-Identifier: GPL-3.0-or-later
// The Settings commands that open the settings dialogs, over the core's
// Controller. The main window calls them and does its own part afterwards
// (selecting the device the Project Settings chose, say).
#pragma once

#include <optional>

class QWidget;

namespace zelko {
class Controller;
}

namespace zelko::gui {

struct PortEnvironment;

// Interface Settings. From the menu it re-reads COM and HighSpeed from the
// settings first and stores the choice there on OK; at start-up (no port set)
// it opens on port 0 and the base speed and leaves storing to start-up. On OK
// the controller's comPort and baudIndex hold the choice. True on OK.
bool RunInterfaceSettings(Controller& c, QWidget* parent, bool atStartup);
bool RunInterfaceSettings(Controller& c, QWidget* parent, bool atStartup,
                          const PortEnvironment& environment);

// Advanced Board Settings: re-reads the four board delays, and stores them on OK.
void RunAdvancedBoardSettings(Controller& c, QWidget* parent);

// Project Settings on the controller's project; the device chosen on OK,
// nullopt on Cancel.
std::optional<int> RunProjectSettings(Controller& c, QWidget* parent);

// Lock&Fuse Bits: reads the chip and opens the dialog on what it read.
void RunLockFuseBits(Controller& c, QWidget* parent);

}  // namespace zelko::gui
