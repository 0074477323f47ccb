#include <cstdio>

#include "core/app/Controller.h"
#include "core/app/Messages.h"

namespace zelko {

Controller::Controller(UserInterface& ui) : ui_(ui)
{
    projectSettings.FlashBuffer = &flashBuffer;
    projectSettings.EepromBuffer = &eepromBuffer;
    flashBuffer.Project = &projectSettings;
    eepromBuffer.Project = &projectSettings;
    InstallPortMap();
}

Controller::~Controller()
{
    if (quietLog)
        std::fclose(quietLog);
}

void Controller::AppendLog(const std::string& text)
{
    ProjectSettings& p = projectSettings;
    if (p.Log.empty())
        return;
    std::FILE* f = std::fopen(p.Log.c_str(), p.OverwriteLog ? "w" : "a");
    if (!f)
        return;  // the log fails silently
    p.OverwriteLog = false;
    std::fprintf(f, "%s\n", text.c_str());
    std::fclose(f);
}

void Controller::ShowStatus(const std::string& text)
{
    AppendLog(text);
    ui_.ShowStatusLine(text);
}

void Controller::ReportMessage(const std::string& text)
{
    lastErrorText = text;
    AppendLog(text);
    ShowBox(text, Translate(1025), BoxIcon::Information);
}

void Controller::ReportPlainMessage(const std::string& text)
{
    AppendLog(text);
    ShowBox(text, Translate(1025), BoxIcon::None);
}

void Controller::ErrorBox(const std::string& text)
{
    ShowBox(text, Translate(1016), BoxIcon::Error);
}

void Controller::ShowBox(const std::string& text, const std::string& title, BoxIcon icon)
{
    if (!quietRun) {
        ui_.ShowBox(text, title, icon);
        return;
    }
    WriteQuietLog(text + "\n");
    ui_.ShowStatusLine(text);
}

bool Controller::Ask(const std::string& text, bool defaultYes)
{
    if (!quietRun)
        return ui_.AskYesNo(text, Translate(1016), BoxIcon::Question, defaultYes);
    WriteQuietLog(text + "\n" + Translate(2062) + "\n");
    ui_.ShowStatusLine(text);
    ui_.ShowStatusLine(Translate(2062));
    return false;
}

bool Controller::AskOkCancel(const std::string& text, const std::string& title)
{
    if (!quietRun)
        return ui_.AskOkCancel(text, title);
    WriteQuietLog(text + "\n" + Translate(2063) + "\n");
    ui_.ShowStatusLine(text);
    ui_.ShowStatusLine(Translate(2063));
    return false;
}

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

void Controller::WriteQuietLog(const std::string& text)
{
    if (!quietLog)
        return;
    lastQuietLine_ = text;
    std::fputs(text.c_str(), quietLog);
    std::fflush(quietLog);
}

}  // namespace zelko
