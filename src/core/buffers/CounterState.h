// SPDX-License-Identifier: GPL-3.0-or-later
// The serial-number counters of a project across runs and processes.
//
// A counter is a field that ends at the counter address of a buffer: the
// big-endian number of up to four bytes, or the text or BCD forms of
// SerialFormat.h (MemoryBuffer::IncrementCounter). Its
// next number is kept in a small INI file beside the project,
// "<project>.counters", one section per memory ("Flash", "EEPROM") and one key
// per counter address ("0x0003=0000000B", the bytes in hexadecimal, most
// significant first), under a "[State]" section whose "Check" key is a CRC-32
// of the records. The image files and the project file are never written.
//
// A chip's number is taken before the chip is programmed: under an exclusive
// flock() on "<project>.counters.lock", the largest of the buffer's number and
// the recorded ones goes into the buffer, and the number after it is written to
// the file (temporary file, fsync, rename) and then to its copy
// "<project>.counters.bak" before the lock is released. So several programs
// running at once never hand out the same number, a restart goes on where the
// last run stopped, and a chip that fails leaves a gap.
//
// A state file that exists but holds no readable record (emptied, cut short,
// overwritten, edited into something else) is never taken for "no number
// yet": the numbers go on from the copy, and the user is told; when the copy
// is no good either, no number is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/buffers/SerialFormat.h"

namespace zelko {

class MemoryBuffer;

// "<project>.counters".
std::string CounterStatePath(const std::string& projectFile);
// "<project>.counters.bak".
std::string CounterCopyPath(const std::string& projectFile);
// What stands for the project in the paths above for runs on a simulated
// board ("<project>.sim"): trying a job on the simulator keeps numbers of its
// own and consumes none of those real chips get.
std::string SimulatedCounterBase(const std::string& projectFile);

struct TakenNumber {
    bool ok = false;
    std::string error;   // why not, as a message text, when !ok
    std::string number;  // the number the buffer now holds, in hexadecimal (binary),
                         // else as its digits
    bool inImage = true;  // false: the address lies outside the image, nothing taken
    // What the user should know although a number was given: the copy was
    // used, or the copy could not be kept. Message texts.
    std::vector<std::string> notices;
};

// Puts the number for the chip about to be programmed into `buffer` at the
// counter `address` and records the number after it. Nothing is changed when
// the state cannot be read or written, when the number has reached its
// largest value, or when the address lies outside the image (then `inImage`
// is false and `ok` true: there is no counter to give). `memoryName` names
// the section ("Flash" or "EEPROM"). Waits at most `lockWaitMs` for another
// program holding the lock.
// `format` is how the number is written into the image (SerialFormat.h); the
// state file records the next number's field bytes in that same form.
TakenNumber TakeSerialNumber(const std::string& projectFile, const char* memoryName,
                             MemoryBuffer& buffer, int32_t address, int lockWaitMs = 10000,
                             SerialFormat format = SerialFormat::Binary);

}  // namespace zelko
