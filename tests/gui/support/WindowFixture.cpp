// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/WindowFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "gui/app/GuiKit.h"
#include "gui/app/MainWindow.h"

namespace zelko::test {

ConfigScope::ConfigScope(const std::string& content)
{
    if (const char* v = std::getenv("XDG_CONFIG_HOME")) {
        hadValue_ = true;
        saved_ = v;
    }
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    std::filesystem::create_directories(dir_.path() / "ZELKO");
    WriteFile(File(), content);
}

ConfigScope::~ConfigScope()
{
    if (hadValue_)
        setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

std::filesystem::path ConfigScope::File() const
{
    return dir_.path() / "ZELKO" / "zelko.conf";
}

BoxAnswerer::BoxAnswerer(zelko::gui::MainWindow& window)
{
    connect(&window, &zelko::gui::MainWindow::messageBoxOpened, this, &BoxAnswerer::Opened);
}

QStringList BoxAnswerer::Texts() const
{
    QStringList texts;
    for (const Box& b : boxes)
        texts << b.text;
    return texts;
}

void BoxAnswerer::Opened(QMessageBox* box)
{
    boxes.push_back({box->windowTitle(), box->text(), box->icon(), box->parentWidget()});
    if (onOpen) {
        QPointer<QMessageBox> guard(box);
        QTimer::singleShot(0, box, [this, guard] {
            if (guard)
                onOpen(guard);
        });
        return;
    }
    QAbstractButton* button = nullptr;
    if (!answers.empty()) {
        button = box->button(answers.front());
        answers.pop_front();
    }
    if (!button)
        button = box->escapeButton();
    if (!button)
        button = box->button(QMessageBox::Ok);
    QPointer<QAbstractButton> target(button);
    // The box's own loop is running by the time the timer fires.
    QTimer::singleShot(0, box, [target] {
        if (target)
            target->click();
    });
}

std::unique_ptr<QTimer> WhenModalOpens(std::function<void(QWidget*)> action)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(5);
    QTimer* t = timer.get();
    QObject::connect(t, &QTimer::timeout, t, [t, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || qobject_cast<QMessageBox*>(modal))
            return;
        t->stop();
        action(modal);
    });
    t->start();
    return timer;
}

Watchdog::Watchdog(int seconds, std::string what)
{
    thread_ = std::thread([this, seconds, what = std::move(what)] {
        std::unique_lock lock(mutex_);
        if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished_; })) {
            std::fprintf(stderr, "FAIL: %s did not end within %d s (deadlock?)\n", what.c_str(),
                         seconds);
            std::fflush(stderr);
            std::_Exit(3);
        }
    });
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    done_.notify_all();
    thread_.join();
}

QAbstractButton* Button(QWidget* root, int id)
{
    return qobject_cast<QAbstractButton*>(zelko::gui::FindControl(root, id));
}

void CopySample(const std::filesystem::path& dir)
{
    const std::filesystem::path from = std::filesystem::path(ZELKO_SOURCE_DIR) / "samples" / "blink";
    const std::filesystem::path to = dir / "samples" / "blink";
    std::filesystem::create_directories(to);
    for (const char* name : {"blink.zk2", "blink.hex", "blink.eep"})
        std::filesystem::copy_file(from / name, to / name,
                                   std::filesystem::copy_options::overwrite_existing);
}

CurrentDirScope::CurrentDirScope(const std::filesystem::path& dir)
    : saved_(std::filesystem::current_path())
{
    std::filesystem::current_path(dir);
}

CurrentDirScope::~CurrentDirScope()
{
    std::filesystem::current_path(saved_);
}

}  // namespace zelko::test
