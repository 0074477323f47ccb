// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Pixels.h"

#include <algorithm>
#include <limits>

namespace zelko::test {
namespace {

template <typename Visit>
void ForEachPixel(const QImage& image, const QRect& rect, Visit visit)
{
    const QImage rgb = image.format() == QImage::Format_RGB32 ? image
                                                               : image.convertToFormat(QImage::Format_RGB32);
    const QRect area = rect.intersected(rgb.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            visit(rgb.pixel(x, y) & 0xFFFFFF);
}

}  // namespace

int CountPixels(const QImage& image, const QRect& rect, const QColor& colour)
{
    const QRgb want = colour.rgb() & 0xFFFFFF;
    int n = 0;
    ForEachPixel(image, rect, [&](QRgb p) { n += p == want; });
    return n;
}

int CountInk(const QImage& image, const QRect& rect, const QColor& background)
{
    const QRgb bg = background.rgb() & 0xFFFFFF;
    int n = 0;
    ForEachPixel(image, rect, [&](QRgb p) { n += p != bg; });
    return n;
}

int InkColourIndex(const QImage& image, const QRect& rect, const QColor& background,
                   const QList<QColor>& candidates)
{
    const QRgb bg = background.rgb() & 0xFFFFFF;
    const double b[3] = {double(qRed(bg)), double(qGreen(bg)), double(qBlue(bg))};
    std::vector<double> error(candidates.size(), 0.0);
    int ink = 0;
    ForEachPixel(image, rect, [&](QRgb p) {
        if (p == bg)
            return;
        ++ink;
        const double d[3] = {qRed(p) - b[0], qGreen(p) - b[1], qBlue(p) - b[2]};
        for (qsizetype k = 0; k < candidates.size(); ++k) {
            const QColor& c = candidates[k];
            const double e[3] = {c.red() - b[0], c.green() - b[1], c.blue() - b[2]};
            const double ee = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
            // The share of the text colour in this pixel, and what it leaves unexplained.
            const double a = ee > 0 ? std::clamp((d[0] * e[0] + d[1] * e[1] + d[2] * e[2]) / ee, 0.0, 1.0) : 0.0;
            for (int i = 0; i < 3; ++i)
                error[k] += (d[i] - a * e[i]) * (d[i] - a * e[i]);
        }
    });
    if (ink == 0)
        return -1;
    return static_cast<int>(std::min_element(error.begin(), error.end()) - error.begin());
}

}  // namespace zelko::test
