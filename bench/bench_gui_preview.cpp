// SPDX-License-Identifier: GPL-3.0-or-later
// Hex view repaint: one full repaint of a view over a 1 KiB and over an 8 MiB
// buffer (top, middle and end, and while an operation holds the buffer). Only
// the rows in sight are formatted, so the buffer's size should not show.
// Prints figures; no pass/fail.
#include <QApplication>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "core/buffers/MemoryBuffer.h"
#include "gui/preview/HexView.h"

namespace {

using Clock = std::chrono::steady_clock;

// Median and best of `runs` synchronous repaints, in microseconds.
struct Figures {
    double median;
    double best;
};

Figures TimeRepaints(zelko::gui::HexView& view, int runs)
{
    std::vector<double> us;
    us.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        view.viewport()->repaint();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us.front()};
}

std::vector<uint8_t> RandomBytes(size_t n)
{
    std::mt19937 rng(42);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int kRuns = 300;

    std::printf("one repaint of a hex view (offscreen, %d runs each; median / best in microseconds)\n",
                kRuns);
    for (size_t size : {size_t{1024}, size_t{8} << 20}) {
        zelko::MemoryBuffer buffer;
        buffer.SetContents(RandomBytes(size), zelko::Loaded);
        for (size_t i = 0; i < size; ++i)
            buffer.Blocks().SetStates(i, 1, static_cast<zelko::ByteState>(i % 7));  // every colour in turn
        zelko::gui::HexView view(buffer, nullptr);
        view.resize(view.sizeHint().width(), 600);
        view.show();
        QCoreApplication::processEvents();
        TimeRepaints(view, 20);  // warm up: glyph caches, backing store

        QScrollBar* bar = view.verticalScrollBar();
        struct Spot {
            const char* name;
            int row;
            bool busy;
        };
        const Spot spots[] = {{"top", 0, false},
                              {"middle", bar->maximum() / 2, false},
                              {"end", bar->maximum(), false},
                              {"top, busy (under the lock)", 0, true}};
        for (const Spot& s : spots) {
            bar->setValue(s.row);
            buffer.Blocks().SetBusy(s.busy);
            const Figures f = TimeRepaints(view, kRuns);
            buffer.Blocks().SetBusy(false);
            std::printf("  %8zu bytes, %-28s %8.1f / %8.1f   (%d rows shown of %lld)\n", size, s.name,
                        f.median, f.best, view.Layout().PaintedRows(view.viewport()->height()),
                        static_cast<long long>(zelko::gui::HexLayout::LineCount(size)));
        }
    }
    return 0;
}
