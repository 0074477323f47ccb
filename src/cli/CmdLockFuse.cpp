// SPDX-License-Identifier: GPL-3.0-or-later
// zelko-cli fuses read | program | verify: the chip's lock, fuse and boot lock
// bits. `program` changes only what is named, starting from what the chip
// holds (or from the project with --project), and reads the chip back after.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliOptions.h"
#include "cli/CommandRecord.h"
#include "cli/LockFuseSteps.h"
#include "core/text/Messages.h"
#include "core/commands/Commands.h"
#include "core/devices/ClockSources.h"
#include "core/devices/DeviceTable.h"
#include "core/devices/LockFuseTable.h"
#include "core/lockfuse/LockFuse.h"
#include "core/lockfuse/LockFuseGuard.h"

namespace zelko::cli {
namespace {

bool IsFuseName(const char* n)
{
    return n && std::string(n) != "_EMPTY_" && *n;
}

// One change named on the command line.
struct Change {
    enum Kind { LockMode, LockByte, FuseByteValue, Fuse, BootLock } kind;
    int index = 0;  // the fuse or boot lock bit; the FuseByte
    int value = 0;
};

int ProgramChanges(const CliOptions& options, CliSession& session, const std::vector<Change>& changes);

// A number as written: 0x.. hexadecimal, 0b.. binary, otherwise decimal.
std::optional<long> ParseNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    int base = 10;
    std::string digits = text;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        digits = text.substr(2);
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) {
        base = 2;
        digits = text.substr(2);
    }
    char* end = nullptr;
    const long v = std::strtol(digits.c_str(), &end, base);
    if (digits.empty() || *end || v < 0)
        return std::nullopt;
    return v;
}

// Reads the STATE words: lock=0..3 (the lock mode), lock=0xHH (the lock byte),
// low|high|ext=0xHH (a whole fuse byte), NAME=1|0 (a fuse or boot lock bit,
// 1 = programmed). False after a message.
bool ParseChanges(const DeviceRecord& device, const std::vector<std::string>& words,
                  std::vector<Change>& changes)
{
    const LockFuseTable& t = LockFuseTableAt(device.lockFuseTableIndex);
    const bool avr = device.interfaceKind == kInterfaceAvr;
    for (const std::string& item : words) {
        const size_t eq = item.find('=');
        const std::string name = item.substr(0, eq);
        const std::string text = eq == std::string::npos ? "" : item.substr(eq + 1);
        const std::optional<long> value = ParseNumber(text);
        if (name.empty() || !value) {
            PrintError(Text(msg::BadFuseState, item.c_str()));
            return false;
        }
        const bool byteValue = text.size() > 2 && text[0] == '0' && std::isalpha(static_cast<unsigned char>(text[1]));
        if (SameText(name, "lock")) {
            if (byteValue && avr) {
                if (*value > 0xFF) {
                    PrintError(Text(msg::BadFuseByte, item.c_str()));
                    return false;
                }
                changes.push_back({Change::LockByte, 0, static_cast<int>(*value)});
                continue;
            }
            const int maxMode = avr ? 2 : 3;
            if (byteValue || *value > maxMode) {
                PrintError(Text(msg::BadLockMode, device.name, maxMode));
                return false;
            }
            changes.push_back({Change::LockMode, 0, static_cast<int>(*value)});
            continue;
        }
        struct ByteName {
            const char* name;
            FuseByte which;
            bool present;
        } const bytes[] = {
            {"low", FuseByte::Low, avr && t.fuseCount > 0},
            {"high", FuseByte::High, avr && t.high.present},
            {"ext", FuseByte::Extended, avr && t.extended.present},
        };
        bool found = false;
        for (const ByteName& b : bytes) {
            if (!SameText(name, b.name))
                continue;
            if (!b.present) {
                PrintError(Text(msg::NoSuchFuseByte, device.name, b.name));
                return false;
            }
            if (*value > 0xFF) {
                PrintError(Text(msg::BadFuseByte, item.c_str()));
                return false;
            }
            changes.push_back({Change::FuseByteValue, static_cast<int>(b.which), static_cast<int>(*value)});
            found = true;
        }
        if (found)
            continue;
        if (*value > 1 || byteValue) {
            PrintError(Text(msg::BadFuseBit, item.c_str()));
            return false;
        }
        for (int i = 0; i < t.fuseCount && !found; ++i) {
            const char* n = t.fuseNames[static_cast<size_t>(i)];
            if (IsFuseName(n) && SameText(name, n)) {
                changes.push_back({Change::Fuse, i, static_cast<int>(*value)});
                found = true;
            }
        }
        for (int j = 0; j < t.bootLockCount && !found; ++j) {
            if (SameText(name, t.bootLockNames[static_cast<size_t>(j)])) {
                changes.push_back({Change::BootLock, j, static_cast<int>(*value)});
                found = true;
            }
        }
        if (!found) {
            PrintError(Text(msg::NoSuchFuseBit, device.name, name.c_str()));
            return false;
        }
    }
    return true;
}

