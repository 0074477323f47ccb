// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/dialogs/SettingsCommands.h"

#include <string>

#include "core/commands/Commands.h"
#include "core/text/Messages.h"
#include "gui/dialogs/BoardDelaysDialog.h"
#include "gui/dialogs/InterfaceSettingsDialog.h"
#include "gui/dialogs/LockFuseDialog.h"
#include "gui/dialogs/ProjectSettingsDialog.h"

namespace zelko::gui {
namespace {

constexpr const char* kConnect = "Connect";

}  // namespace

bool RunInterfaceSettings(Commands& c, QWidget* parent, bool atStartup)
{
    return RunInterfaceSettings(c, parent, atStartup, PortEnvironment::System());
}

bool RunInterfaceSettings(Commands& c, QWidget* parent, bool atStartup,
                          const PortEnvironment& environment)
{
    InterfaceSettingsDialog dlg(c.Settings().Store(), environment, parent);
    if (atStartup) {
        dlg.port = 0;
        dlg.speedIndex = 0;
    } else {
        // What is stored, not what this run holds in memory.
        c.Bench().Port().baudIndex = c.Settings().Store().ReadInt(kConnect, "HighSpeed", 0);
        c.Bench().Port().port = c.Settings().Store().ReadInt(kConnect, "COM", 0);
        dlg.port = c.Bench().Port().port;
        dlg.speedIndex = c.Bench().Port().baudIndex;
    }
    if (dlg.exec() != QDialog::Accepted)
        return false;
    c.Bench().Port().port = dlg.port;
    c.Bench().Port().baudIndex = dlg.speedIndex;
    if (!atStartup) {
        // The choice holds for this run in any case; the user learns that the
        // next start will not know it.
        const bool stored = c.Settings().Store().WriteStrings(
            kConnect, {{"COM", std::to_string(c.Bench().Port().port)}, {"HighSpeed", std::to_string(c.Bench().Port().baudIndex)}});
        if (!stored)
            c.Messages().ErrorBox(Text(msg::CannotSaveSettingsIn, c.Settings().Store().Path().string().c_str()));
    }
    return true;
}

void RunAdvancedBoardSettings(Commands& c, QWidget* parent)
{
    c.Settings().LoadBoardDelays();
    BoardDelaysDialog dlg(c.Bench().Port().boardDelays, parent);
    if (dlg.exec() != QDialog::Accepted)
        return;
    c.Bench().Port().boardDelays = dlg.delays;
    if (!c.Settings().SaveBoardDelays())
        c.Messages().ErrorBox(Text(msg::CannotSaveSettingsIn, c.Settings().Store().Path().string().c_str()));
}

std::optional<int> RunProjectSettings(Commands& c, QWidget* parent)
{
    ProjectSettingsDialog dlg(c, c.Bench().Project(), parent);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.deviceChoice;
}

void RunLockFuseBits(Commands& c, QWidget* parent)
{
    const int device = c.Bench().DeviceIndex();
    if (c.Bench().SelectedDevice().lockFuseTableIndex < 0)
        return;
    if (c.Bench().Port().port == 0) {
        c.Messages().ShowStatus(Translate(msg::SelectCOMPortClick));
        c.Messages().ReportMessage(Translate(msg::NoBoardSpecified));
        return;
    }
    LockFuseSettings read;
    if (!LockFuseReadOk(c.LockFuse().Read(read)))
        return;
    LockFuseDialog dlg(c, device, read, parent);
    dlg.autoProgramMode = false;
    if (read.readable)
        dlg.chipSettings = read;  // read just now: changes are judged against it
    dlg.exec();
}

}  // namespace zelko::gui
