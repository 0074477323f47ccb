// SPDX-License-Identifier: GPL-3.0-or-later
// Text(): named messages filled in with typed arguments. The formatter must
// write what printf wrote for the arguments the texts were made for, and never
// read past its arguments or misread one of another kind.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/Messages.h"

namespace zelko::test {
namespace {

// True exactly when Text(id, a...) is a well-formed call; the static_asserts below use it to prove
// that a wrong count or kind of argument cannot compile anywhere.
template <typename Id, typename... A>
concept Formattable = requires(Id id, A... a) { Text(id, a...); };

// The number of arguments is part of a message's type.
static_assert(Formattable<decltype(msg::SignatureRead), int, int, int, const char*>);
// SignatureRead takes exactly four arguments: three is too few and five too many, so neither call
// compiles.
static_assert(!Formattable<decltype(msg::SignatureRead), int, int, int>);
static_assert(!Formattable<decltype(msg::SignatureRead), int, int, int, const char*, int>);
// ProgrammingFlash takes none, and even one extra int is refused.
static_assert(Formattable<decltype(msg::ProgrammingFlash)>);
static_assert(!Formattable<decltype(msg::ProgrammingFlash), int>);
// Only numbers and strings are arguments: no pointers, no objects.
static_assert(!Formattable<decltype(msg::CannotReadFile), const int*>);
// A container is refused like a pointer, while std::string and std::string_view are both accepted
// where a string is expected.
static_assert(!Formattable<decltype(msg::CannotReadFile), std::vector<int>>);
static_assert(Formattable<decltype(msg::CannotReadFile), std::string>);
static_assert(Formattable<decltype(msg::CannotReadFile), std::string_view>);

// Sets LanguageRussian for one block and restores the earlier value when the block ends, so a
// failing expectation cannot leave later tests in the wrong language.
class LanguageGuard {
public:
    explicit LanguageGuard(bool russian) : saved_(LanguageRussian) { LanguageRussian = russian; }
    ~LanguageGuard() { LanguageRussian = saved_; }

private:
    bool saved_;
};

// Calls the formatter directly with a raw format and a span over the list's array, skipping the
// compile-time count check of Text, which is what lets these tests pass too few, too many or
// mismatched arguments; the array lives until the end of the full expression, so it outlasts the
// call.
std::string Fill(std::string_view format, std::initializer_list<TextArgument> args)
{
    return FormatTextArguments(format, std::span<const TextArgument>(args.begin(), args.size()));
}

TEST(TextFormat, WritesWhatPrintfWritesForTheRightKinds)
{
    struct Case {
        const char* format;
        TextArgument arg;
        std::string expected;
    };
    // Each row must match printf for the matching kind: -1 under %X is the 32-bit int pattern
    // FFFFFFFF, 4000000000u under %d stays unsigned instead of turning negative, and a null string
    // prints as "(null)".
    const Case cases[] = {
        {"%02X", MakeTextArgument(0x5), "05"},
        {"%02X", MakeTextArgument(static_cast<unsigned char>(0xAB)), "AB"},
        {"%04X", MakeTextArgument(0x1E95), "1E95"},
        {"%X", MakeTextArgument(-1), "FFFFFFFF"},  // an int, as printf took it
        {"%x", MakeTextArgument(255u), "ff"},
        {"%d", MakeTextArgument(-42), "-42"},
        {"%d", MakeTextArgument(4000000000u), "4000000000"},  // no wrap to a negative int
        {"%lld", MakeTextArgument(-9000000000LL), "-9000000000"},
        {"%lu", MakeTextArgument(size_t{123456}), "123456"},
        {"%5d|", MakeTextArgument(7), "    7|"},
        {"%-8s|", MakeTextArgument("ab"), "ab      |"},
        {"%.2s", MakeTextArgument("abcdef"), "ab"},
        {"%s", MakeTextArgument(std::string_view("view")), "view"},
        {"%c", MakeTextArgument('Z'), "Z"},
        {"%.1f", MakeTextArgument(2.25), "2.2"},
        {"%.1f", MakeTextArgument(9.96), "10.0"},
        {"%d%%", MakeTextArgument(50), "50%"},
        {"%s", MakeTextArgument(static_cast<const char*>(nullptr)), "(null)"},
        {"%d", MakeTextArgument(true), "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fill(c.format, {c.arg}), c.expected) << c.format;
}

TEST(TextFormat, AnArgumentOfAnotherKindIsWrittenAsWhatItIs)
{
    struct Case {
        const char* format;
        TextArgument arg;
        std::string expected;
    };
    // A mismatched argument is written in its own kind while width and precision still apply: 42
    // under %5s pads to "   42", 3 under %.1f gives "3.0", and 2.9 under %d is cut to "2".
    const Case cases[] = {
        {"[%d]", MakeTextArgument("text"), "[text]"},
        {"[%02X]", MakeTextArgument("zz"), "[zz]"},
        {"[%5s]", MakeTextArgument(42), "[   42]"},
        {"[%s]", MakeTextArgument(-3), "[-3]"},
        {"[%s]", MakeTextArgument(0.5), "[0.5]"},
        {"[%.1f]", MakeTextArgument(3), "[3.0]"},
        {"[%d]", MakeTextArgument(2.9), "[2]"},
        {"[%c]", MakeTextArgument("xyz"), "[xyz]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fill(c.format, {c.arg}), c.expected) << c.format;
}

TEST(TextFormat, NeverReadsAnArgumentThatIsNotThere)
{
    // A text with more conversions than arguments keeps the rest as written.
    EXPECT_EQ(Fill("a %d b %s c %02X", {MakeTextArgument(1)}), "a 1 b %s c %02X");
    // %*d takes two arguments, width then value: with none or only the width it stays as written,
    // and with 4 and 7 it pads 7 to width 4, giving "   7".
    EXPECT_EQ(Fill("%*d", {}), "%*d");
    EXPECT_EQ(Fill("%*d", {MakeTextArgument(4)}), "%*d");
    EXPECT_EQ(Fill("%*d", {MakeTextArgument(4), MakeTextArgument(7)}), "   7");
    // Arguments left over are not written.
    EXPECT_EQ(Fill("only %s", {MakeTextArgument("one"), MakeTextArgument("two")}), "only one");
    // What is no conversion is text, %n included: nothing is written through it.
    EXPECT_EQ(Fill("50%, %n, %", {MakeTextArgument(1)}), "50%, %n, %");
    // A lone '%' with no arguments at all stays as it is.
    EXPECT_EQ(Fill("%", {}), "%");
    // A width from a typing error does not make a giant string.
    EXPECT_LE(Fill("%999999999d", {MakeTextArgument(1)}).size(), 4096u);
}

TEST(TextFormat, NamedMessagesInBothLanguages)
{
    {
        // TextIn picks Russian whatever the current language is; the expected text swaps the
        // English leading words for the Russian ones, so the filled-in file name must match
        // exactly.
        LanguageGuard english(false);
        EXPECT_EQ(Text(msg::SignatureRead, 0x1E, 0x95, 0x0F, "ATmega328P"),
                  "Signature: 1E 95 0F - ATmega328P");
        EXPECT_EQ(Text(msg::ProgrammingFlash), Translate(msg::ProgrammingFlash));
        EXPECT_EQ(TextIn(Language::Russian, msg::CannotReadFile, "a.hex"),
                  Text(msg::CannotReadFile, "a.hex").replace(0, std::string("Cannot read file").size(),
                                                             "Не удаётся прочитать файл"));
    }
    {
        LanguageGuard russian(true);
        EXPECT_EQ(Text(msg::CannotReadFile, std::string("a.hex")), "Не удаётся прочитать файл 'a.hex'");
        // An explicit Language::English wins over the global Russian setting.
        EXPECT_STREQ(Translate(msg::Warning, Language::English), "Warning");
    }
}

// The ids header as written: name, number, and the count its type carries.
struct NamedId {
    std::string name;
    int id;
    // The N of MessageId<N>, the argument count the message's type carries.
    int arguments;
};

// Joins both headers from the source tree and pulls out every "MessageId<N> Name{id}" declaration;
// a header that cannot be opened adds no text, which the size check in the test below catches.
std::vector<NamedId> ReadIdsHeader()
{
    std::string text;
    for (const char* header : {"MessageIds.h", "MessageIdsWindow.h"}) {
        std::ifstream in(std::string(ZELKO_SOURCE_DIR) + "/src/core/text/" + header);
        std::stringstream all;
        all << in.rdbuf();
        text += all.str();
    }
    std::vector<NamedId> ids;
    const std::regex row(R"(MessageId<(\d+)>\s+(\w+)\s*\{(\d+)\})");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), row); it != std::sregex_iterator(); ++it)
        ids.push_back({(*it)[2], std::stoi((*it)[3]), std::stoi((*it)[1])});
    return ids;
}

// The printf conversions of a text that take an argument, by letter.
std::vector<char> ArgumentLetters(std::string_view s)
{
    std::vector<char> letters;
    // Each '*' for width or precision uses up an argument of its own, so "%*d" gives {'*', 'd'},
    // two arguments; "%%" is matched only so it can be skipped.
    static const std::regex conv(R"(%[-+ #0]*(\*|\d+)?(?:\.(\*|\d+))?(?:hh|ll|[hlLzjt])?([diouxXeEfFgGaAcsp%]))");
    const std::string text(s);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), conv); it != std::sregex_iterator(); ++it) {
        if ((*it)[3] == "%")
            continue;
        if ((*it)[1] == "*")
            letters.push_back('*');
        if ((*it)[2] == "*")
            letters.push_back('*');
        letters.push_back((*it)[3].str()[0]);
    }
    return letters;
}

