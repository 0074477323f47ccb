// SPDX-License-Identifier: GPL-3.0-or-later
// Opening files without being held up by what is not a file. Opening a named
// pipe (FIFO) waits until somebody opens its other end, and reading it waits
// for whatever that somebody writes; an unattended run must not hang on
// either. So every file the program reads or writes is opened non-blocking,
// and what it reads must be a regular file.
#pragma once

#include <sys/types.h>

#include <string>

namespace zelko {

// What a path turned out to be.
enum class FileKind { Regular, Directory, Fifo, Socket, CharDevice, BlockDevice, Other };

struct InputFile {
    int fd = -1;     // open when >= 0 (blocking again); the caller closes it
    int error = 0;   // errno of a failed open or fstat, else 0
    FileKind kind = FileKind::Regular;
    bool Opened() const { return fd >= 0; }
};

// Opens a file to read. Anything but a regular file is refused at once: its
// descriptor is closed and `kind` says what it is (a directory also sets
// `error` to EISDIR).
InputFile OpenInputFile(const std::string& path);

// Opens a file to write (`flags` adds O_APPEND, O_CREAT, O_TRUNC...) without
// waiting for a reader: a FIFO that nobody reads fails at once with ENXIO.
// Once open, the descriptor blocks again. -1 with errno set on failure.
int OpenOutputFile(const std::string& path, int flags, mode_t mode = 0666);

// Why a file could not be read, in the current language: what the path is
// instead of a file ("a named pipe (FIFO), not a file"), or the system's
// reason. Empty when it was opened.
std::string InputProblem(const InputFile& file);

// Why a file could not be written: "a named pipe (FIFO) that nobody reads"
// for a FIFO without a reader, else the system's reason for `error`.
std::string OutputProblem(const std::string& path, int error);

}  // namespace zelko
