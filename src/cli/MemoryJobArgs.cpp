// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MemoryJobArgs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/text/Messages.h"

namespace zelko::cli {
namespace {

struct MemoryName {
    const char* name;
    JobMemory memory;
};

// The table is used in both directions: ParseMemoryJob maps a name to its memory, and
// JobMemoryName maps a memory back to its name. The names must stay unique and lower case.
constexpr MemoryName kMemories[] = {
    {"flash", JobMemory::Flash},          {"eeprom", JobMemory::Eeprom},
    {"lfuse", JobMemory::LowFuse},        {"hfuse", JobMemory::HighFuse},
    {"efuse", JobMemory::ExtendedFuse},   {"lock", JobMemory::Lock},
    {"signature", JobMemory::Signature},  {"calibration", JobMemory::Calibration},
};

bool EndsWith(std::string_view s, std::string_view tail)
{
    if (s.size() < tail.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        // Only the compared tail of `s` is folded to lower case, so `tail` must be given in lower
        // case. With that, "DUMP.HEX" ends with ".hex".
        char c = s[s.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i])
            return false;
    }
    return true;
}

// One immediate value: decimal, 0x hexadecimal, 0 octal or 0b binary, as
// avrdude reads them; a byte.
bool ParseValue(std::string_view text, uint8_t& out)
{
    if (text.empty())
        return false;
    int base = 0;
    std::string digits(text);
    // strtoul has no 0b prefix, so binary digits are stripped of it here and parsed with base 2.
    // The size test leaves a bare "0b" to base 0, which stops at 'b' and is rejected by the end
    // check.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'b' || digits[1] == 'B')) {
        digits.erase(0, 2);
        base = 2;
    }
    // strtoul would accept a sign and wrap "-1" to a huge value, so any sign is refused outright.
    if (digits.empty() || digits[0] == '-' || digits[0] == '+')
        return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 reads 0x as hexadecimal and a leading 0 as octal. So "010" is 8, and "08" fails at
    // the '8'.
    const unsigned long v = std::strtoul(digits.c_str(), &end, base);
    // The whole text must be consumed and the value must fit a byte. "0x1FF" gives 511 and fails;
    // "12ab" stops early and fails.
    if (errno != 0 || end == digits.c_str() || *end != '\0' || v > 255)
        return false;
    out = static_cast<uint8_t>(v);
    return true;
}

bool Fail(std::string& error, std::string text)
{
    error = std::move(text);
    return false;
}

}  // namespace

std::string_view JobMemoryName(JobMemory memory)
{
    for (const MemoryName& m : kMemories)
        if (m.memory == memory)
            return m.name;
    // Reached only for a memory missing from kMemories.
    return "?";
}

bool IsSingleByte(JobMemory memory)
{
    return memory == JobMemory::LowFuse || memory == JobMemory::HighFuse ||
           memory == JobMemory::ExtendedFuse || memory == JobMemory::Lock;
}

