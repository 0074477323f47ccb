// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port and the link session on real pseudo-terminals, with real
// time: these tests keep the protocol's pauses and the port's time-outs.
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>

#include "core/link/LinkFixture.h"
#include "core/link/PtyHarness.h"
#include "core/text/MessageIds.h"

namespace zelko::test {
namespace {

using Clock = std::chrono::steady_clock;

// Elapsed milliseconds on the steady clock, which changes to the wall clock cannot move.
long MsSince(Clock::time_point start)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Each test gets a fresh pty and port. The factory ignores the port number, always builds a
// transport on the pty's path and reports that path as the port's name.
class PtyPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.Ok());
        const std::string path = pty.path;
        port.SetTransportFactory([path](int, std::string& name) {
            name = path;
            return std::unique_ptr<Transport>(new PosixSerialTransport(path));
        });
    }
    Pty pty;
    SerialPort port;
};

TEST_F(PtyPortTest, BytesArrivingInTwoPartsAreReceivedWhole)
{
    ASSERT_TRUE(port.Open(0, 19200));
    // The board sends one byte, waits a second, then sends two more; Receive(3) must keep reading
    // across the gap and return all three together.
    std::thread board([this] {
        pty.Write("\x1E");
        std::this_thread::sleep_for(std::chrono::seconds(1));
        pty.Write("\x93\x07");
    });
    const uint8_t* r = port.Receive(3);
    // The thread is joined before anything is checked, so it has ended even when the receive
    // fails.
    board.join();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r), 3), "\x1E\x93\x07");
}

TEST_F(PtyPortTest, SilenceFailsAfterTheWholeWait)
{
    ASSERT_TRUE(port.Open(0, 19200));
    const auto start = Clock::now();
    EXPECT_EQ(port.Receive(1), nullptr);
    const long ms = MsSince(start);
    // The read must wait out the whole time-out, less 50 ms of margin, with up to 1.5 s of slack
    // above it.
    EXPECT_GE(ms, SerialPort::kTimeoutMs - 50);
    EXPECT_LT(ms, SerialPort::kTimeoutMs + 1500);
}

TEST_F(PtyPortTest, HangUpEndsTheReadAtOnce)
{
    ASSERT_TRUE(port.Open(0, 19200));
    // Closing the master hangs up the line: both reads fail at once instead of waiting out the
    // time-out.
    pty.CloseMaster();
    const auto start = Clock::now();
    EXPECT_EQ(port.Receive(1), nullptr);
    EXPECT_EQ(port.ReceiveByte(), -1);
    EXPECT_LT(MsSince(start), 1000);
}

TEST_F(PtyPortTest, RawLineCarriesEveryByteValueBothWays)
{
    ASSERT_TRUE(port.Open(0, 115200));
    EXPECT_EQ(pty.Baud(), 115200);
    std::string all;
    // All 256 byte values, so any translation or flow-control handling on the line would change or
    // drop some of them.
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    ASSERT_TRUE(port.SendBytes(all.size(), reinterpret_cast<const uint8_t*>(all.data())));
    std::string got;
    while (got.size() < all.size()) {
        // The bytes can arrive in several reads, so the master is polled with a 2 s limit until
        // all of them are in.
        pollfd p {pty.master, POLLIN, 0};
        ASSERT_GT(::poll(&p, 1, 2000), 0);
        char buf[512];
        const ssize_t n = ::read(pty.master, buf, sizeof buf);
        ASSERT_GT(n, 0);
        got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, all);  // no CR/LF translation, no XON/XOFF swallowed
    pty.Write(all);
    const uint8_t* r = port.Receive(all.size());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r), all.size()), all);
}

TEST_F(PtyPortTest, PortHeldByAnotherProcessCannotBeOpened)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The child opens the port and keeps it open until it is killed. The parent blocks on the pipe
    // until the child reports the result of its open, so the port is surely held before the test's
    // own attempt.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PosixSerialTransport holder(pty.path);
        std::string error;
        const char ok = holder.Open(19200, error) ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        ::pause();  // held until the test kills this process
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');

    RecordingUi ui;
    Commands c(ui);
    const std::string path = pty.path;
    c.Session().Port().SetTransportFactory([path](int, std::string& name) {
        name = path;
        return std::unique_ptr<Transport>(new PosixSerialTransport(path));
    });
    TempDir dir;
    c.Bench().Project().Log = (dir / "log.txt").string();
    // The no-op sleeper is set only around the failing attempt and cleared right after, so no
    // pause in it takes real time.
    SetSleeper([](int) {});
    EXPECT_FALSE(c.Messages().Tell(c.Session().EnterProgrammingMode(1, 0, c.Bench().Session())));
    SetSleeper(nullptr);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    EXPECT_EQ(ui.Texts(UiEvent::Box), (std::vector<std::string>{Translate(msg::ConnectionErrorCannotOpen)}));
    const std::string reason = ui.LastStatus();
    // The status starts with the system's text for a busy device and adds the in-use explanation.
    EXPECT_EQ(reason.rfind("Cannot open " + path + ": Device or resource busy", 0), 0u) << reason;
    EXPECT_NE(reason.find(Translate(msg::PortInUseBy)), std::string::npos) << reason;
    // The log records the general error, the box text and the status reason, in that order, one
    // per line.
    EXPECT_EQ(ReadFile(dir / "log.txt"),
              Translate(msg::ConnectionError) + std::string("\n") + Translate(msg::ConnectionErrorCannotOpen) + "\n" + reason + "\n");

    // Once the holder has gone, the port opens.
    EXPECT_TRUE(port.Open(0, 19200));
}

