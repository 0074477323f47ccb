// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/dialogs/SettingsCommands.h"

#include <string>

#include "core/app/Controller.h"
#include "core/text/Messages.h"
#include "gui/dialogs/BoardDelaysDialog.h"
#include "gui/dialogs/InterfaceSettingsDialog.h"
#include "gui/dialogs/LockFuseDialog.h"
#include "gui/dialogs/ProjectSettingsDialog.h"

namespace zelko::gui {
namespace {

constexpr const char* kConnect = "Connect";

}  // namespace

bool RunInterfaceSettings(Controller& c, QWidget* parent, bool atStartup)
{
    return RunInterfaceSettings(c, parent, atStartup, PortEnvironment::System());
}

bool RunInterfaceSettings(Controller& c, QWidget* parent, bool atStartup,
                          const PortEnvironment& environment)
{
    InterfaceSettingsDialog dlg(c.settings, environment, parent);
    if (atStartup) {
        dlg.port = 0;
        dlg.speedIndex = 0;
    } else {
        // What is stored, not what this run holds in memory.
        c.baudIndex = c.settings.ReadInt(kConnect, "HighSpeed", 0);
        c.comPort = c.settings.ReadInt(kConnect, "COM", 0);
        dlg.port = c.comPort;
        dlg.speedIndex = c.baudIndex;
    }
    if (dlg.exec() != QDialog::Accepted)
        return false;
    c.comPort = dlg.port;
    c.baudIndex = dlg.speedIndex;
    if (!atStartup) {
        // The choice holds for this run in any case; the user learns that the
        // next start will not know it.
        const bool stored = c.settings.WriteStrings(
            kConnect, {{"COM", std::to_string(c.comPort)}, {"HighSpeed", std::to_string(c.baudIndex)}});
        if (!stored)
            c.ErrorBox(Text(msg::CannotSaveSettingsIn, c.settings.Path().string().c_str()));
    }
    return true;
}

void RunAdvancedBoardSettings(Controller& c, QWidget* parent)
{
    c.LoadBoardDelays();
    BoardDelaysDialog dlg(c.boardDelays, parent);
    if (dlg.exec() != QDialog::Accepted)
        return;
    c.boardDelays = dlg.delays;
    if (!c.SaveBoardDelays())
        c.ErrorBox(Text(msg::CannotSaveSettingsIn, c.settings.Path().string().c_str()));
}

std::optional<int> RunProjectSettings(Controller& c, QWidget* parent)
{
    ProjectSettingsDialog dlg(c, c.projectSettings, parent);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.deviceChoice;
}

void RunLockFuseBits(Controller& c, QWidget* parent)
{
    const int device = c.CurrentDeviceIndex();
    if (c.SelectedDevice().lockFuseTableIndex < 0)
        return;
    if (c.comPort == 0) {
        c.ShowStatus(Translate(msg::SelectCOMPortClick));
        c.ReportMessage(Translate(msg::NoBoardSpecified));
        return;
    }
    LockFuseSettings read;
    if (!c.ReadLockFuse(read))
        return;
    LockFuseDialog dlg(c, device, read, parent);
    dlg.autoProgramMode = false;
    if (read.readable)
        dlg.chipSettings = read;  // read just now: changes are judged against it
    dlg.exec();
}

}  // namespace zelko::gui
