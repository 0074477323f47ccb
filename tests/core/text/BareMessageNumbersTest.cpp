// SPDX-License-Identifier: GPL-3.0-or-later
// Messages are used through their names (msg::SignatureRead), never by their
// bare numbers: a number says nothing to the reader and escapes the argument
// check. This test reads the sources and names every place where a catalogue
// number is used as a message outside the catalogue itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/Messages.h"

namespace zelko::test {
namespace {

namespace fs = std::filesystem;

// The source with its comments and the contents of its literals blanked out,
// line breaks kept so that offsets still give line numbers.
std::string CodeOnly(const std::string& s)
{
    std::string out = s;
    size_t i = 0;
    auto blank = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < out.size(); ++k)
            if (out[k] != '\n')
                out[k] = ' ';
    };
    while (i < s.size()) {
        if (s.compare(i, 2, "//") == 0) {
            const size_t end = s.find('\n', i);
            blank(i, end == std::string::npos ? s.size() : end);
            i = end == std::string::npos ? s.size() : end;
        } else if (s.compare(i, 2, "/*") == 0) {
            const size_t end = s.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? s.size() : end + 2;
            blank(i, stop);
            i = stop;
        } else if (s[i] == 'R' && i + 1 < s.size() && s[i + 1] == '"') {
            const size_t open = s.find('(', i);
            const std::string close = ")" + s.substr(i + 2, open - i - 2) + "\"";
            const size_t end = s.find(close, open);
            const size_t stop = end == std::string::npos ? s.size() : end + close.size();
            blank(i + 1, stop);
            i = stop;
        } else if (s[i] == '"' || (s[i] == '\'' && (i == 0 || !std::isxdigit(static_cast<unsigned char>(s[i - 1]))))) {
            // (a ' after a hex digit is a digit separator, 0x1'000)
            const char q = s[i];
            size_t k = i + 1;
            while (k < s.size() && s[k] != q && s[k] != '\n')
                k += s[k] == '\\' ? 2 : 1;
            blank(i + 1, k);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

bool IsCatalogueNumber(const std::string& digits)
{
    return digits.size() == 4 && FindCatalogueRow(std::stoi(digits)) != nullptr;
}

struct Finding {
    std::string where;
    std::string line;
};

// Where a catalogue number stands for a message in `code`. `core` adds the
// rules for the core and the CLI, whose other 4-digit numbers (sizes, times)
// are named constants or stand in tables of their own.
std::vector<size_t> MessageNumbers(const std::string& code, bool core)
{
    std::vector<size_t> at;
    static const std::regex number(R"((^|[^\w.])(\d{4})(?![\w.]))");
    auto numbersIn = [&](size_t from, size_t to) {
        std::vector<std::pair<size_t, std::string>> found;
        const std::string part = code.substr(from, to - from);
        for (auto it = std::sregex_iterator(part.begin(), part.end(), number); it != std::sregex_iterator(); ++it)
            found.emplace_back(from + static_cast<size_t>(it->position(2)), (*it)[2]);
        return found;
    };

    // The first argument of a call that takes a message.
    static const std::regex call(R"((^|[^\w.>:])(?:zelko::)?(Translate|Format|Text|TextIn|Tr|T|Title|FailAndClose)\s*\()");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), call); it != std::sregex_iterator(); ++it) {
        const size_t open = static_cast<size_t>(it->position(0) + it->length(0)) - 1;
        int depth = 0;
        size_t end = open;
        for (size_t k = open; k < code.size(); ++k) {
            const char c = code[k];
            if (c == '(' || c == '[' || c == '{')
                ++depth;
            else if (c == ')' || c == ']' || c == '}') {
                if (--depth == 0) {
                    end = k;
                    break;
                }
            } else if (c == ',' && depth == 1) {
                end = k;
                break;
            }
        }
        for (const auto& [pos, digits] : numbersIn(open + 1, end))
            if (IsCatalogueNumber(digits))
                at.push_back(pos);
    }
    if (!core)
        return at;

