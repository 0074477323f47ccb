// SPDX-License-Identifier: GPL-3.0-or-later
// What the zelko-cli tests share beyond support/TestSupport.h.
#pragma once

#include <regex>
#include <string>

namespace zelko::test {

// Whether the program's output holds `part` somewhere.
inline bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Whether a line of standard error is a progress line ("Reading Flash: 40%
// (3276 of 8192 bytes)", a gang board's with its port in front).
inline bool IsProgressLine(const std::string& line)
{
    static const std::regex progress(R"(^.+: [0-9]{1,3}%( \([0-9]+ of [0-9]+ bytes\))?$)");
    return std::regex_match(line, progress);
}

// Standard error without its progress lines.
inline std::string WithoutProgress(const std::string& err)
{
    std::string out;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        end = end == std::string::npos ? err.size() : end + 1;
        std::string line = err.substr(start, end - start);
        const std::string bare = !line.empty() && line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
        if (!IsProgressLine(bare))
            out += line;
        start = end;
    }
    return out;
}

}  // namespace zelko::test