void ApplyChanges(const DeviceRecord& device, const std::vector<Change>& changes, LockFuseSettings& s)
{
    const LockFuseTable& t = LockFuseTableAt(device.lockFuseTableIndex);
    for (const Change& ch : changes) {
        switch (ch.kind) {
        case Change::LockMode:
            s.lockMode = ch.value;
            break;
        case Change::LockByte: {
            bool unrecognized = false;
            s.lockMode = DecodeAvrLockMode(t, static_cast<uint8_t>(ch.value), unrecognized);
            DecodeBootLocks(t, static_cast<uint8_t>(ch.value), s);
            break;
        }
        case Change::FuseByteValue: {
            // Only the bits of this byte: the decoder of a read settles every
            // fuse from the low byte, which would clear the others.
            const FuseByte which = static_cast<FuseByte>(ch.index);
            for (int i = 0; i < std::min(t.fuseCount, 32); ++i) {
                const int32_t position = which == FuseByte::Low    ? t.lowReadBits[static_cast<size_t>(i)]
                                         : which == FuseByte::High ? t.high.readBits[static_cast<size_t>(i)]
                                                                   : t.extended.readBits[static_cast<size_t>(i)];
                if (position >= 0 && position <= 7)
                    s.fuses[static_cast<size_t>(i)] = ((ch.value >> position) & 1) == 0 ? 1 : 0;
            }
            break;
        }
        case Change::Fuse:
            s.fuses[static_cast<size_t>(ch.index)] = static_cast<uint8_t>(ch.value);
            break;
        case Change::BootLock:
            s.bootLocks[static_cast<size_t>(ch.index)] = static_cast<uint8_t>(ch.value);
            break;
        }
    }
}

// "low 0xE1, high 0xD9, lock 0xFF" for an AVR; the lock mode for the others.
std::string BytesText(const DeviceRecord& device, const LockFuseSettings& s)
{
    const LockFuseTable& t = LockFuseTableAt(device.lockFuseTableIndex);
    if (device.interfaceKind != kInterfaceAvr)
        return Text(msg::LockModeShort, s.lockMode);
    std::string text;
    auto add = [&](const char* name, uint8_t value) {
        text += (text.empty() ? "" : ", ") + FormatText("%s 0x%02X", name, value);
    };
    if (t.fuseCount > 0)
        add("low", FillFuseWriteInstruction(t, FuseByte::Low, s)[3]);
    if (t.high.present)
        add("high", FillFuseWriteInstruction(t, FuseByte::High, s)[3]);
    if (t.extended.present)
        add("ext", FillFuseWriteInstruction(t, FuseByte::Extended, s)[3]);
    add("lock", AvrLockWriteInstruction(t, s)[3]);
    return text;
}

// The lock mode names are written for controls, where "&&" stands for one "&".
std::string WithoutMnemonics(std::string text)
{
    for (size_t k = text.find("&&"); k != std::string::npos; k = text.find("&&", k + 1))
        text.erase(k, 1);
    return text;
}

