// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/link/LinkResult.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/text/Messages.h"

namespace zelko {
namespace {

// One printf conversion `spec` (without length modifier, e.g. "%02X") applied
// to one argument.
std::string Convert(const std::string& spec, char conversion, const MessageArg* arg)
{
    char buffer[256];
    if (conversion == 's') {
        std::string text;
        if (arg)
            text = std::holds_alternative<std::string>(*arg) ? std::get<std::string>(*arg)
                                                              : std::to_string(std::get<long>(*arg));
        const int n = std::snprintf(buffer, sizeof buffer, spec.c_str(), text.c_str());
        // A long text is not cut at the buffer's size.
        if (n >= static_cast<int>(sizeof buffer))
            return FormatText(spec.c_str(), text.c_str());
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }
    const long value = arg && std::holds_alternative<long>(*arg) ? std::get<long>(*arg) : 0;
    int n = 0;
    if (conversion == 'c') {
        n = std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<int>(value));
    } else {
        // Every integer conversion is done on a long.
        std::string withLength = spec;
        withLength.insert(withLength.size() - 1, "l");
        n = std::snprintf(buffer, sizeof buffer, withLength.c_str(), value);
    }
    return n > 0 ? std::string(buffer, static_cast<size_t>(std::min(n, 255))) : std::string();
}

}  // namespace

std::string FormatMessage(int id, const std::vector<MessageArg>& args)
{
    const char* format = Translate(id);
    std::string out;
    size_t next = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
            continue;
        }
        // Flags, width, precision; length modifiers are dropped.
        std::string spec = "%";
        const char* q = p + 1;
        while (*q && std::strchr("-+ #0123456789.", *q))
            spec += *q++;
        while (*q && std::strchr("hlLqjzt", *q))
            ++q;
        if (!*q || !std::strchr("diouxXcs", *q)) {
            // Not a conversion we fill: kept as it stands.
            out.append(p, q);
            p = q - 1;
            if (!*q)
                break;
            continue;
        }
        spec += *q;
        out += Convert(spec, *q, next < args.size() ? &args[next] : nullptr);
        ++next;
        p = q;
    }
    return out;
}

std::string NoteText(const LinkNote& note)
{
    return note.id == 0 ? note.prefix : note.prefix + FormatMessage(note.id, note.args);
}

}  // namespace zelko
