// SPDX-License-Identifier: GPL-3.0-or-later
// A byte channel to the programmer board: a real serial device, a
// pseudo-terminal, or the simulator in this process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zelko {

class Transport {
public:
    virtual ~Transport() = default;

    // Opens the channel at a line speed in bit/s; a channel that is open is
    // closed first. Bytes that arrived before the open are not replies to
    // anything the caller sent, and are dropped. On failure `error` names the
    // system's reason.
    virtual bool Open(int baud, std::string& error) = 0;
    // Closing a closed channel does nothing. A closed channel neither reads
    // nor writes: both calls fail (-1) without touching the line.
    virtual void Close() = 0;

    // Waits until everything written before is on the line.
    virtual void Drain() = 0;

    // Writes up to n bytes, waiting at most timeoutMs; returns how many were
    // written, or -1 when the call failed.
    virtual long Write(const uint8_t* data, size_t n, int timeoutMs) = 0;

    // Reads up to n bytes, waiting at most timeoutMs for the first one and
    // returning what has arrived; 0 on time-out, -1 when the peer hung up or
    // the call failed.
    virtual long Read(uint8_t* data, size_t n, int timeoutMs) = 0;

    // Drops what has been received and not read, and what keeps arriving
    // until the line has been quiet for quietMs, waiting at most limitMs in
    // all: the rest of an answer meant for a program that is gone. Returns how
    // many bytes were dropped; -1 when the peer was still talking at the
    // limit, hung up, or the channel is closed. A channel that only ever
    // answers what it is sent has nothing to drop.
    virtual long DiscardInput(int quietMs, int limitMs)
    {
        (void)quietMs;
        (void)limitMs;
        return 0;
    }

    // What the last successful open found worth a line in the log (such as
    // whether the driver took the low-latency request); empty for nothing.
    virtual std::string OpenNote() const { return {}; }
};

}  // namespace zelko
