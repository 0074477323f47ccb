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
#include <string_view>
#include <thread>
#include <vector>

#include "core/storage/FileWrite.h"
#include "core/storage/IniFile.h"
#include "core/text/Messages.h"
#include "core/buffers/MemoryBuffer.h"

namespace zelko {
namespace {

constexpr const char* kHeader =
    "; ZELKO serial numbers: the next number of each counter of the project\n"
    "; beside this file, by memory and counter address, in hexadecimal (most\n"
    "; significant byte first). Written before each chip gets its number, and\n"
    "; copied to the .bak file beside it. Check is computed from the numbers: a\n"
    "; file whose numbers do not match it counts as damaged (after editing a\n"
    "; number by hand, delete the Check line). Delete this file and its .bak\n"
    "; to start again from the numbers in the image files.\n";

constexpr const char* kStateSection = "State";
constexpr const char* kCheckKey = "Check";
// A state file holds a few lines; anything much larger is not one.
constexpr off_t kMaxStateSize = 1 << 20;

// Holds an exclusive flock() on the lock file for its life.
class StateLock {
public:
    explicit StateLock(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666))
    {
        error_ = fd_ < 0 ? errno : 0;
        struct stat st {};
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
            error_ = kNotAFile;
        }
    }
    static constexpr int kNotAFile = -1;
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

int HexDigit(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;
}

std::optional<std::vector<uint8_t>> FromHex(std::string_view text)
{
    if (text.empty() || text.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> out(text.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        const int hi = HexDigit(text[2 * i]);
        const int lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return out;
}

// "0x" and one to eight hexadecimal digits.
std::optional<uint32_t> ParseAddressKey(std::string_view key)
{
    if (key.size() < 3 || key.size() > 10 || key[0] != '0' || (key[1] != 'x' && key[1] != 'X'))
        return std::nullopt;
    uint32_t v = 0;
    for (char ch : key.substr(2)) {
        const int d = HexDigit(ch);
        if (d < 0)
            return std::nullopt;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return v;
}

uint32_t Crc32(std::string_view text)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char ch : text) {
        crc ^= ch;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// One recorded counter: the next number of `memory`'s counter at `address`.
struct Record {
    std::string memory;  // "Flash" or "EEPROM"
    uint32_t address = 0;
    std::vector<uint8_t> next;
};

std::string KeyOf(uint32_t address)
{
    return FormatText("0x%04X", address);
}

// What the check value covers: every record, in file order.
uint32_t CheckOf(const std::vector<Record>& records)
{
    std::string text;
    for (const Record& r : records)
        text += r.memory + '\t' + KeyOf(r.address) + '=' + ToHex(r.next) + '\n';
    return Crc32(text);
}

std::string StateText(const std::vector<Record>& unordered)
{
    // the check value covers the records in the order the file holds them
    std::vector<Record> records;
    for (const char* memory : {"Flash", "EEPROM"})
        for (const Record& r : unordered)
            if (r.memory == memory)
                records.push_back(r);
    std::string text = kHeader;
    text += FormatText("[%s]\n%s=%08X\n", kStateSection, kCheckKey, CheckOf(records));
    for (const char* memory : {"Flash", "EEPROM"}) {
        bool header = false;
        for (const Record& r : records) {
            if (r.memory != memory)
                continue;
            if (!header)
                text += FormatText("\n[%s]\n", memory);
            header = true;
            text += KeyOf(r.address) + '=' + ToHex(r.next) + '\n';
        }
    }
    return text;
}

// A state file as read: missing, good (its records), damaged (why, as a
// message text), or unusable (not a file that can be read, and the system's
// reason).
struct StateFile {
    enum Kind { Missing, Good, Damaged, Unusable } kind = Missing;
    std::string reason;
    std::vector<Record> records;
};

// The records of a state file's text. Every line must be blank, a comment, a
// known section or a record of it; the check value, when there is one, must
// match. A file without a check value (written by an earlier version, or
// edited by hand) is taken when every line is a record.
StateFile ParseState(std::string_view text)
{
    StateFile out;
    out.kind = StateFile::Damaged;
    if (text.empty()) {
        out.reason = Translate(msg::CounterReasonEmpty);
        return out;
    }
    enum class Section { None, State, Memory } section = Section::None;
    std::string memory;
    std::optional<uint32_t> check;
    int lineNumber = 0;
    auto badLine = [&] {
        out.reason = Text(msg::CounterReasonBadLine, lineNumber);
        out.records.clear();
        return out;
    };
    const auto trim = [](std::string_view v) {
        const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
        while (!v.empty() && isSpace(v.front()))
            v.remove_prefix(1);
        while (!v.empty() && isSpace(v.back()))
            v.remove_suffix(1);
        return v;
    };
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNumber;
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                return badLine();
            const std::string_view name = trim(line.substr(1, line.size() - 2));
            if (IniFile::NamesEqual(name, kStateSection)) {
                section = Section::State;
            } else if (IniFile::NamesEqual(name, "Flash")) {
                section = Section::Memory;
                memory = "Flash";
            } else if (IniFile::NamesEqual(name, "EEPROM")) {
                section = Section::Memory;
                memory = "EEPROM";
            } else {
                return badLine();
            }
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return badLine();
        const std::string_view key = trim(line.substr(0, eq));
        const std::string_view value = trim(line.substr(eq + 1));
        if (section == Section::State) {
            if (!IniFile::NamesEqual(key, kCheckKey) || check || value.size() != 8)
                return badLine();
            const auto bytes = FromHex(value);
            if (!bytes)
                return badLine();
            check = (uint32_t{(*bytes)[0]} << 24) | (uint32_t{(*bytes)[1]} << 16) |
                    (uint32_t{(*bytes)[2]} << 8) | uint32_t{(*bytes)[3]};
            continue;
        }
        if (section != Section::Memory)
            return badLine();
        const auto address = ParseAddressKey(key);
        auto next = FromHex(value);
        // a field of up to 8 bytes: 4 of binary or BCD, 8 of text digits
        if (!address || !next || next->size() > 8)
            return badLine();
        for (const Record& r : out.records)
            if (r.memory == memory && r.address == *address)
                return badLine();  // a key twice: which one holds?
        out.records.push_back({memory, *address, std::move(*next)});
    }
    if (out.records.empty()) {
        out.reason = Translate(msg::CounterReasonNoRecord);
        return out;
    }
    if (check && *check != CheckOf(out.records)) {
        out.reason = Translate(msg::CounterReasonCheck);
        out.records.clear();
        return out;
    }
    out.kind = StateFile::Good;
    return out;
}

// Reads a state file without blocking on whatever the name turns out to be.
StateFile ReadState(const std::string& path)
{
    StateFile out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) {
            out.kind = StateFile::Missing;
        } else {
            out.kind = StateFile::Unusable;
            out.reason = SystemErrorText(errno);
        }
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        const bool statFailed = st.st_mode == 0;
        ::close(fd);
        out.kind = StateFile::Unusable;
        out.reason = statFailed            ? SystemErrorText(err)
                     : S_ISDIR(st.st_mode) ? SystemErrorText(EISDIR)
                                           : std::string(Translate(msg::NotRegularFile));
        return out;
    }
    if (st.st_size > kMaxStateSize) {
        ::close(fd);
        out.kind = StateFile::Damaged;
        out.reason = Translate(msg::CounterReasonTooLarge);
        return out;
    }
    std::string data;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.kind = StateFile::Unusable;
            out.reason = SystemErrorText(errno);
            ::close(fd);
            return out;
        }
        if (n == 0)
            break;
        data.append(chunk, static_cast<size_t>(n));
        if (data.size() > static_cast<size_t>(kMaxStateSize)) {
            ::close(fd);
            out.kind = StateFile::Damaged;
            out.reason = Translate(msg::CounterReasonTooLarge);
            return out;
        }
    }
    ::close(fd);
    return ParseState(data);
}

