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

bool IsLocked(const std::array<int, 3>& s)
{
    return s[0] == 0x00 && s[1] == 0x01 && s[2] == 0x02;
}

// The device the signature just read names; -1, after an error naming the
// port, when none does (a locked chip, or an unknown one).
int DeviceOfSignature(Commands& c)
{
    const auto& s = c.Session().State().lastSignature;
    const int index = FindBySignature(s[0], s[1], s[2]);
    if (index >= 0)
        return index;
    NoteFailure(IsLocked(s) ? FailureClass::LockedChip : FailureClass::WrongChip);
    const std::string port = PortDescription(c);
    if (IsLocked(s))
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
// Read Signature command does; false when the bytes did not come.
bool ReadSignature(Commands& c, CliUi& ui)
{
    ui.talkingToBoard = true;
    const Result r = c.Identify().ReadSignature();
    ui.talkingToBoard = false;
    // A locked chip has told its (locked) signature too.
    const bool read = r.outcome == CommandOutcome::Done || r.outcome == CommandOutcome::Locked;
    if (read)
        Record().signature = c.Session().State().lastSignature;
    else if (!ui.silent)
        NoteFailure(r.failure != FailureClass::None ? r.failure : FailureClass::Other);
    return read;
}

// The chip check before a command: the signature is read (and recorded) and
// judged against the selected device for `use`; the command goes on with
// that device. Without a signature the failure has been reported.
Result CheckChip(Commands& c, CliUi& ui, ChipUse use, OtherChip otherChip)
{
    c.Messages().ShowStatus(Translate(msg::ReadingSignature));
    ui.talkingToBoard = true;
    const Result r = c.Memory().CheckChip({.use = use, .otherChip = otherChip});
    ui.talkingToBoard = false;
    if (!r.signature) {
        NoteFailure(r.failure != FailureClass::None ? r.failure : FailureClass::Other);
        return r;
    }
    // What the chip said, as the signature command shows it.
    const std::array<int, 3> s = *r.signature;
    Record().signature = s;
    const DeviceRecord& device = c.Bench().SelectedDevice();
    if (IsLocked(s))
        c.Messages().ShowStatus(Translate(msg::DeviceLockedStatus));
    else
        c.Messages().ShowStatus(Text(msg::SignatureRead, s[0], s[1], s[2],
                                     SignatureBelongsTo(device, s[0], s[1], s[2]) ? device.name
                                                                                  : ChipFoundName(s).c_str()));
    return r;
}

// A chip that is not the one named: --force goes on with a warning, else
// the command stops with the problem. A command that cannot be `forceable`
// stops in any case. 0 to go on, else the exit status.
int GoOnOnlyIfForced(const CliOptions& options, const std::string& problem, bool forceable = true,
                     bool locked = false)
{
    if (!forceable) {
        NoteFailure(locked ? FailureClass::LockedChip : FailureClass::WrongChip);
        PrintError(problem + " " + Translate(msg::AutoProgramNeverForced));
        return kExitFailed;
    }
    if (options.force) {
        PrintWarning(problem + " " + Translate(msg::GoingOnForced));
        return kExitOk;
    }
    NoteFailure(locked ? FailureClass::LockedChip : FailureClass::WrongChip);
    PrintError(problem + " " + Translate(msg::ForceToOverride));
    return kExitFailed;
}

// Reads the signature to find out which chip is on the board. An AT89S chip
// answers only its family's own instructions: when the first read names no
// device, those are tried quietly, and one that names a device is read again
// in the open so that the lines come as usual.
bool ReadSignatureOfAnyChip(Commands& c, CliUi& ui)
{
    if (!ReadSignature(c, ui))
        return false;
    const std::array<int, 3> first = c.Session().State().lastSignature;
    if (FindBySignature(first[0], first[1], first[2]) >= 0 || IsLocked(first))
        return true;
    const int selected = c.Bench().DeviceIndex();
    for (const char* family : {"AT89S51", "AT89S8253"}) {
        const int probe = FindByName(family);
        if (probe < 0 || DeviceAt(probe).interfaceKind == DeviceAt(selected).interfaceKind)
            continue;
        c.Bench().Project().DeviceIndex = probe;
        ui.silent = true;
        const bool read = ReadSignature(c, ui);
        ui.silent = false;
        const auto& s = c.Session().State().lastSignature;
        if (read && FindBySignature(s[0], s[1], s[2]) >= 0)
            return ReadSignature(c, ui);
    }
    c.Bench().Project().DeviceIndex = selected;
    c.Session().RestoreSignature(first);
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
    if (!ReadSignatureOfAnyChip(c, ui))
        return kExitFailed;
    const int index = DeviceOfSignature(c);
    if (index < 0)
        return kExitFailed;
    c.Bench().Project().DeviceIndex = index;
    ui.chipIdentified = true;
    Record().chip = DeviceAt(index).name;
    PrintStep(Text(msg::DeviceFromSignature, DeviceAt(index).name,
                     SignatureText(c.Session().State().lastSignature).c_str()));
    return kExitOk;
}

int CheckChipBeforeWrite(const CliOptions& options, Commands& c, CliUi& ui, bool erasesFirst,
                         std::string* refusal, bool forceable)
{
    if (ui.chipIdentified)
        return kExitOk;  // the device was taken from this very chip
    const DeviceRecord& device = c.Bench().SelectedDevice();
    // A locked chip may be written when the erase comes first: it unlocks
    // the chip and checks the signature again. Another chip is refused here
    // and --force decides below, with the warning.
    const Result check =
        CheckChip(c, ui, erasesFirst ? ChipUse::EraseAndWrite : ChipUse::Write, OtherChip::Refuse);
    if (check.Done())
        return kExitOk;
    if (!check.signature)
        return kExitFailed;
    const bool locked = check.failure == FailureClass::LockedChip;
    const std::string port = PortDescription(c);
    const std::string problem =
        locked ? Text(msg::ChipLocked, port.c_str(), device.name) : WrongChipText(port, *check.signature, device);
    if (GoOnOnlyIfForced(options, problem, forceable, locked) == kExitOk)
        return kExitOk;
    if (refusal)
        *refusal = locked ? problem : check.text;
    return kExitFailed;
}

int CheckChipOpenedByErase(const CliOptions& options, Commands& c, int selected)
{
    const DeviceRecord& device = DeviceAt(selected);
    c.Bench().Project().DeviceIndex = selected;
    const Result check = c.Memory().CheckChipOpenedByErase(device, OtherChip::Refuse);
    if (check.Done())
        return kExitOk;
    return GoOnOnlyIfForced(options, WrongChipText(PortDescription(c), c.Session().State().lastSignature, device));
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
    if (ui.chipIdentified)
        return kExitOk;
    const DeviceRecord& device = c.Bench().SelectedDevice();
    // Another device is read anyway, with a warning.
    const Result check = CheckChip(c, ui, ChipUse::Read, OtherChip::Accept);
    if (!check.signature)
        return kExitFailed;
    const std::array<int, 3> s = *check.signature;
    const std::string port = PortDescription(c);
    if (check.failure == FailureClass::LockedChip) {
        NoteFailure(FailureClass::LockedChip);
        PrintError(Text(msg::ChipLockedNoRead, port.c_str()));
        return kExitFailed;
    }
    // All ones or all zeros: no chip answers (an empty socket, a loose
    // contact); what a read would give is the line's level, not a memory.
    const bool allOnes = (s[0] & 0xFF) == 0xFF && (s[1] & 0xFF) == 0xFF && (s[2] & 0xFF) == 0xFF;
    const bool allZeros = s[0] == 0 && s[1] == 0 && s[2] == 0;
    if (allOnes || allZeros) {
        NoteFailure(FailureClass::WrongChip);
        PrintError(Text(msg::UnknownSignature, port.c_str(), SignatureText(s).c_str()));
        return kExitFailed;
    }
    if (!SignatureBelongsTo(device, s[0], s[1], s[2]))
        PrintWarning(WrongChipText(port, s, device));
    return kExitOk;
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
    if (!(given ? ReadSignature(c, ui) : ReadSignatureOfAnyChip(c, ui)) || DeviceOfSignature(c) < 0)
        return kExitFailed;
    const auto& s = c.Session().State().lastSignature;
    const DeviceRecord& device = DeviceAt(selected);
    if (given && !SignatureBelongsTo(device, s[0], s[1], s[2])) {
        NoteFailure(FailureClass::WrongChip);
        PrintError(WrongChipText(PortDescription(c), s, device));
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
