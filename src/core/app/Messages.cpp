// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/app/Messages.h"

#include "core/devices/ClockTexts.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace zelko {

std::atomic<bool> LanguageRussian{false};

const char* Translate(int id)
{
    const bool russian = LanguageRussian.load(std::memory_order_relaxed);
    for (const CatalogueRow& row : MessageCatalogue()) {
        if (row.id == id)
            return russian ? row.russian : row.english;
    }
    for (const CatalogueRow& row : ExtraMessages()) {
        if (row.id == id)
            return russian ? row.russian : row.english;
    }
    for (const CatalogueRow& row : CliMessages()) {
        if (row.id == id)
            return russian ? row.russian : row.english;
    }
    for (const CatalogueRow& row : ClockMessages()) {
        if (row.id == id)
            return russian ? row.russian : row.english;
    }
    return "NOT TRANSLATED";
}

std::string SystemErrorText(int err)
{
    static constexpr struct {
        int err;
        int id;
    } kReasons[] = {
        {ENOENT, 2013}, {EACCES, 2014}, {EPERM, 2015},  {EROFS, 2016},       {ENOSPC, 2017},
        {EISDIR, 2018}, {ENOTDIR, 2019}, {EBUSY, 2033}, {EIO, 2034},         {ENODEV, 2035},
        {ENXIO, 2036},  {EAGAIN, 2037}, {ENOTTY, 2038}, {EINVAL, 2039},
    };
    if (LanguageRussian.load(std::memory_order_relaxed))
        for (const auto& r : kReasons)
            if (r.err == err)
                return Translate(r.id);
    return std::strerror(err);
}

bool RussianFromEnvironment()
{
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
    va_copy(copy, args);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return {};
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

std::string Format(int id, ...)
{
    va_list args;
    va_start(args, id);
    std::string s = FormatTextV(Translate(id), args);
    va_end(args);
    return s;
}

}  // namespace zelko
