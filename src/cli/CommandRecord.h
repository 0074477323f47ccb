// SPDX-License-Identifier: GPL-3.0-or-later
// What one command did, gathered as it runs: the class of its failure, which
// gives the exit status, and the figures of its --json object. Each thread
// keeps its own record, so the boards of a gang run each have theirs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/commands/Result.h"

namespace zelko::cli {

struct CommandRecord {
    // The first failure the command stopped at; None while it goes well.
    FailureClass failure = FailureClass::None;
    std::string chip;  // the device the command worked on
    std::optional<std::array<int, 3>> signature;
    long long bytesWritten = 0;
    long long bytesVerified = 0;
    std::vector<VerifyMismatch> mismatches;  // the first few
    int mismatchCount = 0;
    // Lock and fuse bytes read or written, by avrdude's names (lfuse, hfuse,
    // efuse, lock) in the order they came.
    std::vector<std::pair<std::string, int>> fuses;
    std::string serial;  // the serial number the chip was given
    std::string port;
    // The last error line and the last status line printed.
    std::string lastError;
    std::string lastStatus;
};

// This thread's record.
CommandRecord& Record();
// Starts this thread's record afresh (a gang board's worker).
void ResetRecord();

// Notes why the command failed; the first class noted stays.
void NoteFailure(FailureClass failure);
// Takes a command's result into the record: its figures, and its failure
// when it did not succeed.
void NoteResult(const Result& result);
// Records a fuse or lock byte (replacing one of the same name).
void NoteFuse(const std::string& name, int value);

// The exit status of a failure class.
int ExitStatusOf(FailureClass failure);
// The exit status a command's handler returned, made precise: a plain
// failure gets the class of what stopped it (7 after a stop signal).
int RefineExitStatus(int status);
// "done", "failed", "usage", "no-board", "wrong-chip", "verify-failed",
// "file", "cancelled": the outcome of an exit status, as --json names it.
const char* OutcomeOfExitStatus(int status);

// The --json object of a command (one line, no line break at its end). The
// keys never change with the language; `message` is the text the user read.
std::string JsonObject(const CommandRecord& record, int exitStatus, long long durationMs);

// Whether --json was given: standard output then carries only the JSON
// objects, every other line goes to standard error.
void SetJsonOutput(bool on);
bool JsonOutput();
// The command printed its JSON objects itself (one per board, or per chip
// of a station), from whichever thread: no object for the whole command.
void NoteJsonPrinted();
bool JsonPrinted();

}  // namespace zelko::cli
