// SPDX-License-Identifier: GPL-3.0-or-later
// zelko-cli -U memory:op:file[:format] ...: avrdude's memory operations, run
// in the order given over one board session. Every file is checked before the
// board is touched; the chip is identified once; an erase comes first (-e, or
// before a Flash write unless -D); each write is verified unless -V; the
// first step that fails ends the job.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliOptions.h"
#include "cli/CommandRecord.h"
#include "cli/LockFuseSteps.h"
#include "cli/MemoryJobArgs.h"
#include "cli/MemorySteps.h"
#include "core/commands/Commands.h"
#include "core/storage/FileWrite.h"
#include "core/buffers/ImageFile.h"
#include "core/text/MessageIdsCli.h"
#include "core/text/Messages.h"

namespace zelko::cli {
namespace {

bool IsImage(JobMemory m)
{
    return m == JobMemory::Flash || m == JobMemory::Eeprom;
}

// The `fuses program` word of a one-byte memory ("low", "high", "ext", "lock").
const char* FuseWord(JobMemory m)
{
    switch (m) {
    case JobMemory::LowFuse: return "low";
    case JobMemory::HighFuse: return "high";
    case JobMemory::ExtendedFuse: return "ext";
    default: return "lock";
    }
}

// What a job names in its messages: the file, or the values.
std::string Source(const MemoryJob& job)
{
    return job.format == JobFormat::Immediate ? FormatValues(job.values, JobFormat::Hex) : job.file;
}

// The job's own text: "-U flash:w:app.hex".
std::string Named(const MemoryJob& job)
{
    const char* op = job.action == JobAction::Read ? "r" : job.action == JobAction::Write ? "w" : "v";
    return "-U " + std::string(JobMemoryName(job.memory)) + ":" + op + ":" + Source(job);
}

// Writes what a read gives to its file or to standard output, in its format.
bool WriteOutput(const MemoryJob& job, const std::vector<uint8_t>& bytes)
{
    const JobFormat format = ReadFormatFor(job);
    std::string out;
    if (format == JobFormat::IntelHex)
        WriteIntelHex(bytes.data(), bytes.size(), out);
    else if (format == JobFormat::Raw)
        out.assign(bytes.begin(), bytes.end());
    else
        out = FormatValues(bytes, format) + "\n";
    if (job.file == "-") {
        if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
            NoteFailure(FailureClass::File);
            PrintError(Translate(msg::CannotWriteOutput));
            return false;
        }
        return true;
    }
    FileReplacement file;
    if (!file.Open(job.file) || !file.Write(out) || !file.Commit()) {
        NoteFailure(FailureClass::File);
        PrintError(Text(msg::CannotWriteFile, job.file.c_str(), SystemErrorText(errno).c_str()));
        return false;
    }
    return true;
}

// Puts what a Flash or EEPROM write or verify needs into the memory's buffer:
// the image file, or the values given on the command line, from address 0.
bool LoadJobImage(CliSession& s, const MemoryJob& job)
{
    const bool eeprom = job.memory == JobMemory::Eeprom;
    if (job.format != JobFormat::Immediate)
        return LoadImageArgument(s, {eeprom, job.file});
    MemoryBuffer& buffer = s.c.Bench().Buffer(eeprom);
    buffer.CloseBuffer();
    buffer.SetContents(job.values, Loaded);
    if (!eeprom)
        buffer.PadToWord();
    buffer.ClearModified();
    return true;
}

// The bytes a one-byte memory is written or compared with: the immediate
// value, or the one byte of its file.
bool JobBytes(CliSession& s, const MemoryJob& job, std::vector<uint8_t>& bytes)
{
    if (job.format == JobFormat::Immediate) {
        bytes = job.values;
        return true;
    }
    if (!CheckReadableFile(job.file))
        return false;
    MemoryBuffer buffer = s.c.Bench().LooseBuffer();  // never padded: the file's bytes as they are
    if (s.c.Files().LoadImageFile(buffer, job.file) != FileCommands::LoadOutcome::Read) {
        NoteFailure(FailureClass::File);
        return false;
    }
    bytes.assign(buffer.Bytes().begin(), buffer.Bytes().end());
    if (IsSingleByte(job.memory) && bytes.size() != 1) {
        NoteFailure(FailureClass::File);
        PrintError(Text(msg::JobOneByte, Named(job).c_str(), std::string(JobMemoryName(job.memory)).c_str(),
                        static_cast<int>(bytes.size())));
        return false;
    }
    return true;
}

// What the files say, checked before the board is asked anything: the images
// and values to write or compare can be read, the files to write can be
// written.
bool CheckFiles(CliSession& s, const std::vector<MemoryJob>& jobs)
{
    for (const MemoryJob& job : jobs) {
        if (job.action == JobAction::Read) {
            if (job.file != "-" && !CheckOutputPath(job.file))
                return false;
            continue;
        }
        if (job.format == JobFormat::Immediate)
            continue;
        if (IsImage(job.memory)) {
            if (!LoadImageArgument(s, {job.memory == JobMemory::Eeprom, job.file}))
                return false;
            continue;
        }
        std::vector<uint8_t> bytes;
        if (!JobBytes(s, job, bytes))
            return false;
    }
    return true;
}

// Reads a whole memory of the chip into its buffer.
bool ReadMemory(CliSession& s, bool eeprom)
{
    const DeviceRecord& d = s.c.Bench().SelectedDevice();
    if (eeprom && d.eepromSize <= 0) {
        PrintError(Text(msg::NoEeprom, d.name));
        return false;
    }
    s.ui.stageBytes = TransferBytes(s.c, eeprom, true);
    s.ui.talkingToBoard = true;
    const Result read = s.c.Memory().Read(eeprom);
    s.ui.talkingToBoard = false;
    NoteResult(read);
    return read.Done();
}

// The byte a fuse job reads or compares, from the chip.
bool ReadFuseByte(const CliOptions& options, CliSession& s, const MemoryJob& job, int& value)
{
    std::vector<std::pair<std::string, int>> bytes;
    if (!ReadLockFuseBytes(options, s, bytes))
        return false;
    for (const auto& [name, v] : bytes)
        if (name == JobMemoryName(job.memory)) {
            value = v;
            return true;
        }
    PrintError(Text(msg::NoSuchFuseByte, s.c.Bench().SelectedDevice().name, FuseWord(job.memory)));
    return false;
}

// The chip's bytes of a read-only memory: the signature, the calibration bytes.
bool ReadIdentity(CliSession& s, const MemoryJob& job, std::vector<uint8_t>& bytes)
{
    if (job.memory == JobMemory::Signature) {
        for (const int b : s.c.Session().State().lastSignature)
            bytes.push_back(static_cast<uint8_t>(b));
        return true;
    }
    const DeviceRecord& d = s.c.Bench().SelectedDevice();
    if (d.calibrationCount <= 0) {
        PrintError(Text(msg::NoCalibrationBytes, d.name));
        return false;
    }
    // The command shows the bytes in a box; here they are the job's data,
    // written in the job's format, and only a failure is told.
    s.ui.talkingToBoard = true;
    s.ui.silent = true;
    const Result read = s.c.Identify().ReadCalibration();
    s.ui.silent = false;
    s.ui.talkingToBoard = false;
    NoteResult(read);
    if (!read.Done()) {
        PrintError(PortDescription(s.c) + ": " + (read.text.empty() ? Translate(msg::ConnectionError) : read.text));
        return false;
    }
    bytes = read.bytes;
    return true;
}

// Compares what the chip holds with what the job expects; a difference is
// a failed verify, named with its first byte.
bool SameBytes(const MemoryJob& job, const std::vector<uint8_t>& chip, const std::vector<uint8_t>& expected)
{
    for (size_t i = 0; i < expected.size(); ++i) {
        const int actual = i < chip.size() ? chip[i] : -1;
        if (actual != expected[i]) {
            NoteFailure(FailureClass::Verify);
            Record().mismatches.push_back({static_cast<int>(i), expected[i], static_cast<uint8_t>(actual & 0xFF)});
            ++Record().mismatchCount;
            PrintError(Text(msg::JobValueDiffers, Named(job).c_str(), static_cast<unsigned>(i), actual & 0xFF,
                            static_cast<int>(expected[i])));
            return false;
        }
    }
    return true;
}

bool RunJob(const CliOptions& options, CliSession& s, const MemoryJob& job, const ProgramRequest* request)
{
    Commands& c = s.c;
    const bool eeprom = job.memory == JobMemory::Eeprom;
    if (IsImage(job.memory)) {
        switch (job.action) {
        case JobAction::Write:
            if (!LoadJobImage(s, job))
                return false;
            return ProgramAndVerify(options, s, *request, Source(job));
        case JobAction::Verify:
            if (!LoadJobImage(s, job))
                return false;
            return VerifyBuffer(c, s.ui, eeprom, Source(job));
        case JobAction::Read: {
            if (!ReadMemory(s, eeprom))
                return false;
            const MemoryBuffer& b = c.Bench().Buffer(eeprom);
            return WriteOutput(job, std::vector<uint8_t>(b.Bytes().begin(), b.Bytes().end()));
        }
        }
        return false;
    }
    if (job.memory == JobMemory::Signature || job.memory == JobMemory::Calibration) {
        std::vector<uint8_t> bytes;
        if (!ReadIdentity(s, job, bytes))
            return false;
        if (job.action == JobAction::Read)
            return WriteOutput(job, bytes);
        std::vector<uint8_t> expected;
        return JobBytes(s, job, expected) && SameBytes(job, bytes, expected);
    }
    // A fuse or the lock byte.
    std::vector<uint8_t> expected;
    if (job.action != JobAction::Read && !JobBytes(s, job, expected))
        return false;
    if (job.action == JobAction::Write) {
        // As `fuses program low=0xE2`: the guard judges the change against
        // what the chip holds, and the chip is read back after.
        char word[32];
        std::snprintf(word, sizeof word, "%s=0x%02X", FuseWord(job.memory), expected[0]);
        return ProgramLockFuseWords(options, s, {word}) == kExitOk;
    }
    int value = 0;
    if (!ReadFuseByte(options, s, job, value))
        return false;
    if (job.action == JobAction::Read)
        return WriteOutput(job, {static_cast<uint8_t>(value)});
    return SameBytes(job, {static_cast<uint8_t>(value)}, expected);
}

// Holds the board session for the whole job; the session ends with it.
class HeldSession {
public:
    explicit HeldSession(Commands& c) : c_(c) { c_.Session().HoldSession(c_.Bench().Port().baudIndex); }
    ~HeldSession()
    {
        if (!c_.Session().ReleaseSession())
            PrintWarning(Translate(msg::WarningIncorrectDisconnection));
    }
    HeldSession(const HeldSession&) = delete;
    HeldSession& operator=(const HeldSession&) = delete;

private:
    Commands& c_;
};

}  // namespace

