// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/storage/SettingsStore.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <system_error>

#include "core/storage/IniFile.h"
#include "core/text/Messages.h"
#include "core/storage/SafeOpen.h"

namespace zelko {
namespace {

// Chooses the folder that a relative settings path is built under, trying each source in turn and
// taking the first that gives a non-empty answer.
std::filesystem::path HomeDir()
{
    // An empty HOME counts as unset. Without this, an empty value would make ".config" relative to
    // the working directory.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // Falls back to the password database entry of the real user id, for when HOME is missing or
    // empty.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    // The last resort is the current directory, so a path is always returned even with no home at
    // all.
    return ".";
}

// A settings file is a few kilobytes of text.
constexpr size_t kMaxSettingsSize = 16u << 20;

// The reasons a file's contents are no settings.

bool ValidUtf8(std::string_view s)
{
    // Walks the string one encoded character at a time and rejects a lead byte it does not
    // recognise, a truncated sequence, a bad continuation byte, an overlong form, a surrogate, or
    // a value past U+10FFFF.
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The number of continuation bytes, and the least value that needs them.
        size_t more = 0;
        unsigned min = 0;
        if ((c & 0xE0) == 0xC0) {
            more = 1;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            min = 0x10000;
        } else {
            return false;
        }
        // The last continuation byte sits at index i + more, so that index must be inside the
        // string. A lead byte at the very end with no continuation bytes fails here.
        if (i + more >= s.size())
            return false;
        // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three and 0x07
        // for four. For C3 A9, v starts at 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9, which is at
        // least 0x80 and so accepted.
        unsigned v = c & (0x3F >> more);
        for (size_t k = 1; k <= more; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            v = (v << 6) | (d & 0x3F);
        }
        // Rejects overlong encodings by the minimum for the length. C0 80 decodes to 0, which is
        // below 0x80, and fails. It also rejects the UTF-16 surrogate range and anything above the
        // last code point.
        if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

// 0 when the text can be settings; else the catalogue id of why not.
int TextProblem(std::string_view text)
{
    // A byte order mark of either endianness marks UTF-16 text, which gets its own message rather
    // than the generic binary one.
    const bool bomLE = text.size() >= 2 && text[0] == '\xFF' && text[1] == '\xFE';
    const bool bomBE = text.size() >= 2 && text[0] == '\xFE' && text[1] == '\xFF';
    if (bomLE || bomBE)
        return msg::Utf16Text;
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        // ASCII as UTF-16 without a byte order mark: every other byte is NUL.
        size_t pairs = 0, halfNul = 0;
        // Looks at no more than the first 256 bytes, in pairs, and counts the pairs with exactly
        // one NUL. "A\0B\0" gives 2 pairs and 2 half-NUL pairs, so it is UTF-16. A lone "\0" gives
        // no pairs and counts as not text.
        for (size_t i = 0; i + 1 < text.size() && i < 256; i += 2, ++pairs)
            halfNul += (text[i] == '\0') != (text[i + 1] == '\0');
        return pairs > 0 && halfNul == pairs ? msg::Utf16Text : msg::NotText;
    }
    // Text with no NUL is settings only if it is valid UTF-8. A file with no bytes passes.
    return ValidUtf8(text) ? 0 : msg::NotText;
}

}  // namespace

SettingsStore::SettingsStore() : file_(DefaultPath()) {}

SettingsStore::SettingsStore(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path SettingsStore::DefaultPath()
{
    std::filesystem::path base;
    // A relative XDG_CONFIG_HOME is invalid and to be ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = xdg;
    else
        base = HomeDir() / ".config";
    return base / "ZELKO" / "zelko.conf";
}

// Each call opens, reads and closes the file itself, so callers never hold a descriptor between
// calls.
bool SettingsStore::Load(IniFile& ini, std::string* problem) const
{
    // The document is reset first, so every failed return below leaves the caller an empty
    // document that reads as defaults.
    ini = IniFile();
    std::string text;
    const InputFile in = OpenInputFile(file_.string());
    if (!in.Opened()) {
        // A regular file that simply does not exist is the normal first-run case, so it reports no
        // problem. Any other open failure does.
        if (problem && !(in.kind == FileKind::Regular && in.error == ENOENT))
            *problem = InputProblem(in);
        return false;
    }
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(in.fd, chunk, sizeof chunk);
        // A read interrupted by a signal is retried rather than treated as an error.
        if (n < 0 && errno == EINTR)
            continue;
        // The size is checked after each chunk is appended, so reading stops once the text passes
        // 16 MiB, and an oversized file is reported with EFBIG's system text.
        if (n < 0 || text.size() > kMaxSettingsSize) {
            if (problem)
                *problem = SystemErrorText(n < 0 ? errno : EFBIG);
            ::close(in.fd);
            return false;
        }
        if (n == 0)
            break;
        text.append(chunk, static_cast<size_t>(n));
    }
    ::close(in.fd);
    // The contents are judged before parsing, so a UTF-16 or binary file yields a translated
    // reason instead of a document of garbage.
    if (const int why = TextProblem(text); why != 0) {
        if (problem)
            *problem = Translate(why);
        return false;
    }
    ini = IniFile::Parse(text);
    return true;
}

std::string SettingsStore::Problem() const
{
    IniFile ini;
    std::string problem;
    // The return value is not needed here: a usable or missing file leaves problem empty, and only
    // an unusable one fills it.
    Load(ini, &problem);
    return problem;
}

int SettingsStore::ReadInt(std::string_view section, std::string_view key, int defaultValue) const
{
    IniFile ini;
    Load(ini);
    return ini.ReadInt(section, key, defaultValue);
}

std::string SettingsStore::ReadString(std::string_view section, std::string_view key,
                                      std::string_view defaultValue) const
{
    IniFile ini;
    Load(ini);
    return ini.ReadString(section, key, defaultValue);
}

bool SettingsStore::WriteInt(std::string_view section, std::string_view key, int value)
{
    return WriteString(section, key, std::to_string(value));
}

bool SettingsStore::WriteString(std::string_view section, std::string_view key,
                                std::string_view value)
{
    return WriteStrings(section, {{std::string(key), std::string(value)}});
}

bool SettingsStore::WriteStrings(std::string_view section,
                                 const std::vector<std::pair<std::string, std::string>>& values)
{
    std::error_code ec;
    const std::filesystem::path dir = file_.parent_path();
    if (!dir.empty())
        std::filesystem::create_directories(dir, ec);
    IniFile ini;
    std::string problem;
    // Writing goes ahead after a failed load only when no problem was reported, the file does not
    // exist, and the existence check itself did not fail. That is, the file is absent, not present
    // but unusable.
    if (!Load(ini, &problem) && (!problem.empty() || std::filesystem::exists(file_, ec) || ec))
        return false;  // there but unusable: never replace what we cannot keep
    // All values are applied to the loaded document before one Save, so the other keys and
    // sections of the file are kept.
    for (const auto& [key, value] : values)
        if (!ini.WriteString(section, key, value))
            return false;
    return ini.Save(file_);
}

}  // namespace zelko
