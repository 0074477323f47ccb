// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>

#include "core/commands/LockFuseCommands.h"
#include "core/link/Clock.h"
#include "core/lockfuse/ChipCheck.h"
#include "core/lockfuse/FuseByteValue.h"
#include "core/text/Messages.h"

namespace zelko {
namespace {

// The wait, in ms, passed with the lock write and with both AT89S8253 writes before their reply is
// taken. AVR fuse writes pass 0.
constexpr int kLockWriteWaitMs = 40;
// The pause after each lock level on the other AT89S chips. It is taken even when that level
// failed.
constexpr int kAt89sLevelWaitMs = 250;

bool IsAt89s8253(const DeviceRecord& d) { return d.interfaceKind == kInterfaceAt89s8253; }

// Maps an outcome to a Result. Done becomes Success; any other outcome keeps both the outcome and
// the given failure class.
Result Ended(CommandOutcome outcome, FailureClass failure)
{
    return outcome == CommandOutcome::Done ? Result::Success() : Result::Failure(failure, outcome);
}

}  // namespace

// Opens the session at the base speed. A session that failed half-way may
// have left the port open; nothing more is sent on it, so it is closed here.
bool LockFuseCommands::OpenSession()
{
    // Index 0 picks the base speed. Tell has already reported the failure, so only the port is
    // closed here.
    if (reporter_.Messages().Tell(session_.EnterProgrammingMode(bench_.Port().port, 0, bench_.Session())))
        return true;
    session_.Port().Close();
    return false;
}

Result LockFuseCommands::Read(LockFuseSettings& bits, const LockFuseReadRequest& request)
{
    // Cleared first, so no values from an earlier read survive any return path. With no lock/fuse
    // table the read fails without a message.
    bits = LockFuseSettings{};
    const DeviceRecord& dev = bench_.SelectedDevice();
    if (dev.lockFuseTableIndex < 0)
        return Result::Failure(FailureClass::Other);
    const LockFuseTable& t = LockFuseTableAt(dev.lockFuseTableIndex);
    const bool avr = dev.interfaceKind == kInterfaceAvr;
    Result result = Result::Failure(FailureClass::Other);

    // Reads the signature inside the open session; on a mismatch the request
    // decides. False (with the session closed and reported) ends the read.
    auto checkSignature = [&](WaitCursor& cursor, MessageId<0> readFailure) {
        if (!session_.ReadSignatureBytes()) {
            cursor.Restore();
            session_.LeaveProgrammingMode();
            reporter_.Message(Translate(readFailure));
            return false;
        }
        const auto& sig = session_.State().lastSignature;
        result.signature = sig;
        // A chip locked on purpose answers 00 01 02: that is the chip asked for.
        const ChipFit fit = JudgeChip(dev, sig);
        // The chip is accepted when it matches, when it reads as locked and a locked chip was
        // asked for, under Accept, or when the user answers Yes under Ask. Any other case leaves
        // the session, ending with WrongChip either way: a Failure under Refuse, or a Cancel after
        // a No.
        if (fit == ChipFit::Matches || (request.lockedChipExpected && fit == ChipFit::Locked))
            return true;
        if (request.otherChip == OtherChip::Accept)
            return true;
        if (request.otherChip == OtherChip::Ask && reporter_.Ask(Translate(msg::DeviceSignatureDoesNotMatch)))
            return true;
        cursor.Restore();
        session_.LeaveProgrammingMode();
        if (request.otherChip == OtherChip::Refuse) {
            result.failure = FailureClass::WrongChip;
            reporter_.Say(result, Shown::Status, msg::AutoprogramERRORWrongChip, sig[0], sig[1], sig[2],
                          ChipFoundName(sig).c_str(), dev.name);
        } else {
            // Answered No about another chip: cancelled, and the chip is why.
            result = Result::Cancel();
            result.failure = FailureClass::WrongChip;
            result.signature = sig;
            reporter_.Say(result, Shown::Status, msg::OperationCancelled);
        }
        return false;
    };

    // Without readable lock bits nothing more is read. An AVR still gets its signature checked in
    // a session, so a wrong chip is reported as such. Other kinds go straight to Unreadable with
    // `bits` all default and `readable` false.
    if (!t.lockReadable) {
        if (avr) {
            reporter_.Status(Translate(msg::VerifyingSignature));
            WaitCursor cursor(reporter_.Ui());
            if (!OpenSession())
                return Result::Failure(FailureClass::NoBoard);
            if (!checkSignature(cursor, msg::ConnectionError))
                return result;
            cursor.Restore();
            if (!session_.LeaveProgrammingMode())
                reporter_.Message(Translate(msg::WarningIncorrectDisconnection));
        }
        result = Result::Failure(FailureOf(CommandOutcome::Unreadable), CommandOutcome::Unreadable);
        reporter_.Say(result, Shown::Box, msg::NoReadLockFuseFunction);
        return result;
    }

    // What is read stays in `bits`, also when a later byte does not come.
    LockFuseSettings& read = bits;
    // `readable` is set before the session opens, so it stays true even when OpenSession or a
    // later byte fails.
    read.readable = true;
    WaitCursor cursor(reporter_.Ui());
    if (!OpenSession())
        return Result::Failure(FailureClass::NoBoard);

    // Reports through the outer `result`, which at this point is still the Other failure, carrying
    // the signature if one was read.
    auto connectionError = [&] {
        cursor.Restore();
        session_.LeaveProgrammingMode();
        reporter_.Say(result, Shown::Box, msg::ConnectionError);
        return result;
    };
    // Sends a read instruction; negative when it could not be sent or no byte came.
    auto readByte = [&](const auto& instruction) {
        return session_.Channel().ChipQuery(instruction[0], instruction[1], instruction[2]);
    };

    // The order is signature, lock byte, low fuse, then high and extended. A byte that fails ends
    // the read, but every byte decoded before it stays in `bits`.
    if (avr) {
        if (!checkSignature(cursor, msg::ConnectionErrorWhileReading))
            return result;
        const int lock = readByte(t.lockReadInstruction);
        if (lock < 0)
            return connectionError();
        bool unrecognized = false;
        read.lockMode = DecodeAvrLockMode(t, static_cast<uint8_t>(lock), unrecognized);
        // Unrecognized lock bits are only reported. The boot locks and the fuses are still read.
        if (unrecognized)
            reporter_.Message(Translate(msg::UnrecognizedLockBitsRead));
        DecodeBootLocks(t, static_cast<uint8_t>(lock), read);

        // A table with no fuses reads only the lock byte.
        if (t.fuseCount > 0) {
            const int low = readByte(t.lowReadInstruction);
            if (low < 0)
                return connectionError();
            DecodeFuseByte(t, FuseByte::Low, static_cast<uint8_t>(low), read);
            const std::pair<const FuseByteDescriptor*, FuseByte> upper[] = {
                {&t.high, FuseByte::High}, {&t.extended, FuseByte::Extended}};
            for (const auto& [desc, which] : upper) {
                if (!desc->present)
                    continue;
                const int value = readByte(desc->readInstruction);
                if (value < 0)
                    return connectionError();
                DecodeFuseByte(t, which, static_cast<uint8_t>(value), read);
            }
        }
    } else {
        // AT89S chips get no signature check. Their lock byte is read, then the single fuse byte
        // when the table marks it readable.
        const int lock = readByte(t.lockReadInstruction);
        if (lock < 0)
            return connectionError();
        read.lockMode = DecodeAt89sLockMode(IsAt89s8253(dev), static_cast<uint8_t>(lock));
        if (t.lowReadable) {
            const int fuses = readByte(t.lowReadInstruction);
            if (fuses < 0)
                return connectionError();
            DecodeFuseByte(t, FuseByte::Low, static_cast<uint8_t>(fuses), read);
        }
    }

    cursor.Restore();
    if (!session_.LeaveProgrammingMode())
        reporter_.Message(Translate(msg::WarningIncorrectDisconnection));
    // Kept across the reset to Success, so the caller still gets the signature read in the
    // session.
    const std::optional<std::array<int, 3>> signature = result.signature;
    result = Result::Success();
    result.signature = signature;
    return result;
}

std::vector<GuardFinding> LockFuseCommands::Judge(const std::optional<LockFuseSettings>& current,
                                                  const LockFuseSettings& planned) const
{
    const DeviceRecord& device = bench_.SelectedDevice();
    if (device.lockFuseTableIndex < 0)
        return {};
    // With known current settings the change is judged. Without them the planned settings are
    // judged on their own. A device with no table yields no findings, so nothing needs consent.
    return current ? JudgeLockFuseChange(device, *current, planned) : JudgeLockFuseSettings(device, planned);
}

Result LockFuseCommands::Program(const LockFuseProgramRequest& request, LockFuseProgramReport* report)
{
    LockFuseProgramReport own;
    // A null `report` is allowed; the local one then takes the details that are thrown away.
    LockFuseProgramReport& r = report ? *report : own;
    r = LockFuseProgramReport{};
    r.findings = Judge(request.current, request.settings);
    if (NeedsConsent(r.findings)) {
        bool consent = request.consent == GuardConsent::Given;
        if (request.consent == GuardConsent::Ask)
            consent = reporter_.Ui().AskYesNo(GuardQuestion(r.findings), Translate(msg::Warning),
                                              BoxIcon::Question, false);
        // Given skips the question and Ask shows it. Any other consent value refuses without
        // asking.
        if (!consent) {
            // Nothing has been sent to the chip.
            r.refusedByGuard = true;
            if (request.consent == GuardConsent::Ask) {
                // The user has just answered; nothing more to say.
                Result result = Result::Cancel();
                reporter_.Say(result, Shown::Nothing, msg::OperationCancelled);
                return result;
            }
            // Refused without a question, the reason goes into the result as one line built from
            // the findings of the Refuse kind.
            Result result = Result::Failure(FailureClass::Other);
            reporter_.Say(result, Shown::Nothing, 0,
                          FindingsOneLine(r.findings, GuardFinding::Kind::Refuse));
            return result;
        }
    }
    // Write resets the outcome itself, so only `written` comes from it; the findings and the
    // refusal flag stay as set above.
    return Write(request.settings, request.quiet, r.written);
}

Result LockFuseCommands::Write(const LockFuseSettings& settings, bool quiet, LockFuseProgramOutcome& out)
{
    out = LockFuseProgramOutcome{};
    const DeviceRecord& dev = bench_.SelectedDevice();
    if (dev.lockFuseTableIndex < 0) {
        // No message is shown, but errorReported set makes the caller treat the write as failed.
        out.errorReported = true;
        return Result::Failure(FailureClass::Other);
    }
    const LockFuseTable& t = LockFuseTableAt(dev.lockFuseTableIndex);
    WaitCursor cursor(reporter_.Ui());
    // Stays Other for every write error. Only the missing-port case below turns it into NoBoard.
    FailureClass failure = FailureClass::Other;

    auto error = [&](MessageId<0> id) {
        reporter_.Message(Translate(id));
        out.errorReported = true;
    };
    auto closeSession = [&] {
        if (!session_.LeaveProgrammingMode())
            reporter_.Message(Translate(msg::WarningIncorrectDisconnection));
    };
    // Sends a write instruction and takes its one-byte reply, after `waitMs`.
    // 0 acknowledged, 1 not sent, 2 no or a wrong reply.
    auto write = [&](const std::array<uint8_t, 4>& instr, int waitMs) {
        const int reply = session_.Channel().Instruction(instr, waitMs);
        if (reply == BoardChannel::kNotSent)
            return 1;
        return reply == board::kAck ? 0 : 2;
    };
    auto written = [&] { reporter_.Status(Translate(msg::LockFuseBitsProgrammed)); };

    // Under `quiet` the missing port goes to the quiet log instead of a message box, so an
    // unattended run is not stopped by a box.
    if (bench_.Port().port == 0) {
        reporter_.Status(Translate(msg::SelectCOMPortClick));
        if (quiet)
            reporter_.Messages().WriteQuietLog(std::string(Translate(msg::NoBoardSpecified)) + "\n");
        else
            reporter_.Message(Translate(msg::NoBoardSpecified));
        out.errorReported = true;
        failure = FailureClass::NoBoard;
    } else {
        // A failed open returns before out.result is set, so the caller can tell it apart from a
        // write that was attempted.
        if (!OpenSession())
            return Result::Failure(FailureClass::NoBoard);

        if (dev.interfaceKind == kInterfaceAvr) {
            bool fuseFailed = false;
            // A byte that fails stops the rest: the lock bits are not written
            // on top of fuses in an unknown state.
            auto writeFuse = [&](FuseByte which) {
                // AVR fuse writes pass no wait. Each acknowledged byte records the value sent, so
                // `out` holds exactly the bytes that reached the chip.
                const int r = write(FillFuseWriteInstruction(t, which, settings), 0);
                if (r == 0) {
                    (which == FuseByte::Low ? out.low : which == FuseByte::High ? out.high : out.ext) =
                        FuseByteValue(t, which, settings);
                    written();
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
                    // A byte the table does not have still gets the "programmed" status, so the
                    // status line looks the same as for a written byte.
                    if (!desc->present)
                        written();
                    else if (!writeFuse(which))
                        break;
                }
            }
            bool anyBootLock = false;
            // Looks at no more than four boot-lock entries; a value of 1 counts as a lock asked
            // for.
            for (int i = 0; i < std::min(t.bootLockCount, 4); ++i)
                anyBootLock = anyBootLock || settings.bootLocks[static_cast<size_t>(i)] == 1;
            // The lock byte is left alone when nothing is to be locked, meaning a lock mode of 0
            // with no boot locks, or when a fuse failed.
            if (!fuseFailed && (ClampLockMode(settings.lockMode) != 0 || anyBootLock)) {
                const std::array<uint8_t, 4> instr = AvrLockWriteInstruction(t, settings);
                const int r = write(instr, kLockWriteWaitMs);
                if (r == 0) {
                    // The byte that carries LB1 and LB2 (byte 3, or byte 1 on
                    // the AT86RF401).
                    const int at = t.lockWriteBits[0].used() ? t.lockWriteBits[0].byteIndex : 3;
                    // The clamp keeps the index within the four instruction bytes, whatever the
                    // table holds.
                    out.lock = instr[static_cast<size_t>(std::clamp(at, 0, 3))];
                    written();
                } else
                    error(r == 1 ? msg::ConnectionError : msg::ErrorProgrammingLockFuse);
            }
            closeSession();
        } else if (IsAt89s8253(dev)) {
            // The lock byte goes first. The fuse byte is written only after the lock write is
            // acknowledged.
            const std::array<uint8_t, 4> lockInstr = At89s8253LockWriteInstruction(t, settings.lockMode);
            const int r = write(lockInstr, kLockWriteWaitMs);
            if (r != 0) {
                error(r == 1 ? msg::ConnectionError : msg::ErrorProgrammingLockFuse);
            } else {
                // As the chip reads it back: its three lock bits under five 1s.
                out.lock = static_cast<uint8_t>(0xF8 | (lockInstr[1] & 0x07));
                written();
                // The fuse byte is written whatever its states: the chip has no
                // way to leave it as it is.
                const int f = write(FillFuseWriteInstruction(t, FuseByte::Low, settings), kLockWriteWaitMs);
                if (f == 0) {
                    out.low = FuseByteValue(t, FuseByte::Low, settings);
                    written();
                } else {
                    error(f == 1 ? msg::ConnectionError : msg::ErrorProgrammingLockFuse);
                }
            }
            closeSession();
        } else {
            bool failed = false;
            const std::array<uint8_t, 4>& base = t.lockWriteInstruction;
            // One instruction per level, from 1 up to the mode, with the level ORed into the
            // second byte. Mode 3 sends base[1]|1, base[1]|2 and base[1]|3. Mode 0 sends nothing,
            // yet still reports the bits as programmed.
            for (int level = 1; level <= ClampLockMode(settings.lockMode); ++level) {
                const std::array<uint8_t, 4> instr = {base[0], static_cast<uint8_t>(base[1] | level), base[2],
                                                      0xFF};
                const int reply = session_.Channel().Instruction(instr);
                if (reply == BoardChannel::kNotSent) {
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
                written();
            }
        }
    }

    cursor.Restore();
    // out.result is true on every path that reaches here, including the missing-port case; only
    // the early returns leave it false. errorReported decides the Result.
    out.result = true;
    if (out.errorReported)
        return Result::Failure(failure);
    Result result = Result::Success();
    if (!quiet)
        reporter_.Say(result, Shown::Box, msg::LockFuseBitsProgrammed);
    return result;
}

// Reads the chip for a verify; not Done when there is nothing to compare
// (the result says why).
Result LockFuseCommands::ReadForVerify(LockFuseSettings& actual, bool lockedChipExpected)
{
    // Another chip is put to the user as a question, and Read reports its own failures.
    Result result = Read(actual, {lockedChipExpected, OtherChip::Ask});
    // Any result that is not Done is returned as it is. Only Unreadable adds the verify box, since
    // Read left nothing to compare.
    if (result.outcome == CommandOutcome::Unreadable) {
        // Nothing was read, so the all-zero record says nothing about the chip:
        // comparing it would call a chip "OK" that nobody looked at.
        reporter_.Box(Translate(msg::LockFuseBitsVerifyNo), Translate(msg::ProgramTitle), BoxIcon::Error);
    }
    return result;
}

Result LockFuseCommands::CompareVerify(const LockFuseSettings& expected, const LockFuseSettings& actual)
{
    const std::string diff = LockFuseDifferenceText(bench_.SelectedDevice(), expected, actual);
    if (diff.empty()) {
        reporter_.Box(Translate(msg::LockFuseBitsVerifyOK), Translate(msg::ProgramTitle), BoxIcon::Information);
        return Result::Success();
    }
    reporter_.Box(diff, Translate(msg::ProgramTitle), BoxIcon::Error);
    // Gives a Failure with the Verify class and the Differs outcome, and puts the difference text
    // into the result for the caller.
    Result result = Ended(CommandOutcome::Differs, FailureClass::Verify);
    result.text = diff;
    return result;
}

Result LockFuseCommands::VerifyNamed(const std::function<void(LockFuseSettings&)>& named,
                                     bool lockedChipExpected)
{
    LockFuseSettings actual;
    if (Result read = ReadForVerify(actual, lockedChipExpected); !read.Done())
        return read;
    // Expected starts as a copy of what was read, so the fields that `named` does not set compare
    // equal. Only the named bits can differ.
    LockFuseSettings expected = actual;
    named(expected);
    return CompareVerify(expected, actual);
}

Result LockFuseCommands::Verify(const LockFuseSettings& expected)
{
    LockFuseSettings actual;
    // Locked bits are what was asked for: the locked chip's signature is no surprise.
    if (Result read = ReadForVerify(actual, expected.lockMode != 0); !read.Done())
        return read;
    return CompareVerify(expected, actual);
}

}  // namespace zelko
