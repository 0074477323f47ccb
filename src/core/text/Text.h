// SPDX-License-Identifier: GPL-3.0-or-later
// Messages filled in with typed arguments: Text(msg::SignatureRead, a, b, c, name).
// The formatter takes the printf conversions of the catalogue's texts but no C
// varargs: numbers and strings, each written by the conversion it meets.
#pragma once

#include <concepts>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/text/MessageId.h"

namespace zelko {

enum class Language { English, Russian };

// The raw text of catalogue row `id` (with its conversions); see Messages.h.
const char* Translate(int id);
const char* Translate(int id, Language language);

// One argument, as the formatter sees it.
struct TextArgument {
    enum class Kind { Signed, Unsigned, Floating, String };
    Kind kind;
    long long s = 0;
    unsigned long long u = 0;
    double f = 0;
    std::string_view text;  // valid while the formatter runs
};

template <typename T>
concept TextArgumentType =
    std::integral<std::remove_cvref_t<T>> || std::is_enum_v<std::remove_cvref_t<T>> ||
    std::floating_point<std::remove_cvref_t<T>> || std::convertible_to<const T&, std::string_view>;

template <TextArgumentType T>
TextArgument MakeTextArgument(const T& value)
{
    using V = std::remove_cvref_t<T>;
    TextArgument a{};
    if constexpr (std::is_enum_v<V>) {
        return MakeTextArgument(static_cast<std::underlying_type_t<V>>(value));
    } else if constexpr (std::same_as<V, bool>) {
        a.kind = TextArgument::Kind::Signed;
        a.s = value ? 1 : 0;
    } else if constexpr (std::integral<V> && std::is_signed_v<V>) {
        a.kind = TextArgument::Kind::Signed;
        a.s = static_cast<long long>(value);
    } else if constexpr (std::integral<V>) {
        a.kind = TextArgument::Kind::Unsigned;
        a.u = static_cast<unsigned long long>(value);
    } else if constexpr (std::floating_point<V>) {
        a.kind = TextArgument::Kind::Floating;
        a.f = static_cast<double>(value);
    } else if constexpr (std::is_pointer_v<std::decay_t<V>>) {
        // A C string, which may be null.
        const char* p = value;
        a.kind = TextArgument::Kind::String;
        a.text = p ? std::string_view(p) : std::string_view("(null)");
    } else {
        a.kind = TextArgument::Kind::String;
        a.text = std::string_view(value);
    }
    return a;
}

// `format` (printf conversions) filled in with `arguments`, each by the
// conversion it meets, whatever its kind: a number meeting %s is written in
// decimal, a string meeting %d or %X is written as it is. A conversion without
// an argument left is copied as it stands; arguments left over are ignored;
// what is no conversion (%n among them) is text.
std::string FormatTextArguments(std::string_view format, std::span<const TextArgument> arguments);

// The same for a format that is not a catalogue text.
template <TextArgumentType... Args>
std::string FormatWith(std::string_view format, const Args&... arguments)
{
    const TextArgument list[sizeof...(Args) + 1] = {MakeTextArgument(arguments)..., TextArgument{}};
    return FormatTextArguments(format, std::span<const TextArgument>(list, sizeof...(Args)));
}

// The text of a message without arguments.
template <int N>
const char* Translate(MessageId<N> id)
{
    static_assert(N == 0, "this message takes arguments: use Text(id, arguments...)");
    return Translate(id.id);
}
template <int N>
const char* Translate(MessageId<N> id, Language language)
{
    static_assert(N == 0, "this message takes arguments: use Text(id, arguments...)");
    return Translate(id.id, language);
}

// The message `id` in the current language (or `language`), filled in with
// `arguments`. A call with another number of arguments than the message takes
// does not compile ("constraints not satisfied: sizeof...(Args) == N").
template <int N, TextArgumentType... Args>
    requires(sizeof...(Args) == N)
std::string Text(MessageId<N> id, const Args&... arguments)
{
    const TextArgument list[sizeof...(Args) + 1] = {MakeTextArgument(arguments)..., TextArgument{}};
    return FormatTextArguments(Translate(id.id), std::span<const TextArgument>(list, sizeof...(Args)));
}

template <int N, TextArgumentType... Args>
    requires(sizeof...(Args) == N)
std::string TextIn(Language language, MessageId<N> id, const Args&... arguments)
{
    const TextArgument list[sizeof...(Args) + 1] = {MakeTextArgument(arguments)..., TextArgument{}};
    return FormatTextArguments(Translate(id.id, language), std::span<const TextArgument>(list, sizeof...(Args)));
}

}  // namespace zelko
