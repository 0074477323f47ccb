// Writing to a file descriptor until everything is written.
#pragma once

#include <cstddef>
#include <string_view>

namespace zelko {

// Writes all `n` bytes, retrying short writes and interrupted calls. False on
// any other error (a full disk, a closed descriptor); errno tells which.
bool WriteAll(int fd, const void* data, size_t n);

inline bool WriteAll(int fd, std::string_view text) { return WriteAll(fd, text.data(), text.size()); }

}  // namespace zelko
