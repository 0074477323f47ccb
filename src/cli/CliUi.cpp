// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <iostream>

#include "cli/CliOptions.h"
#include "core/text/Messages.h"
#include "core/commands/Commands.h"
#include "core/storage/SafeOpen.h"

namespace zelko::cli {
namespace {

// How the terminal front end shows some of the core's messages. Everything not
// listed is a status line (shown) or, as a box, an error.
enum class Role { Step, Warning, Note, Hidden, Error };

struct MessageRole {
    int id;
    Role role;
};

constexpr MessageRole kRoles[] = {
    // The steps of a session: shown with --verbose.
    {msg::ResetStrobeMs, Role::Step},
    {msg::ConnectionAccepted, Role::Step},
    {msg::PausingEllipsis, Role::Step},
    {msg::ReadingFirmwareVersion, Role::Step},
    {msg::CheckingSignature, Role::Step},
    {msg::VerifyingSignature, Role::Step},
    {msg::ReadingCalibrationBytes, Role::Step},
    {msg::LockBitsEllipsis, Role::Step},
    {msg::CannotOpen, Role::Step},  // Cannot open %s: %s (the error line says it again)
    {msg::SelectCOMPortClick, Role::Step},
    // Status lines that come with an error box saying the same.
    {msg::ConnectionError, Role::Step},
    {msg::ErrorReadingSignature, Role::Step},
    {msg::ErrorReadingVersion, Role::Step},
    {msg::ErrorReadingCalibrationBytes, Role::Step},
    // Repeated once per byte written; the command prints its own summary.
    {msg::LockFuseBitsProgrammed, Role::Hidden},
    // The command says it with the device's name.
    {msg::NoReadLockFuseFunction, Role::Hidden},
    // The verdicts of a failed auto-program run, shown as the run's error.
    {msg::AutoprogramERRORErasingDevice, Role::Error},
    {msg::AutoprogramERRORFlashNot, Role::Error},
    {msg::AutoprogramERRORCheckingDevice, Role::Error},
    {msg::AutoprogramERRORReloadingFlash, Role::Error},
    {msg::AutoprogramERRORProgrammingFlash, Role::Error},
    {msg::AutoprogramERRORVerifyingFlash, Role::Error},
    {msg::AutoprogramERRORReloadingEeprom, Role::Error},
    {msg::AutoprogramERRORProgrammingEeprom, Role::Error},
    {msg::AutoprogramERRORVerifyingEeprom, Role::Error},
    {msg::ErrorProgrammingLockBits, Role::Error},
    {msg::NoActionsInAutoprogram, Role::Error},
    {msg::AutoprogramERRORLoadingProject, Role::Error},
    {msg::AutoprogramERRORBufferEmpty, Role::Error},
    {msg::AutoprogramERRORBufferEmptyNo, Role::Error},
    {msg::AutoprogramERRORWrongChip, Role::Error},
    {msg::ProductionLogWriteError, Role::Error},
    // Boxes that are not errors.
    {msg::WarningIncorrectDisconnection, Role::Warning},
    {msg::UnrecognizedLockBitsRead, Role::Warning},
    {msg::DetachThenAttachPower, Role::Note},
    {msg::LockFuseBitsVerifyOK, Role::Note},
    {msg::AUTOPROGRAMOK, Role::Note},
};

// Messages that say the link failed: the error line adds whether the board
// did not answer or answered something else than expected.
constexpr int kLinkFailures[] = {
    msg::ConnectionError,
    msg::ErrorReadingVersion,
    msg::ErrorReadingSerialNumber,
    msg::ConnectionErrorWhileVerifying,
    msg::ErrorReadingSignature,
    msg::ConnectionErrorWhileVerifyingFlash,
    msg::ConnectionErrorWhileVerifyingEeprom,
    msg::ConnectionErrorWhileReading,
    msg::ErrorReadingSignatureStatus,
    msg::ErrorReadingCalibrationBytes,
    msg::InternalErrorWhileSynchronizing,
};

// Whether `text` is message `id` in the current language, with any arguments:
// the literal text before the message's first conversion must match.
bool IsMessage(const std::string& text, int id)
{
    const std::string format = Translate(id);
    const size_t percent = format.find('%');
    if (percent == std::string::npos)
        return text == format;
    return text.compare(0, percent, format, 0, percent) == 0;
}

std::optional<Role> RoleOf(const std::string& text)
{
    for (const MessageRole& r : kRoles)
        if (IsMessage(text, r.id))
            return r.role;
    return std::nullopt;
}

std::mutex askMutex;

}  // namespace

CliUi::CliUi(const CliOptions& options) : options_(options) {}

std::string CliUi::Prefixed(const std::string& text) const
{
    return linePrefix.empty() ? text : linePrefix + text;
}

void CliUi::ShowStatusLine(const std::string& text)
{
    std::lock_guard lock(mutex_);
    if (silent)
        return;
    // The status line after an error box repeats it ("Connection error").
    if (!lastError.empty() && text == lastError)
        return;
    const std::optional<Role> role = RoleOf(text);
    if (role == Role::Hidden)
        return;
    // A verdict that ends a run may be set again as the run ends: one line.
    if (role == Role::Error && text == lastStatus)
        return;
    if (role != Role::Step) {
        lastStatus = text;
        if (onActivity)
            onActivity(text, -1);
    }
    if (role == Role::Error && !gangBoard) {
        PrintError(Prefixed(talkingToBoard && commands ? PortDescription(*commands) + ": " + text : text));
        return;
    }
    if (role == Role::Step || gangBoard || statusRepeatsResult)
        PrintStep(Prefixed(text));
    else
        PrintStatus(Prefixed(text));
}

void CliUi::ShowBox(const std::string& text, const std::string& /*title*/, BoxIcon icon)
{
    const int error = errno;  // why a save failed, when that is the box
    std::lock_guard lock(mutex_);
    if (silent)
        return;
    const std::optional<Role> role = RoleOf(text);
    if (role == Role::Hidden)
        return;
    // A step that failed while the command goes on is the core's warning.
    if (role == Role::Warning || (icon == BoxIcon::Warning && role != Role::Error && role != Role::Note)) {
        PrintWarning(Prefixed(text));
        return;
    }
    if (role == Role::Note) {
        if (gangBoard)
            PrintStep(Prefixed(text));
        else
            PrintStatus(Prefixed(text));
        return;
    }
    const bool linkFailure = std::any_of(std::begin(kLinkFailures), std::end(kLinkFailures),
                                         [&](int id) { return IsMessage(text, id); });
    // A command whose boxes are its results still reports a board that
    // stopped answering in a box: that one is an error.
    if (boxesAreResults && icon != BoxIcon::Error && !linkFailure) {
        PrintData(Prefixed(text));
        return;
    }
    // An error: it names the port when it came from a board exchange, and
    // says why the port could not be opened when that is what failed. A
    // failed save names the file and the reason.
    std::string line = text;
    if (!saveTarget.empty() && IsMessage(text, msg::CannotSaveFile))
        line = Text(msg::CannotWriteFile, saveTarget.c_str(), OutputProblem(saveTarget, error).c_str());
    if (talkingToBoard && commands) {
        // In an auto-program run only what happens on the line names the
        // port: a file that cannot be read between two sessions names itself.
        const SerialPort& port = commands->Session().Port();
        if (!port.IsOpen() && !port.LastError().empty())
            line = Text(msg::CannotOpen, port.DeviceName().c_str(), port.LastError().c_str());
        else if ((port.IsOpen() || !readsFilesToo) && !gangBoard)  // a gang run's lines begin with the port
            line = PortDescription(*commands) + ": " + text;
        if (linkFailure && port.LastError().empty())
            line += Translate(port.ReplyMissed() ? msg::BoardDidNotAnswer : msg::BoardAnsweredOtherwise);
    }
    stageFailed_ = true;  // the stage's bar or lines do not claim it complete
    lastError = text;
    lastErrorLine = line;
    PrintError(Prefixed(line));
}

bool CliUi::Ask(const std::string& text)
{
    std::lock_guard lock(askMutex);
    if (options_.yes) {
        PrintStep(Prefixed(text) + " " + Translate(msg::AnsweredYes));
        return true;
    }
    if (isatty(STDIN_FILENO)) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s %s ", Prefixed(text).c_str(), Translate(msg::YesNoPrompt));
        std::fflush(stderr);
        std::string reply;
        if (!std::getline(std::cin, reply))
            return false;
        while (!reply.empty() && (reply.back() == ' ' || reply.back() == '\r'))
            reply.pop_back();
        for (int id : {msg::YesWord, msg::YesShort})
            if (!reply.empty() && (reply == Translate(id) || reply == "y" || reply == "yes"))
                return true;
        return false;
    }
    PrintWarning(Prefixed(Text(msg::AnsweredSafely, text.c_str())));
    return false;
}

