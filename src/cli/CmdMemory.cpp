// SPDX-License-Identifier: GPL-3.0-or-later
// zelko-cli erase | blank | program | read | verify | update-firmware: the
// memory commands, with safe defaults: the chip's signature is checked before
// anything is written or erased, Flash is erased before it is programmed and
// every write is verified. The exit status is 0 only when the chip is in the
// state the command promises.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliOptions.h"
#include "cli/CommandRecord.h"
#include "cli/MemorySteps.h"
#include "core/text/Messages.h"
#include "core/commands/Commands.h"
#include "core/storage/FileWrite.h"
#include "core/buffers/ImageFile.h"
#include "core/link/PortMap.h"
#include "core/operations/FirmwareImage.h"
#include "core/link/SerialPort.h"

namespace zelko::cli {
namespace {

namespace fs = std::filesystem;

constexpr int kBootloaderWaitSeconds = 60;

// "flash" or "eeprom" and a file; nothing when the words are not that.
std::optional<ImageArgument> MemoryArguments(const std::vector<std::string>& args)
{
    if (args.size() != 2 || (args[0] != "flash" && args[0] != "eeprom"))
        return std::nullopt;
    return ImageArgument{args[0] == "eeprom", args[1]};
}

bool OutputPathUsable(const std::string& path)
{
    std::error_code ec;
    if (path.empty()) {
        PrintError(Text(msg::CannotWriteFile, "''", SystemErrorText(ENOENT).c_str()));
        return false;
    }
    if (fs::is_directory(path, ec)) {
        PrintError(Text(msg::OutputIsDirectory, path.c_str()));
        return false;
    }
    fs::path dir = fs::path(path).parent_path();
    if (dir.empty())
        dir = ".";
    if (!fs::is_directory(dir, ec)) {
        PrintError(Text(msg::OutputNoDirectory, path.c_str(), dir.c_str()));
        return false;
    }
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        PrintError(Text(msg::OutputNotWritable, path.c_str(), dir.c_str()));
        return false;
    }
    // A write-protected file is kept by the save; say so before the read.
    if (WriteProtected(path)) {
        PrintError(Text(msg::CannotWriteFile, path.c_str(), SystemErrorText(errno).c_str()));
        return false;
    }
    return true;
}

void ReportMismatches(Commands& c, const Result& verify, bool eeprom, const std::string& file);

}  // namespace

bool CheckOutputPath(const std::string& path)
{
    if (OutputPathUsable(path))
        return true;
    NoteFailure(FailureClass::File);
    return false;
}

long long TransferBytes(Commands& c, bool eeprom, bool wholeChip)
{
    const DeviceRecord& d = c.Bench().SelectedDevice();
    const int size = MemorySize(d, eeprom);
    if (wholeChip)
        return size;
    return std::min<long long>(std::max(c.Bench().Buffer(eeprom).Length(), 0), size);
}

namespace {

void ReportMismatches(Commands& c, const Result& verify, bool eeprom, const std::string& file)
{
    const int total = verify.mismatchCount;
    if (total <= 0)
        return;
    PrintError(Text(eeprom ? msg::VerifyMismatchEeprom : msg::VerifyMismatchFlash,
                    PortDescription(c).c_str(), file.c_str(), total));
    for (const VerifyMismatch& m : verify.mismatches)
        std::fprintf(stderr, "%s\n",
                     Text(msg::VerifyMismatchLine, m.address, m.expected, m.actual).c_str());
    if (total > static_cast<int>(verify.mismatches.size()))
        std::fprintf(stderr, "%s\n",
                     Text(msg::VerifyMismatchMore,
                          total - static_cast<int>(verify.mismatches.size())).c_str());
}

}  // namespace

bool VerifyBuffer(Commands& c, CliUi& ui, bool eeprom, const std::string& file)
{
    ui.stageBytes = TransferBytes(c, eeprom, false);
    ui.talkingToBoard = true;
    const Result verify = c.Memory().Verify(eeprom);
    ui.talkingToBoard = false;
    NoteResult(verify);
    if (verify.outcome == CommandOutcome::Differs)
        ReportMismatches(c, verify, eeprom, file);
    return verify.Done();
}

