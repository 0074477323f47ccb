// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and the end of the program: the project chosen from the command
// line or the settings, the auto-program options, the settings written back
// when the window goes, and the unattended run of the real program without a
// display.
#include <QDialog>
#include <QtTest>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/text/Messages.h"
#include "gui/app/GuiKit.h"
#include "gui/app/MainWindow.h"
#include "sim/SimTransport.h"
#include "support/WindowFixture.h"

using namespace zelko;
using namespace zelko::gui;
using namespace zelko::test;

namespace {

std::string Project(const std::filesystem::path& dir, const char* name)
{
    const auto path = dir / name;
    WriteFile(path, "[Files]\nFlash=[Unspecified]\nEeprom=[Unspecified]\n");
    return path.string();
}

struct Run {
    int status = -1;
    std::string err;
    std::string log;  // log.txt of the run's directory
};

// The real program, without any display, in `dir` with `settings`.
Run RunZelko(const std::filesystem::path& dir, const std::string& settings, const std::string& args,
             const std::string& environment = "")
{
    TempDir config;
    std::filesystem::create_directories(config / "ZELKO");
    WriteFile(config / "ZELKO" / "zelko.conf", settings);
    const std::string command =
        "cd " + ShellQuote(dir.string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
        environment + " XDG_CONFIG_HOME=" + ShellQuote(config.path().string()) + " timeout 120 " +
        ShellQuote(ZELKO_GUI) + " " + args + " </dev/null >/dev/null 2>" +
        ShellQuote((config / "err.txt").string());
    const int raw = std::system(command.c_str());
    Run r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = ReadFile(config / "err.txt");
    if (std::filesystem::is_regular_file(dir / "log.txt"))  // not /dev/full, not a FIFO
        r.log = ReadFile(dir / "log.txt");
    return r;
}

}  // namespace

class WindowStartupTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { sim::RegisterBuiltInSimulator(); }
    void cleanup() { LanguageRussian = false; }

    void rememberedProjectOpensAtStart();
    void commandLineProjectWins();
    void optionAloneIsTakenForTheProject();
    void settingsWrittenAtStartAndWhenTheWindowGoes();
    void autoprogramShowsItsBoxesAndEnds();
    void unattendedRunWritesLogTxt();
    void unattendedRunsNeitherHangNorHideTheirVerdict();
};

void WindowStartupTest::rememberedProjectOpensAtStart()
{
    TempDir dir;
    const std::string a = Project(dir.path(), "a.zk2");
    const std::string b = Project(dir.path(), "b.zk2");
    ConfigScope config(std::string(kSimSettings) + "[Recent]\nLoadMostRecent=1\nProject1=" + a +
                       "\nProject2=" + b + "\n");
    MainWindow w;
    QCOMPARE(w.InitDialog({"zelko"}), MainWindow::StartMode::Interactive);
    QCOMPARE(w.Core().Bench().Project().ProjectFile, a);
    QCOMPARE(w.Core().Settings().RecentProjects()[0], a);
    QCOMPARE(w.Core().Settings().RecentProjects()[1], b);
    QCOMPARE(w.windowTitle(), QString::fromStdString(a) + " - " + QString::fromUtf8(Translate(msg::ProgramTitle)));

    // Without LoadMostRecent the window starts with no project.
    ConfigScope fresh(std::string(kSimSettings) + "[Recent]\nLoadMostRecent=0\nProject1=" + a + "\n");
    MainWindow w2;
    w2.InitDialog({"zelko"});
    QCOMPARE(w2.Core().Bench().Project().ProjectFile, std::string(kUnspecified));
}

void WindowStartupTest::commandLineProjectWins()
{
    TempDir dir;
    const std::string a = Project(dir.path(), "a.zk2");
    const std::string b = Project(dir.path(), "b.zk2");
    ConfigScope config(std::string(kSimSettings) + "[Recent]\nLoadMostRecent=1\nProject1=" + a + "\n");
    {
        MainWindow w;
        QCOMPARE(w.InitDialog({"zelko", b}), MainWindow::StartMode::Interactive);
        QCOMPARE(w.Core().Bench().Project().ProjectFile, b);
        QCOMPARE(w.Core().Settings().RecentProjects()[0], b);
        QCOMPARE(w.Core().Settings().RecentProjects()[1], a);
    }
    {
        MainWindow w;
        w.SetUnattended(true);
        QCOMPARE(w.InitDialog({"zelko", a, "-quietautoprogram"}), MainWindow::StartMode::QuietAutoProgram);
        QCOMPARE(w.Core().Settings().RecentProjects()[0], a);
    }
    // The options are compared exactly.
    MainWindow w;
    QCOMPARE(w.InitDialog({"zelko", a, "-AutoProgram"}), MainWindow::StartMode::Interactive);
}

