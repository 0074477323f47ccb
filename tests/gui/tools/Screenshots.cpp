// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the README's screenshots of the window: in English and in Russian with
// the sample project loaded, and the Flash view after Program and Verify on the
// simulated board; and of each settings dialog in both languages. Run it from
// the source tree's root under a display (the script scripts/screenshots.sh
// runs it under Xvfb):
//
//   zelko-screenshots OUTPUT_DIR
//
// With "check NAME" and options it takes one picture of the whole screen
// instead, for looking at the window under a given screen, scale and theme:
//
//   zelko-screenshots OUTPUT_DIR check NAME [ru] [dark] [maximized] [scrolled] [wrongchip|read]
//
// ru: in Russian; dark: a dark palette as a dark desktop theme gives;
// maximized: the window maximised (else its first size); scrolled: the hex
// views scrolled sideways as far as they go; wrongchip: the
// sample's auto-program on a board that holds an ATmega328P, so the window
// shows the FAIL banner and the wrong-chip message in full; read: Read Flash
// over the sample's image (else Verify Flash on a blank chip).
#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPalette>
#include <QMouseEvent>
#include <QSet>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/text/Messages.h"
#include "core/operations/FirmwareImage.h"
#include "gui/app/GuiKit.h"
#include "gui/app/MainWindow.h"
#include "gui/preview/HexView.h"
#include "sim/SimTransport.h"

using namespace zelko;
using namespace zelko::gui;

namespace {

void Settle()
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QTimer t;
        QEventLoop loop;
        QTimer::singleShot(15, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

bool Save(QWidget* w, const QString& path)
{
    Settle();
    // The screen's pixels where there is a screen (Xvfb), else the widget's.
    QPixmap shot;
    if (QScreen* screen = w->screen(); screen && QGuiApplication::platformName() != "offscreen") {
        const QRect frame = w->frameGeometry();
        shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    }
    if (shot.isNull())
        shot = w->grab();
    const bool ok = shot.save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), shot.width(),
                shot.height());
    return ok;
}

// Runs `open`, which returns once the dialog it opens has closed; the modal
// dialogs that open meanwhile are handed to `steps` in turn. A step saves its
// dialog, then closes it or opens the next one (from a fresh call, so that the
// watch goes on inside a nested dialog).
void WithDialogs(const std::function<void()>& open, std::vector<std::function<void(QWidget*)>> steps)
{
    QTimer timer;
    QSet<QWidget*> seen;
    size_t next = 0;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || qobject_cast<QMessageBox*>(modal) || seen.contains(modal) || next >= steps.size())
            return;
        seen.insert(modal);
        QTimer::singleShot(0, modal, [step = steps[next++], modal] { step(modal); });
    });
    timer.start();
    open();
}

// The same for a window command.
void WithDialogs(MainWindow& window, int command, std::vector<std::function<void(QWidget*)>> steps)
{
    WithDialogs(
        [&window, command] {
            if (!window.ExecuteCommand(command))
                std::printf("command %d did not run\n", command);
        },
        std::move(steps));
}

void ClickControl(QWidget* dialog, int id)
{
    if (auto* b = qobject_cast<QAbstractButton*>(FindControl(dialog, id)))
        b->click();
    else
        std::printf("no button %d\n", id);
}

