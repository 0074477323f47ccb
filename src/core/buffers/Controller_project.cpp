// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>
#include <optional>

#include "core/app/Controller.h"
#include "core/storage/IniFile.h"
#include "core/app/Messages.h"
#include "core/buffers/ProjectFile.h"

namespace zelko {
namespace {

// "Error reading project file '%s': %s"
constexpr int kProjectUnreadable = 2386;

// Status texts of the Project menu; they are not in the catalogue.
constexpr const char* kProjectLoaded = "Project loaded";
constexpr const char* kProjectNotLoaded = "Project not loaded";

bool IsRealPath(const std::string& path)
{
    return !path.empty() && path != kUnspecified;
}

// The image a project names for a buffer: its file, or, while it is empty
// because that file could not be read, the file it is missing (a project
// opened before its image was built must not lose the name when saved).
std::string ProjectImageName(const MemoryBuffer& b)
{
    if (!b.HasData() && !IsRealPath(b.FileName) && !b.LastLoadAttempt.empty())
        return b.LastLoadAttempt;
    return b.FileName;
}

}  // namespace

void Controller::ResetToDefaults()
{
    ProjectSettings& p = projectSettings;
    p.ProjectFile = kUnspecified;
    p.LockFuse = LockFuseSettings{};
    p.FlashInvert = false;
    p.Polling = false;
    p.SPIPeriod = 4;
    p.AutoErase = p.AutoEmptyCheck = p.AutoFlashReload = p.AutoFlashProgram = false;
    p.AutoFlashVerify = p.AutoEepromReload = p.AutoEepromProgram = p.AutoEepromVerify = false;
    p.AutoIncrementFlash = p.AutoIncrement = p.ProgramFuse = false;
    p.AutoIncAddressFlash = 0;
    p.AutoIncAddress = 0;
    ui_.InvertChanged(false);
    ui_.UpdateControls();
}

bool Controller::LoadProject(const std::string& path)
{
    if (path == kUnspecified) {
        ResetToDefaults();
        return true;
    }

    // The file is read once; the two reads of "Flash" with different defaults
    // tell a file that has the key from one that is missing or lacks it.
    IniFile ini;
    std::string problem;
    const bool read = ini.Load(path, &problem);
    if (ini.ReadString("Files", "Flash", "Test1") != ini.ReadString("Files", "Flash", "Test2")) {
        // A file that exists but cannot be read says why (a FIFO, a folder,
        // no permission); a missing one or one without the key as before.
        const bool sayWhy = !read && !problem.empty() && std::filesystem::exists(path);
        ErrorBox(sayWhy ? Format(kProjectUnreadable, path.c_str(), problem.c_str())
                        : Format(1024, path.c_str()));
        return false;
    }

    ResetToDefaults();
    ReadProjectKeys(ini, projectSettings);
    ProjectSettings& p = projectSettings;
    ui_.InvertChanged(p.FlashInvert);
    ui_.IncrementChanged(p.AutoIncrement);

    CloseBuffer(flashBuffer);
    CloseBuffer(eepromBuffer);
    LoadFile(flashBuffer, ResolveProjectPath(path, ini.ReadString("Files", "Flash", kUnspecified)));
    LoadFile(eepromBuffer, ResolveProjectPath(path, ini.ReadString("Files", "Eeprom", kUnspecified)));

    p.Log = ResolveProjectPath(path, ini.ReadString("Files", "Log", ""));
    p.ProductionLog = ResolveProjectPath(path, ini.ReadString("Files", "ProductionLog", ""));
    p.OverwriteLog = OverwriteLogEnabled(ini.ReadString("Files", "OverwriteLog", ""));
    p.Modified = false;
    p.ProjectFile = path;
    ui_.UpdateControls();
    return true;
}

bool Controller::SaveProject(const std::string& path)
{
    const bool wasModified = projectSettings.Modified;
    for (MemoryBuffer* buffer : {&flashBuffer, &eepromBuffer}) {
        if (!buffer->HasData())
            continue;
        if (IsRealPath(buffer->FileName))
            SaveFile(*buffer, buffer->FileName);
        else
            SaveFileAs(*buffer);
    }

    // Everything is set in memory and written in one go, so a failed write
    // leaves the previous file whole; a file that exists but cannot be read is
    // not replaced, since its other lines would be lost.
    IniFile ini;
    bool ok = ini.Load(path);
    if (!ok) {
        std::error_code ec;
        ok = !std::filesystem::exists(path, ec) && !ec;
    }
    ok = ok && WriteProjectKeys(ini, projectSettings,
                                ProjectRelativePath(path, ProjectImageName(flashBuffer)),
                                ProjectRelativePath(path, ProjectImageName(eepromBuffer)));
    ok = ok && ini.Save(path);
    if (!ok) {
        // Saving the buffers may have settled the mark; the project itself is
        // still not on disk.
        projectSettings.Modified = wasModified;
        ReportMessage(Format(2010, path.c_str()));
        return false;
    }
    projectSettings.Modified = false;
    return true;
}

bool Controller::SaveProjectAs()
{
    const std::optional<std::string> path =
        ui_.AskFileName(FileRequest::SaveProject, false, "Untitled");
    if (!path)
        return false;
    // Like a buffer's Save As: the project takes the new name only once a file
    // of that name holds it, so a later Save or Reload cannot go to a file
    // that was never written.
    const std::string oldName = projectSettings.ProjectFile;
    projectSettings.ProjectFile = *path;
    if (!SaveProject(*path)) {
        projectSettings.ProjectFile = oldName;
        return false;
    }
    return true;
}

bool Controller::OpenProject()
{
    const std::optional<std::string> path =
        ui_.AskFileName(FileRequest::OpenProject, false, "Untitled");
    if (!path)
        return false;
    return LoadProject(*path);
}

void Controller::OnProjectNew()
{
    ResetToDefaults();
    projectSettings.Modified = false;
    settings.WriteInt("Recent", "LoadMostRecent", 0);
    ui_.UpdateControls();
}

void Controller::OnProjectOpen()
{
    if (OpenProject()) {
        ShowStatus(kProjectLoaded);
        AddRecentProject(projectSettings.ProjectFile);
        settings.WriteInt("Recent", "LoadMostRecent", 1);
        ui_.DeviceSelected(projectSettings.DeviceIndex);
    } else {
        ShowStatus(kProjectNotLoaded);
    }
    ui_.UpdateControls();
}

void Controller::OnProjectReload()
{
    const std::string path = projectSettings.ProjectFile;
    bool loaded = true;
    // LoadProject resets the settings itself once it knows the file can be
    // read; a file that can no longer be read leaves everything as it was, so
    // a later Save writes back what the user had, not the defaults.
    if (!path.empty())
        loaded = LoadProject(path);
    // A file that can no longer be read was reported by LoadProject; saying
    // "loaded" after that would tell the user the opposite.
    if (loaded) {
        ShowStatus(kProjectLoaded);
        settings.WriteInt("Recent", "LoadMostRecent", 1);
    } else {
        ShowStatus(kProjectNotLoaded);
    }
    ui_.DeviceSelected(projectSettings.DeviceIndex);
    ui_.UpdateControls();
}

void Controller::OnProjectSave()
{
    if (IsRealPath(projectSettings.ProjectFile))
        SaveProject(projectSettings.ProjectFile);
    else
        SaveProjectAs();
    ui_.UpdateControls();
}

void Controller::OnProjectSaveAs()
{
    // Cancelled or failed, the project keeps its name and the list stays.
    if (SaveProjectAs() && IsRealPath(projectSettings.ProjectFile))
        AddRecentProject(projectSettings.ProjectFile);
    ui_.UpdateControls();
}

void Controller::OnProjectClose()
{
    ResetToDefaults();
    CloseBuffer(flashBuffer);
    CloseBuffer(eepromBuffer);
    settings.WriteInt("Recent", "LoadMostRecent", 0);
    ui_.UpdateControls();
}

}  // namespace zelko
