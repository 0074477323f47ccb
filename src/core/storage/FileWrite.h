// SPDX-License-Identifier: GPL-3.0-or-later
// Writing files: all of a buffer to a descriptor, and replacing a file whole.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zelko {

// Writes all `n` bytes, retrying short writes and interrupted calls. False on
// any other error (a full disk, a closed descriptor); errno tells which.
bool WriteAll(int fd, const void* data, size_t n);

inline bool WriteAll(int fd, std::string_view text) { return WriteAll(fd, text.data(), text.size()); }

// Whether `path` is a file that exists and that this user may not write (it
// was made read-only): a save must keep it. errno tells why.
bool WriteProtected(const std::filesystem::path& path);

// Replaces a file so that a reader, or the disk after a power cut, finds the
// old contents or the new ones, never a mixture: the new contents go to a
// hidden temporary file beside the target, which is synced and renamed over
// it, and then the directory is synced. A symbolic link is followed (the file
// it points to is replaced) and a replaced file keeps its permissions. A
// target that is no regular file (a device such as /dev/null, a named pipe)
// cannot be replaced: it is written in place, and stays what it is. A file
// the user may not write (made read-only) is not replaced either.
// Destroyed without a successful Commit, it removes the temporary file and
// leaves the target untouched.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file for `target`; a new file gets `newFileMode`
    // (less the umask). False when it cannot be created (errno says why).
    bool Open(const std::filesystem::path& target, mode_t newFileMode = 0666);
    // Writes the next part of the contents.
    bool Write(const void* data, size_t n) { return WriteAll(fd_, data, n); }
    bool Write(std::string_view text) { return WriteAll(fd_, text); }
    // Puts the new file in the target's place. False when any step failed;
    // the target is then as it was.
    bool Commit();

private:
    void Discard();

    int fd_ = -1;
    bool inPlace_ = false;
    std::filesystem::path target_;
    std::string tempName_;
};

}  // namespace zelko
