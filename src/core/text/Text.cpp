// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text/Text.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zelko {

namespace {

// One printf conversion: "%-08.3llX" as flags "-0", width "8", precision "3",
// length "ll" and the conversion letter 'X'.
struct Conversion {
    std::string flags;
    std::string width;  // digits, "*" or empty
    std::string precision;  // "." with digits or "*", or empty
    std::string length;
    // Stays 0 unless ParseConversion reaches a known conversion letter.
    char letter = 0;
};

// Parses a conversion at format[i] (just after the '%'); returns the index
// after it, or npos when what follows is no conversion this formatter knows.
size_t ParseConversion(std::string_view format, size_t i, Conversion& c)
{
    // The string_view need not end in a NUL, so every read is guarded by the size.
    auto more = [&] { return i < format.size(); };
    // strchr also matches the terminating NUL of its set. The extra `format[i]` test stops a NUL
    // byte in the view from being taken as a flag, length or letter.
    while (more() && std::strchr("-+ #0", format[i]) && format[i])
        c.flags += format[i++];
    if (more() && format[i] == '*')
        c.width = format.substr(i++, 1);
    else
        while (more() && std::isdigit(static_cast<unsigned char>(format[i])))
            c.width += format[i++];
    if (more() && format[i] == '.') {
        c.precision = ".";
        ++i;
        if (more() && format[i] == '*')
            c.precision += format[i++];
        else
            while (more() && std::isdigit(static_cast<unsigned char>(format[i])))
                c.precision += format[i++];
    }
    // The two-letter modifiers are tried first so that "ll" is not read as "l" followed by the
    // letter 'l'.
    if (format.substr(i, 2) == "hh" || format.substr(i, 2) == "ll") {
        c.length = format.substr(i, 2);
        i += 2;
    } else if (more() && std::strchr("hlLzjt", format[i]) && format[i]) {
        c.length = format.substr(i++, 1);
    }
    // For example "%n", "%q" or a '%' at the very end gives npos, and the caller writes the '%' as
    // text.
    if (!more() || !std::strchr("diouxXeEfFgGaAcsp", format[i]) || !format[i])
        return std::string_view::npos;
    c.letter = format[i];
    return i + 1;
}

// Formats one value with a rebuilt spec. It measures with a 128-byte buffer and reformats into an
// exact-size buffer when needed. A negative snprintf result appends nothing.
template <typename... T>
void Append(std::string& out, const std::string& spec, T... value)
{
    char small[128];
    const int n = std::snprintf(small, sizeof small, spec.c_str(), value...);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::snprintf(big.data(), big.size(), spec.c_str(), value...);
    out.append(big.data(), static_cast<size_t>(n));
}

// Lowercase hex without a prefix. %p adds "0x" itself, so its output does not depend on the
// platform's %p form.
std::string Hex(unsigned long long v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llx", v);
    return buf;
}

// The flags that mean something for %s.
std::string StringFlags(const std::string& flags)
{
    // Only '-' (left-justify) is kept. The other flags are dropped because the %s, %c and %g specs
    // built from this do not use them.
    return flags.find('-') != std::string::npos ? "-" : "";
}

long long AsSigned(const TextArgument& a)
{
    switch (a.kind) {
    case TextArgument::Kind::Signed: return a.s;
    // An unsigned value above LLONG_MAX comes out negative after this conversion.
    case TextArgument::Kind::Unsigned: return static_cast<long long>(a.u);
    case TextArgument::Kind::Floating:
        // NaN fails a.f == a.f. Values beyond about ±9.2e18 would overflow long long, so both give
        // 0. Other values are truncated toward zero: 3.9 gives 3.
        if (!(a.f == a.f) || a.f >= 9.2e18 || a.f <= -9.2e18)
            return 0;
        return static_cast<long long>(a.f);
    case TextArgument::Kind::String: break;
    }
    return 0;
}

// An integer as an unsigned conversion of printf sees it: a negative int of
// no length modifier wraps at 32 bits, "hh" and "h" at 8 and 16.
unsigned long long AsUnsigned(const TextArgument& a, const std::string& length)
{
    if (a.kind == TextArgument::Kind::Unsigned)
        return length == "hh"  ? static_cast<unsigned char>(a.u)
               : length == "h" ? static_cast<unsigned short>(a.u)
                               : a.u;
    const long long v = AsSigned(a);
    if (length == "hh")
        return static_cast<unsigned char>(v);
    if (length == "h")
        return static_cast<unsigned short>(v);
    // Example: -1 under %x gives ffffffff, as for an int. Under %lx or %llx it stays 64-bit,
    // giving ffffffffffffffff. Values below INT_MIN keep all 64 bits.
    if (length.empty() && v < 0 && v >= INT_MIN)
        return static_cast<unsigned int>(v);
    return static_cast<unsigned long long>(v);
}

void AppendConversion(std::string& out, const Conversion& c, const std::string& width,
                      const TextArgument& a)
{
    // The text's own length modifier is left out. Each case below supplies "ll" or a double,
    // matching the type actually passed to snprintf.
    const std::string head = "%" + c.flags + width;
    if (a.kind == TextArgument::Kind::String) {
        // Whatever the conversion, a string is written as one.
        const std::string text(a.text);
        // Precision only truncates under %s: "%.3s" of "abcdef" gives "abc". A string meeting %d
        // or %x gets no precision, so it is written whole.
        const std::string precision = c.letter == 's' ? c.precision : std::string();
        Append(out, "%" + StringFlags(c.flags) + width + precision + "s", text.c_str());
        return;
    }
    switch (c.letter) {
    case 'd':
    case 'i':
    case 's':
        // A float meeting %s is written with %g. For an integer meeting %s the precision is
        // dropped, because under lld it would pad with zeros rather than cut.
        if (a.kind == TextArgument::Kind::Floating && c.letter == 's')
            Append(out, "%" + StringFlags(c.flags) + width + "g", a.f);
        else if (a.kind == TextArgument::Kind::Unsigned)
            Append(out, head + (c.letter == 's' ? "" : c.precision) + "llu", a.u);
        else
            Append(out, head + (c.letter == 's' ? "" : c.precision) + "lld", AsSigned(a));
        return;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        Append(out, head + c.precision + "ll" + c.letter, AsUnsigned(a, c.length));
        return;
    case 'c':
        // Only the low byte of the value is written as the character.
        Append(out, "%" + StringFlags(c.flags) + width + "c", static_cast<int>(static_cast<unsigned char>(AsSigned(a))));
        return;
    case 'p':
        Append(out, "%" + StringFlags(c.flags) + width + "s", ("0x" + Hex(AsUnsigned(a, "ll"))).c_str());
        return;
    default: {
        // e, f, g, a and their capitals.
        const double v = a.kind == TextArgument::Kind::Floating   ? a.f
                         : a.kind == TextArgument::Kind::Unsigned ? static_cast<double>(a.u)
                                                                  : static_cast<double>(a.s);
        Append(out, head + c.precision + c.letter, v);
        return;
    }
    }
}

}  // namespace

