// SPDX-License-Identifier: GPL-3.0-or-later
// The Project menu and the project's device: new, open, reload, save and
// close a project file with the images it names, and choosing the device.
#pragma once

#include <string>

#include "core/commands/FileCommands.h"
#include "core/commands/Reporter.h"
#include "core/commands/Result.h"
#include "core/commands/SettingsCommands.h"
#include "core/commands/Workbench.h"

namespace zelko {

class ProjectCommands {
public:
    ProjectCommands(Workbench& bench, FileCommands& files, SettingsCommands& settings,
                    Reporter& reporter)
        : bench_(bench), files_(files), settings_(settings), reporter_(reporter)
    {
    }
    ProjectCommands(const ProjectCommands&) = delete;
    ProjectCommands& operator=(const ProjectCommands&) = delete;

    void ResetToDefaults();
    // Reads a project and the images it names; false when the file cannot be
    // read (reported; the settings are as they were).
    bool LoadProject(const std::string& path);
    // False when the project file was not written (reported).
    bool SaveProject(const std::string& path);
    // False when cancelled or not written; a failed save keeps the old name.
    bool SaveProjectAs();
    bool OpenProject();

    // The commands of the Project menu.
    Result New();
    Result Open();
    Result Reload();
    Result Save();
    Result SaveAs();
    Result Close();

    // Selects a device as if the user had chosen it: the project's device index
    // changes (and the project is marked modified when it differs) and the front
    // end is told.
    void SelectDevice(int deviceIndex);
    // After the project's device changed from `previousDevice`: the
    // auto-program's lock and fuse bits were set by the other device's table,
    // where the same bit may mean something else (one chip's WDTON is another's
    // DWEN, which locks a serial programmer out), so they are dropped, with a
    // box when the auto-program was to write them.
    void LockFuseFollowDevice(int previousDevice);
    // Marks the project modified (the "*" in the title).
    void MarkModified();

private:
    Workbench& bench_;
    FileCommands& files_;
    SettingsCommands& settings_;
    Reporter& reporter_;
};

}  // namespace zelko
