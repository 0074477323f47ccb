// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted ZI1 board for byte-exact tests: it splits what the program writes
// into whole board commands, answers each as a healthy board does (or as the
// test's settings and hook make it), and records every command with the
// virtual time at which it arrived, and every pause, in one log ("57 DC",
// "sleep 10").
//
// Thread-safe for a transfer's worker thread: the line side and the accessors
// lock. The public fields are settings and records a test reads or changes
// while no transfer runs (before it, after it, or from a hook or writeReply,
// which run with the board locked and so must not call the accessors).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/link/Clock.h"
#include "core/link/SerialPort.h"
#include "core/link/Transport.h"

namespace zelko::test {

// Bytes as "AB CD EF", cut after `max` with " ...".
inline std::string Hex(const std::vector<uint8_t>& bytes, size_t max = 8)
{
    std::string s;
    char buf[4];
    for (size_t i = 0; i < bytes.size() && i < max; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
        s += buf;
    }
    if (bytes.size() > max)
        s += " ...";
    return s;
}

// One whole command as the board took it.
struct FakeFrame {
    std::vector<uint8_t> bytes;  // command byte and its parameters
    long long timeMs = 0;        // virtual time when the last byte arrived
    int reply = -1;              // number of the board's reply to it; -1 = none
};

class FakeBoard {
public:
    using Instruction = std::array<uint8_t, 4>;
    using ReadInstruction = std::array<uint8_t, 3>;

    // ---- What the board answers -------------------------------------------

    // The chip's signature, for '5' 30 00 nn.
    std::array<uint8_t, 3> signature{0x1E, 0x95, 0x0F};
    // The chip's Flash, served by block reads ('}', '<', on from the board's
    // pointer) and by byte reads ('5' 20 hi lo); 0xFF beyond its end.
    std::vector<uint8_t> flash = std::vector<uint8_t>(1024, 0xFF);
    // Answers to other '5' instructions by their three bytes; 0xFF when none.
    std::map<ReadInstruction, uint8_t> readReplies;
    // The reply to a '4' instruction other than programming enable; a
    // negative value sends nothing. Unset: acknowledge.
    std::function<int(const Instruction&)> writeReply;
    // Called for every whole command with its 0-based index among the
    // commands; may change `reply` (clear it to drop the answer).
    std::function<void(const std::vector<uint8_t>& command, int index, std::vector<uint8_t>& reply)>
        hook;
    // The reply with this number (0-based, counting every reply the board
    // sends) is never sent; -1 = none.
    int dropReply = -1;
    // Writes fail once this many commands were taken; -1 = never.
    int failWritesAfter = -1;
    // After a firmware upload the board talks on for ever (0x55).
    bool babbleAfterUpload = false;
    // Bytes that reach the program after the next opening of the port, before
    // any answer: the rest of a block the board was sending to a program that
    // was stopped.
    std::vector<uint8_t> leftover;

    // ---- What the board saw ------------------------------------------------

    // Virtual clock: advanced by the pauses and by reads that wait out their
    // time-out.
    long long nowMs = 0;
    std::vector<FakeFrame> frames;
    int repliesSent = 0;
    int opens = 0;
    int closes = 0;
    int discards = 0;  // times the program emptied the line
    bool open = false;
    int baud = 0;  // line speed of the last opening

