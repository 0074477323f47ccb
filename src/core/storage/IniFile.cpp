// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/storage/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <system_error>

#include "core/storage/FileWrite.h"
#include "core/text/Messages.h"
#include "core/storage/SafeOpen.h"

namespace zelko {
namespace {

// Byte order mark: Parse strips it from the start of the text and records bom_, so Text writes it
// back in front.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// Settings and project files are a few kilobytes; anything this large is not one.
constexpr off_t kMaxFileSize = 16 << 20;

// '\n' is left out because Parse has already split lines on it; '\r' is included so a stray
// carriage return at a line's edge is trimmed.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// ASCII only and independent of the locale; every other byte compares as it is.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Either character in a name or a value would split the line on the next Parse.
bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

// Lowers ASCII letters and compares byte by byte, and different lengths never match: "Main" equals
// "MAIN", but not "Main ".
bool IniFile::NamesEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

IniFile IniFile::Parse(std::string_view text)
{
    IniFile ini;
    if (text.starts_with(kBom)) {
        ini.bom_ = true;
        text.remove_prefix(kBom.size());
    }
    // crlf_ comes from the first line that has an ending, so NewEol follows the file's style. Text
    // without any '\n' keeps crlf_ false, and new lines then get "\n".
    bool eolSeen = false;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        Line line;
        // A last line without a newline keeps an empty eol, so Text adds none: "a=1\r\nb=2" gives
        // ("a=1", "\r\n") and ("b=2", "").
        if (nl == std::string_view::npos) {
            line.text = std::string(text);
            text = {};
        } else {
            std::string_view body = text.substr(0, nl);
            if (!body.empty() && body.back() == '\r') {
                body.remove_suffix(1);
                line.eol = "\r\n";
            } else {
                line.eol = "\n";
            }
            line.text = std::string(body);
            text.remove_prefix(nl + 1);
            if (!eolSeen) {
                ini.crlf_ = line.eol == "\r\n";
                eolSeen = true;
            }
        }
        ini.lines_.push_back(MakeLine(std::move(line.text), std::move(line.eol)));
    }
    return ini;
}

// The document is reset first, so every failing return leaves it empty.
bool IniFile::Load(const std::filesystem::path& path, std::string* problem)
{
    *this = IniFile();
    // Non-blocking, so a FIFO named as a project cannot hang the program; only
    // regular files of a sane size are read (not /dev/zero, not a directory).
    const InputFile input = OpenInputFile(path.string());
    if (!input.Opened()) {
        if (problem)
            *problem = InputProblem(input);
        return false;
    }
    const int fd = input.fd;
    struct stat st {};
    // Anything over kMaxFileSize (16 MiB) is refused before a single read.
    if (::fstat(fd, &st) != 0 || st.st_size > kMaxFileSize) {
        if (problem)
            *problem = SystemErrorText(EFBIG);
        ::close(fd);
        return false;
    }
    std::string data;
    char chunk[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        // The limit is checked again while reading because the file may grow after fstat.
        if (n < 0 || data.size() + static_cast<size_t>(n) > static_cast<size_t>(kMaxFileSize)) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        data.append(chunk, static_cast<size_t>(n));
    }
    const int readError = errno;
    ::close(fd);
    if (!ok) {
        if (problem)
            *problem = SystemErrorText(readError);
        return false;
    }
    *this = Parse(data);
    return true;
}

// Text is the optional mark plus each line's text and eol, so text that is parsed and not changed
// comes back byte for byte.
std::string IniFile::Text() const
{
    std::string out;
    if (bom_)
        out += kBom;
    for (const Line& l : lines_) {
        out += l.text;
        out += l.eol;
    }
    return out;
}

bool IniFile::Save(const std::filesystem::path& path) const
{
    // Something that is not a regular file (a directory, a device, a FIFO)
    // is not replaced by one.
    struct stat st {};
    // FileReplacement would write such a target in place; Save refuses it instead.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return false;
    FileReplacement file;
    // Evaluation stops at the first failure, so Commit is never reached and the FileReplacement
    // destructor removes the temporary file. 0644, less the umask, applies only to a newly created
    // file.
    return file.Open(path, 0644) && file.Write(Text()) && file.Commit();
}

// Name and value are stored as offsets into text, not as views, so they stay correct when the Line
// is moved or copied inside the vector.
IniFile::Line IniFile::MakeLine(std::string text, std::string eol)
{
    Line l;
    l.text = std::move(text);
    l.eol = std::move(eol);
    const std::string_view line = l.text;
    const auto offset = [&](std::string_view part) {
        return static_cast<size_t>(part.data() - line.data());
    };
    const std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '#')
        return l;
    if (t.front() == '[') {
        // The name is what lies between '[' and the first ']', trimmed, and anything after ']' is
        // ignored: "[ Main ] x" names "Main", while "[Main" stays Other.
        const size_t close = t.find(']');
        if (close == std::string_view::npos)
            return l;
        const std::string_view name = Trim(t.substr(1, close - 1));
        l.kind = Kind::Section;
        l.nameStart = offset(name);
        l.nameLength = name.size();
        return l;
    }
    // The first '=' splits name from value, so a value may itself contain '='.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return l;
    const std::string_view name = Trim(line.substr(0, eq));
    if (name.empty())
        return l;
    l.kind = Kind::Key;
    l.nameStart = offset(name);
    l.nameLength = name.size();
    // Example: in "  port = 8080 ;x" the name starts at 2 with length 4 and the '=' is at 7.
    // Blanks are skipped to 9, and the value is "8080 ;x" (length 7), so a trailing ';' part
    // belongs to the value.
    size_t start = eq + 1;
    while (start < line.size() && IsSpace(line[start]))
        ++start;
    l.valueStart = start;
    l.valueLength = Trim(line.substr(start)).size();
    return l;
}

