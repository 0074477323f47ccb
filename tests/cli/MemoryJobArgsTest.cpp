// SPDX-License-Identifier: GPL-3.0-or-later
// avrdude's -U operands and switches, as makefiles written for it pass them.
#include <gtest/gtest.h>

#include "cli/MemoryJobArgs.h"

namespace zelko::cli {
namespace {

// Each operand is split into memory, action, file and format, and an immediate (m) operand yields
// byte values and an empty file. Worked values: "217" is decimal 217 = 0xD9, "077" is octal 63,
// "0b11111101" is 0xFD, and "0377" is octal 255 = 0xFF. So hex, decimal, octal and binary
// spellings are all accepted.
TEST(MemoryJobArgs, OperandsAsAvrdudeWritesThem)
{
    struct Case {
        const char* operand;
        JobMemory memory;
        JobAction action;
        const char* file;
        JobFormat format;
        // Expected bytes for m operands only; every other case expects this to stay empty.
        std::vector<uint8_t> values;
    };
    // Both an omitted format field and 'a' give Auto. The eeprom case shows that commas, spaces,
    // or a comma followed by a space all separate values.
    const Case cases[] = {
        {"flash:w:app.hex", JobMemory::Flash, JobAction::Write, "app.hex", JobFormat::Auto, {}},
        {"flash:w:app.hex:i", JobMemory::Flash, JobAction::Write, "app.hex", JobFormat::IntelHex, {}},
        {"eeprom:w:cal.eep:a", JobMemory::Eeprom, JobAction::Write, "cal.eep", JobFormat::Auto, {}},
        {"flash:r:dump.bin:r", JobMemory::Flash, JobAction::Read, "dump.bin", JobFormat::Raw, {}},
        {"flash:v:app.hex:i", JobMemory::Flash, JobAction::Verify, "app.hex", JobFormat::IntelHex, {}},
        {"lfuse:w:0xE2:m", JobMemory::LowFuse, JobAction::Write, "", JobFormat::Immediate, {0xE2}},
        {"hfuse:w:217:m", JobMemory::HighFuse, JobAction::Write, "", JobFormat::Immediate, {0xD9}},
        {"efuse:v:0b11111101:m", JobMemory::ExtendedFuse, JobAction::Verify, "",
         JobFormat::Immediate, {0xFD}},
        {"lock:w:0xFC:m", JobMemory::Lock, JobAction::Write, "", JobFormat::Immediate, {0xFC}},
        {"lock:w:077:m", JobMemory::Lock, JobAction::Write, "", JobFormat::Immediate, {077}},
        {"eeprom:w:1,2, 0x10 0377:m", JobMemory::Eeprom, JobAction::Write, "",
         JobFormat::Immediate, {1, 2, 0x10, 0xFF}},
        {"signature:r:-:h", JobMemory::Signature, JobAction::Read, "-", JobFormat::Hex, {}},
        {"calibration:r:cal.txt:d", JobMemory::Calibration, JobAction::Read, "cal.txt",
         JobFormat::Decimal, {}},
        {"lfuse:r:-:b", JobMemory::LowFuse, JobAction::Read, "-", JobFormat::Binary, {}},
        // a file name with colons of its own; only a one-letter last field is a format
        {"flash:w:/tmp/a:b/c.hex:i", JobMemory::Flash, JobAction::Write, "/tmp/a:b/c.hex",
         JobFormat::IntelHex, {}},
        {"flash:w:/tmp/x:ab", JobMemory::Flash, JobAction::Write, "/tmp/x:ab", JobFormat::Auto, {}},
        // a bare file goes into Flash
        {"app.hex", JobMemory::Flash, JobAction::Write, "app.hex", JobFormat::Auto, {}},
    };
    // A fresh job and error for each operand, so nothing carries over from the previous case.
    for (const Case& c : cases) {
        MemoryJob job;
        std::string error;
        // ASSERT stops at the first operand that fails to parse, and the parser's error is
        // appended to the failure message.
        ASSERT_TRUE(ParseMemoryJob(c.operand, job, error)) << c.operand << ": " << error;
        EXPECT_EQ(job.memory, c.memory) << c.operand;
        EXPECT_EQ(job.action, c.action) << c.operand;
        EXPECT_EQ(job.file, c.file) << c.operand;
        EXPECT_EQ(job.format, c.format) << c.operand;
        EXPECT_EQ(job.values, c.values) << c.operand;
    }
}

// Each refused operand must return false with an error that contains the reason and starts with
// "-U " and the operand as typed.
TEST(MemoryJobArgs, MistakesAreRefusedWithTheReason)
{
    struct Case {
        const char* operand;
        // Matched as a substring anywhere in the error, not as the whole message.
        const char* reason;
    };
    // "0x1E2" is 482 and "-1" is negative, so both are out of a byte's range. The lfuse case
    // counts the two values given. An empty operand is read like a bare file with no name.
    const Case cases[] = {
        {"fuse:w:0xE2:m", "unknown memory 'fuse'"},
        {"usersig:r:x.bin:r", "unknown memory 'usersig'"},
        {"flash:x:app.hex", "unknown operation 'x'"},
        {"flash:write:app.hex", "unknown operation 'write'"},
        {"flash:w:app.hex:q", "unknown file format 'q'"},
        {"flash:w:app.srec:s", "format 's' is not supported"},
        {"flash:w:app.elf:e", "format 'e' is not supported"},
        {"flash:w:vals.txt:h", "format 'h' only writes values that were read"},
        {"lfuse:r:0xE2:m", "immediate values (m) can only be written or verified"},
        {"lfuse:w:0x1E2:m", "'0x1E2' is not a byte value"},
        {"lfuse:w:-1:m", "'-1' is not a byte value"},
        {"lfuse:w:0xZZ:m", "'0xZZ' is not a byte value"},
        {"lfuse:w:0xE2,0xD9:m", "lfuse takes one byte, not 2"},
        {"lock:w::m", "no values given"},
        {"signature:w:sig.bin:r", "the signature can only be read or verified"},
        {"calibration:w:0x5A:m", "the calibration can only be read or verified"},
        {"flash:r", "no file named"},
        {"flash:w::i", "no file named"},
        {"", "no file named"},
    };
    for (const Case& c : cases) {
        MemoryJob job;
        std::string error;
        EXPECT_FALSE(ParseMemoryJob(c.operand, job, error)) << c.operand;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.operand << ": " << error;
        // rfind with position 0 can only match at the start, so this is a starts-with check on "-U
        // <operand>".
        EXPECT_EQ(error.rfind(std::string("-U ") + c.operand, 0), 0u) << error;
    }
}

// Given format r is kept. With no format or 'a', .hex and .eep files read as IntelHex, case aside
// as DATA.EEP shows, and other files read as Raw. A fuse read to "-" defaults to Hex.
TEST(MemoryJobArgs, ReadFormatFollowsTheFileWhenNoneIsGiven)
{
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void and this lambda
    // returns a format.
    auto formatOf = [](const char* operand) {
        MemoryJob job;
        std::string error;
        EXPECT_TRUE(ParseMemoryJob(operand, job, error)) << error;
        return ReadFormatFor(job);
    };
    EXPECT_EQ(formatOf("flash:r:dump.hex"), JobFormat::IntelHex);
    EXPECT_EQ(formatOf("eeprom:r:DATA.EEP"), JobFormat::IntelHex);
    EXPECT_EQ(formatOf("flash:r:dump.bin"), JobFormat::Raw);
    EXPECT_EQ(formatOf("flash:r:dump.hex:a"), JobFormat::IntelHex);
    EXPECT_EQ(formatOf("flash:r:dump.hex:r"), JobFormat::Raw);
    EXPECT_EQ(formatOf("lfuse:r:-"), JobFormat::Hex);
}

// -e, -D and -V set flags. -c and -B are taken but only leave a note. Each -U appends a parsed
// job.
TEST(MemoryJobArgs, SwitchesAroundTheOperations)
{
    MemoryJobOptions o;
    std::string error;
    // Flag switches pass an empty value. ASSERT stops on the first switch that is refused.
    for (const auto& [opt, value] : std::vector<std::pair<char, std::string>>{
             {'e', ""}, {'D', ""}, {'V', ""}, {'c', "usbasp"}, {'B', "10"},
             {'U', "flash:w:a.hex:i"}, {'U', "lfuse:w:0xE2:m"}})
        ASSERT_TRUE(TakeMemoryJobSwitch(opt, value, o, error)) << opt << error;
    EXPECT_TRUE(o.erase);
    EXPECT_TRUE(o.noAutoErase);
    EXPECT_TRUE(o.noVerify);
    ASSERT_EQ(o.jobs.size(), 2u);
    EXPECT_EQ(o.jobs[0].memory, JobMemory::Flash);  // in the order given
    EXPECT_EQ(o.jobs[1].memory, JobMemory::LowFuse);
    // One note for each ignored switch, in the order the switches were taken.
    ASSERT_EQ(o.notes.size(), 2u);
    EXPECT_EQ(o.notes[0], "-c usbasp is accepted for avrdude's sake and ignored: the programmer "
                          "is always the ZI1 board on --port");
    EXPECT_NE(o.notes[1].find("-B 10 is accepted"), std::string::npos);

    // An unknown memory makes -U fail, and the job list keeps its two entries.
    EXPECT_FALSE(TakeMemoryJobSwitch('U', "nand:r:x:r", o, error));
    EXPECT_EQ(o.jobs.size(), 2u) << "a bad operand adds nothing";
    // An unknown switch letter is refused.
    EXPECT_FALSE(TakeMemoryJobSwitch('x', "", o, error));
}

// Values are joined by commas with no spaces. Hex is lowercase with two digits, and binary always
// has eight. Octal has a leading 0 except for zero itself, e.g. 0x95 = 149 = 0225. An empty list
// gives an empty string.
TEST(MemoryJobArgs, ValuesReadAsText)
{
    const std::vector<uint8_t> sig{0x1E, 0x95, 0x0F};
    EXPECT_EQ(FormatValues(sig, JobFormat::Hex), "0x1e,0x95,0x0f");
    EXPECT_EQ(FormatValues(sig, JobFormat::Decimal), "30,149,15");
    EXPECT_EQ(FormatValues(sig, JobFormat::Octal), "036,0225,017");
    EXPECT_EQ(FormatValues({0xE2, 0}, JobFormat::Binary), "0b11100010,0b00000000");
    EXPECT_EQ(FormatValues({0}, JobFormat::Octal), "0");
    EXPECT_EQ(FormatValues({}, JobFormat::Hex), "");
}

}  // namespace
}  // namespace zelko::cli
