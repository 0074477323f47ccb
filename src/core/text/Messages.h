// SPDX-License-Identifier: GPL-3.0-or-later
// The bilingual message catalogue: every text the program composes at run time
// is looked up here by its id (a named constant of MessageIds.h) in the current
// language, and filled in by Text() with arguments checked against the text.
#pragma once

#include <atomic>
#include <cstdarg>
#include <span>
#include <string>

#include "core/text/MessageIds.h"
#include "core/text/Text.h"

namespace zelko {

// false = English, true = Russian. Changed only on the UI thread while no
// operation runs; read from worker threads as well.
extern std::atomic<bool> LanguageRussian;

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

// The text of `id` in the current language; "NOT TRANSLATED" for an unknown id.
// (Translate(int, Language), and Text() for a text with arguments: Text.h.)
const char* Translate(int id);

// The system's reason for an error number (errno), in the current language:
// the C library's text, or for Russian the catalogue's where it has the error.
std::string SystemErrorText(int err);

// printf-style formatting of an arbitrary format string that is not a
// catalogue text.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);

}  // namespace zelko
