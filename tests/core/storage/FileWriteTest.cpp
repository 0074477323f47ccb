// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/storage/FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

namespace zelko {
namespace {

using test::TempDir;

// Saving to a named pipe (or a device such as /dev/null) writes into it; it
// must not put a plain file in its place.
TEST(FileReplacementTest, ANamedPipeIsWrittenInPlace)
{
    TempDir dir;
    const auto fifo = dir / "out.hex";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader is there first, so that the writer's open does not block.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    FileReplacement file;
    ASSERT_TRUE(file.Open(fifo));
    ASSERT_TRUE(file.Write(std::string_view(":00000001FF\n")));
    EXPECT_TRUE(file.Commit());

    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    char got[64] = {};
    const ssize_t n = ::read(reader, got, sizeof got);
    ::close(reader);
    EXPECT_EQ(std::string(got, n > 0 ? static_cast<size_t>(n) : 0), ":00000001FF\n");

    size_t entries = 0;  // no temporary file left beside it
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

// A file its owner made read-only (a released image, say) is not replaced
// behind their back: renaming over it would need no write permission on it.
TEST(FileReplacementTest, AWriteProtectedFileIsKept)
{
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const auto golden = dir / "golden.hex";
    test::WriteFile(golden, "GOLDEN\n");
    ::chmod(golden.c_str(), 0444);
    auto replace = [&] {
        FileReplacement file;
        return file.Open(golden) && file.Write(std::string_view("new\n")) && file.Commit();
    };
    if (::geteuid() != 0) {
        EXPECT_FALSE(replace());
    } else {
        // root may write anything: the check is made as another user.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
            ::_exit(!dropped ? 2 : replace() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
    }
    EXPECT_EQ(test::ReadFile(golden), "GOLDEN\n");
}

}  // namespace
}  // namespace zelko
