// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>
#include <optional>

#include "core/commands/ProjectCommands.h"
#include "core/storage/IniFile.h"
#include "core/text/Messages.h"
#include "core/buffers/ProjectFile.h"

namespace zelko {
namespace {

// "Error reading project file '%s': %s"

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
    if (!b.HasData() && !IsRealPath(b.FileName()) && !b.LastLoadAttempt().empty())
        return b.LastLoadAttempt();
    return b.FileName();
}

}  // namespace

void ProjectCommands::ResetToDefaults()
{
    ProjectSettings& p = bench_.Project();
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
    reporter_.Ui().InvertChanged(false);
    reporter_.Ui().UpdateControls();
}

bool ProjectCommands::LoadProject(const std::string& path)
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
        reporter_.Error(sayWhy ? Text(msg::ProjectUnreadable, path.c_str(), problem.c_str())
                        : Text(msg::ProjectFileReadError, path.c_str()));
        return false;
    }

    ResetToDefaults();
    ReadProjectKeys(ini, bench_.Project());
    ProjectSettings& p = bench_.Project();
    reporter_.Ui().InvertChanged(p.FlashInvert);
    reporter_.Ui().IncrementChanged(p.AutoIncrement);

    files_.CloseBuffer(bench_.Flash());
    files_.CloseBuffer(bench_.Eeprom());
    files_.LoadFile(bench_.Flash(), ResolveProjectPath(path, ini.ReadString("Files", "Flash", kUnspecified)));
    files_.LoadFile(bench_.Eeprom(), ResolveProjectPath(path, ini.ReadString("Files", "Eeprom", kUnspecified)));

    p.Log = ResolveProjectPath(path, ini.ReadString("Files", "Log", ""));
    p.ProductionLog = ResolveProjectPath(path, ini.ReadString("Files", "ProductionLog", ""));
    p.OverwriteLog = OverwriteLogEnabled(ini.ReadString("Files", "OverwriteLog", ""));
    p.Modified = false;
    p.ProjectFile = path;
    reporter_.Ui().UpdateControls();
    return true;
}

