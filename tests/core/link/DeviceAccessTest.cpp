// SPDX-License-Identifier: GPL-3.0-or-later
// What the Interface Settings dialog says about a device before anything
// opens it: missing, not a serial device, simulated, or held by a program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/text/Messages.h"
#include "core/link/DeviceAccess.h"
#include "support/TestSupport.h"

namespace zelko::test {
namespace {

TEST(DeviceAccess, NamesWhatIsWrong)
{
    EXPECT_EQ(CheckDeviceAccess("").state, DeviceAccessState::Unset);

    const DeviceAccess missing = CheckDeviceAccess("/dev/ttyUSB97");
    EXPECT_EQ(missing.state, DeviceAccessState::Missing);
    EXPECT_EQ(missing.reason, Text(msg::DeviceDoesNotExist, "/dev/ttyUSB97"));
    EXPECT_FALSE(missing.Usable());

    TempDir dir;
    WriteFile(dir / "plain", "x");
    EXPECT_EQ(CheckDeviceAccess((dir / "plain").string()).state, DeviceAccessState::NotSerial);

    EXPECT_EQ(CheckDeviceAccess("sim:ATmega8/8A").state, DeviceAccessState::Simulated);
}

// The advice for a refused device fits its mode and group: joining the group
// helps only when the group may read and write it.
TEST(DeviceAccess, PermissionAdviceFitsTheDevice)
{
    TempDir dir;
    const std::string path = (dir / "tty").string();
    WriteFile(dir / "tty", "");
    const struct passwd* me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);

    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(PermissionAdvice(path), Text(msg::OnlyOwnerMayOpen, me->pw_name));

    ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
    const struct group* mine = ::getgrgid(::getgid());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(PermissionAdvice(path), Text(msg::InGroupOwnsDevice, mine->gr_name));  // the account's own group

    const struct group* other = ::getgrnam("nogroup");
    if (other && other->gr_gid != ::getgid() && ::chown(path.c_str(), static_cast<uid_t>(-1), other->gr_gid) == 0) {
        EXPECT_EQ(PermissionAdvice(path), Text(msg::NotMemberGroupOwns, "nogroup", "nogroup"));
    }
}

TEST(DeviceAccess, AFreePseudoTerminalIsAvailable)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    const DeviceAccess a = CheckDeviceAccess(slave);
    EXPECT_EQ(a.state, DeviceAccessState::Available) << a.reason;
    EXPECT_TRUE(a.Usable());
    ::close(master);
}

// Another process holding the device with an flock(), as this program and
// serial tools do, is named with its process id.
TEST(DeviceAccess, AHolderIsNamed)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::prctl(PR_SET_NAME, "holder-test");
        const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
        if (fd >= 0)
            ::flock(fd, LOCK_EX | LOCK_NB);
        const char one = 1;
        (void)!::write(ready[1], &one, 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const DeviceAccess a = CheckDeviceAccess(slave);
    EXPECT_EQ(a.state, DeviceAccessState::Busy);
    EXPECT_EQ(a.reason, Text(msg::PortInUseByProcess, "holder-test", static_cast<int>(child)));
    const std::vector<DeviceHolder> holders = FindDeviceHolders(slave);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].pid, child);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(CheckDeviceAccess(slave).state, DeviceAccessState::Available);
    ::close(master);
}

}  // namespace
}  // namespace zelko::test
