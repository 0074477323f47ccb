// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for tests of the main window: a settings file of its own, answering
// the window's message boxes and other modal dialogs as they open, and a
// watchdog for steps that must not hang.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "support/TestSupport.h"

class QAbstractButton;
class QTimer;
class QWidget;

namespace zelko::gui {
class MainWindow;
}

namespace zelko::test {

// Port 1 is the simulated ATmega8 board.
inline constexpr const char* kSimSettings = "[Connect]\nCOM=1\n[Ports]\nCOM1=sim:ATmega8/8A\n";

// XDG_CONFIG_HOME points at a fresh directory for the life of the object; the
// settings file starts with `content`.
class ConfigScope {
public:
    explicit ConfigScope(const std::string& content = kSimSettings);
    ~ConfigScope();
    ConfigScope(const ConfigScope&) = delete;
    ConfigScope& operator=(const ConfigScope&) = delete;

    std::filesystem::path File() const;
    std::string Read() const { return ReadFile(File()); }
    const std::filesystem::path& Dir() const { return dir_.path(); }

private:
    TempDir dir_;
    std::string saved_;
    bool hadValue_ = false;
};

// The window's message boxes as they open: each is recorded and answered with
// the next of `answers` (then with its escape button, or OK).
class BoxAnswerer : public QObject {
    Q_OBJECT
public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QWidget* parent;
    };
    explicit BoxAnswerer(zelko::gui::MainWindow& window);

    std::deque<QMessageBox::StandardButton> answers;
    // Runs instead of answering, when set (the box is open then).
    std::function<void(QMessageBox*)> onOpen;
    QList<Box> boxes;
    QStringList Texts() const;

private:
    void Opened(QMessageBox* box);
};

// Runs `action` on the first modal dialog that opens (not a message box of
// the window), once, while the returned watcher lives; polls with a timer so
// it works from inside exec().
[[nodiscard]] std::unique_ptr<QTimer> WhenModalOpens(std::function<void(QWidget*)> action);

// Ends the test program with a message when it is still alive after `seconds`
// (a deadlock stops every timer too, so the test itself could not tell).
class Watchdog {
public:
    Watchdog(int seconds, std::string what);
    ~Watchdog();

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

QAbstractButton* Button(QWidget* root, int id);

// Copies the sample project and its images into `dir` (samples/blink/...), so
// that its relative paths work with `dir` as the current directory.
void CopySample(const std::filesystem::path& dir);

// Makes `dir` the current directory for the life of the object.
class CurrentDirScope {
public:
    explicit CurrentDirScope(const std::filesystem::path& dir);
    ~CurrentDirScope();

private:
    std::filesystem::path saved_;
};

}  // namespace zelko::test