bool ProjectCommands::SaveProject(const std::string& path)
{
    const bool wasModified = bench_.Project().Modified;
    for (MemoryBuffer* buffer : {&bench_.Flash(), &bench_.Eeprom()}) {
        if (!buffer->HasData())
            continue;
        if (buffer->SavesToItsFile())
            files_.SaveFile(*buffer, buffer->FileName());
        else
            files_.SaveFileAs(*buffer);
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
    ok = ok && WriteProjectKeys(ini, bench_.Project(),
                                ProjectRelativePath(path, ProjectImageName(bench_.Flash())),
                                ProjectRelativePath(path, ProjectImageName(bench_.Eeprom())));
    ok = ok && ini.Save(path);
    if (!ok) {
        // Saving the buffers may have settled the mark; the project itself is
        // still not on disk.
        bench_.Project().Modified = wasModified;
        reporter_.Message(Text(msg::CannotSaveProjectFile, path.c_str()));
        return false;
    }
    bench_.Project().Modified = false;
    return true;
}

bool ProjectCommands::SaveProjectAs()
{
    const std::optional<std::string> path =
        reporter_.Ui().AskFileName(FileRequest::SaveProject, false, "Untitled");
    if (!path)
        return false;
    // Like a buffer's Save As: the project takes the new name only once a file
    // of that name holds it, so a later Save or Reload cannot go to a file
    // that was never written.
    const std::string oldName = bench_.Project().ProjectFile;
    bench_.Project().ProjectFile = *path;
    if (!SaveProject(*path)) {
        bench_.Project().ProjectFile = oldName;
        return false;
    }
    return true;
}

bool ProjectCommands::OpenProject()
{
    const std::optional<std::string> path =
        reporter_.Ui().AskFileName(FileRequest::OpenProject, false, "Untitled");
    if (!path)
        return false;
    return LoadProject(*path);
}

Result ProjectCommands::New()
{
    ResetToDefaults();
    bench_.Project().Modified = false;
    settings_.SetLoadMostRecent(false);
    reporter_.Ui().UpdateControls();
    return Result::Success();
}

Result ProjectCommands::Open()
{
    Result result = Result::Success();
    if (OpenProject()) {
        reporter_.Say(result, Shown::Status, 0, kProjectLoaded);
        settings_.AddRecentProject(bench_.Project().ProjectFile);
        settings_.SetLoadMostRecent(true);
        reporter_.Ui().DeviceSelected(bench_.Project().DeviceIndex);
    } else {
        result = Result::Failure(FailureClass::File);
        reporter_.Say(result, Shown::Status, 0, kProjectNotLoaded);
    }
    reporter_.Ui().UpdateControls();
    return result;
}

Result ProjectCommands::Reload()
{
    const std::string path = bench_.Project().ProjectFile;
    bool loaded = true;
    // LoadProject resets the settings itself once it knows the file can be
    // read; a file that can no longer be read leaves everything as it was, so
    // a later Save writes back what the user had, not the defaults.
    if (!path.empty())
        loaded = LoadProject(path);
    // A file that can no longer be read was reported by LoadProject; saying
    // "loaded" after that would tell the user the opposite.
    Result result = loaded ? Result::Success() : Result::Failure(FailureClass::File);
    if (loaded) {
        reporter_.Say(result, Shown::Status, 0, kProjectLoaded);
        settings_.SetLoadMostRecent(true);
    } else {
        reporter_.Say(result, Shown::Status, 0, kProjectNotLoaded);
    }
    reporter_.Ui().DeviceSelected(bench_.Project().DeviceIndex);
    reporter_.Ui().UpdateControls();
    return result;
}

Result ProjectCommands::Save()
{
    const bool saved = IsRealPath(bench_.Project().ProjectFile)
                           ? SaveProject(bench_.Project().ProjectFile)
                           : SaveProjectAs();
    reporter_.Ui().UpdateControls();
    return saved ? Result::Success() : Result::Failure(FailureClass::File);
}

Result ProjectCommands::SaveAs()
{
    // Cancelled or failed, the project keeps its name and the list stays.
    const bool saved = SaveProjectAs();
    if (saved && IsRealPath(bench_.Project().ProjectFile))
        settings_.AddRecentProject(bench_.Project().ProjectFile);
    reporter_.Ui().UpdateControls();
    return saved ? Result::Success() : Result::Failure(FailureClass::File);
}

Result ProjectCommands::Close()
{
    ResetToDefaults();
    files_.CloseBuffer(bench_.Flash());
    files_.CloseBuffer(bench_.Eeprom());
    settings_.SetLoadMostRecent(false);
    reporter_.Ui().UpdateControls();
    return Result::Success();
}

void ProjectCommands::MarkModified()
{
    if (!bench_.Project().Modified) {
        bench_.Project().Modified = true;
        reporter_.Ui().UpdateControls();
    }
}

void ProjectCommands::SelectDevice(int deviceIndex)
{
    if (deviceIndex < 0 || deviceIndex >= kDeviceCount)
        return;
    ProjectSettings& p = bench_.Project();
    if (deviceIndex != p.DeviceIndex) {
        const int previous = p.DeviceIndex;
        p.DeviceIndex = deviceIndex;
        LockFuseFollowDevice(previous);
        MarkModified();
    }
    reporter_.Ui().DeviceSelected(deviceIndex);
    reporter_.Ui().UpdateControls();
}

void ProjectCommands::LockFuseFollowDevice(int previousDevice)
{
    ProjectSettings& p = bench_.Project();
    if (previousDevice < 0 || previousDevice >= kDeviceCount || previousDevice == p.DeviceIndex)
        return;
    if (DeviceAt(previousDevice).lockFuseTableIndex == bench_.SelectedDevice().lockFuseTableIndex)
        return;
    const bool configured = p.ProgramFuse;
    p.ProgramFuse = false;
    p.LockFuse = LockFuseSettings{};
    if (configured)
        reporter_.Message(Text(msg::LockFuseBitsSet, DeviceAt(previousDevice).name, bench_.SelectedDevice().name));
}

}  // namespace zelko
