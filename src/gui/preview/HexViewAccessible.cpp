// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/preview/HexViewAccessible.h"

#include <QAccessibleWidget>
#include <QScrollBar>

#include "gui/preview/HexView.h"

namespace zelko::gui {
namespace {

// Serves the hex view to accessibility clients as one object that is both the widget's accessible
// interface, in the EditableText role, and its text interface.
class HexViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit HexViewAccessible(HexView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    HexView* View() const { return static_cast<HexView*>(widget()); }

    // Name, description and value are asked of the view on every call, so they follow the current
    // language and the cursor; other kinds of text fall back to the widget's own.
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: return View()->AccessibleName();
        case QAccessible::Description: return View()->AccessibleDescription();
        case QAccessible::Value: return View()->CursorDescription();
        default: return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        return s;
    }

    // Only the text interface is answered here; any other interface type is left to
    // QAccessibleWidget.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The text interface: the rows in sight, read-only, with the caret at the
    // start of the cursor's row.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    // The caret offset is the length of every visible line above the cursor's row plus one per
    // newline: with 70-character lines and the cursor on the third row in sight, 2 × 71 = 142. A
    // negative row gives 0, and a row past the last line stops at the end of the text.
    int cursorPosition() const override
    {
        const HexView* v = View();
        const int64_t row = HexLayout::RowOf(v->Cursor(), v->FirstRow());
        if (row < 0)
            return 0;
        const QStringList lines = v->VisibleText().split(QLatin1Char('\n'));
        int offset = 0;
        for (int i = 0; i < row && i < lines.size(); ++i)
            offset += static_cast<int>(lines[i].size()) + 1;
        return offset;
    }
    void setCursorPosition(int) override {}
    // A negative end means the end of the text; start is clamped to [0, size] and end to [start,
    // size], so a reversed range yields an empty string.
    QString text(int start, int end) const override
    {
        const QString all = View()->VisibleText();
        start = std::clamp(start, 0, static_cast<int>(all.size()));
        end = end < 0 ? static_cast<int>(all.size()) : std::clamp(end, start, static_cast<int>(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(View()->VisibleText().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = offset;
        return {};
    }
};

// Matches the view by its full class name; nullptr for any other object lets Qt try its other
// factories.
QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    if (className == QLatin1String("zelko::gui::HexView") && object && object->isWidgetType())
        return new HexViewAccessible(static_cast<HexView*>(object));
    return nullptr;
}

}  // namespace

void InstallHexViewAccessibility()
{
    // The static initialiser runs only once, even when several threads call this at the same time,
    // so the factory is installed a single time.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

}  // namespace zelko::gui
