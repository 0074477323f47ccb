// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/app/GuiKit.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

#include "core/text/Messages.h"
#include "core/text/TranslationTables.h"
#include "core/buffers/ProjectSettingsRules.h"

namespace zelko::gui {

void SetControlId(QWidget* widget, int id)
{
    widget->setProperty(kControlIdProperty, id);
    if (widget->objectName().isEmpty())
        widget->setObjectName(QStringLiteral("c%1").arg(id));
}

int ControlId(const QWidget* widget)
{
    const QVariant v = widget->property(kControlIdProperty);
    bool ok = false;
    const int id = v.toInt(&ok);
    return v.isValid() && ok ? id : -1;
}

QWidget* FindControl(QWidget* root, int id)
{
    if (!root)
        return nullptr;
    if (ControlId(root) == id)
        return root;
    // findChildren lists in creation order, depth first; a child dialog is a
    // window of its own, and its controls are not this window's.
    const QWidget* window = root->window();
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (w->window() == window && ControlId(w) == id)
            return w;
    }
    return nullptr;
}

void SetCaption(QWidget* control, const QString& text)
{
    if (auto* b = qobject_cast<QAbstractButton*>(control))
        b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(control))
        l->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(control))
        g->setTitle(text);
    else if (auto* e = qobject_cast<QLineEdit*>(control))
        e->setText(text);
    else
        control->setWindowTitle(text);
}

QString Caption(const QWidget* control)
{
    if (auto* b = qobject_cast<const QAbstractButton*>(control))
        return b->text();
    if (auto* l = qobject_cast<const QLabel*>(control))
        return l->text();
    if (auto* g = qobject_cast<const QGroupBox*>(control))
        return g->title();
    if (auto* e = qobject_cast<const QLineEdit*>(control))
        return e->text();
    return control->windowTitle();
}

void TranslateWidgets(QWidget* dialog, int dialogId)
{
    const DialogTranslation* row = FindDialogTranslation(dialogId);
    if (!row)
        return;
    dialog->setWindowTitle(FromCore(CurrentTitle(*row)));
    for (const ControlCaption& caption : DialogCaptions(dialogId)) {
        if (QWidget* control = FindControl(dialog, caption.controlId))
            SetCaption(control, FromCore(caption.text));
    }
}

void SetCommandId(QAction* action, int id)
{
    action->setProperty(kCommandIdProperty, id);
    if (action->objectName().isEmpty())
        action->setObjectName(QStringLiteral("m%1").arg(id));
}

int CommandId(const QAction* action)
{
    const QVariant v = action->property(kCommandIdProperty);
    bool ok = false;
    const int id = v.toInt(&ok);
    return v.isValid() && ok ? id : -1;
}

namespace {

QAction* FindActionIn(const QList<QAction*>& actions, int id)
{
    for (QAction* a : actions) {
        if (CommandId(a) == id)
            return a;
        if (QMenu* sub = a->menu()) {
            if (QAction* found = FindActionIn(sub->actions(), id))
                return found;
        }
    }
    return nullptr;
}

}  // namespace

QAction* FindAction(QMenuBar* bar, int id)
{
    return bar ? FindActionIn(bar->actions(), id) : nullptr;
}

namespace {

// A menu bar lays out the menus after a separator at its right end when the
// style asks it to; only some styles do.
class RightAlignedMenusStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_DrawMenuBarSeparator)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

QList<QAction*> TopLevelMenus(QMenuBar* bar)
{
    QList<QAction*> menus;
    for (QAction* a : bar->actions())
        if (!a->isSeparator())
            menus << a;
    return menus;
}

void RightAlignMenusAfterSeparator(QMenuBar* bar)
{
    // One style for every bar of the program; the application deletes it last.
    static RightAlignedMenusStyle* style = [] {
        auto* s = new RightAlignedMenusStyle;
        s->setParent(QCoreApplication::instance());
        return s;
    }();
    bar->setStyle(style);
}

void TranslateMenuBar(QMenuBar* bar)
{
    const QList<QAction*> top = TopLevelMenus(bar);
    for (const MenuTranslation& row : MenuTranslations()) {
        const QString text = FromCore(CurrentText(row));
        if (IsTopLevelMenuCode(row.code)) {
            const int position = TopLevelMenuPosition(row.code);
            if (position < top.size())
                top[position]->setText(text);
        } else if (QAction* action = FindAction(bar, row.code)) {
            action->setText(text);
        }
    }
}

QString Tr(int id)
{
    return FromCore(Translate(id));
}

QStringList SpiPeriodTexts()
{
    QStringList texts;
    for (const char* text : kSpiPeriodTexts)
        texts << FromCore(text);
    return texts;
}

}  // namespace zelko::gui
