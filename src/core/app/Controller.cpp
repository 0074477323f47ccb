#include "core/app/Controller.h"

namespace zelko {

Controller::Controller(UserInterface& ui)
    : messages(ui, projectSettings), session(messages, ui, projectSettings), ui_(ui)
{
    projectSettings.FlashBuffer = &flashBuffer;
    projectSettings.EepromBuffer = &eepromBuffer;
    flashBuffer.Project = &projectSettings;
    eepromBuffer.Project = &projectSettings;
    session.InstallPortMap();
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
        projectSettings.DeviceIndex = deviceIndex;
        MarkProjectModified();
    }
    ui_.DeviceSelected(deviceIndex);
    ui_.UpdateControls();
}

}  // namespace zelko