// The first matching header wins. Keys under a later header with the same name are never found,
// because FindKey stops at the next header.
long IniFile::FindSection(std::string_view section) const
{
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& l = lines_[i];
        if (l.kind == Kind::Section && NamesEqual(l.Name(), section))
            return static_cast<long>(i);
    }
    return -1;
}

long IniFile::FindKey(long header, std::string_view key) const
{
    for (size_t i = static_cast<size_t>(header) + 1; i < lines_.size(); ++i) {
        const Line& l = lines_[i];
        if (l.kind == Kind::Section)
            break;
        if (l.kind == Kind::Key && NamesEqual(l.Name(), key))
            return static_cast<long>(i);
    }
    return -1;
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const
{
    // Names are compared as they stand in the file: without surrounding blanks.
    section = Trim(section);
    key = Trim(key);
    const long header = FindSection(section);
    if (header < 0)
        return std::nullopt;
    const long at = FindKey(header, key);
    if (at < 0)
        return std::nullopt;
    return std::string(lines_[static_cast<size_t>(at)].Value());
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue, int maxLength) const
{
    std::optional<std::string> v = Find(section, key);
    std::string out = v ? std::move(*v) : std::string(defaultValue);
    // maxLength counts bytes, and the default value is cut the same way.
    if (maxLength > 0 && out.size() > static_cast<size_t>(maxLength))
        out.resize(static_cast<size_t>(maxLength));
    return out;
}

// Trims, accepts one optional sign, and needs a digit right after it ("+" and "- 5" give nullopt).
// It then reads digits up to the first non-digit.
std::optional<int> ParseLeadingInt(std::string_view s)
{
    s = Trim(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.front() < '0' || s.front() > '9')
        return std::nullopt;
    long long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            break;
        // Past INT_MAX + 1, further digits are dropped, so n cannot overflow long long and still
        // clamps: "-2147483649" gives INT_MIN, and "99999999999999999999" gives INT_MAX.
        if (n <= static_cast<long long>(INT_MAX) + 1)  // stop growing once out of range
            n = n * 10 + (c - '0');
    }
    if (negative)
        n = -n;
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return static_cast<int>(n);
}