bool CliUi::AskYesNo(const std::string& text, const std::string& /*title*/, BoxIcon /*icon*/,
                     bool /*defaultYes*/)
{
    return Ask(text);
}

bool CliUi::AskOkCancel(const std::string& text, const std::string& /*title*/)
{
    return Ask(text);
}

void CliUi::ProgressBegin(const std::string& /*caption*/, const std::string& text)
{
    std::lock_guard lock(mutex_);
    stageFailed_ = false;
    if (onActivity)
        onActivity(text, 0);
    if (!gangBoard)
        bar_.Begin(text, stageBytes);
    lines_.Begin(linePrefix, text, stageBytes);
}

void CliUi::ProgressPercent(int percent, const std::string& /*text*/)
{
    std::lock_guard lock(mutex_);
    if (onActivity)
        onActivity({}, percent);
    bar_.Update(percent);
    lines_.Update(percent);
}

void CliUi::RunOperation(OperationControl& op)
{
    // While a transfer runs, Ctrl-C and SIGTERM are the Cancel button: the
    // chip is left between two blocks, not in the middle of one, and the port
    // is closed.
    bool cancelled = false;
    {
        InterruptScope interrupt;
        // A signal that came before the transfer began stops it after its
        // first block.
        do {
            if (!cancelled && interrupt.Interrupted() && !op.Finished()) {
                cancelled = true;
                op.RequestCancel();
            }
        } while (!op.WaitFinished(100));
    }
    std::lock_guard lock(mutex_);
    // A worker's failure is told once it has ended: its stage is not complete.
    const bool complete = !cancelled && !stageFailed_ && op.Succeeded();
    if (complete)
        bar_.Complete();
    else
        bar_.Stop();
    lines_.End(complete);
}

}  // namespace zelko::cli
