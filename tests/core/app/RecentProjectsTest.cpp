// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/commands/Commands.h"
#include "core/text/Messages.h"
#include "core/storage/SettingsStore.h"
#include "support/TestSupport.h"

namespace zelko {
namespace {

using test::ReadFile;
using test::RecordingUi;
using test::TempDir;
using test::WriteFile;

class CountingUi : public RecordingUi {
public:
    void RecentProjectsChanged() override { ++recentChanges; }
    int recentChanges = 0;
};

struct Fixture {
    TempDir dir;
    CountingUi ui;
    Commands c{ui};
    Fixture() { c.Settings().Store() = SettingsStore(dir / "zelko.conf"); }
    std::string Conf() const { return ReadFile(dir / "zelko.conf"); }
};

TEST(RecentProjectsTest, LoadFillsMissingSlotsWithUnspecified)
{
    Fixture f;
    WriteFile(f.dir / "zelko.conf", "[Recent]\nproject1=/p/a.zk2\nProject2=\nPROJECT3=/p/c.zk2\n");
    f.c.Settings().LoadRecentProjects();
    EXPECT_EQ(f.c.Settings().RecentProjects()[0], "/p/a.zk2");
    EXPECT_EQ(f.c.Settings().RecentProjects()[1], "[Unspecified]");
    EXPECT_EQ(f.c.Settings().RecentProjects()[2], "/p/c.zk2");
    for (size_t i = 3; i < 8; ++i)
        EXPECT_EQ(f.c.Settings().RecentProjects()[i], "[Unspecified]");
    EXPECT_EQ(f.ui.recentChanges, 1);
}

TEST(RecentProjectsTest, AddMovesToTopDropsOldestAndMatchesWithoutCase)
{
    Fixture f;
    f.c.Settings().LoadRecentProjects();
    for (int i = 1; i <= 9; ++i)
        f.c.Settings().AddRecentProject("/p/" + std::to_string(i) + ".zk2");
    // Nine added into eight slots: the first one fell out.
    EXPECT_EQ(f.c.Settings().RecentProjects()[0], "/p/9.zk2");
    EXPECT_EQ(f.c.Settings().RecentProjects()[7], "/p/2.zk2");

    // A path already listed under another letter case moves up, keeping no
    // duplicate, and takes the spelling it was opened with.
    f.c.Settings().AddRecentProject("/P/5.ZK2");
    const std::vector<std::string> expected = {"/P/5.ZK2", "/p/9.zk2", "/p/8.zk2", "/p/7.zk2",
                                               "/p/6.zk2", "/p/4.zk2", "/p/3.zk2", "/p/2.zk2"};
    EXPECT_EQ(std::vector<std::string>(f.c.Settings().RecentProjects().begin(), f.c.Settings().RecentProjects().end()),
              expected);
    EXPECT_EQ(f.ui.recentChanges, 1 + 10);

    // Every change is stored at once; a second Commands reads the same list.
    Fixture g;
    g.c.Settings().Store() = f.c.Settings().Store();
    g.c.Settings().LoadRecentProjects();
    EXPECT_EQ(g.c.Settings().RecentProjects(), f.c.Settings().RecentProjects());
}

TEST(RecentProjectsTest, OverlongOrMultiLinePathLeavesTheListAsItWas)
{
    Fixture f;
    f.c.Settings().LoadRecentProjects();
    f.c.Settings().AddRecentProject("/p/a.zk2");
    const auto before = f.c.Settings().RecentProjects();
    const std::string conf = f.Conf();
    const int changes = f.ui.recentChanges;

    const std::string longest = "/" + std::string(1024, 'x');  // 1025 characters fit
    const std::string tooLong = longest + "y";
    f.c.Settings().AddRecentProject(tooLong);
    f.c.Settings().AddRecentProject("/p/evil\n[Connect]\nCOM=9");
    f.c.Settings().AddRecentProject("");
    EXPECT_EQ(f.c.Settings().RecentProjects(), before);
    EXPECT_EQ(f.Conf(), conf);
    EXPECT_EQ(f.ui.recentChanges, changes);

    f.c.Settings().AddRecentProject(longest);
    EXPECT_EQ(f.c.Settings().RecentProjects()[0], longest);
    EXPECT_EQ(f.c.Settings().RecentProjects()[1], "/p/a.zk2");
}

TEST(RecentProjectsTest, SaveWritesEverySlot)
{
    Fixture f;
    f.c.Settings().RecentProjects().fill("");
    f.c.Settings().RecentProjects()[0] = "/p/a.zk2";
    f.c.Settings().SaveRecentProjects();
    EXPECT_EQ(f.Conf(),
              "[Recent]\nProject1=/p/a.zk2\nProject2=[Unspecified]\nProject3=[Unspecified]\n"
              "Project4=[Unspecified]\nProject5=[Unspecified]\nProject6=[Unspecified]\n"
              "Project7=[Unspecified]\nProject8=[Unspecified]\n");
}

TEST(SettingsTest, LoadAndSaveConnectionAndLanguage)
{
    Fixture f;
    WriteFile(f.dir / "zelko.conf",
              "; kept\n[Connect]\nCOM=3\nHighSpeed=2\nSpecial1=5\nSpecial2=6\nSpecial3=7\nSpecial4=8\n"
              "[Language]\nRussian=1\n");
    f.c.Settings().Load();
    EXPECT_EQ(f.c.Bench().Port().port, 3);
    EXPECT_EQ(f.c.Bench().Port().baudIndex, 2);
    EXPECT_TRUE(LanguageRussian);
    EXPECT_EQ(f.c.Bench().Port().boardDelays, (std::array<int, 4>{5, 6, 7, 8}));

    f.c.Bench().Port().port = 4;
    f.c.Bench().Port().baudIndex = 1;
    LanguageRussian = false;
    f.c.Settings().Save();
    EXPECT_EQ(f.Conf(),
              "; kept\n[Connect]\nCOM=4\nHighSpeed=1\nSpecial1=5\nSpecial2=6\nSpecial3=7\nSpecial4=8\n"
              "[Language]\nRussian=0\n");
}

// Sets the locale variables for the life of the object, then restores them.
class LocaleEnvironment {
public:
    explicit LocaleEnvironment(std::vector<std::pair<const char*, const char*>> values)
    {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            unsetenv(name);
        }
        for (const auto& [name, value] : values)
            setenv(name, value, 1);
    }
    ~LocaleEnvironment()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(SettingsTest, WithoutALanguageSettingTheEnvironmentChooses)
{
    struct Case {
        std::vector<std::pair<const char*, const char*>> env;
        bool russian;
    };
    const Case cases[] = {
        {{}, false},
        {{{"LANG", "ru_RU.UTF-8"}}, true},
        {{{"LANG", "de_DE.UTF-8"}}, false},
        {{{"LC_MESSAGES", "ru_RU.UTF-8"}, {"LANG", "en_GB.UTF-8"}}, true},
        {{{"LC_ALL", "C"}, {"LANG", "ru_RU.UTF-8"}}, false},
        {{{"LANGUAGE", "ru:en"}, {"LC_ALL", "en_US.UTF-8"}}, true},
        {{{"LANGUAGE", ""}, {"LANG", "ru_UA.UTF-8"}}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::PrintToString(k.env.size()) + " variables, first " +
                     (k.env.empty() ? "none" : k.env[0].second));
        LocaleEnvironment env(k.env);
        Fixture f;
        LanguageRussian = !k.russian;
        f.c.Settings().Load();
        EXPECT_EQ(LanguageRussian.load(), k.russian);
        // A choice in the settings wins over the environment.
        WriteFile(f.dir / "zelko.conf", k.russian ? "[Language]\nRussian=0\n" : "[Language]\nRussian=1\n");
        f.c.Settings().Load();
        EXPECT_EQ(LanguageRussian.load(), !k.russian);
    }
    LanguageRussian = false;
}

TEST(SettingsTest, MissingOrOutOfRangeValuesReadAsDefaults)
{
    LocaleEnvironment english(std::vector<std::pair<const char*, const char*>>{{"LANG", "C.UTF-8"}});
    Fixture f;
    f.c.Bench().Port().port = 9;
    f.c.Settings().Load();  // no file at all
    EXPECT_EQ(f.c.Bench().Port().port, 0);
    EXPECT_EQ(f.c.Bench().Port().baudIndex, 0);
    EXPECT_FALSE(LanguageRussian);
    EXPECT_EQ(f.c.Bench().Port().boardDelays, (std::array<int, 4>{}));

    // Hand-edited values that would index past the speed table or sleep for a
    // negative time.
    WriteFile(f.dir / "zelko.conf", "[Connect]\nCOM=-2\nHighSpeed=5\nSpecial1=-1\nSpecial2=20\n"
                                    "[Language]\nRussian=7\n");
    f.c.Settings().Load();
    EXPECT_EQ(f.c.Bench().Port().port, 0);
    EXPECT_EQ(f.c.Bench().Port().baudIndex, 0);
    EXPECT_TRUE(LanguageRussian);
    EXPECT_EQ(f.c.Bench().Port().boardDelays, (std::array<int, 4>{0, 20, 0, 0}));
    LanguageRussian = false;
}

TEST(CommandLineTest, SplitsIntoTokens)
{
    struct Case {
        const char* line;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"zelko", {"zelko"}},
        {"  zelko   p.zk2\t-autoprogram  ", {"zelko", "p.zk2", "-autoprogram"}},
        {"\"/opt/my zelko/zelko\" \"/home/u/My Projects/p.zk2\" -quietautoprogram",
         {"/opt/my zelko/zelko", "/home/u/My Projects/p.zk2", "-quietautoprogram"}},
        {"zelko \"\" x", {"zelko", "", "x"}},
        {"zelko \"a\"b", {"zelko", "a", "b"}},
        {"zelko \"unclosed p.zk2", {"zelko"}},
        {"zelko a\"b", {"zelko", "a\"b"}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.tokens) << "line: " << c.line;
}

}  // namespace
}  // namespace zelko
