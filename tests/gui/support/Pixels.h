// SPDX-License-Identifier: GPL-3.0-or-later
// Reading colours back from grabbed widgets.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>

namespace zelko::test {

// Pixels inside `rect` of exactly `colour`.
int CountPixels(const QImage& image, const QRect& rect, const QColor& colour);
// Pixels inside `rect` that differ from `background`.
int CountInk(const QImage& image, const QRect& rect, const QColor& background);
// Which of `candidates` the text inside `rect` is drawn in: antialiased text
// blends its colour into the background, so every ink pixel lies between the
// two; the candidate that explains the ink best wins. -1 when there is no ink.
int InkColourIndex(const QImage& image, const QRect& rect, const QColor& background,
                   const QList<QColor>& candidates);

}  // namespace zelko::test
