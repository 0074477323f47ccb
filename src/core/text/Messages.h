// SPDX-License-Identifier: GPL-3.0-or-later
// The bilingual message catalogue: every text the program composes at run time
// is looked up here by its id (a named constant of MessageIds.h) in the current
// language, and filled in by Text() with arguments checked against the text.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdarg>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/text/MessageId.h"
#include "core/text/MessageIds.h"

namespace zelko {

// false = English, true = Russian. Changed only on the UI thread while no
// operation runs; read from worker threads as well.
extern std::atomic<bool> LanguageRussian;

enum class Language { English, Russian };

// The current language (LanguageRussian as a Language).
Language CurrentLanguage();

struct CatalogueRow {
    int id;
    const char* english;
    const char* russian;  // UTF-8
};

// The 197 rows of the catalogue, in table order (ids 1001..1199).
std::span<const CatalogueRow> MessageCatalogue();

// Messages added since (ids from 2000 up), in both languages: the program's
// and, from 2100 up, those of zelko-cli.
std::span<const CatalogueRow> ExtraMessages();
std::span<const CatalogueRow> CliMessages();
// The clock-source texts (ids from 2600 up).
std::span<const CatalogueRow> ClockMessages();

// The row of `id`, or nullptr when the catalogue has none.
const CatalogueRow* FindCatalogueRow(int id);

// The language the user's environment asks for, as gettext reads it: the first
// of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set; Russian for "ru...".
bool RussianFromEnvironment();

// The raw text of `id` (with its conversions) in the current language or in
// `language`; "NOT TRANSLATED" for an unknown id. For a text with arguments
// use Text().
const char* Translate(int id);
const char* Translate(int id, Language language);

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

// The system's reason for an error number (errno), in the current language:
// the C library's text, or for Russian the catalogue's where it has the error.
std::string SystemErrorText(int err);

// printf-style formatting of an arbitrary format string that is not a
// catalogue text (a catalogue text goes through Text()).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);

// One argument of Text(), as the formatter sees it.
struct TextArgument {
    enum class Kind { Signed, Unsigned, Floating, String };
    Kind kind;
    long long s = 0;
    unsigned long long u = 0;
    double f = 0;
    std::string_view text;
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
// an argument left is copied as it stands; arguments left over are ignored.
std::string FormatTextArguments(std::string_view format, std::span<const TextArgument> arguments);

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

// Translate(id) used as a printf format with the given arguments. Being
// replaced by Text(), which checks its arguments.
std::string Format(int id, ...);

}  // namespace zelko