void PrintSettings(const DeviceRecord& device, const LockFuseSettings& s)
{
    const LockFuseTable& t = LockFuseTableAt(device.lockFuseTableIndex);
    const std::string mode = WithoutMnemonics(LockModeName(device.interfaceKind, s.lockMode));
    PrintData(Text(msg::LockModeLine, s.lockMode, mode.c_str()));
    auto bit = [&](const char* name, bool programmed) {
        PrintData(FormatText("  %-16s %s", name, Translate(programmed ? msg::Programmed : msg::Unprogrammed)));
    };
    const bool avr = device.interfaceKind == kInterfaceAvr;
    if (avr)
        PrintData(FormatText("%s: 0x%02X", Translate(msg::LockByteName), AvrLockWriteInstruction(t, s)[3]));
    for (int j = 0; j < t.bootLockCount; ++j)
        bit(t.bootLockNames[static_cast<size_t>(j)], s.bootLocks[static_cast<size_t>(j)] != 0);
    struct ByteGroup {
        int name;
        FuseByte which;
        const std::array<BitPlace, 32>* bits;
        bool present;
    } const groups[] = {
        {msg::LowByteName, FuseByte::Low, &t.lowWriteBits, t.fuseCount > 0},
        {msg::HighByteName, FuseByte::High, &t.high.writeBits, t.high.present},
        {msg::ExtByteName, FuseByte::Extended, &t.extended.writeBits, t.extended.present},
    };
    std::vector<bool> shown(32, false);
    for (const ByteGroup& g : groups) {
        if (!g.present || !avr)
            continue;
        PrintData(FormatText("%s: 0x%02X", Translate(g.name), FillFuseWriteInstruction(t, g.which, s)[3]));
        for (int i = 0; i < t.fuseCount; ++i) {
            const char* n = t.fuseNames[static_cast<size_t>(i)];
            if (IsFuseName(n) && (*g.bits)[static_cast<size_t>(i)].used() && !shown[i]) {
                bit(n, s.fuses[static_cast<size_t>(i)] != 0);
                shown[i] = true;
            }
        }
    }
    // Bits no byte above carries (the AT89S8253's fuses).
    for (int i = 0; i < t.fuseCount; ++i) {
        const char* n = t.fuseNames[static_cast<size_t>(i)];
        if (IsFuseName(n) && !shown[i])
            bit(n, s.fuses[static_cast<size_t>(i)] != 0);
    }
}

// Whether a read, write or verify of the bits went through; a chip whose
// bits cannot be read is reported with the device's name.
bool BitsCommandDone(const Commands& c, const Result& r)
{
    if (r.outcome == CommandOutcome::Unreadable)
        PrintError(Text(msg::FusesNotReadable, c.Bench().SelectedDevice().name));
    switch (r.outcome) {
    case CommandOutcome::Done: return true;
    case CommandOutcome::Differs: NoteFailure(FailureClass::Verify); break;
    case CommandOutcome::Cancelled:
        // No to the question about another chip is the wrong chip's failure.
        NoteFailure(r.failure == FailureClass::WrongChip ? FailureClass::WrongChip : FailureClass::Cancelled);
        break;
    case CommandOutcome::Locked: NoteFailure(FailureClass::LockedChip); break;
    case CommandOutcome::Unreadable: NoteFailure(FailureClass::Other); break;
    default:
        NoteFailure(r.failure != FailureClass::None ? r.failure : FailureClass::Other);
        break;
    }
    return false;
}

// The bytes of the bits as avrdude names them (lfuse, hfuse, efuse, lock),
// noted for the command's record; an AVR's only.
void NoteBytes(const DeviceRecord& device, const LockFuseSettings& s)
{
    for (const auto& [name, value] : FuseBytesOf(device, s))
        NoteFuse(name, value);
}

// Reads the chip's bits; false after a message when they cannot be read.
// With --force the user has accepted another chip than the selected device.
bool ReadChip(Commands& c, CliUi& ui, LockFuseSettings& s, bool lockedChipExpected = false,
              bool force = false)
{
    ui.talkingToBoard = true;
    const Result read = c.LockFuse().Read(
        s, {.lockedChipExpected = lockedChipExpected, .otherChip = force ? OtherChip::Accept : OtherChip::Ask});
    ui.talkingToBoard = false;
    if (!BitsCommandDone(c, read))
        return false;
    NoteBytes(c.Bench().SelectedDevice(), s);
    return true;
}

// The consent --unsafe-fuses gives the guard: none without it, nobody being
// asked on a command line.
GuardConsent ConsentOf(const CliOptions& options)
{
    return options.unsafeFuses ? GuardConsent::Given : GuardConsent::Refuse;
}

// Prints what the guard found: the warnings, and for a change that needed
// consent either one error line ending in `refusedTail` (refused) or a
// warning that it is written anyway. The lines begin with `who`. True when
// the change was not refused. `refusal`, when given, gets the refusal's text.
bool PrintGuardFindings(const CliOptions& options, const std::vector<GuardFinding>& findings,
                        const std::string& who, int refusedTail, std::string* refusal = nullptr)
{
    if (NeedsConsent(findings)) {
        const std::string risks = Text(msg::FusesRisky, who.c_str(),
                                         FindingsOneLine(findings, GuardFinding::Kind::Refuse).c_str());
        if (ConsentOf(options) == GuardConsent::Refuse) {
            const std::string text = risks + " " + Translate(refusedTail);
            PrintError(text);
            if (refusal)
                *refusal = text;
            return false;
        }
        PrintWarning(risks + " " + Translate(msg::FusesWrittenAnyway));
    }
    for (const GuardFinding& f : findings)
        if (f.kind == GuardFinding::Kind::Warn)
            PrintWarning(Text(msg::FusesGuardWarning, who.c_str(), f.text.c_str()));
    return true;
}

