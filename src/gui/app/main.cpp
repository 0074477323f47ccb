// SPDX-License-Identifier: GPL-3.0-or-later
// zelko: the window program.
//
//   zelko [PROJECT [-autoprogram | -quietautoprogram]]
//
// With -quietautoprogram the project's auto-program sequence runs without a
// window and without asking anybody (no display is needed); log.txt in the
// current directory records the verdict. The exit status is 0 only when the
// run ended DONE.
#include <QApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/text/Messages.h"
#include "core/app/StopSignals.h"
#include "gui/app/MainWindow.h"
#include "sim/SimTransport.h"

int main(int argc, char** argv)
{
    // Without a display the window cannot be shown; an unattended run still
    // works on Qt's offscreen platform. A quiet run shows nothing anyway, so it
    // does not depend on a display that may be gone (a stale DISPLAY in a job).
    const bool quietRequested = argc >= 3 && std::strcmp(argv[2], "-quietautoprogram") == 0;
    const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") &&
                           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
                           qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if ((noDisplay || quietRequested) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zelko"));
    QApplication::setOrganizationName(QStringLiteral("ZELKO"));
    QApplication::setDesktopFileName(QStringLiteral("zelko"));
    zelko::sim::RegisterBuiltInSimulator();

    std::vector<std::string> tokens;
    for (const QString& arg : QApplication::arguments())
        tokens.push_back(QFile::encodeName(arg).toStdString());
    const bool quiet = tokens.size() >= 3 && tokens[2] == "-quietautoprogram";

    zelko::gui::MainWindow window;
    window.SetUnattended(quiet || noDisplay);
    // SIGTERM and SIGINT cancel what runs and close the window.
    window.WatchStopSignals();
    using Mode = zelko::gui::MainWindow::StartMode;
    switch (window.InitDialog(tokens)) {
    case Mode::QuietAutoProgram:
        window.RunStartupAutoProgram();
        return window.ExitCode();
    case Mode::AutoProgram:
        window.show();
        QTimer::singleShot(0, &window, [&window] {
            window.RunStartupAutoProgram();
            window.close();
        });
        QApplication::exec();
        return window.ExitCode();
    case Mode::Interactive:
        break;
    }
    if (noDisplay) {
        std::fprintf(stderr,
                     "zelko: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                     "only PROJECT -quietautoprogram runs without one\n");
        return 2;
    }
    window.show();
    const int status = QApplication::exec();
    // Closed by a signal: the program was cancelled, not ended by the user.
    return zelko::StopRequested() ? 1 : status;
}
