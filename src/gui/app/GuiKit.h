// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers every window and dialog of the GUI uses: control ids on widgets
// and command ids on menu actions (so translation tables and tests find them),
// re-captioning from the core's translation tables, and Qt strings of the
// core's texts.
#pragma once

#include <string>

#include <QString>
#include <QStringList>

class QAction;
class QMenuBar;
class QWidget;

namespace zelko::gui {

// The dynamic property that carries a widget's control id.
inline constexpr const char* kControlIdProperty = "controlId";
// The dynamic property that carries a menu action's command id.
inline constexpr const char* kCommandIdProperty = "commandId";

// Gives the widget its control id (the `controlId` property) and, unless it
// already has one, the objectName "c<ID>".
void SetControlId(QWidget* widget, int id);
// The widget's control id, or -1 when it has none.
int ControlId(const QWidget* widget);
// The first widget below `root` (or `root` itself) carrying `id`, in creation
// order; widgets of other windows (child dialogs) are not searched. Null when
// there is none.
QWidget* FindControl(QWidget* root, int id);

// Sets the visible caption of a control of any kind this program uses (button,
// check box, radio button, label, group box, line edit); other widgets get it
// as their window title.
void SetCaption(QWidget* control, const QString& text);
// The visible caption (the counterpart of SetCaption).
QString Caption(const QWidget* control);

// Re-captions a dialog from the core's dialog translation table in the current
// language: the window title (also when the table's is empty) and the text of
// every control the table names that the dialog has. Controls the dialog lacks
// are skipped; a dialog without a row keeps its texts.
void TranslateWidgets(QWidget* dialog, int dialogId);

// Command ids of menu actions.
void SetCommandId(QAction* action, int id);
int CommandId(const QAction* action);
// The first action with `id` in the menu bar's menus (searched depth first).
QAction* FindAction(QMenuBar* bar, int id);

// The menus of a menu bar in their order, without the separator that puts the
// last ones at its right end.
QList<QAction*> TopLevelMenus(QMenuBar* bar);

// Makes the menus after the bar's separator (Help) stand at its right end,
// whatever the style would do with a separator in a menu bar.
void RightAlignMenusAfterSeparator(QMenuBar* bar);

// Applies the menu translation table to a menu bar built like the main
// window's: rows with a command id re-caption that action (rows whose action is
// absent change nothing), rows of a top-level position re-caption that menu.
void TranslateMenuBar(QMenuBar* bar);

// A core text (UTF-8) as a Qt string.
inline QString FromCore(const char* text) { return QString::fromUtf8(text); }
inline QString FromCore(const std::string& text) { return QString::fromStdString(text); }
// The catalogue text of `id` in the current language.
QString Tr(int id);

// The seven texts of the SPI period list, index = SPIPeriod.
QStringList SpiPeriodTexts();

}  // namespace zelko::gui