void WindowStartupTest::optionAloneIsTakenForTheProject()
{
    ConfigScope config;
    MainWindow w;
    BoxAnswerer boxes(w);
    QCOMPARE(w.InitDialog({"zelko", "-autoprogram"}), MainWindow::StartMode::Interactive);
    QCOMPARE(w.Core().Settings().RecentProjects()[0], std::string("-autoprogram"));
    // It is no project: the loader says so and the window starts anyway.
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, QString::fromStdString(Text(msg::ProjectFileReadError, "-autoprogram")));
    QCOMPARE(w.Core().Bench().Project().ProjectFile, std::string(kUnspecified));
}

void WindowStartupTest::settingsWrittenAtStartAndWhenTheWindowGoes()
{
    // No port yet: start-up asks for one (until the dialog exists it is
    // cancelled) and writes the values back.
    ConfigScope config("[Language]\nRussian=1\n");
    auto w = std::make_unique<MainWindow>();
    const auto cancel = WhenModalOpens([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    w->InitDialog({"zelko"});
    QVERIFY(LanguageRussian);
    QCOMPARE(w->Core().Bench().Port().port, 0);
    QCOMPARE(w->Core().Settings().Store().ReadInt("Connect", "COM", -1), 0);
    QCOMPARE(w->Core().Settings().Store().ReadInt("Connect", "HighSpeed", -1), 0);
    QCOMPARE(FindControl(w.get(), kIdFlashProgram)->property("text").toString(),
             QString::fromUtf8("Программир. Flash"));

    w->Core().Bench().Port().port = 3;
    w->Core().Bench().Port().baudIndex = 2;
    LanguageRussian = false;
    w.reset();
    SettingsStore store(config.File());
    QCOMPARE(store.ReadInt("Connect", "COM", -1), 3);
    QCOMPARE(store.ReadInt("Connect", "HighSpeed", -1), 2);
    QCOMPARE(store.ReadInt("Language", "Russian", -1), 0);
    QCOMPARE(store.ReadString("Recent", "Project8", ""), std::string(kUnspecified));
}

void WindowStartupTest::autoprogramShowsItsBoxesAndEnds()
{
    TempDir dir;
    CopySample(dir.path());
    CurrentDirScope cwd(dir.path());
    ConfigScope config;
    sim::ResetSimBoards();
    MainWindow w;
    BoxAnswerer boxes(w);
    QCOMPARE(w.InitDialog({"zelko", "samples/blink/blink.zk2", "-autoprogram"}),
             MainWindow::StartMode::AutoProgram);
    w.show();
    QVERIFY(w.RunStartupAutoProgram());
    QCOMPARE(w.ExitCode(), 0);
    // The verdict comes as a plain box; no log.txt outside quiet mode.
    QCOMPARE(boxes.Texts().last(), QString::fromUtf8(Translate(msg::AUTOPROGRAMOK)));
    QCOMPARE(boxes.boxes.last().icon, QMessageBox::NoIcon);
    QVERIFY(!std::filesystem::exists(dir / "log.txt"));
    QVERIFY(w.Core().Bench().Flash().HasData());
    QCOMPARE(w.Core().Bench().Flash().States()[0], uint8_t(Verified));
}

void WindowStartupTest::unattendedRunWritesLogTxt()
{
    TempDir dir;
    CopySample(dir.path());
    const std::string started = "ZELKO started in quietautoprogram mode.\n";
    const std::string ok = std::string(Translate(msg::AUTOPROGRAMOK)) + "\n";

    Run r = RunZelko(dir.path(), kSimSettings, "samples/blink/blink.zk2 -quietautoprogram");
    QCOMPARE(r.status, 0);
    QCOMPARE(QString::fromStdString(r.log), QString::fromStdString(started + ok));

    // A second run appends; a board that fails a write ends it without DONE,
    // and no box waits for anybody.
    r = RunZelko(dir.path(), "[Connect]\nCOM=1\n[Ports]\nCOM1=sim:ATmega8/8A,pollfail=1\n",
                 "samples/blink/blink.zk2 -quietautoprogram");
    QCOMPARE(r.status, 1);
    QVERIFY(r.log.rfind(started + ok + started, 0) == 0);
    QVERIFY(QString::fromStdString(r.log).endsWith(QString::fromStdString(std::string(Translate(msg::AUTOPROGRAMError)) + "\n")));

    // A display that is not there does not matter to a quiet run.
    std::filesystem::remove(dir / "log.txt");
    r = RunZelko(dir.path(), kSimSettings, "samples/blink/blink.zk2 -quietautoprogram",
                 "DISPLAY=:4711");
    QCOMPARE(r.status, 0);
    QCOMPARE(QString::fromStdString(r.log), QString::fromStdString(started + ok));

    // No port configured: no dialog waits for an answer, the run fails.
    std::filesystem::remove(dir / "log.txt");
    r = RunZelko(dir.path(), "", "samples/blink/blink.zk2 -quietautoprogram");
    QCOMPARE(r.status, 1);
    QVERIFY(QString::fromStdString(r.log).endsWith(QString::fromStdString(std::string(Translate(msg::AUTOPROGRAMError)) + "\n")));

    // Without a display and without the quiet option there is nothing to show.
    r = RunZelko(dir.path(), kSimSettings, "");
    QCOMPARE(r.status, 2);
    QVERIFY(r.err.find("no display") != std::string::npos);
}

// A quiet run whose log.txt cannot be written prints its verdict on standard
// error; a broken image under any name, a FIFO and an unusable settings file
// end the run with the reason instead of a success or a hang.
void WindowStartupTest::unattendedRunsNeitherHangNorHideTheirVerdict()
{
    TempDir dir;
    CopySample(dir.path());
    const auto blink = dir / "samples" / "blink";
    const std::string project = ReadFile(blink / "blink.zk2");
    auto withFlash = [&](const std::string& name) {
        std::string text = project;
        text.replace(text.find("Flash=blink.hex"), 15, "Flash=" + name);
        return text;
    };
    WriteFile(blink / "badck.zk2", withFlash("badck.ihx"));
    std::string hex = ReadFile(blink / "blink.hex");
    hex[hex.find('\n') - 2] ^= 1;  // one wrong checksum digit on line 1
    WriteFile(blink / "badck.ihx", hex);
    WriteFile(blink / "fifoimage.zk2", withFlash("x.hex"));
    QCOMPARE(mkfifo((blink / "x.hex").c_str(), 0600), 0);
    QCOMPARE(mkfifo((blink / "fifo.zk2").c_str(), 0600), 0);
    const std::string ok = Translate(msg::AUTOPROGRAMOK);

    // log.txt that cannot be written: a folder, a full disk, a FIFO nobody reads.
    struct LogCase {
        const char* what;
        std::string reason;
    } logCases[] = {
        {"folder", SystemErrorText(EISDIR)},
        {"full", SystemErrorText(ENOSPC)},
        {"fifo", Translate(msg::FifoWithoutReader)},
    };
    for (const LogCase& k : logCases) {
        const auto log = dir / "log.txt";
        const std::string what = k.what;
        if (what == "folder")
            std::filesystem::create_directory(log);
        else if (what == "full")
            std::filesystem::create_symlink("/dev/full", log);
        else
            QCOMPARE(mkfifo(log.c_str(), 0600), 0);
        Run r = RunZelko(dir.path(), kSimSettings, "samples/blink/blink.zk2 -quietautoprogram");
        QCOMPARE(r.status, 0);
        QVERIFY2(r.err.find("zelko: " + Text(msg::QuietLogFailed, "log.txt", k.reason.c_str(), ok.c_str())) != std::string::npos,
                 r.err.c_str());
        std::filesystem::remove_all(log);
    }

    struct RunCase {
        std::string settings, args;
        std::string inLog;  // a line the run's log.txt holds
        std::string onStderr;
    } runCases[] = {
        {kSimSettings, "samples/blink/badck.zk2 -quietautoprogram",
         Text(msg::NotValidIntelHEXFile, "samples/blink/badck.ihx", 1, Translate(msg::ChecksumError)), ""},
        {kSimSettings, "samples/blink/fifoimage.zk2 -quietautoprogram",
         Text(msg::CannotReadBecause, "samples/blink/x.hex", Translate(msg::IsFifo)), ""},
        {kSimSettings, "samples/blink/fifo.zk2 -quietautoprogram",
         Text(msg::ProjectUnreadable, "samples/blink/fifo.zk2", Translate(msg::IsFifo)), ""},
        {std::string("[Connect]\nCOM=1\n\xFF\xFE\x00\x80", 20), "samples/blink/blink.zk2 -quietautoprogram",
         "(" + std::string(Translate(msg::NotText)) + ")", Translate(msg::NotText)},
    };
    for (const RunCase& k : runCases) {
        std::filesystem::remove(dir / "log.txt");
        Run r = RunZelko(dir.path(), k.settings, k.args);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.log.find(k.inLog) != std::string::npos, (k.args + "\n" + r.log).c_str());
        QVERIFY2(r.err.find(k.onStderr) != std::string::npos, r.err.c_str());
        QVERIFY(QString::fromStdString(r.log).endsWith(QString::fromStdString(std::string(Translate(msg::AUTOPROGRAMError)) + "\n")));
    }
}

QTEST_MAIN(WindowStartupTest)
#include "WindowStartupTest.moc"