    // Whole commands and pauses, in order. Data commands are cut after 8 bytes.
    std::vector<std::string> Log() const
    {
        std::lock_guard lock(mutex_.m);
        return log_;
    }
    std::vector<std::vector<uint8_t>> Commands() const
    {
        std::lock_guard lock(mutex_.m);
        std::vector<std::vector<uint8_t>> out;
        for (const FakeFrame& f : frames)
            out.push_back(f.bytes);
        return out;
    }
    // Commands only (no pauses), as in the log.
    std::vector<std::string> CommandLog() const
    {
        std::vector<std::string> out;
        for (const auto& c : Commands())
            out.push_back(Hex(c));
        return out;
    }
    std::vector<int> Sleeps() const
    {
        std::lock_guard lock(mutex_.m);
        return sleeps_;
    }
    // Every write call's bytes, in order.
    std::vector<std::vector<uint8_t>> WriteCalls() const
    {
        std::lock_guard lock(mutex_.m);
        return writeCalls_;
    }
    size_t BytesWritten() const
    {
        std::lock_guard lock(mutex_.m);
        return written_;
    }
    // '4' instructions other than programming enable, in order, and the
    // virtual times at which they arrived.
    std::vector<Instruction> ChipWrites() const
    {
        std::vector<Instruction> out;
        for (const FakeFrame& f : Frames())
            if (IsChipWrite(f))
                out.push_back({f.bytes[1], f.bytes[2], f.bytes[3], f.bytes[4]});
        return out;
    }
    std::vector<long long> ChipWriteTimes() const
    {
        std::vector<long long> out;
        for (const FakeFrame& f : Frames())
            if (IsChipWrite(f))
                out.push_back(f.timeMs);
        return out;
    }
    // '5' instructions other than the signature read, in order.
    std::vector<ReadInstruction> ChipReads() const
    {
        std::vector<ReadInstruction> out;
        for (const FakeFrame& f : Frames())
            if (f.bytes.size() == 4 && f.bytes[0] == '5' && f.bytes[1] != 0x30)
                out.push_back({f.bytes[1], f.bytes[2], f.bytes[3]});
        return out;
    }
    // The mode packets sent ('#', speed, SPI code, polling).
    std::vector<std::vector<uint8_t>> ModePackets() const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const FakeFrame& f : Frames())
            if (!f.bytes.empty() && f.bytes[0] == '#')
                out.push_back(f.bytes);
        return out;
    }

    // A pause the program keeps (install as the sleeper).
    void Sleep(int ms)
    {
        std::lock_guard lock(mutex_.m);
        log_.push_back("sleep " + std::to_string(ms));
        sleeps_.push_back(ms);
        nowMs += ms;
    }

    // ---- The line side (FakeTransport) -------------------------------------

    // A port opening: what was on its way to the program, and half a command,
    // are gone.
    void Opened(int lineBaud)
    {
        std::lock_guard lock(mutex_.m);
        current_.clear();
        pending_.clear();
        // The rest of a block still on its way from before.
        pending_.insert(pending_.end(), leftover.begin(), leftover.end());
        leftover.clear();
        baud = lineBaud;
        open = true;
        ++opens;
    }
    // The line emptied before a synchronisation: what was on its way to the
    // program is dropped, unless the board never stops talking.
    long Discard()
    {
        std::lock_guard lock(mutex_.m);
        ++discards;
        if (babbling_)
            return -1;
        const long n = static_cast<long>(pending_.size());
        pending_.clear();
        return n;
    }
    void Closed()
    {
        std::lock_guard lock(mutex_.m);
        open = false;
        ++closes;
    }

    // Bytes written by the program; false when the write fails.
    bool Feed(const uint8_t* data, size_t n)
    {
        std::lock_guard lock(mutex_.m);
        if (WriteFails())
            return false;
        written_ += n;
        writeCalls_.emplace_back(data, data + n);
        for (size_t i = 0; i < n; ++i) {
            if (WriteFails())
                return false;
            if (uploadLeft_ > 0) {
                group_.push_back(data[i]);
                --uploadLeft_;
                if (group_.size() == 4) {
                    Finish(group_, {0x0D});
                    group_.clear();
                    if (uploadLeft_ == 0 && babbleAfterUpload)
                        babbling_ = true;
                }
                continue;
            }
            current_.push_back(data[i]);
            if (current_.size() == Length(current_)) {
                std::vector<uint8_t> command;
                command.swap(current_);
                Execute(command);
            }
        }
        return true;
    }

    // Up to n reply bytes; none means the read waited out its time-out.
    long Give(uint8_t* out, size_t n, int timeoutMs)
    {
        std::lock_guard lock(mutex_.m);
        size_t k = 0;
        while (k < n && !pending_.empty()) {
            out[k++] = pending_.front();
            pending_.pop_front();
        }
        while (k < n && babbling_)
            out[k++] = 0x55;
        if (k == 0)
            nowMs += timeoutMs;
        return static_cast<long>(k);
    }

