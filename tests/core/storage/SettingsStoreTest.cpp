// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/storage/SettingsStore.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/text/Messages.h"
#include "core/link/PortMap.h"
#include "support/TestSupport.h"

namespace zelko {
namespace {

using test::ReadFile;
using test::TempDir;

// Sets an environment variable for one test and restores it afterwards.
class EnvOverride {
public:
    EnvOverride(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvOverride()
    {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

TEST(SettingsStoreTest, LocationFollowsXdgConfigHome)
{
    TempDir dir;
    {
        EnvOverride xdg("XDG_CONFIG_HOME", dir.path().c_str());
        EXPECT_EQ(SettingsStore::DefaultPath(), dir.path() / "ZELKO" / "zelko.conf");
    }
    {
        EnvOverride xdg("XDG_CONFIG_HOME", nullptr);
        EnvOverride home("HOME", dir.path().c_str());
        EXPECT_EQ(SettingsStore::DefaultPath(), dir.path() / ".config" / "ZELKO" / "zelko.conf");
    }
    {
        // A relative value is not a valid base directory.
        EnvOverride xdg("XDG_CONFIG_HOME", "relative/dir");
        EnvOverride home("HOME", dir.path().c_str());
        EXPECT_EQ(SettingsStore::DefaultPath(), dir.path() / ".config" / "ZELKO" / "zelko.conf");
    }
}

TEST(SettingsStoreTest, DefaultsUntilWrittenThenCreatesDirectoryAndFile)
{
    TempDir dir;
    EnvOverride xdg("XDG_CONFIG_HOME", dir.path().c_str());
    SettingsStore store;
    EXPECT_EQ(store.ReadInt("Connect", "COM", 0), 0);
    EXPECT_EQ(store.ReadString("Recent", "Project1", "[Unspecified]"), "[Unspecified]");
    EXPECT_FALSE(std::filesystem::exists(store.Path()));

    ASSERT_TRUE(store.WriteInt("Connect", "COM", 3));
    ASSERT_TRUE(store.WriteInt("Connect", "HighSpeed", -1));
    ASSERT_TRUE(store.WriteInt("Language", "Russian", 1));
    ASSERT_TRUE(store.WriteString("Recent", "Project1", "/home/u/My Projects/a.zk2"));
    EXPECT_EQ(ReadFile(dir / "ZELKO/zelko.conf"),
              "[Connect]\nCOM=3\nHighSpeed=-1\n\n[Language]\nRussian=1\n\n"
              "[Recent]\nProject1=/home/u/My Projects/a.zk2\n");

    // Another store on the same file (another front end) sees the values.
    const SettingsStore other;
    EXPECT_EQ(other.ReadInt("connect", "com", 0), 3);
    EXPECT_EQ(other.ReadInt("Connect", "HighSpeed", 0), -1);
    EXPECT_EQ(other.ReadString("Recent", "Project1", ""), "/home/u/My Projects/a.zk2");
}

TEST(SettingsStoreTest, UnwritableLocationFailsQuietly)
{
    TempDir dir;
    test::WriteFile(dir / "file", "x");
    SettingsStore store(dir / "file" / "ZELKO" / "zelko.conf");  // parent is a plain file
    EXPECT_FALSE(store.WriteInt("Connect", "COM", 1));
    EXPECT_EQ(store.ReadInt("Connect", "COM", 7), 7);
    EXPECT_EQ(ReadFile(dir / "file"), "x");
}

// A settings file that is there but holds no settings (random bytes, UTF-16,
// a folder, a FIFO) is named with the reason, read as defaults, never written
// over, and maps no port number to a device.
TEST(SettingsStoreTest, AnUnusableFileSaysWhyAndIsLeftAlone)
{
    TempDir dir;
    EnvOverride xdg("XDG_CONFIG_HOME", dir.path().c_str());
    const auto file = dir / "ZELKO" / "zelko.conf";
    std::filesystem::create_directories(file.parent_path());
    std::string random;
    for (int i = 0; i < 300; ++i)
        random += static_cast<char>((i * 97 + 13) % 256);
    const std::string ascii = "[Connect]\r\nCOM=1\r\n[Ports]\r\nCOM1=/dev/ttyUSB0\r\n";
    std::string utf16, utf16le;
    for (char ch : ascii) {
        utf16 += ch;
        utf16 += '\0';
    }
    utf16le = "\xFF\xFE" + utf16;
    struct Case {
        const char* what;
        std::string content;  // written as the file, unless a folder or a FIFO
        std::string problem;
    } cases[] = {
        {"random bytes", random, Translate(msg::NotText)},
        {"UTF-16 with its byte order mark", utf16le, Translate(msg::Utf16Text)},
        {"UTF-16 without one", utf16, Translate(msg::Utf16Text)},
        {"Latin-1 text", "[Recent]\nProject1=/home/J\xF6rg/a.zk2\n", Translate(msg::NotText)},
        {"folder", "", SystemErrorText(EISDIR)},
        {"FIFO", "", Translate(msg::IsFifo)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::filesystem::remove_all(file);
        if (std::string(k.what) == "folder")
            std::filesystem::create_directory(file);
        else if (std::string(k.what) == "FIFO")
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        else
            test::WriteFile(file, k.content);
        SettingsStore store;
        EXPECT_EQ(store.Problem(), k.problem);
        EXPECT_EQ(store.ReadInt("Connect", "COM", 0), 0);
        EXPECT_FALSE(store.WriteInt("Connect", "COM", 2));
        if (!k.content.empty()) {
            EXPECT_EQ(ReadFile(file), k.content);
        }
        // Port 1 is not guessed to be the first serial device present.
        EXPECT_EQ(PortMap().Device(1), "");
    }

    // Usable: UTF-8 with Cyrillic, a byte order mark, or no file at all.
    std::filesystem::remove_all(file);
    EXPECT_EQ(SettingsStore().Problem(), "");
    test::WriteFile(file, "\xEF\xBB\xBF[Recent]\nProject1=/home/\xD0\xAE\xD0\xBB\xD1\x8F/a.zk2\n[Ports]\nCOM1=sim\n");
    EXPECT_EQ(SettingsStore().Problem(), "");
    EXPECT_EQ(PortMap().Device(1), "sim");
}

}  // namespace
}  // namespace zelko
