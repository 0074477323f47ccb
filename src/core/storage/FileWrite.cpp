// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/storage/FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "core/storage/SafeOpen.h"

namespace zelko {

bool WriteAll(int fd, const void* data, size_t n)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

FileReplacement::~FileReplacement()
{
    Discard();
}

bool WriteProtected(const std::filesystem::path& path)
{
    return ::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0;
}

bool FileReplacement::Open(const std::filesystem::path& target, mode_t newFileMode)
{
    namespace fs = std::filesystem;
    Discard();
    target_ = target;
    inPlace_ = false;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        // Renaming a file over a device or a pipe would put a plain file in
        // its place and send nothing where the user meant it to go.
        // Non-blocking open: a FIFO that nobody reads fails (ENXIO) instead
        // of waiting for a reader that may never come.
        fd_ = OpenOutputFile(target.string(), 0);
        inPlace_ = fd_ >= 0;
        return inPlace_;
    }
    std::error_code ec;
    if (fs::is_symlink(target_, ec)) {
        const fs::path resolved = fs::weakly_canonical(target_, ec);
        if (!ec)
            target_ = resolved;
    }
    // A file made read-only is kept: the rename below would replace it
    // without asking for write permission on it.
    if (WriteProtected(target_))
        return false;
    // A name nobody else uses, also when several threads or programs save
    // the same file at once.
    static std::atomic<unsigned> serial{0};
    const fs::path dir = target_.has_parent_path() ? target_.parent_path() : ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string hidden(1, '.');
        hidden.append(target_.filename().string()).append(".tmp").append(std::to_string(::getpid()));
        hidden.append(1, '-').append(std::to_string(serial++));
        tempName_ = (dir / hidden).string();
        fd_ = ::open(tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
        if (fd_ >= 0 || errno != EEXIST)
            break;
    }
    if (fd_ < 0)
        tempName_.clear();
    return fd_ >= 0;
}

bool FileReplacement::Commit()
{
    if (fd_ < 0)
        return false;
    if (inPlace_) {
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        inPlace_ = false;
        return closed;
    }
    bool ok = true;
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0)
        ok = ::fchmod(fd_, st.st_mode & 07777) == 0;
    ok = ok && ::fsync(fd_) == 0;
    ok = (::close(fd_) == 0) && ok;
    fd_ = -1;
    ok = ok && std::rename(tempName_.c_str(), target_.c_str()) == 0;
    if (!ok) {
        Discard();
        return false;
    }
    tempName_.clear();
    // The new directory entry survives a power cut only once the directory
    // itself is on disk.
    const std::filesystem::path dir = target_.has_parent_path() ? target_.parent_path() : ".";
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

void FileReplacement::Discard()
{
    const int saved = errno;  // the caller reports the error that stopped it
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    inPlace_ = false;
    if (!tempName_.empty()) {
        ::unlink(tempName_.c_str());
        tempName_.clear();
    }
    errno = saved;
}

}  // namespace zelko
