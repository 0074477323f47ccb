// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/link/DeviceAccess.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/text/Messages.h"
#include "core/link/PortMap.h"

namespace zelko {
namespace fs = std::filesystem;
namespace {

std::string ProgramOf(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

bool ProcessExists(int pid)
{
    return pid > 0 && fs::exists("/proc/" + std::to_string(pid));
}

void AddHolder(std::vector<DeviceHolder>& holders, int pid)
{
    if (pid <= 0 || pid == ::getpid())
        return;
    if (std::any_of(holders.begin(), holders.end(), [&](const DeviceHolder& h) { return h.pid == pid; }))
        return;
    holders.push_back({pid, ProgramOf(pid)});
}

// /proc/locks lines read "1: FLOCK  ADVISORY  WRITE 1234 00:05:567 0 EOF", the
// file named by the major:minor (hexadecimal) of its file system and its inode.
void HoldersByLocks(const struct stat& st, std::vector<DeviceHolder>& holders)
{
    std::ifstream in("/proc/locks");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string number, kind, mode, access, pid, file;
        if (!(words >> number >> kind))
            continue;
        if (kind == "->")  // a waiter, not a holder
            continue;
        if (!(words >> mode >> access >> pid >> file))
            continue;
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        if (std::sscanf(file.c_str(), "%x:%x:%lu", &major, &minor, &inode) != 3)
            continue;
        if (major == ::major(st.st_dev) && minor == ::minor(st.st_dev) && inode == st.st_ino)
            AddHolder(holders, std::atoi(pid.c_str()));
    }
}

// UUCP-style lock files (LCK..ttyUSB0) holding the owner's process id, as
// text or as a binary int.
void HoldersByLockFiles(const std::string& devicePath, std::vector<DeviceHolder>& holders)
{
    const std::string base = fs::path(devicePath).filename().string();
    for (const char* dir : {"/var/lock", "/run/lock"}) {
        std::ifstream in(std::string(dir) + "/LCK.." + base, std::ios::binary);
        if (!in)
            continue;
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int pid = std::atoi(content.c_str());
        if (pid <= 0 && content.size() == sizeof(int))
            std::memcpy(&pid, content.data(), sizeof(int));
        if (ProcessExists(pid))
            AddHolder(holders, pid);
    }
}

// Processes of this user with the device open (others' descriptors cannot be read).
void HoldersByDescriptors(const std::string& canonical, std::vector<DeviceHolder>& holders)
{
    std::error_code ec;
    for (const auto& proc : fs::directory_iterator("/proc", ec)) {
        const std::string name = proc.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        std::error_code fdEc;
        for (const auto& fd : fs::directory_iterator(proc.path() / "fd", fdEc)) {
            std::error_code linkEc;
            const fs::path target = fs::read_symlink(fd.path(), linkEc);
            if (!linkEc && target == canonical) {
                AddHolder(holders, std::atoi(name.c_str()));
                break;
            }
        }
    }
}

}  // namespace

std::string PermissionAdvice(const std::string& devicePath)
{
    struct stat st {};
    if (::stat(devicePath.c_str(), &st) != 0)
        return Text(msg::NotMemberGroupOwns, "dialout", "dialout");
    std::string group = "dialout";
    const struct group* g = ::getgrgid(st.st_gid);
    if (g && g->gr_name)
        group = g->gr_name;
    // A device its group may not read and write (mode 0600) opens only for
    // its owner: joining the group would not help.
    if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) {
        const struct passwd* owner = ::getpwuid(st.st_uid);
        const std::string ownerName = owner && owner->pw_name ? owner->pw_name : std::to_string(st.st_uid);
        return Text(msg::OnlyOwnerMayOpen, ownerName.c_str());
    }
    // Whether the user's account lists the group (then only this login
    // session lacks it).
    bool listed = false;
    if (g && g->gr_name) {
        const struct passwd* pw = ::getpwuid(::getuid());
        if (pw && pw->pw_name) {
            listed = pw->pw_gid == st.st_gid;
            for (char** m = g->gr_mem; m && *m && !listed; ++m)
                listed = std::strcmp(*m, pw->pw_name) == 0;
        }
    }
    if (listed)
        return Text(msg::InGroupOwnsDevice, group.c_str());
    return Text(msg::NotMemberGroupOwns, group.c_str(), group.c_str());
}

std::vector<DeviceHolder> FindDeviceHolders(const std::string& devicePath)
{
    std::vector<DeviceHolder> holders;
    struct stat st {};
    if (::stat(devicePath.c_str(), &st) != 0)
        return holders;
    HoldersByLocks(st, holders);
    std::error_code ec;
    const fs::path canonical = fs::canonical(devicePath, ec);
    if (!ec) {
        HoldersByLockFiles(canonical.string(), holders);
        HoldersByDescriptors(canonical.string(), holders);
    }
    return holders;
}

DeviceAccess CheckDeviceAccess(const std::string& device)
{
    DeviceAccess a;
    if (device.empty())
        return a;
    if (IsSimPortName(device)) {
        a.state = DeviceAccessState::Simulated;
        if (!SimFactory())
            a.reason = Translate(msg::BoardSimulatorNotAvailable);
        return a;
    }
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) {
        a.state = DeviceAccessState::Missing;
        a.reason = Text(msg::DeviceDoesNotExist, device.c_str());
        return a;
    }
    if (!S_ISCHR(st.st_mode)) {
        a.state = DeviceAccessState::NotSerial;
        a.reason = Translate(msg::NotSerialDevice);
        return a;
    }
    if (::access(device.c_str(), R_OK | W_OK) != 0) {
        const int err = errno == 0 ? EACCES : errno;
        a.state = DeviceAccessState::NoPermission;
        a.reason = SystemErrorText(err);
        a.reason += ". ";
        a.reason += PermissionAdvice(device);
        return a;
    }
    const std::vector<DeviceHolder> holders = FindDeviceHolders(device);
    if (!holders.empty()) {
        a.state = DeviceAccessState::Busy;
        const DeviceHolder& h = holders.front();
        a.reason = h.program.empty() ? std::string(Translate(msg::PortInUseBy))
                                     : Text(msg::PortInUseByProcess, h.program.c_str(), h.pid);
        return a;
    }
    a.state = DeviceAccessState::Available;
    return a;
}

std::string SerialByIdLink(const std::string& devicePath)
{
    std::error_code ec;
    const fs::path target = fs::canonical(devicePath, ec);
    if (ec)
        return {};
    std::vector<std::string> links;
    for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", ec)) {
        std::error_code linkEc;
        if (fs::canonical(entry.path(), linkEc) == target && !linkEc)
            links.push_back(entry.path().string());
    }
    std::sort(links.begin(), links.end());
    return links.empty() ? std::string() : links.front();
}

}  // namespace zelko
