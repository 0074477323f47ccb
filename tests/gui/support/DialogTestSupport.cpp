// SPDX-License-Identifier: GPL-3.0-or-later
#include "DialogTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <cstdlib>

#include "gui/app/GuiKit.h"
#include "sim/SimTransport.h"

namespace zelko::test {

void SetUpDialogTestEnvironment()
{
    static TempDir* config = new TempDir;  // lives for the process
    ::setenv("XDG_CONFIG_HOME", config->path().c_str(), 1);
    sim::RegisterBuiltInSimulator();
}

QString MessageBoxText(QWidget* box)
{
    if (auto* m = qobject_cast<QMessageBox*>(box))
        return m->text();
    return {};
}

void CloseMessageBox(QWidget* box)
{
    if (auto* m = qobject_cast<QMessageBox*>(box)) {
        QAbstractButton* b = m->defaultButton();
        if (!b && !m->buttons().isEmpty())
            b = m->buttons().first();
        if (b)
            b->click();
        else
            m->close();
    } else if (box) {
        box->close();
    }
}

struct MessageBoxCatcher::State {
    QStringList texts;
    QTimer timer;
};

MessageBoxCatcher::MessageBoxCatcher() : state_(std::make_shared<State>())
{
    std::weak_ptr<State> weak = state_;
    QObject::connect(&state_->timer, &QTimer::timeout, [weak] {
        auto s = weak.lock();
        if (!s)
            return;
        if (auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            m && m->isVisible()) {
            s->texts << m->text();
            CloseMessageBox(m);
        }
    });
    state_->timer.start(10);
}

MessageBoxCatcher::~MessageBoxCatcher()
{
    state_->timer.stop();
}

QStringList MessageBoxCatcher::Texts() const
{
    return state_->texts;
}

QWidget* Control(QWidget* root, int id)
{
    return gui::FindControl(root, id);
}

void Click(QAbstractButton* button)
{
    QVERIFY2(button, "no such button");
    QTest::mouseClick(button, Qt::LeftButton);
}

QString Caption(QWidget* root, int id)
{
    QWidget* w = Control(root, id);
    return w ? gui::Caption(w) : QString();
}

}  // namespace zelko::test
