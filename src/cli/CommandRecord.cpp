// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandRecord.h"

#include <atomic>
#include <cstdio>

#include "cli/CliCommands.h"
#include "core/app/StopSignals.h"

namespace zelko::cli {
namespace {

// Each thread has its own record. A gang board's worker fills its record through Record() and the
// Note functions without a lock. The two flags below are shared by all threads and are therefore
// atomic.
thread_local CommandRecord record;
std::atomic<bool> jsonOutput{false};
std::atomic<bool> jsonPrinted{false};

// The length of the well-formed UTF-8 sequence at `i`, 0 when there is none
// (a file name may hold any bytes; JSON holds Unicode text only).
size_t Utf8Length(const std::string& text, size_t i)
{
    // Reads each byte as unsigned so the range tests below compare 0x80..0xFF correctly, whether
    // char is signed or not.
    const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = at(i);
    size_t n = 0;
    // These bounds are the allowed range of the second byte. Only the lead bytes E0, ED, F0 and F4
    // narrow it, which rejects overlong forms, surrogates and values above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length test comes first and short-circuits, so no byte past the end is read. For
    // example, a lone 0xE2 at the end of the text gives 0.
    if (i + n > text.size() || at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (size_t k = 2; k < n; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF)
            return 0;
    return n;
}

// A JSON string: the text between quotes, with what JSON requires escaped;
// a byte that is not UTF-8 becomes U+FFFD.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            const size_t n = Utf8Length(text, i);
            if (n == 0) {
                // Only the lead byte is replaced. The loop then looks at the next byte afresh, so
                // "\xFF" followed by "A" becomes U+FFFD then "A".
                out += "\ufffd";
            } else {
                out.append(text, i, n);
                i += n - 1;
            }
            continue;
        }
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
    // Later notes are dropped, so the class stays that of the first step that failed, even when
    // later steps fail too.
    if (record.failure == FailureClass::None)
        record.failure = failure;
}

void NoteResult(const Result& result)
{
    // Byte counts add up over every result noted during the command. The signature and the
    // mismatch list are those of the last result that carried them.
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
    // This is a linear search by name. An update keeps the byte at its first position, so the JSON
    // object lists bytes in the order they were first noted.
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
    // Reached only for a value outside the listed enumerators.
    return kExitFailed;
}

int RefineExitStatus(int status)
{
    // Any specific status the handler chose itself stands; only the generic kExitFailed is
    // refined.
    if (status != kExitFailed)
        return status;
    // A run stopped by Ctrl-C fails at whatever step it was in: it was cancelled.
    if (StopRequested())
        return kExitCancelled;
    const int refined = ExitStatusOf(record.failure);
    // For example, a record whose failure is Verify turns kExitFailed into kExitVerify. A record
    // with no failure noted maps to kExitOk, which would hide the failure, so kExitFailed is kept.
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
    // kExitFailed and any status not listed both read "failed".
    default: return "failed";
    }
}

std::string JsonObject(const CommandRecord& r, int exitStatus, long long durationMs)
{
    std::string j = "{";
    auto key = [&](const char* name) {
        // A size above 1 means something already follows the opening brace, so every key except
        // the first gets a leading comma.
        if (j.size() > 1)
            j += ",";
        j += Quoted(name) + ":";
    };
    key("outcome");
    j += Quoted(OutcomeOfExitStatus(exitStatus));
    key("exitCode");
    j += std::to_string(exitStatus);
    key("port");
    // An empty string becomes JSON null rather than "".
    j += r.port.empty() ? "null" : Quoted(r.port);
    key("chip");
    j += r.chip.empty() ? "null" : Quoted(r.chip);
    key("signature");
    if (r.signature) {
        char text[16];
        // Each entry is masked to its low byte, so the text is three two-digit hex groups
        // separated by spaces. Those 8 characters plus the terminator fit in 16 bytes.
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
        // Address, expected and actual are written as decimal JSON numbers, not as quoted text.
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
    // On failure, the message is the last error line, or the last status line when no error was
    // printed. On success, it is always the last status line.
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

void NoteJsonPrinted()
{
    jsonPrinted = true;
}

bool JsonPrinted()
{
    return jsonPrinted;
}

}  // namespace zelko::cli
