// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the time from starting the program to its first painted window,
// with the sample project loaded. Each run is a fresh process (this program
// started again with --child), so loading the libraries and the fonts counts;
// the parent measures from just before the start to the child's "painted".
// Runs on the display there is, or on Qt's offscreen platform without one.
// Prints figures (target: under 0.5 s); no pass/fail.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "gui/app/MainWindow.h"
#include "sim/SimTransport.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Writes "painted" to stdout at the window's first paint and ends the program.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // After this paint has reached the screen.
            QTimer::singleShot(0, [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                QApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

int Child(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zelko::sim::RegisterBuiltInSimulator();
    zelko::gui::MainWindow window;
    window.InitDialog({"zelko", "samples/blink/blink.zk2"});
    FirstPaint spy;
    window.installEventFilter(&spy);
    window.show();
    return QApplication::exec();
}

// One start of the child; milliseconds until it said "painted", or -1.
double OneStart(const std::string& self)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string arg0 = self;
    std::string arg1 = "--child";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = -1;
    const auto t0 = Clock::now();
    const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    double ms = -1;
    if (rc == 0) {
        char buffer[64];
        std::string got;
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
            got.append(buffer, static_cast<size_t>(n));
            if (got.find("painted") != std::string::npos) {
                ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                break;
            }
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    close(out[0]);
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--child")
        return Child(argc, argv);

    // A settings file of its own (the sample's board), not the user's.
    const std::filesystem::path config =
        std::filesystem::temp_directory_path() / ("zelko-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(config / "ZELKO");
    std::filesystem::permissions(config, std::filesystem::perms::owner_all);
    if (std::FILE* f = std::fopen((config / "ZELKO" / "zelko.conf").c_str(), "w")) {
        std::fputs("[Connect]\nCOM=1\n[Ports]\nCOM1=sim:ATmega8/8A\n", f);
        std::fclose(f);
    }
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", config.c_str(), 0);

    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The sample project names its images relative to the source tree.
    std::filesystem::current_path(ZELKO_BENCH_SOURCE_DIR);
    std::vector<double> ms;
    OneStart(self);  // warms the file cache, not counted
    for (int i = 0; i < 7; ++i) {
        const double t = OneStart(self);
        if (t >= 0)
            ms.push_back(t);
    }
    std::filesystem::remove_all(config);
    if (ms.empty()) {
        std::printf("start to first painted window: the window never painted\n");
        return 1;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("start to first painted window (sample project, %s): median %.0f ms, best %.0f ms, "
                "worst %.0f ms over %zu starts (target < 500 ms)\n",
                qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "display", ms[ms.size() / 2],
                ms.front(), ms.back(), ms.size());
    return 0;
}