private:
    // A mutex that lets the board be copied (a test copies a board to replay
    // it); the copy has a mutex of its own.
    struct Mutex {
        Mutex() = default;
        Mutex(const Mutex&) {}
        Mutex& operator=(const Mutex&) { return *this; }
        mutable std::mutex m;
    };

    std::vector<FakeFrame> Frames() const
    {
        std::lock_guard lock(mutex_.m);
        return frames;
    }
    static bool IsProgrammingEnable(const std::vector<uint8_t>& c)
    {
        return c.size() == 5 && c[0] == '4' && c[1] == 0xAC && c[2] == 0x53;
    }
    static bool IsChipWrite(const FakeFrame& f)
    {
        return f.bytes.size() == 5 && f.bytes[0] == '4' && !IsProgrammingEnable(f.bytes);
    }
    bool WriteFails() const
    {
        return failWritesAfter >= 0 && static_cast<int>(frames.size()) >= failWritesAfter;
    }

    // The whole length of a command, from what has arrived of it.
    static size_t Length(const std::vector<uint8_t>& c)
    {
        switch (c[0]) {
        case '&': case 'W': case '}': case '<': return 2;
        case ':': return 3;
        case '#': case '5': return 4;
        case '4': case '3': return 5;
        case '{': case '>': return c.size() < 2 ? 2 : 2 + c[1];
        default: return 1;
        }
    }

    void Execute(const std::vector<uint8_t>& c)
    {
        std::vector<uint8_t> reply{0x0D};
        switch (c[0]) {
        case '%': reply = {'+'}; break;
        case '@': reply = {'1', '0', 'c'}; break;
        case 0x1B: reply.clear(); break;
        case '^':
            reply = {'+'};
            uploadLeft_ = 12288;
            break;
        case '}':
        case '<':
            reply.clear();
            for (int i = 0; i < c[1]; ++i, ++pointer_)
                reply.push_back(pointer_ < flash.size() ? flash[pointer_] : 0xFF);
            break;
        case '4':
            if (IsProgrammingEnable(c)) {
                reply = {0x53};
            } else if (writeReply) {
                const int r = writeReply({c[1], c[2], c[3], c[4]});
                reply.clear();
                if (r >= 0)
                    reply.push_back(static_cast<uint8_t>(r));
            }
            break;
        case '5': {
            const auto it = readReplies.find({c[1], c[2], c[3]});
            if (c[1] == 0x30) {
                reply = {signature[c[3] % 3]};
            } else if (it != readReplies.end()) {
                reply = {it->second};
            } else if (c[1] == 0x20) {
                const size_t a = (size_t{c[2]} << 8) | c[3];
                reply = {a < flash.size() ? flash[a] : uint8_t{0xFF}};
            } else {
                reply = {0xFF};
            }
            break;
        }
        default: break;
        }
        Finish(c, std::move(reply));
    }

    void Finish(const std::vector<uint8_t>& c, std::vector<uint8_t> reply)
    {
        const int index = static_cast<int>(frames.size());
        frames.push_back({c, nowMs, -1});
        log_.push_back(Hex(c));
        if (hook)
            hook(c, index, reply);
        if (reply.empty())
            return;
        const int number = repliesSent++;
        frames.back().reply = number;
        if (number != dropReply)
            pending_.insert(pending_.end(), reply.begin(), reply.end());
    }

    Mutex mutex_;
    std::vector<std::string> log_;
    std::vector<int> sleeps_;
    std::vector<std::vector<uint8_t>> writeCalls_;
    std::vector<uint8_t> current_;
    std::vector<uint8_t> group_;
    std::deque<uint8_t> pending_;
    size_t pointer_ = 0;
    size_t written_ = 0;
    int uploadLeft_ = 0;
    bool babbling_ = false;
};

// One opening of the port on a board: while closed, it neither reads nor
// writes, as a real port.
class FakeTransport : public Transport {
public:
    // Shares the board with the test.
    explicit FakeTransport(std::shared_ptr<FakeBoard> board)
        : keep_(std::move(board)), board_(keep_.get())
    {
    }
    // A board the test keeps alive for longer than the transport.
    explicit FakeTransport(FakeBoard& board) : board_(&board) {}
    ~FakeTransport() override { Close(); }

    bool Open(int baud, std::string& /*error*/) override
    {
        Close();
        board_->Opened(baud);
        open_ = true;
        return true;
    }
    void Close() override
    {
        if (!open_)
            return;
        open_ = false;
        board_->Closed();
    }
    void Drain() override {}
    long Write(const uint8_t* data, size_t n, int /*timeoutMs*/) override
    {
        if (!open_)
            return -1;
        return board_->Feed(data, n) ? static_cast<long>(n) : -1;
    }
    long DiscardInput(int /*quietMs*/, int /*limitMs*/) override
    {
        if (!open_)
            return -1;
        return board_->Discard();
    }
    long Read(uint8_t* data, size_t n, int timeoutMs) override
    {
        if (!open_)
            return -1;
        return board_->Give(data, n, timeoutMs);
    }

private:
    std::shared_ptr<FakeBoard> keep_;
    FakeBoard* board_;
    bool open_ = false;
};

// Connects a port to a fresh fake board and routes the pauses into its log;
// the pauses go back to real time when this is destroyed.
class FakeBoardLink {
public:
    explicit FakeBoardLink(SerialPort& port) : board(std::make_shared<FakeBoard>())
    {
        auto b = board;
        port.SetTransportFactory([b](int, std::string& name) {
            name = "fake";
            return std::make_unique<FakeTransport>(b);
        });
        SetSleeper([b](int ms) { b->Sleep(ms); });
    }
    ~FakeBoardLink() { SetSleeper(nullptr); }
    FakeBoardLink(const FakeBoardLink&) = delete;
    FakeBoardLink& operator=(const FakeBoardLink&) = delete;
    std::shared_ptr<FakeBoard> board;
};

}  // namespace zelko::test
