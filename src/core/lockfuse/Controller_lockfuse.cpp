// SPDX-License-Identifier: GPL-3.0-or-later
// Reading, programming and verifying the lock, fuse and boot lock bits. Every
// operation runs its own session at the base line speed: these few bytes gain
// nothing from a faster line, and a board left at 19200 bit/s is the safest
// state to end in.
#include <algorithm>

#include "core/app/Controller.h"
#include "core/text/Messages.h"
#include "core/link/Clock.h"
#include "core/lockfuse/FuseByteValue.h"
#include "core/lockfuse/LockFuse.h"

namespace zelko {
namespace {

constexpr int kLockWriteWaitMs = 40;
constexpr int kAt89sLevelWaitMs = 250;

bool IsAt89s8253(const DeviceRecord& d) { return d.interfaceKind == kInterfaceAt89s8253; }

// Opens the session at the base speed. A session that failed half-way may
// have left the port open; nothing more is sent on it, so it is closed here.
bool OpenSession(Controller& c)
{
    if (c.EnterSession(0))
        return true;
    c.session.serialPort.Close();
    return false;
}

}  // namespace

bool Controller::ReadLockFuse(LockFuseSettings& result, bool lockedChipExpected, OtherChip otherChip)
{
    LastOutcome = CommandOutcome::Failed;
    result = LockFuseSettings{};
    const DeviceRecord& dev = SelectedDevice();
    if (dev.lockFuseTableIndex < 0)
        return false;
    const LockFuseTable& t = LockFuseTableAt(dev.lockFuseTableIndex);
    const bool avr = dev.interfaceKind == kInterfaceAvr;

    // Reads the signature inside the open session; on a mismatch the user
    // decides. False (with the session closed and reported) ends the read.
    auto checkSignature = [&](WaitCursor& cursor, int readFailureMessage) {
        if (!session.ReadSignatureBytes()) {
            cursor.Restore();
            session.LeaveProgrammingMode();
            ReportMessage(Translate(readFailureMessage));
            return false;
        }
        const auto& sig = session.lastSignature;
        // A chip locked on purpose answers 00 01 02: that is the chip asked for.
        if (lockedChipExpected && IsLockedSignature(sig[0], sig[1], sig[2]))
            return true;
        auto goOn = [&] {
            return otherChip == OtherChip::Accept ||
                   (otherChip == OtherChip::Ask && Ask(Translate(msg::DeviceSignatureDoesNotMatch)));
        };
        if (!SignatureBelongsTo(dev, sig[0], sig[1], sig[2]) && !goOn()) {
            cursor.Restore();
            session.LeaveProgrammingMode();
            ShowStatus(Translate(msg::OperationCancelled));
            LastOutcome = CommandOutcome::Cancelled;
            return false;
        }
        return true;
    };

    if (!t.lockReadable) {
        if (avr) {
            ShowStatus(Translate(msg::VerifyingSignature));
            WaitCursor cursor(Ui());
            if (!OpenSession(*this))
                return false;
            if (!checkSignature(cursor, msg::ConnectionError))
                return false;
            cursor.Restore();
            if (!session.LeaveProgrammingMode())
                ReportMessage(Translate(msg::WarningIncorrectDisconnection));
        }
        ReportMessage(Translate(msg::NoReadLockFuseFunction));
        LastOutcome = CommandOutcome::Unreadable;
        return true;
    }

    result.readable = true;
    WaitCursor cursor(Ui());
    if (!OpenSession(*this))
        return false;

    auto connectionError = [&] {
        cursor.Restore();
        session.LeaveProgrammingMode();
        ReportMessage(Translate(msg::ConnectionError));
        return false;
    };
    // Sends a read instruction; negative when it could not be sent or no byte came.
    auto readByte = [&](const auto& instruction) {
        return session.ChipQuery(instruction[0], instruction[1], instruction[2]);
    };

    if (avr) {
        if (!checkSignature(cursor, msg::ConnectionErrorWhileReading))
            return false;
        const int lock = readByte(t.lockReadInstruction);
        if (lock < 0)
            return connectionError();
        bool unrecognized = false;
        result.lockMode = DecodeAvrLockMode(t, static_cast<uint8_t>(lock), unrecognized);
        if (unrecognized)
            ReportMessage(Translate(msg::UnrecognizedLockBitsRead));
        DecodeBootLocks(t, static_cast<uint8_t>(lock), result);

        if (t.fuseCount > 0) {
            const int low = readByte(t.lowReadInstruction);
            if (low < 0)
                return connectionError();
            DecodeFuseByte(t, FuseByte::Low, static_cast<uint8_t>(low), result);
            const std::pair<const FuseByteDescriptor*, FuseByte> upper[] = {
                {&t.high, FuseByte::High}, {&t.extended, FuseByte::Extended}};
            for (const auto& [desc, which] : upper) {
                if (!desc->present)
                    continue;
                const int value = readByte(desc->readInstruction);
                if (value < 0)
                    return connectionError();
                DecodeFuseByte(t, which, static_cast<uint8_t>(value), result);
            }
        }
    } else {
        const int lock = readByte(t.lockReadInstruction);
        if (lock < 0)
            return connectionError();
        result.lockMode = DecodeAt89sLockMode(IsAt89s8253(dev), static_cast<uint8_t>(lock));
        if (t.lowReadable) {
            const int fuses = readByte(t.lowReadInstruction);
            if (fuses < 0)
                return connectionError();
            DecodeFuseByte(t, FuseByte::Low, static_cast<uint8_t>(fuses), result);
        }
    }

    cursor.Restore();
    if (!session.LeaveProgrammingMode())
        ReportMessage(Translate(msg::WarningIncorrectDisconnection));
    LastOutcome = CommandOutcome::Done;
    return true;
}

LockFuseProgramOutcome ProgramLockFuseDetailed(Controller& c, const LockFuseSettings& settings,
                                               bool quiet)
{
    LockFuseProgramOutcome out;
    c.LastOutcome = CommandOutcome::Failed;
    const DeviceRecord& dev = c.SelectedDevice();
    if (dev.lockFuseTableIndex < 0) {
        out.errorReported = true;
        return out;
    }
    const LockFuseTable& t = LockFuseTableAt(dev.lockFuseTableIndex);
    LinkSession& session = c.session;
    WaitCursor cursor(c.Ui());

    auto error = [&](int id) {
        c.ReportMessage(Translate(id));
        out.errorReported = true;
    };
    auto closeSession = [&] {
        if (!session.LeaveProgrammingMode())
            c.ReportMessage(Translate(msg::WarningIncorrectDisconnection));
    };
    // Sends a write instruction and takes its one-byte reply, after `waitMs`.
    // 0 acknowledged, 1 not sent, 2 no or a wrong reply.
    auto write = [&](const std::array<uint8_t, 4>& instr, int waitMs) {
        const int reply = session.Instruction(instr, waitMs);
        if (reply == LinkSession::kNotSent)
            return 1;
        return reply == board::kAck ? 0 : 2;
    };

    if (c.comPort == 0) {
        c.ShowStatus(Translate(msg::SelectCOMPortClick));
        if (quiet)
            c.WriteQuietLog(std::string(Translate(msg::NoBoardSpecified)) + "\n");
        else
            c.ReportMessage(Translate(msg::NoBoardSpecified));
        out.errorReported = true;
    } else {
        if (!OpenSession(c))
            return out;

        if (dev.interfaceKind == kInterfaceAvr) {
            bool fuseFailed = false;
            // A byte that fails stops the rest: the lock bits are not written
            // on top of fuses in an unknown state.
            auto writeFuse = [&](FuseByte which) {
                const int r = write(FillFuseWriteInstruction(t, which, settings), 0);
                if (r == 0) {
                    (which == FuseByte::Low ? out.low : which == FuseByte::High ? out.high : out.ext) =
                        FuseByteValue(t, which, settings);
                    c.ShowStatus(Translate(msg::LockFuseBitsProgrammed));
                    return true;
                }
                error(r == 1 ? msg::ConnectionError : msg::ErrorProgrammingLockFuse);
                fuseFailed = true;
                return false;
            };
            if (t.fuseCount > 0 && writeFuse(FuseByte::Low)) {
                const std::pair<const FuseByteDescriptor*, FuseByte> upper[] = {
                    {&t.high, FuseByte::High}, {&t.extended, FuseByte::Extended}};
                for (const auto& [desc, which] : upper) {
                    if (!desc->present)
                        c.ShowStatus(Translate(msg::LockFuseBitsProgrammed));
                    else if (!writeFuse(which))
                        break;
                }
            }
            bool anyBootLock = false;
            for (int i = 0; i < std::min(t.bootLockCount, 4); ++i)
                anyBootLock = anyBootLock || settings.bootLocks[static_cast<size_t>(i)] == 1;
            if (!fuseFailed && (ClampLockMode(settings.lockMode) != 0 || anyBootLock)) {
                const std::array<uint8_t, 4> instr = AvrLockWriteInstruction(t, settings);
                const int r = write(instr, kLockWriteWaitMs);
                if (r == 0) {
                    // The byte that carries LB1 and LB2 (byte 3, or byte 1 on
                    // the AT86RF401).
                    const int at = t.lockWriteBits[0].used() ? t.lockWriteBits[0].byteIndex : 3;
                    out.lock = instr[static_cast<size_t>(std::clamp(at, 0, 3))];
                    c.ShowStatus(Translate(msg::LockFuseBitsProgrammed));
                } else
                    error(r == 1 ? msg::ConnectionError : msg::ErrorProgrammingLockFuse);
            }
            closeSession();
        } else if (IsAt89s8253(dev)) {
            const std::array<uint8_t, 4> lockInstr =
                At89s8253LockWriteInstruction(t, settings.lockMode);
            const int r = write(lockInstr, kLockWriteWaitMs);
            if (r != 0) {
                error(r == 1 ? msg::ConnectionError : msg::ErrorProgrammingLockFuse);
            } else {
                // As the chip reads it back: its three lock bits under five 1s.
                out.lock = static_cast<uint8_t>(0xF8 | (lockInstr[1] & 0x07));
                c.ShowStatus(Translate(msg::LockFuseBitsProgrammed));
                // The fuse byte is written whatever its states: the chip has no
                // way to leave it as it is.
                const int f = write(FillFuseWriteInstruction(t, FuseByte::Low, settings),
                                    kLockWriteWaitMs);
                if (f == 0) {
                    out.low = FuseByteValue(t, FuseByte::Low, settings);
                    c.ShowStatus(Translate(msg::LockFuseBitsProgrammed));
                } else {
                    error(f == 1 ? msg::ConnectionError : msg::ErrorProgrammingLockFuse);
                }
            }
            closeSession();
        } else {
            bool failed = false;
            const std::array<uint8_t, 4>& base = t.lockWriteInstruction;
            for (int level = 1; level <= ClampLockMode(settings.lockMode); ++level) {
                const std::array<uint8_t, 4> instr = {
                    base[0], static_cast<uint8_t>(base[1] | level), base[2], 0xFF};
                const int reply = session.Instruction(instr);
                if (reply == LinkSession::kNotSent) {
                    error(msg::ConnectionError);
                    failed = true;
                } else if (reply != board::kAck) {
                    failed = true;
                }
                SleepMs(kAt89sLevelWaitMs);
            }
            closeSession();
            if (failed) {
                error(msg::ErrorProgrammingLockFuse);
            } else {
                if (ClampLockMode(settings.lockMode) > 0)
                    out.lockMode = ClampLockMode(settings.lockMode);
                c.ShowStatus(Translate(msg::LockFuseBitsProgrammed));
            }
        }
    }

    cursor.Restore();
    if (!quiet && !out.errorReported)
        c.ReportMessage(Translate(msg::LockFuseBitsProgrammed));
    out.result = true;
    c.LastOutcome = out.errorReported ? CommandOutcome::Failed : CommandOutcome::Done;
    return out;
}

std::string WrittenBytesText(const LockFuseProgramOutcome& o)
{
    std::string fuses;
    const std::pair<const char*, const std::optional<uint8_t>*> bytes[] = {
        {"low", &o.low}, {"high", &o.high}, {"ext", &o.ext}};
    for (const auto& [name, value] : bytes)
        if (*value)
            fuses += FormatText(fuses.empty() ? "%s %02X" : " %s %02X", name, **value);
    std::string lock;
    if (o.lock)
        lock = FormatText("lock %02X", *o.lock);
    else if (o.lockMode >= 0)
        lock = Text(msg::LockMode, o.lockMode);
    if (fuses.empty() || lock.empty())
        return fuses + lock;
    return fuses + ", " + lock;
}

bool Controller::ProgramLockFuse(const LockFuseSettings& settings, bool quiet)
{
    return ProgramLockFuseDetailed(*this, settings, quiet).result;
}

namespace {

// Reads the chip for a verify; false when there is nothing to compare (the
// outcome and the report are left as they are).
bool ReadForVerify(Controller& c, LockFuseSettings& actual, bool lockedChipExpected)
{
    if (!c.ReadLockFuse(actual, lockedChipExpected))
        return false;  // its outcome stands
    if (!actual.readable) {
        // Nothing was read, so the all-zero record says nothing about the chip:
        // comparing it would call a chip "OK" that nobody looked at.
        c.ShowBox(Translate(msg::LockFuseBitsVerifyNo), Translate(msg::ProgramTitle), BoxIcon::Error);
        c.LastOutcome = CommandOutcome::Unreadable;
        return false;
    }
    return true;
}

}  // namespace

void Controller::VerifyNamedLockFuse(const std::function<void(LockFuseSettings&)>& named,
                                     bool lockedChipExpected)
{
    LockFuseSettings actual;
    if (!ReadForVerify(*this, actual, lockedChipExpected))
        return;
    LockFuseSettings expected = actual;
    named(expected);
    ReportLockFuseVerify(expected, actual);
}

void Controller::VerifyLockFuse(const LockFuseSettings& expected)
{
    LockFuseSettings actual;
    // Locked bits are what was asked for: the locked chip's signature is no surprise.
    if (!ReadForVerify(*this, actual, expected.lockMode != 0))
        return;
    ReportLockFuseVerify(expected, actual);
}

void Controller::ReportLockFuseVerify(const LockFuseSettings& expected, const LockFuseSettings& actual)
{
    const std::string diff = LockFuseDifferenceText(SelectedDevice(), expected, actual);
    if (diff.empty())
        ShowBox(Translate(msg::LockFuseBitsVerifyOK), Translate(msg::ProgramTitle), BoxIcon::Information);
    else
        ShowBox(diff, Translate(msg::ProgramTitle), BoxIcon::Error);
    LastOutcome = diff.empty() ? CommandOutcome::Done : CommandOutcome::Differs;
}

}  // namespace zelko