int IniFile::ReadInt(std::string_view section, std::string_view key, int defaultValue) const
{
    const std::optional<std::string> v = Find(section, key);
    if (!v)
        return defaultValue;
    // A value that is present but does not start with a number also yields defaultValue.
    return ParseLeadingInt(*v).value_or(defaultValue);
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    section = Trim(section);
    key = Trim(key);
    // Each rejected name would parse back as something else: a key starting with '[' as a header,
    // one starting with ';' or '#' as a comment. A ']' would end the section name early.
    if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) ||
        HasLineBreak(value) || section.find(']') != std::string_view::npos ||
        key.find('=') != std::string_view::npos || key.front() == '[' || key.front() == ';' ||
        key.front() == '#')
        return false;

    const long header = FindSection(section);
    if (header >= 0) {
        const long at = FindKey(header, key);
        if (at >= 0) {
            Line& line = lines_[static_cast<size_t>(at)];
            // The line is kept up to valueStart (indent, name, '=' and following blanks) and the
            // rest is replaced: "  port = 8080 ;x" set to 9000 becomes "  port = 9000".
            line = MakeLine(line.text.substr(0, line.valueStart) + std::string(value),
                            std::move(line.eol));
            return true;
        }
        // After the section's last entry, so trailing blank lines and comments
        // that belong to the next section stay where they are.
        size_t insertAfter = static_cast<size_t>(header);
        for (size_t i = insertAfter + 1; i < lines_.size(); ++i) {
            if (lines_[i].kind == Kind::Section)
                break;
            if (lines_[i].kind == Kind::Key)
                insertAfter = i;
        }
        // Otherwise a last line without an ending would run into the inserted line in Text.
        if (lines_[insertAfter].eol.empty())
            lines_[insertAfter].eol = NewEol();
        lines_.insert(lines_.begin() + static_cast<long>(insertAfter) + 1,
                      MakeLine(std::string(key) + "=" + std::string(value), NewEol()));
        return true;
    }

    // A new section goes at the end, after a blank line unless the last line is already blank.
    if (!lines_.empty()) {
        if (lines_.back().eol.empty())
            lines_.back().eol = NewEol();
        if (!Trim(lines_.back().text).empty())
            lines_.push_back(MakeLine("", NewEol()));
    }
    std::string sectionLine;
    sectionLine.reserve(section.size() + 2);
    sectionLine.append(1, '[').append(section).append(1, ']');
    lines_.push_back(MakeLine(sectionLine, NewEol()));
    lines_.push_back(MakeLine(std::string(key) + "=" + std::string(value), NewEol()));
    return true;
}

std::string IniReadString(const std::filesystem::path& path, std::string_view section,
                          std::string_view key, std::string_view defaultValue, int maxLength)
{
    IniFile ini;
    // A failed Load leaves the document empty, so the default is returned.
    ini.Load(path);
    return ini.ReadString(section, key, defaultValue, maxLength);
}

int IniReadInt(const std::filesystem::path& path, std::string_view section, std::string_view key,
               int defaultValue)
{
    IniFile ini;
    ini.Load(path);
    return ini.ReadInt(section, key, defaultValue);
}

bool IniWriteString(const std::filesystem::path& path, std::string_view section,
                    std::string_view key, std::string_view value)
{
    IniFile ini;
    if (!ini.Load(path)) {
        std::error_code ec;
        // Only a path known not to exist counts as an empty file. If existence cannot be
        // determined, ec is set and nothing is written.
        if (std::filesystem::exists(path, ec) || ec)
            return false;  // there but unreadable: never replace what we cannot keep
    }
    if (!ini.WriteString(section, key, value))
        return false;
    return ini.Save(path);
}

}  // namespace zelko
