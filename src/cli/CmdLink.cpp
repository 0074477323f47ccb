// SPDX-License-Identifier: GPL-3.0-or-later
// What every board command shares (settings, --port, --device, --speed,
// --project; the chip's identity before a write), and the identification
// commands: signature, calibration, info.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliOptions.h"
#include "cli/CommandRecord.h"
#include "core/text/Messages.h"
#include "core/commands/Commands.h"
#include "core/storage/IniFile.h"
#include "core/devices/DeviceNames.h"
#include "core/devices/DeviceTable.h"
#include "core/link/PortMap.h"
#include "core/lockfuse/ChipCheck.h"
#include "sim/SimTransport.h"

namespace zelko::cli {
namespace {

std::string DeviceList(const std::vector<int>& indices)
{
    std::string list;
    for (int i : indices)
        list += (list.empty() ? "" : ", ") + std::string(DeviceAt(i).name);
    return list;
}

// Selects the device --device names; 0, or kExitUsage after a message.
int ApplyDeviceName(const std::string& name, Commands& c)
{
    const DeviceNameMatch m = FindDevice(name);
    if (m.index >= 0) {
        c.Bench().Project().DeviceIndex = m.index;
        return kExitOk;
    }
    if (const PartId* part = m.unsupportedPart)
        PrintError(Text(msg::UnsupportedPart, name.c_str(), part->part, part->signature[0],
                          part->signature[1], part->signature[2]));
    else if (m.candidates.empty())
        PrintError(Text(msg::UnknownDevice, name.c_str()));
    else if (m.ambiguous)
        PrintError(Text(msg::AmbiguousDevice, name.c_str(), DeviceList(m.candidates).c_str()));
    else
        PrintError(Text(msg::UnknownDeviceNear, name.c_str(), DeviceList(m.candidates).c_str()));
    return kExitUsage;
}

std::string SignatureText(const std::array<int, 3>& s)
{
    return FormatText("%02X %02X %02X", s[0] & 0xFF, s[1] & 0xFF, s[2] & 0xFF);
}

// The device the signature `read` gave names; -1, after an error naming the
// port, when none does (a locked chip, or an unknown one).
int DeviceOfSignature(Commands& c, const Result& read)
{
    const std::array<int, 3> s = *read.signature;
    const int index = FindBySignature(s[0], s[1], s[2]);
    if (index >= 0)
        return index;
    const bool locked = read.outcome == CommandOutcome::Locked;
    NoteFailure(locked ? FailureClass::LockedChip : FailureClass::WrongChip);
    const std::string port = PortDescription(c);
    if (locked)
        PrintError(Text(msg::LockedChipUnknown, port.c_str()));
    else
        PrintError(Text(msg::UnknownSignature, port.c_str(), SignatureText(s).c_str()));
    return -1;
}

// "PORT: the chip's signature 1E 95 0F (ATmega328/328P) is not that of DEVICE (1E 93 07)."
std::string WrongChipText(const std::string& port, const std::array<int, 3>& s, const DeviceRecord& device)
{
    return Text(msg::WrongChip, port.c_str(), SignatureText(s).c_str(), ChipFoundName(s).c_str(), device.name,
                  SignatureText({device.signature[0], device.signature[1], device.signature[2]}).c_str());
}

// Reads the signature with the selected device's instruction, as the
// Read Signature command does; false when the bytes did not come. `read`
// gets the command's result.
bool ReadSignature(Commands& c, CliUi& ui, Result& read)
{
    ui.talkingToBoard = true;
    read = c.Identify().ReadSignature();
    ui.talkingToBoard = false;
    // A locked chip has told its (locked) signature too.
    const bool done = read.outcome == CommandOutcome::Done || read.outcome == CommandOutcome::Locked;
    if (done && read.signature)
        Record().signature = *read.signature;
    else if (!ui.silent)
        NoteFailure(read.failure != FailureClass::None ? read.failure : FailureClass::Other);
    return done && read.signature;
}

// The chip check before a command: the signature is read (and recorded),
// or the one the device was chosen from is taken, and judged against the
// selected device for `use`. Without a signature the failure has been
// reported.
Result CheckChip(Commands& c, CliUi& ui, ChipUse use, OtherChip otherChip)
{
    const ChipCheckRequest request{.use = use, .otherChip = otherChip, .signature = ui.chipSignature};
    if (request.signature)
        return c.Memory().CheckChip(request);  // its lines were shown when it was read
    c.Messages().ShowStatus(Translate(msg::ReadingSignature));
    ui.talkingToBoard = true;
    const Result r = c.Memory().CheckChip(request);
    ui.talkingToBoard = false;
    if (!r.signature) {
        NoteFailure(r.failure != FailureClass::None ? r.failure : FailureClass::Other);
        return r;
    }
    // What the chip said, as the signature command shows it.
    const std::array<int, 3> s = *r.signature;
    Record().signature = s;
    if (r.chip == ChipFit::Locked)
        c.Messages().ShowStatus(Translate(msg::DeviceLockedStatus));
    else
        c.Messages().ShowStatus(Text(msg::SignatureRead, s[0], s[1], s[2],
                                     r.chip == ChipFit::Matches ? c.Bench().SelectedDevice().name
                                                                : ChipFoundName(s).c_str()));
    return r;
}

// Prints what a chip check before a write or after an erase decided, as
// `problem` followed by what became of the command: a warning when --force
// went on past it, else the refusal. 0 to go on, else the exit status.
int ReportChipCheck(const Result& check, const std::string& problem, bool forceable)
{
    if (check.Done()) {
        if (check.otherChipAccepted)
            PrintWarning(problem + " " + Translate(msg::GoingOnForced));
        return kExitOk;
    }
    NoteFailure(check.failure);
    PrintError(problem + " " + Translate(forceable ? msg::ForceToOverride : msg::AutoProgramNeverForced));
    return kExitFailed;
}

// Reads the signature to find out which chip is on the board. An AT89S chip
// answers only its family's own instructions: when the first read names no
// device, those are tried quietly, and one that names a device is read again
// in the open so that the lines come as usual. `read` gets the read that
// counts.
bool ReadSignatureOfAnyChip(Commands& c, CliUi& ui, Result& read)
{
    if (!ReadSignature(c, ui, read))
        return false;
    const std::array<int, 3> first = *read.signature;
    if (FindBySignature(first[0], first[1], first[2]) >= 0 || read.outcome == CommandOutcome::Locked)
        return true;
    const Result firstRead = read;
    const int selected = c.Bench().DeviceIndex();
    for (const char* family : {"AT89S51", "AT89S8253"}) {
        const int probe = FindByName(family);
        if (probe < 0 || DeviceAt(probe).interfaceKind == DeviceAt(selected).interfaceKind)
            continue;
        c.Bench().Project().DeviceIndex = probe;
        ui.silent = true;
        Result quiet;
        const bool probed = ReadSignature(c, ui, quiet);
        ui.silent = false;
        if (probed && FindBySignature((*quiet.signature)[0], (*quiet.signature)[1], (*quiet.signature)[2]) >= 0)
            return ReadSignature(c, ui, read);
    }
    c.Bench().Project().DeviceIndex = selected;
    c.Session().RestoreSignature(first);
    read = firstRead;
    return true;
}

}  // namespace

bool SameText(const std::string& a, const char* b)
{
    return b && IniFile::NamesEqual(a, b);
}

std::string PortDescription(const Commands& commands)
{
    const std::string device = commands.Bench().Ports().Device(commands.Bench().Port().port);
    if (commands.Bench().Port().port >= kFirstCommandLinePort || device.empty())
        return device.empty() ? Text(msg::PortNumber, commands.Bench().Port().port) : device;
    return Text(msg::PortNumberDevice, commands.Bench().Port().port, device.c_str());
}

bool DeviceFromChip(const CliOptions& options)
{
    if (options.device)
        return SameText(*options.device, "auto");
    return !options.project;
}

int PrepareCommands(const CliOptions& options, Commands& c, int portSlot)
{
    sim::RegisterBuiltInSimulator();
    ApplyImageOptions(options, c);
    // The settings' language was chosen before the options were read; --lang
    // may have changed it since.
    const bool russian = LanguageRussian;
    c.Settings().Load();
    LanguageRussian = russian;

    if (options.project && !c.Project().LoadProject(*options.project)) {
        NoteFailure(FailureClass::File);
        return kExitFailed;
    }
    if (options.ports.size() > 1)
        return UsageError("", Translate(msg::OnePortOnly));
    if (!options.ports.empty()) {
        const std::string& p = options.ports.front();
        char* end = nullptr;
        const long n = std::strtol(p.c_str(), &end, 10);
        if (!p.empty() && *end == '\0') {
            if (n < 1 || n >= kFirstCommandLinePort) {
                PrintError(Text(msg::PortNumberRange, p.c_str(), kFirstCommandLinePort - 1));
                return kExitUsage;
            }
            c.Bench().Port().port = static_cast<int>(n);
        } else {
            c.Bench().Ports().Override(kFirstCommandLinePort + portSlot, p);
            c.Bench().Port().port = kFirstCommandLinePort + portSlot;
        }
    }
    if (c.Bench().Port().port == 0) {
        PrintError(Translate(msg::NoPort));
        return kExitNoBoard;
    }
    if (options.device && !SameText(*options.device, "auto")) {
        if (const int status = ApplyDeviceName(*options.device, c); status != kExitOk)
            return status;
    }
    if (options.speed)
        c.Bench().Port().baudIndex = *options.speed;
    Record().chip = c.Bench().SelectedDevice().name;
    Record().port = PortDescription(c);
    return kExitOk;
}

int SelectDeviceFromChip(Commands& c, CliUi& ui)
{
    Result read;
    if (!ReadSignatureOfAnyChip(c, ui, read))
        return kExitFailed;
    const int index = DeviceOfSignature(c, read);
    if (index < 0)
        return kExitFailed;
    c.Bench().Project().DeviceIndex = index;
    ui.chipSignature = read.signature;
    Record().chip = DeviceAt(index).name;
    PrintStep(Text(msg::DeviceFromSignature, DeviceAt(index).name, SignatureText(*read.signature).c_str()));
    return kExitOk;
}

int CheckChipBeforeWrite(const CliOptions& options, Commands& c, CliUi& ui, bool erasesFirst,
                         ChipCheckNotes* notes, bool forceable)
{
    const DeviceRecord& device = c.Bench().SelectedDevice();
    // A locked chip may be written when the erase comes first: it opens the
    // chip and checks the signature again.
    const Result check = CheckChip(c, ui, erasesFirst ? ChipUse::EraseAndWrite : ChipUse::Write,
                                   options.force && forceable ? OtherChip::Accept : OtherChip::Refuse);
    if (!check.signature)
        return kExitFailed;
    const bool locked = check.chip == ChipFit::Locked;
    if (notes)
        notes->locked = locked;
    if (check.Done() && !check.otherChipAccepted)
        return kExitOk;
    const std::string port = PortDescription(c);
    const std::string problem =
        locked ? Text(msg::ChipLocked, port.c_str(), device.name) : WrongChipText(port, *check.signature, device);
    const int status = ReportChipCheck(check, problem, forceable);
    if (status != kExitOk && notes)
        notes->refusal = locked ? problem : check.text;
    return status;
}

int CheckChipOpenedByErase(const CliOptions& options, Commands& c, int selected)
{
    const DeviceRecord& device = DeviceAt(selected);
    c.Bench().Project().DeviceIndex = selected;
    const Result check =
        c.Memory().CheckChipOpenedByErase(device, options.force ? OtherChip::Accept : OtherChip::Refuse);
    if (check.Done() && !check.otherChipAccepted)
        return kExitOk;
    return ReportChipCheck(check, WrongChipText(PortDescription(c), *check.signature, device), true);
}

bool LoadImageArgument(CliSession& s, const ImageArgument& image)
{
    if (!CheckReadableFile(image.file))
        return false;
    if (s.c.Files().LoadImageFile(s.c.Bench().Buffer(image.eeprom), image.file) != FileCommands::LoadOutcome::Read) {
        NoteFailure(FailureClass::File);
        return false;
    }
    // An empty file is refused before the board is asked anything: a program
    // would erase the chip and then have nothing to write.
    if (!s.c.Bench().Buffer(image.eeprom).HasData()) {
        NoteFailure(FailureClass::File);
        PrintError(Text(msg::ImageEmpty, image.file.c_str()));
        return false;
    }
    return true;
}

int PrepareSession(const CliOptions& options, CliSession& s, const ImageArgument* image)
{
    if (const int status = PrepareCommands(options, s.c); status != kExitOk)
        return status;
    if (image && !LoadImageArgument(s, *image))
        return kExitFailed;
    if (DeviceFromChip(options))
        return SelectDeviceFromChip(s.c, s.ui);
    return kExitOk;
}

int CheckChipBeforeRead(Commands& c, CliUi& ui)
{
    // Another device is read anyway, with a warning; a locked chip and an
    // empty socket are refused whatever is accepted.
    const Result check = CheckChip(c, ui, ChipUse::Read, OtherChip::Accept);
    if (!check.signature)
        return kExitFailed;
    const std::array<int, 3> s = *check.signature;
    const std::string port = PortDescription(c);
    if (check.Done()) {
        if (check.otherChipAccepted)
            PrintWarning(WrongChipText(port, s, c.Bench().SelectedDevice()));
        return kExitOk;
    }
    NoteFailure(check.failure);
    if (check.chip == ChipFit::Locked)
        PrintError(Text(msg::ChipLockedNoRead, port.c_str()));
    else
        PrintError(Text(msg::UnknownSignature, port.c_str(), SignatureText(s).c_str()));
    return kExitFailed;
}

namespace {

int SignatureCommand(CliOptions& options, const std::vector<std::string>& args)
{
    if (!args.empty())
        return UsageError("signature", Text(msg::TakesNoArguments, "signature"));
    CliSession session(options);
    CliUi& ui = session.ui;
    Commands& c = session.c;
    if (const int status = PrepareCommands(options, c); status != kExitOk)
        return status;
    const bool given = options.device && !DeviceFromChip(options);
    const int selected = c.Bench().DeviceIndex();
    Result read;
    if (!(given ? ReadSignature(c, ui, read) : ReadSignatureOfAnyChip(c, ui, read)) ||
        DeviceOfSignature(c, read) < 0)
        return kExitFailed;
    if (given && read.chip != ChipFit::Matches) {
        NoteFailure(FailureClass::WrongChip);
        PrintError(WrongChipText(PortDescription(c), *read.signature, DeviceAt(selected)));
        return kExitFailed;
    }
    // The signature is the command's result, not chatter: --quiet prints it.
    if (CurrentVerbosity() == Verbosity::Quiet)
        PrintData(ui.lastStatus);
    return kExitOk;
}

int CalibrationCommand(CliOptions& options, const std::vector<std::string>& args)
{
    if (!args.empty())
        return UsageError("calibration", Text(msg::TakesNoArguments, "calibration"));
    CliSession session(options);
    CliUi& ui = session.ui;
    Commands& c = session.c;
    if (const int status = PrepareSession(options, session); status != kExitOk)
        return status;
    const DeviceRecord& d = c.Bench().SelectedDevice();
    if (d.calibrationCount <= 0) {
        PrintError(Text(msg::NoCalibrationBytes, d.name));
        return kExitFailed;
    }
    ui.boxesAreResults = true;
    ui.talkingToBoard = true;
    const Result read = c.Identify().ReadCalibration();
    NoteResult(read);
    return read.Done() ? kExitOk : kExitFailed;
}

int InfoCommand(CliOptions& options, const std::vector<std::string>& args)
{
    if (!args.empty())
        return UsageError("info", Text(msg::TakesNoArguments, "info"));
    CliSession session(options);
    CliUi& ui = session.ui;
    Commands& c = session.c;
    if (const int status = PrepareCommands(options, c); status != kExitOk)
        return status;
    ui.boxesAreResults = true;
    ui.statusRepeatsResult = true;
    ui.talkingToBoard = true;
    const Result info = c.Identify().ProgrammerInfo();
    NoteResult(info);
    return info.Done() ? kExitOk : kExitFailed;
}

const CliCommandRegistrar kSignature("signature", msg::SummarySignature, msg::HelpSignature, SignatureCommand);
const CliCommandRegistrar kCalibration("calibration", msg::SummaryCalibration, msg::HelpCalibration,
                                       CalibrationCommand);
const CliCommandRegistrar kInfo("info", msg::SummaryInfo, msg::HelpInfo, InfoCommand);

}  // namespace
}  // namespace zelko::cli
