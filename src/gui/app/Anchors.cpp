// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/app/Anchors.h"

namespace zelko::gui {

QRect AnchoredRect(const QRect& placed, int flags, int dx, int dy)
{
    QRect r = placed;
    if (flags & kStretchRight)
        r.setRight(r.right() + dx);
    else if (flags & kMoveRight)
        r.translate(dx, 0);
    if (flags & kStretchDown)
        r.setBottom(r.bottom() + dy);
    else if (flags & kMoveDown)
        r.translate(0, dy);
    return r;
}

void Anchors::Add(QWidget* control, int flags)
{
    if (control)
        entries_.push_back({control, flags, control->geometry()});
}

void Anchors::Apply(const QSize& size)
{
    if (!base_.isValid())
        return;
    // Every placement is computed from the original one, so growing and
    // shrinking back (maximise, restore) returns each control exactly.
    const int dx = size.width() - base_.width();
    const int dy = size.height() - base_.height();
    for (const Entry& e : entries_) {
        if (!e.control || e.flags == 0)
            continue;
        const QRect r = AnchoredRect(e.placed, e.flags, dx, dy);
        if (r != e.control->geometry())
            e.control->setGeometry(r);
    }
}

}  // namespace zelko::gui
