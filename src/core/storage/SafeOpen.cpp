// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/storage/SafeOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/text/Messages.h"

namespace zelko {
namespace {

// Maps a stat mode to the FileKind that InputFile and InputProblem report.
FileKind KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Directory;
    if (S_ISFIFO(mode))
        return FileKind::Fifo;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    if (S_ISCHR(mode))
        return FileKind::CharDevice;
    if (S_ISBLK(mode))
        return FileKind::BlockDevice;
    return FileKind::Other;
}

// Clears O_NONBLOCK on the open descriptor so later reads and writes wait as usual. If F_GETFL
// fails, the flags stay as they are.
void MakeBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

InputFile OpenInputFile(const std::string& path)
{
    InputFile f;
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        f.error = errno;
        // A socket cannot be opened at all (ENXIO): say what it is.
        struct stat st {};
        // Regular files and directories keep kind Regular here, so InputProblem reports the system
        // error for them.
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            f.kind = KindOf(st.st_mode);
        return f;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        f.error = errno;
        ::close(fd);
        return f;
    }
    // The kind comes from fstat on the opened descriptor rather than from the path, so it
    // describes what was actually opened.
    f.kind = KindOf(st.st_mode);
    if (f.kind != FileKind::Regular) {
        if (f.kind == FileKind::Directory)
            f.error = EISDIR;
        ::close(fd);
        return f;
    }
    // The descriptor is made blocking and handed to the caller only after it is known to be a
    // regular file.
    MakeBlocking(fd);
    f.fd = fd;
    return f;
}

int OpenOutputFile(const std::string& path, int flags, mode_t mode)
{
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal; the caller's flags
    // are ORed in.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | flags, mode);
    if (fd >= 0)
        MakeBlocking(fd);
    return fd;
}

std::string InputProblem(const InputFile& file)
{
    if (file.Opened())
        return {};
    // Regular and Directory report their errno; every other kind is described by a message naming
    // what the path is.
    switch (file.kind) {
    case FileKind::Regular:
    case FileKind::Directory:
        return SystemErrorText(file.error);
    case FileKind::Fifo:
        return Translate(msg::IsFifo);
    case FileKind::Socket:
        return Translate(msg::IsSocket);
    case FileKind::CharDevice:
    case FileKind::BlockDevice:
        return Translate(msg::IsDevice);
    case FileKind::Other:
        break;
    }
    return Translate(msg::IsSpecial);
}

std::string OutputProblem(const std::string& path, int error)
{
    struct stat st {};
    // ENXIO is read as a FIFO without a reader only when the path is in fact a FIFO; otherwise the
    // system text is used.
    if (error == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
        return Translate(msg::FifoWithoutReader);
    return SystemErrorText(error);
}

}  // namespace zelko
