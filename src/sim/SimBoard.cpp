// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/SimBoard.h"

#include <cstring>

#include "core/link/OpenBoard.h"

namespace zelko::sim {
namespace {

// The acknowledgement that ends most replies; while a firmware image is uploading, one is also
// sent after every fourth byte.
constexpr uint8_t kAck = 0x0D;
// Both a command that takes no parameters and gets no answer, and the reply a block write gives
// instead of kAck when it is the configured pollFailBlock.
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kOpenBoardRefused = 0x15;  // as board::kSpeedRefused
// Sentinels from ParameterCount, far above any real count. With kVariable, Feed reads the first
// parameter as the number of bytes after it, so '{' followed by 3 needs 4 parameters in all.
constexpr size_t kVariable = 1000;  // '{' and '>': the first parameter counts the rest
// A byte in command position with this count is counted in counts_ and then dropped; no reply is
// sent.
constexpr size_t kUnknown = 2000;
// A trace stops growing at 4M bytes (64 MB), several whole 256 KiB chips.
constexpr size_t kTraceLimit = size_t{1} << 22;

// A byte sent at one speed and sampled at another arrives as something else.
// Such bytes have the high bit set, so a garbled line never forms a command.
uint8_t Garble(uint8_t b) { return static_cast<uint8_t>(0x80 | ((b * 37 + 0x5B) & 0x7F)); }

}  // namespace

// Bitwise reflected CRC-32 (the zlib variant), with all-ones initial value and final inversion. 0u
// - (crc & 1u) is all ones when the low bit is set, so the polynomial is XORed in without a
// branch.
uint32_t Crc32(const uint8_t* data, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Size, magic and format byte are checked first, so the reads at offsets 8 and 12 always stay
// inside the image.
bool CheckFirmwareImage(const std::vector<uint8_t>& image, std::string* version)
{
    if (image.size() != kFirmwareImageSize || std::memcmp(image.data(), "ZI1F", 4) != 0 ||
        image[7] != 1)
        return false;
    // Little-endian 32-bit field starting at `at`.
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(image[at]) | (static_cast<uint32_t>(image[at + 1]) << 8) |
               (static_cast<uint32_t>(image[at + 2]) << 16) |
               (static_cast<uint32_t>(image[at + 3]) << 24);
    };
    const uint32_t length = u32(8);
    // The length may not exceed the space after the 32-byte header, so the CRC never reads past
    // the image; the largest accepted length, 12256, covers the whole tail.
    if (length > kFirmwareImageSize - 32 || Crc32(image.data() + 32, length) != u32(12))
        return false;
    // The three characters at offsets 4 to 6.
    if (version)
        version->assign(reinterpret_cast<const char*>(image.data() + 4), 3);
    return true;
}

// Starts in firmware mode only when firmware is configured and a bootloader start is not
// requested. Otherwise it starts in the bootloader, and hasFirmware_ still says whether firmware
// exists.
SimBoard::SimBoard(const SimConfig& config)
    : config_(config),
      chip_(config),
      start_(std::chrono::steady_clock::now()),
      mode_(config.firmware && !config.bootloader ? Mode::Firmware : Mode::Bootloader),
      hasFirmware_(config.firmware),
      version_(config.version),
      socketEmpty_(config.socketEmpty)
{
}

// chip_ is kept, so Chip() still reaches the chip that was taken out. The swap script counts its
// sessions again from here.
void SimBoard::RemoveChip()
{
    std::lock_guard lock(mutex_);
    socketEmpty_ = true;
    sessionsInState_ = 0;
}

bool SimBoard::InsertChip(const std::string& device, std::string& error)
{
    std::lock_guard lock(mutex_);
    return InsertLocked(device, error);
}

// Caller holds mutex_. The new chip starts from the board's configuration with the device
// replaced. If the name is rejected, the socket and chip stay as they were. Per-part overrides are
// dropped only when the device really changes, so SimChip falls back to that device's own
// defaults.
bool SimBoard::InsertLocked(const std::string& device, std::string& error)
{
    SimConfig fresh = config_;
    if (!device.empty() && !ApplySimOption(fresh, "device", device, error))
        return false;
    if (fresh.device != config_.device) {
        // another part: its own signature, calibration and factory fuses
        fresh.signature.reset();
        fresh.calibration.clear();
        fresh.lock.reset();
        fresh.lowFuse.reset();
        fresh.highFuse.reset();
        fresh.extendedFuse.reset();
    }
    // An inserted chip is never locked, whatever the configuration says.
    fresh.locked = false;
    fresh.staysLocked = false;
    chip_ = SimChip(fresh);
    socketEmpty_ = false;
    sessionsInState_ = 0;
    ++chipsInserted_;
    return true;
}

// Called under the lock by 'Q' and '+' in firmware mode. With swapAfter 3 and swapGap 2, sessions
// 1 to 3 see the chip and session 4 empties the socket. Session 5 is still empty, and session 6
// inserts swapDevice and sees it. With swapAfter 0 or less, sessions are only counted.
void SimBoard::BeginSession()
{
    ++sessionsBegun_;
    if (config_.swapAfter <= 0)
        return;
    ++sessionsInState_;
    if (!socketEmpty_ && sessionsInState_ > config_.swapAfter) {
        socketEmpty_ = true;
        // The emptying session counts as the first of the empty stretch.
        sessionsInState_ = 1;
    }
    if (socketEmpty_ && sessionsInState_ > config_.swapGap) {
        std::string error;
        InsertLocked(config_.swapDevice, error);  // the name was checked with the options
        // The inserting session counts as the first with the new chip; InsertLocked had set the
        // counter to 0.
        sessionsInState_ = 1;
    }
}

// Counts include unknown bytes and bytes received in the bootloader.
int SimBoard::CommandCount(uint8_t command) const
{
    const auto it = counts_.find(command);
    return it == counts_.end() ? 0 : it->second;
}

// Nothing is said about the speed change: a half-received command, a pending speed change and the
// address pointer are dropped. Device code, mode packet, counters and the once-only garbage flag
// are kept, and the chip leaves programming mode.
void SimBoard::PowerCycle()
{
    std::lock_guard lock(mutex_);
    mode_ = Mode::Bootloader;
    baud_ = 19200;
    pendingBaud_ = 0;
    inCommand_ = false;
    pointer_ = 0;
    chip_.EndProgramming();
}

// The trace stops at kTraceLimit entries; older entries are kept and later bytes are lost.
void SimBoard::Record(bool fromHost, uint8_t b)
{
    if (traceEnabled_ && trace_.size() < kTraceLimit)
        trace_.push_back({std::chrono::duration<double>(std::chrono::steady_clock::now() - start_)
                              .count(),
                          fromHost, b});
}

// Bytes are fed one at a time, so a speed change acknowledged mid-buffer applies to the bytes that
// follow. After '#', the kAck leaves at the old speed and the next host byte is judged against the
// new one.
std::vector<ReplyByte> SimBoard::Exchange(const uint8_t* data, size_t n, int hostBaud)
{
    std::lock_guard lock(mutex_);
    std::vector<ReplyByte> out;
    std::vector<uint8_t> reply;
    for (size_t i = 0; i < n; ++i) {
        const int lineBaud = baud_;
        // hostBaud 0 never garbles. The speed is read before Feed, so a byte and its reply share
        // one speed.
        const bool garbled = hostBaud != 0 && hostBaud != lineBaud;
        const uint8_t b = garbled ? Garble(data[i]) : data[i];
        Record(true, b);
        reply.clear();
        Feed(b, reply);
        for (uint8_t r : reply) {
            Record(false, r);
            out.push_back({garbled ? Garble(r) : r, lineBaud});
        }
        // the mode packet is acknowledged at the old speed, then the line changes
        if (pendingBaud_ != 0) {
            baud_ = pendingBaud_;
            pendingBaud_ = 0;
        }
    }
    return out;
}

// The bootloader knows only a few commands. It accepts '#' with its three bytes but stores
// nothing. Uploading never reaches this function.
size_t SimBoard::ParameterCount(uint8_t c) const
{
    if (mode_ != Mode::Firmware) {
        switch (c) {
        case '%': case '@': case '?': case 'N': case '^': case '-': case kEsc: return 0;
        case '#': return 3;
        default: return kUnknown;
        }
    }
    switch (c) {
    case '%': case '@': case 'Q': case 'L': case 'U': case '+': case '-': case kEsc:
    case '?': case 'N':
        return 0;
    case '&': case 'W': case '}': case '<': return 1;
    case ':': return 2;
    case '#': case '5': return 3;
    case '4': case '3': return 4;
    case '{': case '>': return kVariable;
    default: return kUnknown;
    }
}

// In command position, a byte picks the command; later bytes collect parameters until
// ParameterCount is met, and then Execute runs. Every reply byte is appended to `reply`.
void SimBoard::Feed(uint8_t b, std::vector<uint8_t>& reply)
{
    // While uploading, every byte is image data and no command is recognised until exactly
    // kFirmwareImageSize bytes have arrived. A bad image returns to the bootloader with
    // hasFirmware_ false.
    if (mode_ == Mode::Uploading) {
        upload_.push_back(b);
        if (upload_.size() % 4 == 0)
            reply.push_back(kAck);
        if (upload_.size() == kFirmwareImageSize) {
            std::string version;
            hasFirmware_ = CheckFirmwareImage(upload_, &version);
            if (hasFirmware_) {
                version_ = version;
                mode_ = Mode::Firmware;
            } else {
                mode_ = Mode::Bootloader;
            }
        }
        return;
    }
    // The byte is counted before it is known to be a command.
    if (!inCommand_) {
        command_ = b;
        ++counts_[b];
        const size_t count = ParameterCount(b);
        if (count == kUnknown)
            return;  // not a command: ignored
        params_.clear();
        if (count == 0) {
            Execute(reply);
            return;
        }
        inCommand_ = true;
        return;
    }
    params_.push_back(b);
    size_t needed = ParameterCount(command_);
    // params_[0] was just pushed, so it exists. A count of 0 means the block ends with the count
    // byte.
    if (needed == kVariable)
        needed = 1 + size_t{params_[0]};
    if (params_.size() >= needed) {
        inCommand_ = false;
        Execute(reply);
    }
}

// The result is the fourth byte the chip shifts out, where reads place their answer.
uint8_t SimBoard::Spi(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    if (socketEmpty_)
        return 0xFF;  // nothing drives the data line: the pull-up wins
    return chip_.Transfer({b0, b1, b2, b3})[3];
}

// params_[0] is the byte count, so data starts at index 1, and pointer_ advances once per byte.
// Device codes 1 and 12 address flash by byte; other codes address 16-bit words. For pointer
// 0x0101, the word is 0x80 and the odd address selects 0x48, the high byte.
void SimBoard::WriteBlock(bool flash)
{
    const bool at89 = deviceCode_ == 1 || deviceCode_ == 12;
    for (size_t i = 1; i < params_.size(); ++i, ++pointer_) {
        const uint8_t d = params_[i];
        if (!flash) {
            // Only the low 16 bits of pointer_ reach the instruction.
            Spi(0xC0, static_cast<uint8_t>(pointer_ >> 8), static_cast<uint8_t>(pointer_), d);
        } else if (at89) {
            Spi(0x40, static_cast<uint8_t>(pointer_ >> 8), static_cast<uint8_t>(pointer_), d);
        } else {
            // low byte of the word at even addresses, high byte at odd ones
            const uint32_t word = pointer_ >> 1;
            Spi((pointer_ & 1) ? 0x48 : 0x40, static_cast<uint8_t>(word >> 8),
                static_cast<uint8_t>(word), d);
        }
    }
}

// Uses the same addressing as WriteBlock and appends one reply byte per byte read.
void SimBoard::ReadBlock(bool flash, uint8_t n, std::vector<uint8_t>& reply)
{
    const bool at89 = deviceCode_ == 1 || deviceCode_ == 12;
    for (int i = 0; i < n; ++i, ++pointer_) {
        if (!flash) {
            reply.push_back(
                Spi(0xA0, static_cast<uint8_t>(pointer_ >> 8), static_cast<uint8_t>(pointer_), 0));
        } else if (at89) {
            reply.push_back(
                Spi(0x20, static_cast<uint8_t>(pointer_ >> 8), static_cast<uint8_t>(pointer_), 0));
        } else {
            const uint32_t word = pointer_ >> 1;
            reply.push_back(Spi((pointer_ & 1) ? 0x28 : 0x20, static_cast<uint8_t>(word >> 8),
                                static_cast<uint8_t>(word), 0));
        }
    }
}

// Runs once all parameters are in. Every case then passes through ApplyFaults.
void SimBoard::Execute(std::vector<uint8_t>& reply)
{
    const uint8_t c = command_;
    const bool firmware = mode_ == Mode::Firmware;
    const std::vector<uint8_t>& p = params_;
    switch (c) {
    case '%':
        // The configured garbage is sent once in the board's lifetime, before the first '%'
        // answer, and is not reset by PowerCycle.
        if (!garbageSent_) {
            garbageSent_ = true;
            reply.insert(reply.end(), config_.garbage.begin(), config_.garbage.end());
        }
        if (firmware)
            reply.push_back(config_.star ? '*' : '+');
        else
            reply.push_back(hasFirmware_ ? '+' : '-');
        break;
    case '@': {
        const std::string& v = firmware ? version_ : config_.loaderVersion;
        reply.insert(reply.end(), v.begin(), v.end());
        break;
    }
    case '&':
        deviceCode_ = p[0];
        reply.push_back(kAck);
        break;
    case ':':
        pointer_ = (static_cast<uint32_t>(p[0]) << 8) | p[1];
        reply.push_back(kAck);
        break;
    case '#':
        if (firmware && config_.openBoard && p[0] > kOpenBoardMaxSpeedIndex) {
            reply.push_back(kOpenBoardRefused);  // a speed it cannot hold: nothing changes
            break;
        }
        reply.push_back(kAck);
        // In the bootloader, '#' is acknowledged but stores nothing.
        if (firmware) {
            speedIndex_ = p[0];
            spiCode_ = p[1];
            polling_ = p[2];
            // Exchange applies this speed only after the kAck has left.
            pendingBaud_ = BaudForSpeedIndex(p[0]);
        }
        break;
    case 'Q':
        if (firmware)
            BeginSession();
        chip_.BeginResetStrobe();
        reply.push_back(kAck);
        break;
    case 'L':
    case 'U':
        chip_.SetResetLow(c == 'L');
        reply.push_back(kAck);
        break;
    case '+':
        if (firmware)
            BeginSession();
        chip_.PrepareAt89s();
        reply.push_back(kAck);
        break;
    // Sends four raw bytes to the chip; its answer is dropped and only kAck returns.
    case '4':
        Spi(p[0], p[1], p[2], p[3]);
        reply.push_back(kAck);
        break;
    case '5':
        reply.push_back(Spi(p[0], p[1], p[2], 0x00));
        break;
    case '3':
        // the erase instruction of the AT89S family, whatever the bytes say
        Spi(0xAC, 0x80, 0x00, 0x00);
        reply.push_back(kAck);
        break;
    case '-':
        chip_.EndProgramming();
        reply.push_back(kAck);
        break;
    case kEsc:
        break;
    case '?': {
        const std::string& name = firmware ? config_.name : config_.loaderName;
        // Capped at 255 so the length fits the one prefix byte.
        const size_t len = std::min<size_t>(name.size(), 255);
        reply.push_back(static_cast<uint8_t>(len));
        reply.insert(reply.end(), name.begin(), name.begin() + static_cast<long>(len));
        reply.push_back(kAck);
        break;
    }
    case 'N':
        reply.insert(reply.end(), config_.serial.begin(), config_.serial.end());
        reply.push_back(kAck);
        break;
    case 'W':
        delayCode_ = p[0];
        reply.push_back(kAck);
        break;
    case '{':
    case '>':
        WriteBlock(c == '{');
        ++blockWrites_;
        // Counts every block write since the board was made; the matching one still writes its
        // data.
        reply.push_back(blockWrites_ == config_.pollFailBlock ? kEsc : kAck);
        break;
    case '}':
    case '<':
        ReadBlock(c == '}', p[0], reply);
        break;
    case '^':
        if (config_.openBoard) {
            reply.push_back('-');  // loaded with its own bootloader, not through '^'
            break;
        }
        reply.push_back('+');
        // From here Feed treats all bytes as image data.
        mode_ = Mode::Uploading;
        upload_.clear();
        break;
    default:
        break;
    }
    // Feed counted this command before Execute, so the first occurrence is 1.
    ApplyFaults(c, counts_[c], reply);
}

// Faults apply in this order: noReply empties the reply, wrongReply replaces the last byte with
// its value (or, when value is negative, inverts it, so '+' becomes 0xD4), and truncated drops the
// last byte. Once a reply is empty, the later faults do nothing.
void SimBoard::ApplyFaults(uint8_t command, int occurrence, std::vector<uint8_t>& reply)
{
    auto hits = [&](const std::vector<ReplyFault>& faults, const ReplyFault** which) {
        for (const ReplyFault& f : faults)
            if (f.command == command && f.occurrence == occurrence) {
                if (which)
                    *which = &f;
                return true;
            }
        return false;
    };
    const ReplyFault* f = nullptr;
    if (hits(config_.noReply, nullptr))
        reply.clear();
    if (!reply.empty() && hits(config_.wrongReply, &f))
        reply.back() = f->value >= 0 ? static_cast<uint8_t>(f->value)
                                     : static_cast<uint8_t>(reply.back() ^ 0xFF);
    if (!reply.empty() && hits(config_.truncated, nullptr))
        reply.pop_back();
}

}  // namespace zelko::sim
