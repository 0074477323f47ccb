// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text/Messages.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace zelko {

std::atomic<bool> LanguageRussian{false};

Language CurrentLanguage()
{
    return LanguageRussian.load(std::memory_order_relaxed) ? Language::Russian : Language::English;
}

// Searches the four tables in a fixed order (main catalogue, extra, CLI, clock), each by linear
// scan. The first row with a matching id wins, so a duplicate id in a later table is never
// reached.
const CatalogueRow* FindCatalogueRow(int id)
{
    for (auto table : {MessageCatalogue(), ExtraMessages(), CliMessages(), ClockMessages()})
        for (const CatalogueRow& row : table)
            if (row.id == id)
                return &row;
    return nullptr;
}

const char* Translate(int id, Language language)
{
    const CatalogueRow* row = FindCatalogueRow(id);
    if (!row)
        return "NOT TRANSLATED";
    // The unknown-id text is the same in both languages, so a missing row shows up in either
    // language.
    return language == Language::Russian ? row->russian : row->english;
}

const char* Translate(int id)
{
    return Translate(id, CurrentLanguage());
}

std::string SystemErrorText(int err)
{
    static constexpr struct {
        int err;
        MessageId<0> id;
    } kReasons[] = {
        {ENOENT, msg::NoSuchFileOrDirectory},
        {EACCES, msg::PermissionDenied},
        {EPERM, msg::OperationNotPermitted},
        {EROFS, msg::ReadOnlyFileSystem},
        {ENOSPC, msg::NoSpaceLeftOn},
        {EISDIR, msg::IsADirectory},
        {ENOTDIR, msg::IsNotADirectory},
        {EBUSY, msg::DeviceResourceBusy},
        {EIO, msg::InputOutputError},
        {ENODEV, msg::NoSuchDevice},
        {ENXIO, msg::NoSuchDeviceAddress},
        {EAGAIN, msg::ResourceTemporarilyUnavailable},
        {ENOTTY, msg::InappropriateIoctlForDevice},
        {EINVAL, msg::InvalidArgument},
    };
    // Only Russian consults the table. English, and any error number not listed in kReasons, get
    // the C library's strerror text.
    if (LanguageRussian.load(std::memory_order_relaxed))
        for (const auto& r : kReasons)
            if (r.err == err)
                return Translate(r.id);
    return std::strerror(err);
}

bool RussianFromEnvironment()
{
    // The first variable that is set and non-empty decides. For example, LANGUAGE=en with
    // LANG=ru_RU gives false, because LANG is never read. An empty variable is skipped like an
    // unset one.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return std::string_view(value).substr(0, 2) == "ru";
    }
    return false;
}

std::string FormatTextV(const char* format, va_list args)
{
    va_list copy;
    // vsnprintf consumes the va_list it is given. The measuring pass works on a copy so that
    // `args` is still usable for the second pass.
    va_copy(copy, args);
    char small[512];
    // n is the full length the output needs, not counting the terminator, even when the text was
    // cut to fit `small`.
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    // A negative result means the format could not be processed, and the caller gets an empty
    // string.
    if (n < 0)
        return {};
    // n excludes the terminator, so up to 511 characters fit in `small`. For example, a
    // 600-character result gives n = 600, which does not fit, so `big` gets 601 bytes and the text
    // is formatted again.
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    return std::string(big.data(), static_cast<size_t>(n));
}

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s = FormatTextV(format, args);
    va_end(args);
    return s;
}

}  // namespace zelko