// Replaces a state file whole; false with errno set when it could not.
bool WriteState(const std::string& path, const std::string& text)
{
    FileReplacement file;
    return file.Open(path, 0644) && file.Write(text) && file.Commit();
}

Record* FindRecord(std::vector<Record>& records, const char* memory, uint32_t address)
{
    for (Record& r : records)
        if (r.memory == memory && r.address == address)
            return &r;
    return nullptr;
}

}  // namespace

std::string CounterStatePath(const std::string& projectFile)
{
    return projectFile + ".counters";
}

std::string CounterCopyPath(const std::string& projectFile)
{
    return projectFile + ".counters.bak";
}

std::string SimulatedCounterBase(const std::string& projectFile)
{
    return projectFile + ".sim";
}

TakenNumber TakeSerialNumber(const std::string& projectFile, const char* memoryName,
                             MemoryBuffer& buffer, int32_t address, int lockWaitMs,
                             SerialFormat format)
{
    TakenNumber out;
    if (!buffer.HasData() || address < 0 || address >= buffer.Length()) {
        // No counter in the image; stepping it reports that.
        out.ok = true;
        out.inImage = false;
        return out;
    }
    const std::string statePath = CounterStatePath(projectFile);
    const std::string copyPath = CounterCopyPath(projectFile);

    StateLock lock(statePath + ".lock");
    if (!lock.Acquire(lockWaitMs)) {
        out.error = lock.error() == EWOULDBLOCK
                        ? Text(msg::SerialNumberFileHeld, statePath.c_str())
                    : lock.error() == StateLock::kNotAFile
                        ? Text(msg::CannotRecordSerialNumber, (statePath + ".lock").c_str(), Translate(msg::NotRegularFile))
                        : Text(msg::CannotRecordSerialNumber, statePath.c_str(), SystemErrorText(lock.error()).c_str());
        return out;
    }

    const StateFile main = ReadState(statePath);
    if (main.kind == StateFile::Unusable) {
        out.error = Text(msg::CannotRecordSerialNumber, statePath.c_str(), main.reason.c_str());
        return out;
    }
    StateFile copy = ReadState(copyPath);
    if (copy.kind == StateFile::Unusable)
        copy.kind = StateFile::Missing;  // no copy to go on from; writing it says why
    // The records to go on from. The copy is written after the file, so it is
    // never ahead of a good file, except when the file was put back from an
    // older backup: the larger number wins in any case.
    std::vector<Record> records;
    if (main.kind == StateFile::Good) {
        records = main.records;
        if (copy.kind == StateFile::Good) {
            for (const Record& c : copy.records) {
                Record* r = FindRecord(records, c.memory.c_str(), c.address);
                if (!r)
                    records.push_back(c);
                else if (r->next.size() == c.next.size())
                    r->next = std::max(r->next, c.next);
            }
        }
    } else if (copy.kind == StateFile::Good) {
        records = copy.records;
        out.notices.push_back(main.kind == StateFile::Missing
                                  ? Text(msg::CounterMissingCopyUsed, statePath.c_str(),
                                           copyPath.c_str())
                                  : Text(msg::CounterDamagedCopyUsed, statePath.c_str(),
                                           main.reason.c_str(), copyPath.c_str()));
    } else if (main.kind == StateFile::Damaged) {
        out.error = copy.kind == StateFile::Missing
                        ? Text(msg::CounterDamagedNoCopy, statePath.c_str(), main.reason.c_str(),
                                 copyPath.c_str())
                        : Text(msg::CounterDamagedCopyDamaged, statePath.c_str(),
                                 main.reason.c_str(), copyPath.c_str(), copy.reason.c_str());
        return out;
    } else if (copy.kind != StateFile::Missing) {
        out.error = Text(msg::CounterMissingCopyDamaged, statePath.c_str(), copyPath.c_str(),
                           copy.reason.c_str());
        return out;
    }

    // The counter's field, ending at its address, as the buffer steps it.
    const size_t n = SerialFieldWidth(format, address);
    const auto first = buffer.Bytes().begin() + (address + 1 - static_cast<int32_t>(n));
    std::vector<uint8_t> number(first, first + static_cast<long>(n));
    uint64_t value = 0;
    if (!ReadSerialField(number.data(), n, format, value)) {
        out.error = Text(msg::CounterFieldNotANumber, memoryName, static_cast<unsigned>(address),
                           SerialFieldText(number.data(), n, format).c_str());
        return out;
    }

    const auto key = static_cast<uint32_t>(address);
    Record* recorded = FindRecord(records, memoryName, key);
    if (recorded) {
        uint64_t recordedValue = 0;
        if (recorded->next.size() != n ||
            !ReadSerialField(recorded->next.data(), n, format, recordedValue)) {
            out.error = Text(msg::SerialNumberFileDamaged, statePath.c_str(), memoryName, KeyOf(key).c_str(),
                               static_cast<int>(n));
            return out;
        }
        if (recordedValue > value) {
            value = recordedValue;
            number = recorded->next;
        }
    }
    std::vector<uint8_t> next(n);
    if (value >= SerialFieldMax(format, n) ||
        !WriteSerialField(value + 1, format, next.data(), n)) {
        out.error = Text(msg::SerialNumberAtLargest, memoryName, static_cast<unsigned>(address), statePath.c_str());
        return out;
    }

    if (recorded)
        recorded->next = next;
    else
        records.push_back({memoryName, key, next});
    const std::string text = StateText(records);
    errno = 0;
    if (!WriteState(statePath, text)) {
        out.error = Text(msg::CannotRecordSerialNumber, statePath.c_str(), SystemErrorText(errno ? errno : EIO).c_str());
        return out;
    }
    // The number is recorded; the copy only guards against the file being
    // damaged later, so a copy that cannot be written is said, not fatal.
    struct stat st {};
    if (::lstat(copyPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        out.notices.push_back(Text(msg::CounterCopyNotKept, copyPath.c_str(),
                                     S_ISDIR(st.st_mode) ? SystemErrorText(EISDIR).c_str()
                                                         : Translate(msg::NotRegularFile)));
    } else {
        errno = 0;
        if (!WriteState(copyPath, text))
            out.notices.push_back(Text(msg::CounterCopyNotKept, copyPath.c_str(),
                                         SystemErrorText(errno ? errno : EIO).c_str()));
    }

    if (!std::equal(number.begin(), number.end(), first)) {
        buffer.Blocks().WriteBlock(static_cast<size_t>(address + 1) - n, number, Changed);
        buffer.MarkModified();
        buffer.Watchers().NotifyChanged();
    }
    out.ok = true;
    out.number = format == SerialFormat::Binary ? ToHex(number)
                                                : SerialFieldText(number.data(), n, format);
    return out;
}

}  // namespace zelko