TEST(MessageIds, NameEveryRowWithTheCountOfItsText)
{
    const std::vector<NamedId> ids = ReadIdsHeader();
    // Guards against both headers going unread or the regex matching nothing, which would let
    // every loop below pass with nothing checked.
    ASSERT_GT(ids.size(), 400u);
    std::map<int, const NamedId*> byId;
    std::map<std::string, int> byName;
    for (const NamedId& n : ids) {
        // Pointers into ids stay valid because ids is not changed after this point.
        EXPECT_TRUE(byId.emplace(n.id, &n).second) << "two names for " << n.id;
        EXPECT_TRUE(byName.emplace(n.name, n.id).second) << "the name " << n.name << " twice";
        const CatalogueRow* row = FindCatalogueRow(n.id);
        ASSERT_NE(row, nullptr) << n.name << " names " << n.id << ", which the catalogue does not have";
        // A text such as "Signature: %02X %02X %02X - %s" has four argument letters, so its name
        // must be declared MessageId<4>.
        EXPECT_EQ(static_cast<int>(ArgumentLetters(row->english).size()), n.arguments)
            << n.name << " (" << n.id << "): the text takes another number of arguments than its type says";
    }
    // The reverse direction: every row of all four tables needs a name.
    for (auto table : {MessageCatalogue(), ExtraMessages(), CliMessages(), ClockMessages()})
        for (const CatalogueRow& row : table)
            EXPECT_TRUE(byId.count(row.id)) << row.id << " has no name in MessageIds.h";
}