int FusesCommand(CliOptions& options, const std::vector<std::string>& args)
{
    if (args.empty() || (args[0] != "read" && args[0] != "program" && args[0] != "verify"))
        return UsageError("fuses", Text(msg::BadArguments, "fuses"));
    const std::string what = args[0];
    const std::vector<std::string> words(args.begin() + 1, args.end());
    if (what == "read" && !words.empty())
        return UsageError("fuses", Text(msg::BadArguments, "fuses"));

    CliSession session(options);
    CliUi& ui = session.ui;
    Commands& c = session.c;
    if (const int status = PrepareSession(options, session); status != kExitOk)
        return status;
    const DeviceRecord& device = c.Bench().SelectedDevice();
    if (device.lockFuseTableIndex < 0) {
        PrintError(Text(msg::NoFuses, device.name));
        return kExitFailed;
    }
    const LockFuseTable& t = LockFuseTableAt(device.lockFuseTableIndex);
    std::vector<Change> changes;
    if (!ParseChanges(device, words, changes))
        return kExitUsage;

    if (what == "read") {
        LockFuseSettings s;
        if (!ReadChip(c, ui, s))
            return kExitFailed;
        PrintSettings(device, s);
        if (const ClockSelection clock = SelectedClock(device, s); clock.hasClockFuses())
            PrintData(clock.line());
        return kExitOk;
    }

    if (what == "verify") {
        // Named bits without a project: those bits only, every other bit as
        // the chip holds it.
        if (!options.project && !changes.empty()) {
            LockFuseSettings named;
            ApplyChanges(device, changes, named);
            ui.talkingToBoard = true;
            const Result verify = c.LockFuse().VerifyNamed(
                [&](LockFuseSettings& s) { ApplyChanges(device, changes, s); }, named.lockMode != 0);
            return BitsCommandDone(c, verify) ? kExitOk : kExitFailed;
        }
        // The states to compare: the project's, or all unprogrammed with the
        // device's recommendations; then the command line's.
        LockFuseSettings s;
        if (options.project)
            s = c.Bench().Project().LockFuse;
        else
            ApplyRecommendedPresets(t, s);
        ApplyChanges(device, changes, s);
        ui.talkingToBoard = true;
        const Result verify = c.LockFuse().Verify(s);
        return BitsCommandDone(c, verify) ? kExitOk : kExitFailed;
    }

    return ProgramChanges(options, session, changes);
}

}  // namespace

int ProgramLockFuseWords(const CliOptions& options, CliSession& session, const std::vector<std::string>& words)
{
    const DeviceRecord& device = session.c.Bench().SelectedDevice();
    if (device.lockFuseTableIndex < 0) {
        PrintError(Text(msg::NoFuses, device.name));
        return kExitFailed;
    }
    std::vector<Change> changes;
    if (!ParseChanges(device, words, changes))
        return kExitUsage;
    return ProgramChanges(options, session, changes);
}

bool ReadLockFuseBytes(const CliOptions& options, CliSession& session,
                       std::vector<std::pair<std::string, int>>& bytes)
{
    const DeviceRecord& device = session.c.Bench().SelectedDevice();
    if (device.lockFuseTableIndex < 0) {
        PrintError(Text(msg::NoFuses, device.name));
        return false;
    }
    if (!LockFuseTableAt(device.lockFuseTableIndex).lockReadable) {
        PrintError(Text(msg::FusesNotReadable, device.name));
        return false;
    }
    LockFuseSettings s;
    if (!ReadChip(session.c, session.ui, s, true, options.force))
        return false;
    bytes = FuseBytesOf(device, s);
    return true;
}

