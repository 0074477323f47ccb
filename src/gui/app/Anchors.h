// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps child controls anchored to the right and bottom edges of their window
// while it is resized: each control registered with anchor flags keeps its
// distance to an edge, or stretches with it, relative to the size the window
// had when the controls were placed.
#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace zelko::gui {

enum AnchorFlag : int {
    kMoveRight = 1,     // keeps its distance to the right edge
    kMoveDown = 2,      // keeps its distance to the bottom edge
    kStretchRight = 4,  // its right edge follows the window's (takes precedence over kMoveRight)
    kStretchDown = 8,   // its bottom edge follows the window's (takes precedence over kMoveDown)
};

// Where a control placed at `placed` goes when the window has grown by dx, dy
// since the placement (negative when it shrank back).
QRect AnchoredRect(const QRect& placed, int flags, int dx, int dy);

class Anchors {
public:
    // Registers a control at its current geometry; flags 0 are kept but ignored.
    void Add(QWidget* control, int flags);
    // The client size the registered geometries belong to.
    void SetBaseSize(const QSize& size) { base_ = size; }
    QSize BaseSize() const { return base_; }
    // Moves every registered control for a client area of `size`.
    void Apply(const QSize& size);

private:
    struct Entry {
        QPointer<QWidget> control;
        int flags;
        QRect placed;
    };
    std::vector<Entry> entries_;
    QSize base_;
};

}  // namespace zelko::gui