// Every row, in both languages, with arguments of the kinds its conversions
// ask for: each argument shows up and no conversion is left unfilled.
TEST(MessageIds, EveryRowFormatsInBothLanguages)
{
    for (const NamedId& n : ReadIdsHeader()) {
        const CatalogueRow* row = FindCatalogueRow(n.id);
        ASSERT_NE(row, nullptr);
        for (const char* text : {row->english, row->russian}) {
            const std::vector<char> letters = ArgumentLetters(text);
            ASSERT_EQ(static_cast<int>(letters.size()), n.arguments) << n.id << ": " << text;
            std::vector<std::string> strings;
            // The exact reserve keeps the vector from reallocating, because each string_view
            // argument points into an element of strings; a reallocation would leave the earlier
            // views dangling.
            strings.reserve(letters.size());
            std::vector<TextArgument> args;
            for (size_t i = 0; i < letters.size(); ++i) {
                switch (letters[i]) {
                case 's':
                    strings.push_back("<arg" + std::to_string(i) + ">");
                    args.push_back(MakeTextArgument(std::string_view(strings.back())));
                    break;
                case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
                    args.push_back(MakeTextArgument(1.5));
                    break;
                case 'c':
                    args.push_back(MakeTextArgument('Q'));
                    break;
                default:
                    // Integers differ by position (90, 91, ...) so that swapped arguments show up;
                    // a '*' width also gets one of these.
                    args.push_back(MakeTextArgument(0x5A + static_cast<int>(i)));
                }
            }
            const std::string out = FormatTextArguments(text, args);
            // Every string argument must appear, proving none was dropped.
            for (const std::string& s : strings)
                EXPECT_NE(out.find(s), std::string::npos) << n.id << ": " << out;
            // After "%%" the output holds a single '%', which can look like a new conversion:
            // "%d%% completed" becomes "90% completed", where "% c" matches as a space flag with
            // %c.
            if (std::string_view(text).find("%%") == std::string_view::npos) {
                EXPECT_TRUE(ArgumentLetters(out).empty()) << n.id << " left a conversion unfilled: " << out;
            }
        }
    }
}

}  // namespace
}  // namespace zelko::test