// Every settings dialog, as the window opens it.
bool ShootDialogs(MainWindow& window, const QString& out, const QString& lang)
{
    bool ok = true;
    auto shot = [&](const char* name) {
        return [&ok, &out, &lang, name](QWidget* dialog) {
            ok = Save(dialog, out + "/dialog-" + name + "-" + lang + ".png") && ok;
        };
    };
    // Lock and fuse bits on port 2's ATmega8 as it comes from the factory.
    const int port = window.Core().Bench().Port().port;
    window.Core().Bench().Port().port = 2;
    WithDialogs(window, kIdLockFuseBits, {[&](QWidget* d) {
                    shot("lockfuse")(d);
                    ClickControl(d, 2);
                }});
    window.Core().Bench().Port().port = port;
    // Project settings with its lock and fuse bits for the auto-program.
    WithDialogs(window, kIdProjectSettings,
                {[&](QWidget* d) {
                     shot("project-settings")(d);
                     ClickControl(d, 1144);  // opens the bits dialog
                     ClickControl(d, 2);
                 },
                 [&](QWidget* d) {
                     shot("lockfuse-autoprogram")(d);
                     ClickControl(d, 2);
                 }});
    // The firmware update up to its confirmation, on port 3's board, which is
    // in its bootloader (after the power-cycle prompt, answered by the box
    // handler below).
    window.Core().Bench().Port().port = 3;
    window.SetFileNameProvider([](FileRequest, bool, const std::string&) { return std::nullopt; });
    QObject::connect(&window, &MainWindow::messageBoxOpened, &window, [](QMessageBox* box) {
        QTimer::singleShot(100, box, [box] { box->accept(); });
    });
    WithDialogs(window, kIdUpdateFirmware, {[&](QWidget* d) {
                    shot("self-program")(d);
                    ClickControl(d, 2);
                }});
    QObject::disconnect(&window, &MainWindow::messageBoxOpened, &window, nullptr);
    window.Core().Bench().Port().port = port;
    WithDialogs(window, kIdInterfaceSettings, {[&](QWidget* d) {
                    shot("interface-settings")(d);
                    ClickControl(d, 2);
                }});
    // The board delays come from a right double-click.
    bool advanced = false;
    WithDialogs(
        [&window] {
            QMouseEvent press(QEvent::MouseButtonDblClick, QPointF(8, 8),
                              window.mapToGlobal(QPointF(8, 8)), Qt::RightButton, Qt::RightButton,
                              Qt::NoModifier);
            QApplication::sendEvent(&window, &press);
        },
        {[&](QWidget* d) {
            advanced = true;
            shot("board-advanced")(d);
            ClickControl(d, 2);
        }});
    Settle();
    return ok && advanced;
}

void SetDarkPalette()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    QPalette p;
    p.setColor(QPalette::Window, QColor(45, 45, 48));
    p.setColor(QPalette::WindowText, QColor(220, 220, 220));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    p.setColor(QPalette::Text, QColor(220, 220, 220));
    p.setColor(QPalette::Button, QColor(55, 55, 58));
    p.setColor(QPalette::ButtonText, QColor(220, 220, 220));
    p.setColor(QPalette::ToolTipBase, QColor(60, 60, 60));
    p.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    QApplication::setPalette(p);
}