    // A function returning one, an id made of one.
    static const std::regex single(R"((\breturn\s+|MessageId<\d+>\s*[{(]\s*)(\d{4})\b)");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), single); it != std::sregex_iterator(); ++it)
        if (IsCatalogueNumber((*it)[2]))
            at.push_back(static_cast<size_t>(it->position(2)));
    // A constant holding one, unless its name says it is a quantity.
    static const std::regex constant(R"(\bconstexpr\s+int\s+(k\w+)\s*=\s*(\d{4})\b)");
    static const std::regex quantity(R"(.*(Ms|Bytes|Max|Limit|Size|Length|Path|Timeout|Count))");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), constant); it != std::sregex_iterator(); ++it)
        if (IsCatalogueNumber((*it)[2]) && !std::regex_match((*it)[1].str(), quantity))
            at.push_back(static_cast<size_t>(it->position(2)));

    // A table of them: a braced list of two or more numbers, all catalogue ids.
    static const std::regex list(R"(\{([^{};]*)\})");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), list); it != std::sregex_iterator(); ++it) {
        const size_t from = static_cast<size_t>(it->position(1));
        const auto found = numbersIn(from, from + static_cast<size_t>(it->length(1)));
        bool all = found.size() >= 2;
        for (const auto& f : found)
            all = all && IsCatalogueNumber(f.second);
        if (all)
            for (const auto& f : found)
                at.push_back(f.first);
    }
    return at;
}

std::vector<Finding> Scan(const fs::path& root, const fs::path& dir, bool core)
{
    std::vector<Finding> findings;
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
        const fs::path& p = entry.path();
        if (!entry.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h"))
            continue;
        const std::string name = p.filename().string();
        // The catalogue, its named ids, the dialogs' caption tables (keyed by
        // control id) and this test's own examples.
        if (name.rfind("MessageCatalogue", 0) == 0 || name.rfind("MessageIds", 0) == 0 || name == "TranslationTables.cpp" ||
            name == "BareMessageNumbersTest.cpp" || name == "MessagesTest.cpp" || name == "TranslationTablesTest.cpp")
            continue;
        std::ifstream in(p, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        const std::string source = all.str();
        const std::string code = CodeOnly(source);
        std::set<size_t> seen;
        for (size_t pos : MessageNumbers(code, core)) {
            if (!seen.insert(pos).second)
                continue;
            const size_t line = 1 + static_cast<size_t>(std::count(code.begin(), code.begin() + static_cast<long>(pos), '\n'));
            const size_t bol = source.rfind('\n', pos) + 1;
            const size_t eol = source.find('\n', pos);
            findings.push_back({fs::relative(p, root).string() + ":" + std::to_string(line),
                                source.substr(bol, eol - bol)});
        }
    }
    return findings;
}

TEST(BareMessageNumbers, TheScannerSeesEachWayOfWritingOne)
{
    struct Case {
        const char* code;
        bool core;
        size_t expected;
    };
    const Case cases[] = {
        {"x = Translate(1072);", false, 1},
        {"x = zelko::Format(1061, a, b);", false, 1},
        {"ShowStatus(Translate(eeprom ? 1097 : 1086));", false, 2},
        {"y = Tr(1016) + T(1110);", false, 2},
        {"Text(msg::SignatureRead, 1024, 2000, 3, s);", false, 0},  // numbers as arguments
        {"Translate(msg::ProgrammingFlash);", false, 0},
        {"case HexFault::Checksum: return 2007;", true, 1},
        {"constexpr int kQuietLogFailed = 2387;", true, 1},
        {"constexpr int kDrainLimitBytes = 1024;", true, 0},
        {"constexpr int kStrobeMaxMs = 2000;", true, 0},
        {"const MemoryTexts t{1094, 1095, 1095, 1055};", true, 4},
        {"kResetStrobeTable{20, 50, 100, 200, 500, 1000, 2000};", true, 0},
        {"std::vector<uint8_t> flash(1024, 0xFF);", true, 0},
        {"// Translate(1072) in a comment", true, 0},
        {"s = \"Translate(1072)\";", true, 0},
        {"return 2007;", false, 0},  // the GUI's control ids share the numbers
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageNumbers(CodeOnly(c.code), c.core).size(), c.expected) << c.code;
}

TEST(BareMessageNumbers, NoneOutsideTheCatalogue)
{
    const fs::path root = ZELKO_SOURCE_DIR;
    std::vector<Finding> findings;
    for (const char* dir : {"src/core", "src/cli", "src/sim"})
        for (const Finding& f : Scan(root, dir, true))
            findings.push_back(f);
    for (const char* dir : {"src/gui", "tests", "bench", "fuzz"})
        if (fs::exists(root / dir))
            for (const Finding& f : Scan(root, dir, false))
                findings.push_back(f);
    std::string report;
    for (const Finding& f : findings)
        report += "  " + f.where + ": " + f.line + "\n";
    EXPECT_TRUE(findings.empty()) << "Messages by bare number (use the names of core/text/MessageIds.h):\n"
                                  << report;
}

}  // namespace
}  // namespace zelko::test
