// SPDX-License-Identifier: GPL-3.0-or-later
// The memory operations of avrdude's command line, as makefiles written for it
// pass them: -U memory:op:file[:format], -e, -D, -V, and -c/-B, which have no
// meaning for the ZI1 board. Parsing only: nothing here touches a file or a
// board.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::cli {

enum class JobMemory { Flash, Eeprom, LowFuse, HighFuse, ExtendedFuse, Lock, Signature, Calibration };
enum class JobAction { Read, Write, Verify };
enum class JobFormat {
    Auto,       // a: Intel HEX or raw binary, told apart by the file's content
    IntelHex,   // i
    Raw,        // r
    Immediate,  // m: the values are on the command line
    Hex,        // h: values read, as 0x.. text
    Decimal,    // d
    Octal,      // o
    Binary,     // b: 0b.. text
};

struct MemoryJob {
    JobMemory memory = JobMemory::Flash;
    JobAction action = JobAction::Write;
    std::string file;              // the file, "-" for standard input/output; empty for m
    JobFormat format = JobFormat::Auto;
    bool formatGiven = false;      // false: the format was left out
    std::vector<uint8_t> values;   // the bytes of an immediate (m) operand
};

// Parses one -U operand: "memory:op:file[:format]", or a bare file (as
// avrdude: flash:w:file:a). A file name may itself contain ':'; a last field
// of one character is taken as the format. False with `error` (a catalogue
// text) when the memory, operation, format or values are not valid.
bool ParseMemoryJob(std::string_view operand, MemoryJob& job, std::string& error);

// The format a read without one writes: Intel HEX for a file named *.hex,
// *.ihx, *.ihex or *.eep; hexadecimal text on standard output ("-"); raw
// binary otherwise.
JobFormat ReadFormatFor(const MemoryJob& job);

// avrdude's name of a memory ("flash", "lfuse", ...).
std::string_view JobMemoryName(JobMemory memory);
// One byte memory: the fuse bytes and the lock byte.
bool IsSingleByte(JobMemory memory);

// The avrdude switches around the -U operations.
struct MemoryJobOptions {
    std::vector<MemoryJob> jobs;
    bool erase = false;      // -e: erase the chip first
    bool noAutoErase = false;  // -D: no erase before a Flash write
    bool noVerify = false;     // -V: no verify after each write
    std::vector<std::string> notes;  // what was accepted but has no effect here
};

// Takes one avrdude switch ('U', 'e', 'D', 'V', 'c', 'B') with its value
// (empty for e/D/V) into `options`. False with `error` for a bad -U operand
// or a switch this parser does not know.
bool TakeMemoryJobSwitch(char option, std::string_view value, MemoryJobOptions& options,
                         std::string& error);

// The values of a read, as text in the h, d, o or b format: one line,
// comma-separated (as avrdude writes them).
std::string FormatValues(const std::vector<uint8_t>& bytes, JobFormat format);

}  // namespace zelko::cli
