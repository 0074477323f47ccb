// SPDX-License-Identifier: GPL-3.0-or-later
// The serial-number counters of a project across runs and processes.
//
// A counter is the big-endian number of up to four bytes whose low byte sits
// at the counter address of a buffer (MemoryBuffer::IncrementCounter). Its
// next number is kept in a small INI file beside the project,
// "<project>.counters", one section per memory ("Flash", "EEPROM") and one key
// per counter address ("0x0003=0000000B", the bytes in hexadecimal, most
// significant first). The image files and the project file are never written.
//
// A chip's number is taken before the chip is programmed: under an exclusive
// flock() on "<project>.counters.lock", the larger of the buffer's number and
// the recorded one goes into the buffer, and the number after it is written to
// the file (temporary file, fsync, rename) before the lock is released. So
// several programs running at once never hand out the same number, a restart
// goes on where the last run stopped, and a chip that fails leaves a gap.
#pragma once

#include <cstdint>
#include <string>

namespace zelko {

class MemoryBuffer;

// "<project>.counters".
std::string CounterStatePath(const std::string& projectFile);

struct TakenNumber {
    bool ok = false;
    std::string error;   // why not, as a message text, when !ok
    std::string number;  // the number the buffer now holds, in hexadecimal
    bool inImage = true;  // false: the address lies outside the image, nothing taken
};

// Puts the number for the chip about to be programmed into `buffer` at the
// counter `address` and records the number after it. Nothing is changed when
// the state cannot be read or written, when the number has reached its
// largest value, or when the address lies outside the image (then `inImage`
// is false and `ok` true: there is no counter to give). `memoryName` names
// the section ("Flash" or "EEPROM"). Waits at most `lockWaitMs` for another
// program holding the lock.
TakenNumber TakeSerialNumber(const std::string& projectFile, const char* memoryName,
                             MemoryBuffer& buffer, int32_t address, int lockWaitMs = 10000);

}  // namespace zelko