bool Erase(Commands& c, CliUi& ui)
{
    ui.talkingToBoard = true;
    const Result erase = c.Memory().Erase();
    ui.talkingToBoard = false;
    NoteResult(erase);
    return erase.Done();
}

bool AskOversize(Commands& c, bool eeprom, ProgramRequest& request)
{
    const int limit = MemorySize(c.Bench().SelectedDevice(), eeprom);
    if (limit <= 0 || c.Bench().Buffer(eeprom).Length() <= limit)
        return true;
    if (!c.Messages().AskOkCancel(Text(msg::WarningOnlyFirstBytes, limit, eeprom ? "Eeprom" : "Flash"),
                       Translate(msg::ProgrammerSeriesTitle))) {
        c.Messages().ShowStatus(Translate(msg::ProgrammingCancelled));
        NoteFailure(FailureClass::Cancelled);
        return false;
    }
    request.oversize = Oversize::Truncate;  // answered: what fits is programmed
    return true;
}

bool SaveBuffer(CliSession& s, MemoryBuffer& buffer, const std::string& file, std::optional<bool> hexFormat)
{
    s.ui.saveTarget = file;
    const bool saved = s.c.Files().SaveFile(buffer, file, hexFormat);
    s.ui.saveTarget.clear();
    if (!saved)
        NoteFailure(FailureClass::File);
    return saved;
}

bool ProgramAndVerify(const CliOptions& options, CliSession& s, const ProgramRequest& request,
                      const std::string& file)
{
    s.ui.stageBytes = TransferBytes(s.c, request.eeprom, false);
    s.ui.talkingToBoard = true;
    const Result programmed = s.c.Memory().Program(request);
    s.ui.talkingToBoard = false;
    NoteResult(programmed);
    if (!programmed.Done())
        return false;
    return options.noVerify || VerifyBuffer(s.c, s.ui, request.eeprom, file);
}