std::string FormatTextArguments(std::string_view format, std::span<const TextArgument> arguments)
{
    std::string out;
    out.reserve(format.size() + 16 * arguments.size());
    // `next` indexes the arguments in order. It is also advanced by '*' widths and precisions.
    size_t next = 0;
    size_t i = 0;
    while (i < format.size()) {
        const size_t percent = format.find('%', i);
        if (percent == std::string_view::npos) {
            out.append(format.substr(i));
            break;
        }
        out.append(format.substr(i, percent - i));
        // "%%" writes one '%' and takes no argument.
        if (percent + 1 < format.size() && format[percent + 1] == '%') {
            out += '%';
            i = percent + 2;
            continue;
        }
        Conversion c;
        const size_t end = ParseConversion(format, percent + 1, c);
        // Only the '%' is written. Scanning resumes just after it, so "%n" comes out as "%n".
        if (end == std::string_view::npos) {
            // Not a conversion: the '%' is text.
            out += '%';
            i = percent + 1;
            continue;
        }
        i = end;
        // A '*' width or precision takes an argument of its own.
        std::string width = c.width;
        bool complete = true;
        if (width == "*") {
            if (next < arguments.size()) {
                long long w = AsSigned(arguments[next++]);
                // Clamped to ±4096. A negative width means left-justify: -7 gives width "7" and
                // adds the '-' flag.
                w = std::clamp(w, -4096LL, 4096LL);
                width = std::to_string(w < 0 ? -w : w);
                if (w < 0 && c.flags.find('-') == std::string::npos)
                    c.flags += '-';
            } else {
                complete = false;
            }
        }
        if (c.precision == ".*") {
            if (next < arguments.size())
                c.precision = "." + std::to_string(std::clamp(AsSigned(arguments[next++]), 0LL, 4096LL));
            else
                complete = false;
        }
        // When the arguments run out, the conversion text from '%' on is copied as it stands. Any
        // '*' arguments already taken stay consumed.
        if (!complete || next >= arguments.size()) {
            out.append(format.substr(percent, end - percent));
            continue;
        }
        // Widths are the text's own; a huge one is a typing error, not a reason
        // to allocate without limit.
        if (width.size() > 4)
            width = "4096";
        if (c.precision.size() > 5)
            c.precision = ".4096";
        AppendConversion(out, c, width, arguments[next++]);
    }
    return out;
}

}  // namespace zelko
