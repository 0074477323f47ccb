// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/buffers/CounterState.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "core/app/IniFile.h"
#include "core/app/Messages.h"
#include "core/buffers/MemoryBuffer.h"

namespace zelko {
namespace {

constexpr const char* kHeader =
    "; ZELKO serial numbers: the next number of each counter of the project\n"
    "; beside this file, by memory and counter address, in hexadecimal (most\n"
    "; significant byte first). Written before each chip gets its number; delete\n"
    "; this file to start again from the numbers in the image files.\n";

// Holds an exclusive flock() on the lock file for its life.
class StateLock {
public:
    explicit StateLock(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666))
    {
        error_ = fd_ < 0 ? errno : 0;
    }
    ~StateLock()
    {
        if (fd_ >= 0)
            ::close(fd_);  // releases the lock
    }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

    // False when the file could not be opened (error() says why) or another
    // program held the lock for the whole wait (error() is EWOULDBLOCK).
    bool Acquire(int waitMs)
    {
        if (fd_ < 0)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
                return true;
            if (errno != EWOULDBLOCK && errno != EINTR) {
                error_ = errno;
                return false;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                error_ = EWOULDBLOCK;
                return false;
            }
            // The holder only reads and writes a few lines: it is soon done.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    int error() const { return error_; }

private:
    int fd_;
    int error_ = 0;
};

std::string ToHex(const std::vector<uint8_t>& bytes)
{
    std::string s;
    for (uint8_t b : bytes)
        s += FormatText("%02X", b);
    return s;
}

std::optional<std::vector<uint8_t>> FromHex(const std::string& text, size_t n)
{
    if (text.size() != 2 * n)
        return std::nullopt;
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        int v = 0;
        for (size_t j = 0; j < 2; ++j) {
            const char ch = text[2 * i + j];
            int d;
            if (ch >= '0' && ch <= '9')
                d = ch - '0';
            else if (ch >= 'A' && ch <= 'F')
                d = ch - 'A' + 10;
            else if (ch >= 'a' && ch <= 'f')
                d = ch - 'a' + 10;
            else
                return std::nullopt;
            v = v * 16 + d;
        }
        out[i] = static_cast<uint8_t>(v);
    }
    return out;
}

}  // namespace

std::string CounterStatePath(const std::string& projectFile)
{
    return projectFile + ".counters";
}

TakenNumber TakeSerialNumber(const std::string& projectFile, const char* memoryName,
                             MemoryBuffer& buffer, int32_t address, int lockWaitMs)
{
    TakenNumber out;
    if (!buffer.HasData() || address < 0 || address >= buffer.Length ||
        static_cast<size_t>(address) >= buffer.Data.size()) {
        // No counter in the image; stepping it reports that.
        out.ok = true;
        out.inImage = false;
        return out;
    }
    const std::string statePath = CounterStatePath(projectFile);

    StateLock lock(statePath + ".lock");
    if (!lock.Acquire(lockWaitMs)) {
        out.error = lock.error() == EWOULDBLOCK
                        ? Format(2070, statePath.c_str())
                        : Format(2069, statePath.c_str(), SystemErrorText(lock.error()).c_str());
        return out;
    }

    IniFile state;
    struct stat st {};
    const bool exists = ::stat(statePath.c_str(), &st) == 0;
    if (exists && !state.Load(statePath)) {
        out.error = Format(2069, statePath.c_str(), SystemErrorText(errno ? errno : EIO).c_str());
        return out;
    }
    if (!exists)
        state = IniFile::Parse(kHeader);

    // The counter's bytes: up to four, ending at its address, as the buffer
    // steps them.
    const size_t n = static_cast<size_t>(std::min(address + 1, 4));
    const auto first = buffer.Data.begin() + (address + 1 - static_cast<int32_t>(n));
    std::vector<uint8_t> number(first, first + static_cast<long>(n));

    const std::string key = FormatText("0x%04X", static_cast<unsigned>(address));
    if (const auto recorded = state.Find(memoryName, key)) {
        const auto next = FromHex(*recorded, n);
        if (!next) {
            out.error = Format(2071, statePath.c_str(), memoryName, key.c_str(),
                               static_cast<int>(n));
            return out;
        }
        // Equal lengths, most significant byte first: the larger compares greater.
        number = std::max(number, *next);
    }
    if (std::all_of(number.begin(), number.end(), [](uint8_t b) { return b == 0xFF; })) {
        out.error = Format(2072, memoryName, static_cast<unsigned>(address), statePath.c_str());
        return out;
    }
    std::vector<uint8_t> next = number;
    for (size_t i = n; i-- > 0;)
        if (++next[i] != 0)
            break;

    errno = 0;
    if (!state.WriteString(memoryName, key, ToHex(next)) || !state.Save(statePath)) {
        out.error = Format(2069, statePath.c_str(), SystemErrorText(errno ? errno : EIO).c_str());
        return out;
    }

    if (!std::equal(number.begin(), number.end(), first)) {
        std::copy(number.begin(), number.end(), first);
        const size_t start = static_cast<size_t>(address + 1) - n;
        if (buffer.States.size() >= start + n)
            std::fill_n(buffer.States.begin() + static_cast<long>(start), n,
                        static_cast<uint8_t>(Changed));
        buffer.MarkModified();
        buffer.RefreshPreview();
        buffer.RewriteLabel();
    }
    out.ok = true;
    out.number = ToHex(number);
    return out;
}

}  // namespace zelko
