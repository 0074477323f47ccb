// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/link/PosixSerialTransport.h"

#include <fcntl.h>
#ifdef __linux__
#include <linux/serial.h>
#endif
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "core/text/Messages.h"
#include "core/link/DeviceAccess.h"
#include "core/link/SerialPort.h"

namespace zelko {
namespace {

using SteadyClock = std::chrono::steady_clock;

int RemainingMs(SteadyClock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The system's reason for a failed open, with what the user can do about a
// permission problem (see PermissionAdvice).
std::string OpenErrorText(const std::string& path, int err)
{
    std::string text = SystemErrorText(err);
    if (err == EACCES || err == EPERM) {
        text += ". ";
        text += PermissionAdvice(path);
    } else if (err == EBUSY || err == EWOULDBLOCK) {
        text += ". ";
        text += Translate(msg::PortInUseBy);
    } else if (err == ENOTTY) {
        text += ". ";
        text += Translate(msg::NotSerialDevice);
    }
    return text;
}

// A USB-serial adapter holds received bytes back until its buffer fills or its
// latency timer runs out (16 ms on FTDI chips). Every board exchange is a
// command and a short acknowledgement, so that timer would dominate a
// transfer: ask the driver for low latency (FTDI then sets its timer to 1 ms).
// Pseudo-terminals, CDC-ACM and on-board UARTs refuse or ignore the request
// (ENOTTY, EINVAL), which is harmless: they do not hold bytes back.
// Returns what became of the request, read back from the driver.
LowLatency RequestLowLatency(int fd, int& err)
{
    err = 0;
#if defined(TIOCGSERIAL) && defined(TIOCSSERIAL) && defined(ASYNC_LOW_LATENCY)
    serial_struct info {};
    if (::ioctl(fd, TIOCGSERIAL, &info) != 0)
        return LowLatency::NotApplicable;
    if (info.flags & ASYNC_LOW_LATENCY)
        return LowLatency::On;
    info.flags |= ASYNC_LOW_LATENCY;
    if (::ioctl(fd, TIOCSSERIAL, &info) != 0) {
        err = errno;
        return LowLatency::Refused;
    }
    serial_struct back {};
    if (::ioctl(fd, TIOCGSERIAL, &back) != 0 || !(back.flags & ASYNC_LOW_LATENCY))
        return LowLatency::Refused;
    return LowLatency::On;
#else
    (void)fd;
    return LowLatency::NotApplicable;
#endif
}

// The latency timer of a USB-serial adapter in ms, from sysfs; -1 when the
// device has none.
int LatencyTimerMs(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
        return -1;
    const std::string file = "/sys/class/tty/" + name + "/device/latency_timer";
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char buf[16] = {};
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    return std::atoi(buf);
}

// Each device's note is logged once per run: a session opens the port several
// times, and the answer does not change while the adapter stays plugged in.
bool FirstNoteFor(const std::string& path)
{
    static std::mutex mutex;
    static std::set<std::string> noted;
    std::lock_guard lock(mutex);
    return noted.insert(path).second;
}

}  // namespace

PosixSerialTransport::PosixSerialTransport(std::string path) : path_(std::move(path)) {}

PosixSerialTransport::~PosixSerialTransport()
{
    Close();
}

unsigned PosixSerialTransport::SpeedConstant(int baud)
{
    switch (baud) {
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return 0;
    }
}

bool PosixSerialTransport::Open(int baud, std::string& error)
{
    Close();
    const speed_t speed = SpeedConstant(baud);
    if (speed == 0) {
        error = SystemErrorText(EINVAL);
        return false;
    }
    const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = OpenErrorText(path_, errno);
        return false;
    }
    auto fail = [&](int err) {
        ::close(fd);
        error = OpenErrorText(path_, err);
        return false;
    };
    // TIOCEXCL is not honoured against root; an advisory lock on the device
    // file is, by every program that takes one (ours, and serial tools that
    // do the same).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno == EWOULDBLOCK ? EBUSY : errno);

