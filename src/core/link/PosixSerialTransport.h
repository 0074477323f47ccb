// SPDX-License-Identifier: GPL-3.0-or-later
// A Transport on a POSIX serial device (USB-serial adapter, on-board UART or a
// pseudo-terminal), raw 8-N-1 without flow control.
#pragma once

#include <string>

#include "core/link/Transport.h"

namespace zelko {

// What became of the request for low latency at the last open.
enum class LowLatency {
    NotApplicable,  // not a serial driver that knows the setting (pty, CDC-ACM)
    On,             // the driver reports it set
    Refused,        // the driver refused it or did not keep it
};

class PosixSerialTransport : public Transport {
public:
    explicit PosixSerialTransport(std::string path);
    ~PosixSerialTransport() override;
    PosixSerialTransport(const PosixSerialTransport&) = delete;
    PosixSerialTransport& operator=(const PosixSerialTransport&) = delete;

    // Opens the device exclusively: an flock() on the device file keeps out
    // every program that takes it (another copy of this one, also as root),
    // and TIOCEXCL every other opener without CAP_SYS_ADMIN. Root programs that
    // take no lock can still open the device: the kernel offers no stronger
    // claim. On failure `error` holds the system's reason (and the remedy for
    // a permission problem).
    bool Open(int baud, std::string& error) override;
    void Close() override;
    void Drain() override;
    // Waits at most timeoutMs in total for all n bytes to be written.
    long Write(const uint8_t* data, size_t n, int timeoutMs) override;
    // Waits at most timeoutMs in total for the n bytes and returns what has
    // arrived by then: 0 when nothing did, -1 when the peer hung up (or the
    // device failed) before any byte arrived.
    long Read(uint8_t* data, size_t n, int timeoutMs) override;
    long DiscardInput(int quietMs, int limitMs) override;

    // The low-latency request's outcome, and the first open's note on it.
    std::string OpenNote() const override { return note_; }
    LowLatency LowLatencyState() const { return lowLatency_; }
    // The adapter's latency timer in ms when it has one (sysfs), else -1.
    int LatencyTimer() const { return latencyTimerMs_; }
    // Whether TIOCEXCL took at the last open.
    bool Exclusive() const { return exclusive_; }

    const std::string& Path() const { return path_; }

    // The termios speed constant for a line speed; 0 when unsupported.
    static unsigned SpeedConstant(int baud);

private:
    std::string path_;
    int fd_ = -1;
    LowLatency lowLatency_ = LowLatency::NotApplicable;
    int latencyTimerMs_ = -1;
    bool exclusive_ = false;
    std::string note_;
};

}  // namespace zelko