// One picture of the whole screen with the window as the options ask.
int Check(const QString& out, const QStringList& options, const std::filesystem::path& config)
{
    const QString name = options.value(0);
    const bool russian = options.contains(QStringLiteral("ru"));
    if (options.contains(QStringLiteral("dark")))
        SetDarkPalette();
    {
        std::FILE* f = std::fopen((config / "ZELKO" / "zelko.conf").c_str(), "w");
        std::fprintf(f, "[Connect]\nCOM=1\n[Ports]\nCOM1=%s\n[Language]\nRussian=%d\n",
                     options.contains(QStringLiteral("wrongchip")) ? "sim:ATmega328P" : "sim:ATmega8/8A",
                     russian ? 1 : 0);
        std::fclose(f);
    }
    MainWindow window;
    window.InitDialog({"zelko", "samples/blink/blink.zk2"});
    if (options.contains(QStringLiteral("maximized")))
        window.showMaximized();
    else
        window.show();
    Settle();
    QObject::connect(&window, &MainWindow::messageBoxOpened, &window, [](QMessageBox* box) {
        std::printf("box: %s\n", qPrintable(box->text()));
        QTimer::singleShot(300, box, [box] { box->accept(); });
    });
    if (options.contains(QStringLiteral("wrongchip")))
        window.ExecuteCommand(kIdAutoProgram);
    else if (options.contains(QStringLiteral("read")))
        window.ExecuteCommand(kIdFlashRead);
    else
        window.ExecuteCommand(kIdFlashVerify);
    std::printf("status: %s\n", qPrintable(window.StatusText()));
    std::printf("window %dx%d at %d,%d, minimum %dx%d, screen %dx%d, device pixel ratio %.1f\n",
                window.width(), window.height(), window.x(), window.y(), window.minimumSizeHint().width(),
                window.minimumSizeHint().height(), window.screen()->size().width(),
                window.screen()->size().height(), window.devicePixelRatioF());
    std::printf("Flash view %d wide, %d wanted\n", window.FlashPreview()->width(),
                window.FlashPreview()->sizeHint().width());
    if (options.contains(QStringLiteral("scrolled"))) {
        // Both views scrolled sideways to their ends: the character column.
        for (HexView* view : {window.FlashPreview(), window.EepromPreview()})
            view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    }
    Settle();
    QScreen* screen = window.screen();
    const QPixmap shot = screen->grabWindow(0);
    const QString path = out + "/check-" + name + ".png";
    const bool ok = shot.save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), shot.width(), shot.height());
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zelko-screenshots OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    // A settings file of its own: port 1 is the simulated ATmega8 board.
    const std::filesystem::path config =
        std::filesystem::temp_directory_path() / ("zelko-shots-" + std::to_string(getpid()));
    std::filesystem::create_directories(config / "ZELKO");
    auto writeSettings = [&config](bool russian) {
        std::FILE* f = std::fopen((config / "ZELKO" / "zelko.conf").c_str(), "w");
        std::fprintf(f,
                     "[Connect]\nCOM=1\n[Ports]\nCOM1=sim:ATmega8/8A\n"
                     "COM2=sim:ATmega8/8A,lfuse=0xE1,hfuse=0xD9\n"
                     "COM3=sim:ATmega8/8A,bootloader=1\n[Language]\nRussian=%d\n",
                     russian ? 1 : 0);
        std::fclose(f);
    };
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    sim::RegisterBuiltInSimulator();
    // This tool lives in the build tree's tests/, where no share/zelko is beside
    // it; it runs from the source tree's root.
    RegisterSimulatorFirmwareImage([] { return std::string("src/sim/data/zi1-firmware.bin"); });
    if (argc >= 4 && QString::fromLatin1(argv[2]) == QLatin1String("check")) {
        QStringList options;
        for (int i = 3; i < argc; ++i)
            options << QString::fromLocal8Bit(argv[i]);
        const int rc = Check(out, options, config);
        std::filesystem::remove_all(config);
        return rc;
    }

    bool ok = true;
    for (const bool russian : {false, true}) {
        writeSettings(russian);
        MainWindow window;
        window.InitDialog({"zelko", "samples/blink/blink.zk2"});
        window.move(20, 20);
        window.show();
        ok = Save(&window, out + (russian ? "/window-ru.png" : "/window-en.png")) && ok;
        ok = ShootDialogs(window, out, russian ? "ru" : "en") && ok;

        // Program Flash and Verify Flash through the buttons; every box that
        // opens is answered with its default button and printed.
        QObject::connect(&window, &MainWindow::messageBoxOpened, &window, [](QMessageBox* box) {
            std::printf("box: %s\n", qPrintable(box->text()));
            QTimer::singleShot(300, box, [box] {
                QAbstractButton* b = box->defaultButton();
                if (!b)
                    b = box->buttons().value(0);
                if (b)
                    b->click();
            });
        });
        static_cast<QAbstractButton*>(FindControl(&window, 1009))->click();
        static_cast<QAbstractButton*>(FindControl(&window, 1010))->click();
        std::printf("status: %s\n", qPrintable(window.StatusText()));
        ok = Save(&window, out + (russian ? "/window-verified-ru.png" : "/window-verified.png")) && ok;
    }
    LanguageRussian = false;
    std::filesystem::remove_all(config);
    return ok ? 0 : 1;
}
