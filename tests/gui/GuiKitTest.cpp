// SPDX-License-Identifier: GPL-3.0-or-later
// The shared GUI kit: control ids, lookup and re-captioning from the
// translation tables.
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "gui/app/GuiKit.h"
#include "support/TestSupport.h"

using namespace zelko;
using namespace zelko::gui;

class GuiKitTest : public QObject {
    Q_OBJECT

private slots:
    void controlIdsAndLookup()
    {
        QDialog dialog;
        auto* group = new QGroupBox(&dialog);
        auto* named = new QPushButton(group);
        named->setObjectName("keepMe");
        SetControlId(group, 1104);
        SetControlId(named, 1);
        QCOMPARE(group->objectName(), QString("c1104"));
        QCOMPARE(named->objectName(), QString("keepMe"));  // an existing name stays
        QCOMPARE(ControlId(named), 1);
        QCOMPARE(ControlId(&dialog), -1);
        QCOMPARE(FindControl(&dialog, 1), named);
        QVERIFY(FindControl(&dialog, 2) == nullptr);

        // A child dialog's controls belong to that dialog, not to its parent.
        auto* child = new QDialog(&dialog);
        auto* childButton = new QPushButton(child);
        SetControlId(childButton, 2);
        QVERIFY(FindControl(&dialog, 2) == nullptr);
        QCOMPARE(FindControl(child, 2), childButton);
    }

    // The Language dialog in both languages; a later entry of the Self-Program
    // dialog overrides an earlier one; an entry for a control the dialog lacks
    // is skipped; a dialog without a row keeps its texts.
    void translateDialogs()
    {
        QDialog language;
        auto* group = new QGroupBox("x", &language);
        auto* english = new QRadioButton("x", group);
        auto* cancel = new QPushButton("x", &language);
        SetControlId(group, 1104);
        SetControlId(english, 1125);
        SetControlId(cancel, 2);
        {
            test::LanguageScope ru(true);
            TranslateWidgets(&language, 148);
            QCOMPARE(cancel->text(), QString::fromUtf8("Отмена"));
            QCOMPARE(english->text(), QString::fromUtf8("English/Английский"));
        }
        TranslateWidgets(&language, 148);
        QCOMPARE(language.windowTitle(), QString("Language"));
        QCOMPARE(group->title(), QString("Language"));
        QCOMPARE(cancel->text(), QString("Cancel"));

        QDialog self;
        auto* current = new QLabel("x", &self);
        SetControlId(current, 1155);
        TranslateWidgets(&self, 150);
        QCOMPARE(current->text(), QString("-"));

        QDialog other;
        other.setWindowTitle("Own");
        TranslateWidgets(&other, 4711);
        QCOMPARE(other.windowTitle(), QString("Own"));
    }

    void translateMenuBar()
    {
        QMenuBar bar;
        QMenu* project = bar.addMenu("P");
        QMenu* flash = bar.addMenu("&Flash");
        bar.addMenu("E");
        bar.addMenu("S");
        bar.addMenu("A");
        QMenu* help = bar.addMenu("H");
        QAction* open = project->addAction("o");
        SetCommandId(open, 32780);
        QAction* about = help->addAction("a");
        SetCommandId(about, 16);
        flash->addAction("keep");
        QCOMPARE(FindAction(&bar, 16), about);
        test::LanguageScope ru(true);
        TranslateMenuBar(&bar);
        QCOMPARE(project->title(), QString::fromUtf8("Проект"));
        QCOMPARE(open->text(), QString::fromUtf8("Открыть..."));
        QCOMPARE(about->text(), QString::fromUtf8("О программе..."));
        QCOMPARE(flash->title(), QString("&Flash"));
        QCOMPARE(help->title(), QString::fromUtf8("Помощь"));
    }
};

QTEST_MAIN(GuiKitTest)
#include "GuiKitTest.moc"