    termios tio {};
    if (::tcgetattr(fd, &tio) != 0)
        return fail(errno);
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNPAR | PARMRK);
    tio.c_iflag |= IGNBRK;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tio.c_cc[VSTART] = 0x00;
    tio.c_cc[VSTOP] = static_cast<cc_t>(0xFF);
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0)
        return fail(errno);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return fail(errno);
    // tcsetattr succeeds when any one change took; check the speed did.
    termios back {};
    if (::tcgetattr(fd, &back) != 0)
        return fail(errno);
    if (::cfgetospeed(&back) != speed)
        return fail(EINVAL);

    int latencyError = 0;
    lowLatency_ = RequestLowLatency(fd, latencyError);
    latencyTimerMs_ = LatencyTimerMs(path_);
    note_.clear();
    if (lowLatency_ != LowLatency::NotApplicable && FirstNoteFor(path_)) {
        if (lowLatency_ == LowLatency::On)
            note_ = latencyTimerMs_ >= 0 ? Text(msg::LowLatencyOnTimer, path_.c_str(), latencyTimerMs_)
                                         : Text(msg::LowLatencyOn, path_.c_str());
        else
            note_ = Text(msg::LowLatencyRefused, path_.c_str(),
                           latencyError ? SystemErrorText(latencyError).c_str() : "-",
                           latencyTimerMs_);
    }
    // Only now shut others out, so a failure above leaves nothing behind.
    // Other openers then get EBUSY, except those with CAP_SYS_ADMIN (root);
    // the flock above is what holds off a second copy of this program even
    // then.
    exclusive_ = ::ioctl(fd, TIOCEXCL) == 0;
    // DTR and RTS off. A pseudo-terminal has no modem lines and refuses this.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &lines);
    // Bytes that arrived before the port was ours are not replies to us.
    ::tcflush(fd, TCIFLUSH);
    fd_ = fd;
    return true;
}

void PosixSerialTransport::Close()
{
    if (fd_ < 0)
        return;
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);  // also releases the flock
    fd_ = -1;
}

void PosixSerialTransport::Drain()
{
    if (fd_ < 0)
        return;
    // Wait for the driver's output queue to empty, but no longer than a write
    // may take: a wedged adapter must not hang the program here (the write
    // that follows then fails on its own time-out). tcdrain() alone has no
    // limit.
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(SerialPort::kTimeoutMs);
    for (;;) {
        int pending = 0;
        if (::ioctl(fd_, TIOCOUTQ, &pending) != 0)
            break;  // the driver cannot tell: let tcdrain decide
        if (pending <= 0)
            break;
        if (SteadyClock::now() >= deadline)
            return;
        const timespec pause{0, 500'000};
        ::nanosleep(&pause, nullptr);
    }
    // The last byte may still be in the transmitter.
    while (::tcdrain(fd_) != 0 && errno == EINTR) {
    }
}

long PosixSerialTransport::Write(const uint8_t* data, size_t n, int timeoutMs)
{
    if (fd_ < 0)
        return -1;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd_, data + done, n - done);
        if (w > 0) {
            done += static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno != EAGAIN)
            return done > 0 ? static_cast<long>(done) : -1;
        const int left = RemainingMs(deadline);
        if (left <= 0)
            break;
        pollfd p {fd_, POLLOUT, 0};
        const int r = ::poll(&p, 1, left);
        if (r < 0 && errno != EINTR)
            return done > 0 ? static_cast<long>(done) : -1;
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p.revents & POLLOUT))
            return done > 0 ? static_cast<long>(done) : -1;
    }
    return static_cast<long>(done);
}

long PosixSerialTransport::Read(uint8_t* data, size_t n, int timeoutMs)
{
    if (fd_ < 0)
        return -1;
    // A raw tty read returns 0 both when nothing is there and at a hang-up, so
    // poll decides: readable and yet 0 bytes is the hang-up.
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    const long hungUp = -1;
    size_t got = 0;
    while (got < n) {
        pollfd p {fd_, POLLIN, 0};
        const int pr = ::poll(&p, 1, RemainingMs(deadline));
        if (pr < 0) {
            if (errno == EINTR)
                continue;
            return got > 0 ? static_cast<long>(got) : hungUp;
        }
        if (pr == 0)
            break;  // the whole wait is over
        if (!(p.revents & POLLIN))  // POLLHUP, POLLERR, POLLNVAL without data
            return got > 0 ? static_cast<long>(got) : hungUp;
        const ssize_t r = ::read(fd_, data + got, n - got);
        if (r > 0) {
            got += static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // EIO (a pty whose master closed, an unplugged adapter) or end of file.
        return got > 0 ? static_cast<long>(got) : hungUp;
    }
    return static_cast<long>(got);
}

long PosixSerialTransport::DiscardInput(int quietMs, int limitMs)
{
    if (fd_ < 0)
        return -1;
    ::tcflush(fd_, TCIFLUSH);
    // A USB adapter hands bytes over in bursts up to its latency timer apart,
    // so the line counts as quiet only after a whole quietMs without a byte.
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(limitMs);
    long dropped = 0;
    uint8_t chunk[512];
    for (;;) {
        const int left = RemainingMs(deadline);
        const int wait = std::min(quietMs, left);
        pollfd p {fd_, POLLIN, 0};
        const int pr = ::poll(&p, 1, wait);
        if (pr < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (pr == 0)
            return wait == quietMs ? dropped : -1;  // quiet, or still talking at the limit
        if (!(p.revents & POLLIN))
            return -1;  // hung up
        const ssize_t r = ::read(fd_, chunk, sizeof chunk);
        if (r > 0) {
            dropped += r;
            continue;
        }
        if (r < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return -1;
    }
}

}  // namespace zelko
