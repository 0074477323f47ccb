// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/preview/HexSearch.h"

#include <algorithm>
#include <functional>

#include "gui/preview/ByteText.h"

namespace zelko::gui {

// Parses typed addresses and hex byte patterns and searches a byte span for a pattern. At most 15
// digits are taken, so the value stays below 16^15 and cannot overflow int64. Only one prefix or
// suffix form is stripped. FindBytes searches forward with a Boyer-Moore-Horspool searcher,
// starting one byte after `from`. It searches backward with std::find_end, limited so that a match
// must start before `from`. Both directions wrap to the other end when nothing is found.
std::optional<int64_t> ParseAddress(const QString& text)
{
    QString t = text.trimmed();
    if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        t = t.mid(2);
    else if (t.startsWith(u'$'))
        t = t.mid(1);
    else if (t.endsWith(u'h', Qt::CaseInsensitive))
        t.chop(1);
    if (t.isEmpty() || t.size() > 15)
        return std::nullopt;
    int64_t value = 0;
    for (QChar c : t) {
        const auto digit = HexDigitValue(c);
        if (!digit)
            return std::nullopt;
        value = value * 16 + *digit;
    }
    return value;
}

std::optional<QByteArray> ParseHexBytes(const QString& text)
{
    QString t = text;
    // "0x" becomes a gap, so it separates bytes like a space or comma.
    t.replace(QStringLiteral("0x"), QStringLiteral(" "), Qt::CaseInsensitive);
    QByteArray out;
    int high = -1;
    for (QChar c : t) {
        if (c.isSpace() || c == u',') {
            if (high >= 0)  // a lone digit before a gap is a whole byte: "A 1" is 0A 01
                out.append(static_cast<char>(high)), high = -1;
            continue;
        }
        const auto digit = HexDigitValue(c);
        if (!digit)
            return std::nullopt;
        if (high < 0) {
            high = *digit;
        } else {
            out.append(static_cast<char>(high * 16 + *digit));
            high = -1;
        }
    }
    // A trailing lone digit is a byte too: "ABC" gives AB 0C.
    if (high >= 0)
        out.append(static_cast<char>(high));
    // Text made only of gaps gives no pattern.
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

std::optional<int64_t> FindBytes(std::span<const uint8_t> data, std::span<const uint8_t> pattern,
                                 int64_t from, bool forward)
{
    const int64_t n = static_cast<int64_t>(data.size());
    const int64_t m = static_cast<int64_t>(pattern.size());
    // A pattern longer than the data can never match.
    if (m == 0 || m > n)
        return std::nullopt;
    const int64_t lastStart = n - m;
    const std::boyer_moore_horspool_searcher searcher(pattern.begin(), pattern.end());
    // The first match at or after `start`, if any.
    auto firstFrom = [&](int64_t start) -> std::optional<int64_t> {
        if (start > lastStart)
            return std::nullopt;
        const auto it = std::search(data.begin() + start, data.end(), searcher);
        if (it == data.end())
            return std::nullopt;
        return it - data.begin();
    };
    if (forward) {
        // From one past `from`: from = -1 starts at byte 0, and a start past the last possible
        // match position finds nothing.
        const int64_t start = std::clamp<int64_t>(from + 1, 0, n);
        if (auto hit = firstFrom(start))
            return hit;
        return firstFrom(0);  // round the end; finds `from` itself last
    }
    // Backward: the last match that starts before `from`, else the last of all.
    auto lastBefore = [&](int64_t end) -> std::optional<int64_t> {
        const auto stop = data.begin() + std::clamp<int64_t>(end, 0, n);
        const auto it = std::find_end(data.begin(), stop, pattern.begin(), pattern.end());
        if (it == stop)
            return std::nullopt;
        return it - data.begin();
    };
    if (from > 0) {
        // The end is set so that a match starting at from - 1 still fits. With m = 3 and from =
        // 10, the search covers [0, 12) and finds the last match starting at 9 or before.
        if (auto hit = lastBefore(std::min(from - 1 + m, n)))
            return hit;
    }
    // No match before `from`, or `from` at 0: wrap round to the last match of the whole buffer,
    // which may be `from` itself.
    return lastBefore(n);
}

}  // namespace zelko::gui
