// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/app/Controller.h"

#include "core/app/Messages.h"
#include "core/devices/DeviceTable.h"
#include "core/link/PortMap.h"

namespace zelko {

Controller::Controller(UserInterface& ui)
    : messages(ui, projectSettings), ui_(ui)
{
    projectSettings.FlashBuffer = &flashBuffer;
    projectSettings.EepromBuffer = &eepromBuffer;
    flashBuffer.Project = &projectSettings;
    eepromBuffer.Project = &projectSettings;
    // Port N opens what the port map names for it; a plain "sim" simulates
    // the chip selected at the time it opens.
    session.serialPort.SetTransportFactory([this](int portNumber, std::string& deviceName) {
        return MakeMappedTransport(portNumber, projectSettings.DeviceIndex, deviceName);
    });
}

SessionSettings Controller::LinkSettings() const
{
    return SessionSettings{&DeviceAt(projectSettings.DeviceIndex), projectSettings.SPIPeriod,
                           projectSettings.Polling, projectSettings.ResetStrobeLength};
}

WorkerContext Controller::WorkerContextFor(const ProjectSettings* project)
{
    TransferSettings settings;
    if (project) {
        settings.device = &DeviceAt(project->DeviceIndex);
        if (project->DelayByte)
            settings.flashByteDelayMs = project->DelayByteValue;
        if (project->DelayByte2)
            settings.eepromByteDelayMs = project->DelayByteValue2;
        if (project->DelayPage)
            settings.flashPageDelayMs = project->DelayPageValue;
        settings.writeErasedPages = project->NoSynchronization;
    }
    return WorkerContext{session, ui_, settings, boardDelays};
}

int Controller::RunOperation(OperationRunner& op)
{
    const int r = op.DoModal();
    messages.Tell(op.Notes());
    return r;
}

bool Controller::ReadBoardInfo(std::string* name, std::array<uint8_t, 5>* serial, bool updateMode,
                               bool* serialRead)
{
    WaitCursor cursor(ui_);
    return messages.Tell(session.ReadBoardInfo(comPort, name, serial, updateMode, serialRead));
}

bool Controller::EnterSession(int speedIndex)
{
    return messages.Tell(session.EnterProgrammingMode(comPort, speedIndex, LinkSettings()));
}

Controller::~Controller() = default;

void Controller::MarkProjectModified()
{
    if (!projectSettings.Modified) {
        projectSettings.Modified = true;
        ui_.UpdateControls();
    }
}

void Controller::SelectDeviceAsUser(int deviceIndex)
{
    if (deviceIndex < 0 || deviceIndex >= kDeviceCount)
        return;
    if (deviceIndex != projectSettings.DeviceIndex) {
        const int previous = projectSettings.DeviceIndex;
        projectSettings.DeviceIndex = deviceIndex;
        LockFuseFollowDevice(previous);
        MarkProjectModified();
    }
    ui_.DeviceSelected(deviceIndex);
    ui_.UpdateControls();
}

void Controller::LockFuseFollowDevice(int previousDevice)
{
    ProjectSettings& p = projectSettings;
    if (previousDevice < 0 || previousDevice >= kDeviceCount || previousDevice == p.DeviceIndex)
        return;
    if (DeviceAt(previousDevice).lockFuseTableIndex == SelectedDevice().lockFuseTableIndex)
        return;
    const bool configured = p.ProgramFuse;
    p.ProgramFuse = false;
    p.LockFuse = LockFuseSettings{};
    if (configured)
        ReportMessage(Format(2093, DeviceAt(previousDevice).name, SelectedDevice().name));
}

std::string Controller::AutoProgramVerdictLine() const
{
    if (autoProgramOk)
        return Translate(1190);
    std::string line = Translate(1191);
    if (!autoProgramVerdict.empty())
        line += " (" + autoProgramVerdict + ")";
    return line;
}

}  // namespace zelko