int RunMemoryJobs(const CliOptions& options)
{
    const MemoryJobOptions& m = options.memoryJobs;
    // Standard output carries what the reads send there and nothing else,
    // as with avrdude: the job's status lines go to standard error.
    SendStatusToStandardError(true);
    for (const std::string& note : m.notes)
        PrintStatus(note);
    bool writes = m.erase;
    bool flashWrite = false;
    for (const MemoryJob& job : m.jobs) {
        writes = writes || job.action == JobAction::Write;
        flashWrite = flashWrite || (job.memory == JobMemory::Flash && job.action == JobAction::Write);
    }
    CliSession s(options);
    Commands& c = s.c;
    if (const int status = PrepareCommands(options, c); status != kExitOk)
        return status;
    if (!CheckFiles(s, m.jobs))
        return kExitFailed;

    HeldSession held(c);
    if (DeviceFromChip(options)) {
        if (const int status = SelectDeviceFromChip(c, s.ui); status != kExitOk)
            return status;
    }
    // avrdude erases before a Flash write unless -D; -e erases in any case.
    const bool erase = m.erase || (flashWrite && !options.noErase);
    ChipCheckNotes checked;
    if (writes) {
        if (const int status = CheckChipBeforeWrite(options, c, s.ui, erase, &checked); status != kExitOk)
            return status;
    } else if (const int status = CheckChipBeforeRead(c, s.ui); status != kExitOk) {
        return status;
    }
    const bool lockedBefore = erase && checked.locked;

    // The images longer than the chip are asked about before the erase: a No
    // must leave the chip as it was.
    std::vector<ProgramRequest> requests(m.jobs.size());
    for (size_t i = 0; i < m.jobs.size(); ++i) {
        const MemoryJob& job = m.jobs[i];
        if (!IsImage(job.memory) || job.action != JobAction::Write)
            continue;
        ProgramRequest& r = requests[i];
        r.eeprom = job.memory == JobMemory::Eeprom;
        r.checkSignature = false;  // checked above, with --force honoured
        if (!LoadJobImage(s, job) || !AskOversize(c, r.eeprom, r))
            return kExitFailed;
    }

    if (erase) {
        const int selected = c.Bench().DeviceIndex();
        if (!Erase(c, s.ui))
            return kExitFailed;
        if (lockedBefore)
            if (const int status = CheckChipOpenedByErase(options, c, selected); status != kExitOk)
                return status;
    }
    for (size_t i = 0; i < m.jobs.size(); ++i)
        if (!RunJob(options, s, m.jobs[i], &requests[i]))
            return kExitFailed;
    return kExitOk;
}

}  // namespace zelko::cli