TEST_F(PtyPortTest, LockTakenByAnyProgramKeepsUsOut)
{
    // A lock on the device file stops us even where TIOCEXCL would not (root).
    const int other = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    // An exclusive non-blocking flock on another descriptor is enough to keep our open out.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(port.Open(0, 19200));
    EXPECT_NE(port.LastError().find(Translate(msg::PortInUseBy)), std::string::npos);
    ::close(other);
    EXPECT_TRUE(port.Open(0, 19200));
    // ... and while we hold the port, nobody else gets it.
    const int third = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY);
    if (third >= 0) {  // root passes TIOCEXCL
        // While our port is open it holds the lock, so a further exclusive flock must fail.
        EXPECT_NE(::flock(third, LOCK_EX | LOCK_NB), 0);
        ::close(third);
    }
}

TEST_F(PtyPortTest, ExclusiveOpenAndTheLowLatencyAnswer)
{
    PosixSerialTransport t(pty.path);
    std::string error;
    ASSERT_TRUE(t.Open(19200, error)) << error;
    // The transport sets exclusive mode and reports no open note, so the SerialPort opening the
    // same path fails and adds no note either.
    EXPECT_TRUE(t.Exclusive());
    // a pseudo-terminal knows no low-latency setting: nothing to log
    EXPECT_EQ(t.LowLatencyState(), LowLatency::NotApplicable);
    EXPECT_EQ(t.OpenNote(), "");
    EXPECT_TRUE(port.Open(0, 19200) == false);
    EXPECT_EQ(port.OpenNote(), "");
    // Only a process that is not root is refused by exclusive mode, with EBUSY; root passes it, so
    // the check is skipped there.
    if (::geteuid() != 0) {
        errno = 0;
        EXPECT_LT(::open(pty.path.c_str(), O_RDWR | O_NOCTTY), 0);
        EXPECT_EQ(errno, EBUSY);
    }
}

TEST_F(PtyPortTest, PermissionProblemNamesTheGroupAndTheRemedy)
{
    // The open is tried by a child that is not allowed to use the device: as
    // root it becomes "nobody", outside the device's group, which may read and
    // write it; otherwise the device is made unreadable even for its owner.
    const bool asRoot = ::geteuid() == 0;
    // As root the device stays usable by its group only; otherwise mode 0 shuts out even the
    // owner.
    ASSERT_EQ(::chmod(pty.path.c_str(), asRoot ? 0660 : 0), 0);
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit status 3 means the child could not drop to the unprivileged ids, which the parent's
        // check below reports as a failure.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        PosixSerialTransport t(pty.path);
        std::string error;
        if (t.Open(19200, error))
            error = "opened";
        (void)!::write(result[1], error.data(), error.size());
        ::_exit(0);
    }
    ::close(result[1]);
    std::string error;
    char buf[512];
    ssize_t n;
    // The parent closed its write end, so this loop ends at end of file, once the child has
    // exited.
    while ((n = ::read(result[0], buf, sizeof buf)) > 0)
        error.append(buf, static_cast<size_t>(n));
    ::close(result[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    struct stat st {};
    ASSERT_EQ(::stat(pty.path.c_str(), &st), 0);
    // The device's group name is needed to match the usermod remedy in the message.
    const struct group* g = ::getgrgid(st.st_gid);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(error.rfind("Permission denied", 0), 0u) << error;
    if (asRoot) {
        EXPECT_NE(error.find(std::string("sudo usermod -aG ") + g->gr_name + " $USER"), std::string::npos)
            << error;
    } else {
        // Joining the group would not help a device its group may not use.
        EXPECT_EQ(error.find("usermod"), std::string::npos) << error;
        // Without the group remedy, the message must point to udev.
        EXPECT_NE(error.find("udev"), std::string::npos) << error;
    }
}

TEST(PtyPortMissing, MissingDeviceAndNotASerialDevice)
{
    PosixSerialTransport missing("/dev/does-not-exist-zelko");
    std::string error;
    EXPECT_FALSE(missing.Open(19200, error));
    // A missing path gives the system's error text and nothing more.
    EXPECT_EQ(error, "No such file or directory");

    TempDir dir;
    WriteFile(dir / "plain", "x");
    PosixSerialTransport plain((dir / "plain").string());
    // A regular file opens, but it is not a terminal, so the error names it as not a serial
    // device.
    EXPECT_FALSE(plain.Open(19200, error));
    EXPECT_NE(error.find(Translate(msg::NotSerialDevice)), std::string::npos) << error;
}

}  // namespace
}  // namespace zelko::test