namespace {

int EraseCommand(CliOptions& options, const std::vector<std::string>& args)
{
    if (!args.empty())
        return UsageError("erase", Text(msg::TakesNoArguments, "erase"));
    CliSession s(options);
    if (const int status = PrepareSession(options, s); status != kExitOk)
        return status;
    if (const int status = CheckChipBeforeWrite(options, s.c, s.ui, true); status != kExitOk)
        return status;
    return Erase(s.c, s.ui) ? kExitOk : kExitFailed;
}

int BlankCommand(CliOptions& options, const std::vector<std::string>& args)
{
    if (args.size() > 1 || (args.size() == 1 && args[0] != "flash" && args[0] != "eeprom"))
        return UsageError("blank", Text(msg::BadArguments, "blank"));
    const bool eeprom = args.size() == 1 && args[0] == "eeprom";
    CliSession s(options);
    if (const int status = PrepareSession(options, s); status != kExitOk)
        return status;
    // A locked chip answers filler: blank or not, it would say nothing true.
    if (const int status = CheckChipBeforeRead(s.c, s.ui); status != kExitOk)
        return status;
    const DeviceRecord& d = s.c.Bench().SelectedDevice();
    if (eeprom && d.eepromSize <= 0) {
        PrintError(Translate(msg::NoEepromOnChip));
        return kExitFailed;
    }
    s.ui.stageBytes = eeprom ? d.eepromSize : d.flashSize;
    s.ui.talkingToBoard = true;
    const Result blank = s.c.Memory().BlankCheck(eeprom);
    NoteResult(blank);
    return blank.Done() ? kExitOk : kExitFailed;
}

int ProgramCommand(CliOptions& options, const std::vector<std::string>& args)
{
    const std::optional<ImageArgument> image = MemoryArguments(args);
    if (!image)
        return UsageError("program", Text(msg::BadArguments, "program"));
    const auto& [eeprom, file] = *image;
    CliSession s(options);
    Commands& c = s.c;
    if (const int status = PrepareSession(options, s, &*image); status != kExitOk)
        return status;
    const bool erase = !eeprom && !options.noErase;
    ChipCheckNotes checked;
    if (const int status = CheckChipBeforeWrite(options, c, s.ui, erase, &checked); status != kExitOk)
        return status;
    // An image longer than the chip is asked about before the erase: a No
    // must leave the chip as it was, not erased and empty.
    ProgramRequest request;
    request.eeprom = eeprom;
    // The signature was checked above, with --force honoured; the program
    // command must not ask again.
    request.checkSignature = false;
    if (!AskOversize(c, eeprom, request))
        return kExitFailed;
    // A locked chip could not be checked: the erase opens it, and then it
    // tells which device it is (the erase selects that one).
    const bool lockedBefore = erase && checked.locked;
    const int selected = c.Bench().DeviceIndex();
    if (erase && !Erase(c, s.ui))
        return kExitFailed;
    if (lockedBefore)
        if (const int status = CheckChipOpenedByErase(options, c, selected); status != kExitOk)
            return status;

    return ProgramAndVerify(options, s, request, file) ? kExitOk : kExitFailed;
}

int ReadCommand(CliOptions& options, const std::vector<std::string>& args)
{
    const std::optional<ImageArgument> image = MemoryArguments(args);
    if (!image)
        return UsageError("read", Text(msg::BadArguments, "read"));
    const auto& [eeprom, file] = *image;
    const bool toStdout = file == "-";
    if (toStdout)
        SendStatusToStandardError(true);
    else if (!CheckOutputPath(file))
        return kExitFailed;
    CliSession s(options);
    Commands& c = s.c;
    if (const int status = PrepareSession(options, s); status != kExitOk)
        return status;
    const DeviceRecord& d = c.Bench().SelectedDevice();
    if (eeprom && d.eepromSize == 0) {
        PrintError(Text(msg::NoEeprom, d.name));
        return kExitFailed;
    }
    if (const int status = CheckChipBeforeRead(c, s.ui); status != kExitOk)
        return status;
    s.ui.stageBytes = TransferBytes(c, eeprom, true);
    s.ui.talkingToBoard = true;
    const Result read = c.Memory().Read(eeprom);
    s.ui.talkingToBoard = false;
    NoteResult(read);
    if (!read.Done())
        return kExitFailed;
    MemoryBuffer& buffer = c.Bench().Buffer(eeprom);
    if (toStdout)
        return WriteImageToStandardOutput(buffer, options.hexFormat) ? kExitOk : kExitFailed;
    return SaveBuffer(s, buffer, file, options.hexFormat) ? kExitOk : kExitFailed;
}

int VerifyCommand(CliOptions& options, const std::vector<std::string>& args)
{
    const std::optional<ImageArgument> image = MemoryArguments(args);
    if (!image)
        return UsageError("verify", Text(msg::BadArguments, "verify"));
    const auto& [eeprom, file] = *image;
    CliSession s(options);
    Commands& c = s.c;
    if (const int status = PrepareSession(options, s, &*image); status != kExitOk)
        return status;
    if (const int status = CheckChipBeforeRead(c, s.ui); status != kExitOk)
        return status;
    if (!VerifyBuffer(c, s.ui, eeprom, file))
        return kExitFailed;
    // Only the bytes the chip has room for were compared.
    const DeviceRecord& d = c.Bench().SelectedDevice();
    const int limit = MemorySize(d, eeprom);
    if (const int length = c.Bench().Buffer(eeprom).Length(); limit > 0 && length > limit) {
        PrintError(Text(msg::ImageLongerThanChip, file.c_str(), length, limit, eeprom ? "EEPROM" : "Flash", d.name));
        return kExitFailed;
    }
    return kExitOk;
}

// Whether the board answers as its bootloader now: its name says so, as the
// user is asked to check. Nothing is shown: a board that is switched off does
// not answer, which is what the wait expects.
bool BootloaderAnswers(CliSession& s)
{
    s.ui.silent = true;
    std::string name;
    bool read = false;
    {
        WaitCursor cursor(s.c.Ui());
        read = s.c.Messages().Tell(
            s.c.Session().ReadBoardInfo(s.c.Bench().Port().port, &name, nullptr, true));
    }
    if (s.c.Session().Port().IsOpen())
        s.c.Session().Port().Close();
    s.ui.silent = false;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return read && name.find("bootloader") != std::string::npos;
}

// Asks the user to switch the board off and on and waits, with a countdown,
// until it answers as its bootloader. False (after a message) when it does
// not within the time, or on Ctrl-C.
bool WaitForBootloader(CliSession& s)
{
    if (BootloaderAnswers(s))
        return true;
    PrintStatus(Text(msg::PowerCycleRequest, PortDescription(s.c).c_str(), kBootloaderWaitSeconds));
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(kBootloaderWaitSeconds);
    ProgressBar bar;
    bar.Begin(Translate(msg::WaitingForBootloader), 0);
    InterruptScope interrupt;
    while (Clock::now() < deadline && !interrupt.Interrupted()) {
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now());
        bar.Countdown(static_cast<int>(left.count()), kBootloaderWaitSeconds);
        if (BootloaderAnswers(s)) {
            bar.Complete();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    bar.Stop();
    if (interrupt.Interrupted())
        PrintError(Translate(msg::BootloaderWaitCancelled));
    else
        PrintError(Text(msg::BootloaderNotFound, PortDescription(s.c).c_str(), kBootloaderWaitSeconds));
    return false;
}

int UpdateFirmwareCommand(CliOptions& options, const std::vector<std::string>& args)
{
    if (args.size() > 1)
        return UsageError("update-firmware", Text(msg::BadArguments, "update-firmware"));
    CliSession s(options);
    Commands& c = s.c;
    if (const int status = PrepareCommands(options, c); status != kExitOk)
        return status;
    const std::string named = args.empty() ? std::string() : args[0];
    // The open board is loaded with its own bootloader: say how, before
    // asking for an image or waiting for a bootloader that never answers.
    if (c.Memory().RefuseOpenBoardUpdate())
        return kExitFailed;
    // A whole image first: the wait is for nothing when the update would
    // refuse the file anyway (the update itself says why).
    std::string path = named;
    if (path.empty() && IsSimPortName(c.Bench().Ports().Device(c.Bench().Port().port)))
        path = SimulatorFirmwareImage();
    if (path.empty()) {
        // Nobody can pick a file here: the image must be named on the command line.
        PrintError(Translate(msg::NoFirmwareImageChosen));
        return kExitFailed;
    }
    const auto image = ReadFirmwareImage(path);
    if (image && image->bytes.size() == kFirmwareImageSize && !WaitForBootloader(s))
        return kExitFailed;
    s.ui.stageBytes = kFirmwareImageSize;
    s.ui.talkingToBoard = true;
    const Result update = c.Memory().UpdateFirmware(named);
    if (!update.Done())
        NoteFailure(update.failure);
    return update.Done() ? kExitOk : kExitFailed;
}

const CliCommandRegistrar kErase("erase", msg::SummaryErase, msg::HelpErase, EraseCommand);
const CliCommandRegistrar kBlank("blank", msg::SummaryBlank, msg::HelpBlank, BlankCommand);
const CliCommandRegistrar kProgram("program", msg::SummaryProgram, msg::HelpProgram, ProgramCommand);
const CliCommandRegistrar kRead("read", msg::SummaryRead, msg::HelpRead, ReadCommand);
const CliCommandRegistrar kVerify("verify", msg::SummaryVerify, msg::HelpVerify, VerifyCommand);
const CliCommandRegistrar kUpdate("update-firmware", msg::SummaryUpdateFirmware, msg::HelpUpdateFirmware,
                                  UpdateFirmwareCommand);

}  // namespace
}  // namespace zelko::cli