std::vector<std::pair<std::string, int>> FuseBytesOf(const DeviceRecord& device, const LockFuseSettings& s)
{
    std::vector<std::pair<std::string, int>> bytes;
    if (device.interfaceKind != kInterfaceAvr || device.lockFuseTableIndex < 0)
        return bytes;
    const LockFuseTable& t = LockFuseTableAt(device.lockFuseTableIndex);
    if (t.fuseCount > 0)
        bytes.emplace_back("lfuse", FillFuseWriteInstruction(t, FuseByte::Low, s)[3]);
    if (t.high.present)
        bytes.emplace_back("hfuse", FillFuseWriteInstruction(t, FuseByte::High, s)[3]);
    if (t.extended.present)
        bytes.emplace_back("efuse", FillFuseWriteInstruction(t, FuseByte::Extended, s)[3]);
    bytes.emplace_back("lock", AvrLockWriteInstruction(t, s)[3]);
    return bytes;
}

namespace {

int ProgramChanges(const CliOptions& options, CliSession& session, const std::vector<Change>& changes)
{
    CliUi& ui = session.ui;
    Commands& c = session.c;
    const DeviceRecord& device = c.Bench().SelectedDevice();
    const LockFuseTable& t = LockFuseTableAt(device.lockFuseTableIndex);
    if (const int status = CheckChipBeforeWrite(options, c, ui, false); status != kExitOk)
        return status;
    // --force has answered the question about another chip already.
    LockFuseSettings chip;
    const bool fromProject = options.project.has_value();
    const bool chipRead = t.lockReadable && ReadChip(c, ui, chip, false, options.force);
    if (!fromProject && !chipRead) {
        if (t.lockReadable)
            return kExitFailed;  // reported
        PrintError(Text(msg::FusesNeedProject, device.name));
        return kExitFailed;
    }
    LockFuseSettings s = fromProject ? c.Bench().Project().LockFuse : chip;
    ApplyChanges(device, changes, s);
    s.readable = chip.readable;
    if (chipRead && s == chip) {
        PrintStatus(Text(msg::FusesUnchanged, device.name, BytesText(device, s).c_str()));
        return kExitOk;
    }

    // The guard judges the change against the chip as read just now.
    ui.talkingToBoard = true;
    LockFuseProgramReport report;
    const Result written = c.LockFuse().Program({.settings = s,
                                                 .current = chipRead ? std::optional(chip) : std::nullopt,
                                                 .consent = ConsentOf(options),
                                                 .quiet = false},
                                                &report);
    ui.talkingToBoard = false;
    if (!PrintGuardFindings(options, report.findings, device.name, msg::UnsafeFusesToProgram))
        return kExitFailed;
    if (!BitsCommandDone(c, written))
        return kExitFailed;
    NoteBytes(device, s);

    if (!t.lockReadable) {
        PrintStatus(Text(msg::FusesProgrammedUnread, device.name, BytesText(device, s).c_str()));
        return kExitOk;
    }
    // A chip locked just now may answer 00 01 02: it is the chip asked for,
    // and its lock byte says whether the lock took. With --force the read
    // back takes the chip that was just written, as the write did.
    LockFuseSettings back;
    if (!ReadChip(c, ui, back, s.lockMode != 0, options.force))
        return kExitFailed;
    if (!(back == s)) {
        NoteFailure(FailureClass::Verify);
        PrintError(Text(msg::FusesReadBackDiffers, PortDescription(c).c_str(),
                        WithoutMnemonics(LockFuseDifferenceText(device, s, back)).c_str()));
        return kExitFailed;
    }
    PrintStatus(Text(msg::FusesProgrammed, device.name, BytesText(device, s).c_str()));
    return kExitOk;
}

}  // namespace

void SetFuseGuard(const CliOptions& options, CliUi& ui, const std::string& device, AutoProgramRequest& request)
{
    request.fuseConsent = ConsentOf(options);
    request.fuseRefusalTail = msg::UnsafeFusesToRun;
    request.fuseFindings = [&options, &ui, device](const std::vector<GuardFinding>& findings) {
        std::string refusal;
        PrintGuardFindings(options, findings, ui.linePrefix + device, msg::UnsafeFusesToRun, &refusal);
        // The run ends with the same words as its verdict: printed once, here.
        if (!refusal.empty())
            ui.lastError = Text(msg::FusesRisky, device.c_str(),
                                FindingsOneLine(findings, GuardFinding::Kind::Refuse).c_str()) +
                           " " + Translate(msg::UnsafeFusesToRun);
    };
}

namespace {

const CliCommandRegistrar kFuses("fuses", msg::SummaryFuses, msg::HelpFuses, FusesCommand);

}  // namespace
}  // namespace zelko::cli
