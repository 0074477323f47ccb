// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandRecord.h"

#include <atomic>
#include <cstdio>

#include "cli/CliCommands.h"
#include "core/app/StopSignals.h"

namespace zelko::cli {
namespace {

thread_local CommandRecord record;
std::atomic<bool> jsonOutput{false};

// A JSON string: the text between quotes, with what JSON requires escaped.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

}  // namespace

CommandRecord& Record()
{
    return record;
}

void ResetRecord()
{
    record = CommandRecord{};
}

void NoteFailure(FailureClass failure)
{
    if (record.failure == FailureClass::None)
        record.failure = failure;
}

void NoteResult(const Result& result)
{
    record.bytesWritten += result.bytesWritten;
    record.bytesVerified += result.bytesVerified;
    if (result.signature)
        record.signature = result.signature;
    if (result.mismatchCount > 0) {
        record.mismatches = result.mismatches;
        record.mismatchCount = result.mismatchCount;
    }
    if (!result.Done())
        NoteFailure(result.failure != FailureClass::None ? result.failure : FailureOf(result.outcome));
}

void NoteFuse(const std::string& name, int value)
{
    for (auto& [n, v] : record.fuses)
        if (n == name) {
            v = value;
            return;
        }
    record.fuses.emplace_back(name, value);
}

int ExitStatusOf(FailureClass failure)
{
    switch (failure) {
    case FailureClass::None: return kExitOk;
    case FailureClass::NoBoard: return kExitNoBoard;
    case FailureClass::WrongChip:
    case FailureClass::LockedChip: return kExitWrongChip;
    case FailureClass::Verify: return kExitVerify;
    case FailureClass::File: return kExitFile;
    case FailureClass::Cancelled: return kExitCancelled;
    case FailureClass::Other: return kExitFailed;
    }
    return kExitFailed;
}

int RefineExitStatus(int status)
{
    if (status != kExitFailed)
        return status;
    // A run stopped by Ctrl-C fails at whatever step it was in: it was cancelled.
    if (StopRequested())
        return kExitCancelled;
    const int refined = ExitStatusOf(record.failure);
    return refined == kExitOk ? kExitFailed : refined;
}

const char* OutcomeOfExitStatus(int status)
{
    switch (status) {
    case kExitOk: return "done";
    case kExitUsage: return "usage";
    case kExitNoBoard: return "no-board";
    case kExitWrongChip: return "wrong-chip";
    case kExitVerify: return "verify-failed";
    case kExitFile: return "file";
    case kExitCancelled: return "cancelled";
    default: return "failed";
    }
}

std::string JsonObject(const CommandRecord& r, int exitStatus, long long durationMs)
{
    std::string j = "{";
    auto key = [&](const char* name) {
        if (j.size() > 1)
            j += ",";
        j += Quoted(name) + ":";
    };
    key("outcome");
    j += Quoted(OutcomeOfExitStatus(exitStatus));
    key("exitCode");
    j += std::to_string(exitStatus);
    if (!r.port.empty()) {
        key("port");
        j += Quoted(r.port);
    }
    key("chip");
    j += r.chip.empty() ? "null" : Quoted(r.chip);
    key("signature");
    if (r.signature) {
        char text[16];
        std::snprintf(text, sizeof text, "%02X %02X %02X", (*r.signature)[0] & 0xFF, (*r.signature)[1] & 0xFF,
                      (*r.signature)[2] & 0xFF);
        j += Quoted(text);
    } else {
        j += "null";
    }
    key("bytesWritten");
    j += std::to_string(r.bytesWritten);
    key("bytesVerified");
    j += std::to_string(r.bytesVerified);
    key("mismatchCount");
    j += std::to_string(r.mismatchCount);
    key("mismatches");
    j += "[";
    for (size_t i = 0; i < r.mismatches.size(); ++i) {
        const VerifyMismatch& m = r.mismatches[i];
        j += (i ? "," : "") + std::string("{\"address\":") + std::to_string(m.address) +
             ",\"expected\":" + std::to_string(m.expected) + ",\"actual\":" + std::to_string(m.actual) + "}";
    }
    j += "]";
    key("fuses");
    j += "{";
    for (size_t i = 0; i < r.fuses.size(); ++i)
        j += (i ? "," : "") + Quoted(r.fuses[i].first) + ":" + std::to_string(r.fuses[i].second);
    j += "}";
    key("serial");
    j += r.serial.empty() ? "null" : Quoted(r.serial);
    key("durationMs");
    j += std::to_string(durationMs);
    key("message");
    const std::string& message = exitStatus != kExitOk && !r.lastError.empty() ? r.lastError : r.lastStatus;
    j += Quoted(message);
    return j + "}";
}

void SetJsonOutput(bool on)
{
    jsonOutput = on;
}

bool JsonOutput()
{
    return jsonOutput;
}

}  // namespace zelko::cli