bool ParseMemoryJob(std::string_view operand, MemoryJob& job, std::string& error)
{
    // The job is reset first, so a failed parse never leaves fields from an earlier operand.
    job = MemoryJob();
    const std::string whole(operand);
    const size_t first = operand.find(':');
    if (first == std::string_view::npos) {
        // a bare file name: written into Flash, its format found from its content
        if (operand.empty())
            return Fail(error, Text(msg::JobNoFile, whole.c_str()));
        job.file = whole;
        return true;
    }
    const std::string memory(operand.substr(0, first));
    bool known = false;
    for (const MemoryName& m : kMemories)
        if (memory == m.name) {
            job.memory = m.memory;
            known = true;
        }
    // Names match exactly, so "Flash" is unknown.
    if (!known)
        return Fail(error, Text(msg::JobUnknownMemory, whole.c_str(), memory.c_str()));

    std::string_view rest = operand.substr(first + 1);
    const size_t second = rest.find(':');
    // With no second ':', the whole rest is the operation. For example, "flash:w" gives "w" and an
    // empty file, which fails below with JobNoFile.
    const std::string op(rest.substr(0, second));
    if (op == "r")
        job.action = JobAction::Read;
    else if (op == "w")
        job.action = JobAction::Write;
    else if (op == "v")
        job.action = JobAction::Verify;
    else
        return Fail(error, Text(msg::JobUnknownOperation, whole.c_str(), op.c_str()));
    rest = second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);

    // The file, and after its last ':' a one-letter format if there is one.
    std::string_view file = rest;
    const size_t last = rest.rfind(':');
    // Only a last field of exactly one character is taken as a format. "flash:w:prog.hex:i" gives
    // file "prog.hex" with Intel HEX, while "flash:w:C:prog.hex" keeps all of "C:prog.hex" as the
    // file.
    if (last != std::string_view::npos && rest.size() - last == 2) {
        const char f = rest[last + 1];
        file = rest.substr(0, last);
        // An explicit 'a' is recorded as given, but ReadFormatFor treats it the same as an omitted
        // format.
        job.formatGiven = true;
        switch (f) {
        case 'a': job.format = JobFormat::Auto; break;
        case 'i': job.format = JobFormat::IntelHex; break;
        case 'r': job.format = JobFormat::Raw; break;
        case 'm': job.format = JobFormat::Immediate; break;
        case 'h': job.format = JobFormat::Hex; break;
        case 'd': job.format = JobFormat::Decimal; break;
        case 'o': job.format = JobFormat::Octal; break;
        case 'b': job.format = JobFormat::Binary; break;
        case 's':
        case 'e':
            return Fail(error, Text(msg::JobFormatUnsupported, whole.c_str(), std::string(1, f).c_str()));
        default:
            return Fail(error, Text(msg::JobUnknownFormat, whole.c_str(), std::string(1, f).c_str()));
        }
    }

    const bool readOnlyMemory =
        job.memory == JobMemory::Signature || job.memory == JobMemory::Calibration;
    if (readOnlyMemory && job.action == JobAction::Write)
        return Fail(error, Text(msg::JobReadOnlyMemory, whole.c_str(),
                                  std::string(JobMemoryName(job.memory)).c_str()));

    if (job.format == JobFormat::Immediate) {
        if (job.action == JobAction::Read)
            return Fail(error, Text(msg::JobImmediateNotRead, whole.c_str()));
        // values separated by commas or spaces
        std::string item;
        // flush returns true for an empty item, so runs of separators such as ", " add no values.
        auto flush = [&]() {
            if (item.empty())
                return true;
            uint8_t v = 0;
            if (!ParseValue(item, v))
                return Fail(error, Text(msg::JobBadValue, whole.c_str(), item.c_str()));
            job.values.push_back(v);
            item.clear();
            return true;
        };
        // For the m format the file field holds the values. For example, "lfuse:w:0xE2:m" yields
        // the single byte 0xE2.
        for (char c : file) {
            if (c == ',' || c == ' ') {
                if (!flush())
                    return false;
            } else {
                item += c;
            }
        }
        if (!flush())
            return false;
        if (job.values.empty())
            return Fail(error, Text(msg::JobNoValues, whole.c_str()));
        // A fuse or lock memory takes exactly one byte. "lock:w:1,2:m" fails, reporting the count
        // 2.
        if (IsSingleByte(job.memory) && job.values.size() != 1)
            return Fail(error, Text(msg::JobOneByte, whole.c_str(),
                                      std::string(JobMemoryName(job.memory)).c_str(),
                                      static_cast<int>(job.values.size())));
        return true;
    }

    const bool textFormat = job.format == JobFormat::Hex || job.format == JobFormat::Decimal ||
                            job.format == JobFormat::Octal || job.format == JobFormat::Binary;
    // The text formats are only allowed for reads. The format letter is the last character of
    // rest, because these formats are only set when a letter was given.
    if (textFormat && job.action != JobAction::Read)
        return Fail(error, Text(msg::JobFormatReadOnly, whole.c_str(),
                                  std::string(1, rest[rest.size() - 1]).c_str()));
    if (file.empty())
        return Fail(error, Text(msg::JobNoFile, whole.c_str()));
    job.file = std::string(file);
    return true;
}

JobFormat ReadFormatFor(const MemoryJob& job)
{
    // An explicit format other than Auto wins. Auto falls through to the rules based on the file
    // name.
    if (job.formatGiven && job.format != JobFormat::Auto)
        return job.format;
    if (job.file == "-")
        return JobFormat::Hex;
    for (const char* ext : {".hex", ".ihx", ".ihex", ".eep"})
        if (EndsWith(job.file, ext))
            return JobFormat::IntelHex;
    return JobFormat::Raw;
}

bool TakeMemoryJobSwitch(char option, std::string_view value, MemoryJobOptions& options,
                         std::string& error)
{
    switch (option) {
    case 'U': {
        MemoryJob job;
        if (!ParseMemoryJob(value, job, error))
            return false;
        // A failed operand leaves options.jobs unchanged.
        options.jobs.push_back(std::move(job));
        return true;
    }
    case 'e':
        options.erase = true;
        return true;
    case 'D':
        options.noAutoErase = true;
        return true;
    case 'V':
        options.noVerify = true;
        return true;
    case 'c':
    case 'B':
        // -c and -B are accepted without effect; each only adds a note naming the switch and its
        // value.
        options.notes.push_back(Text(msg::JobSwitchIgnored, option, std::string(value).c_str(),
                                       Translate(option == 'c' ? msg::JobProgrammerIgnored
                                                               : msg::JobBitClockIgnored)));
        return true;
    default:
        error = Text(msg::UnknownOption, (std::string("-") + option).c_str());
        return false;
    }
}

std::string FormatValues(const std::vector<uint8_t>& bytes, JobFormat format)
{
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            out += ',';
        const unsigned v = bytes[i];
        char buf[16];
        switch (format) {
        case JobFormat::Decimal:
            std::snprintf(buf, sizeof buf, "%u", v);
            break;
        case JobFormat::Octal:
            // Octal values get a leading 0, and zero is written as a single "0". For example, 8
            // gives "010".
            std::snprintf(buf, sizeof buf, v ? "0%o" : "0", v);
            break;
        case JobFormat::Binary: {
            std::string b = "0b";
            // Always eight digits, most significant first. For example, 5 gives "0b00000101", ten
            // characters, which fits in buf.
            for (int k = 7; k >= 0; --k)
                b += ((v >> k) & 1) ? '1' : '0';
            std::snprintf(buf, sizeof buf, "%s", b.c_str());
            break;
        }
        // Hex and any other format land here, as two lower-case hex digits per byte.
        default:
            std::snprintf(buf, sizeof buf, "0x%02x", v);
            break;
        }
        out += buf;
    }
    return out;
}

}  // namespace zelko::cli
