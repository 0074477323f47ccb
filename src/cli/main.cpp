// SPDX-License-Identifier: GPL-3.0-or-later
// zelko-cli: the headless front end of ZELKO, for scripts and production lines.
// Options may stand anywhere on the line, as --opt=value, --opt value, or in
// the short forms avrdude users know (-P port, -p device, -b speed, -F, -q, -v,
// -y, -D, -V).
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <optional>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliOptions.h"
#include "cli/CommandRecord.h"
#include "core/text/MessageIdsCli.h"
#include "core/text/Messages.h"
#include "core/storage/SettingsStore.h"
#include "core/app/StopSignals.h"
#include "core/devices/DeviceNames.h"
#include "core/link/SerialPort.h"

namespace zelko::cli {
namespace {

// "The settings file %s cannot be read (%s): the defaults are used, ..."

}  // namespace

std::vector<CliCommand>& CliCommandList()
{
    static std::vector<CliCommand> commands;
    return commands;
}

int UsageError(const std::string& command, const std::string& text)
{
    PrintError(text);
    if (command.empty())
        std::fprintf(stderr, "%s\n", Translate(msg::SeeHelp));
    else
        std::fprintf(stderr, "%s\n", Text(msg::SeeCommandHelp, command.c_str()).c_str());
    return kExitUsage;
}

namespace {

enum class OptionId {
    Port, Device, Speed, Project, Log, Operator, Lot, DryRun, Loop, Count, Lang, Force, UnsafeFuses, Yes, Quiet, Verbose, NoErase, NoVerify,
    Eeprom, Hex, Bin, Raw, Help, Version, Json, MemoryJob, EraseFirst, Programmer, BitClock,
};

struct OptionSpec {
    const char* name;  // "": no long form (avrdude's own letters)
    char letter;       // 0: no short form
    bool takesValue;
    OptionId id;
};

constexpr OptionSpec kOptions[] = {
    {"port", 'P', true, OptionId::Port},
    {"device", 'p', true, OptionId::Device},
    {"speed", 'b', true, OptionId::Speed},
    {"project", 0, true, OptionId::Project},
    {"log", 0, true, OptionId::Log},
    {"operator", 0, true, OptionId::Operator},
    {"lot", 0, true, OptionId::Lot},
    {"dry-run", 0, false, OptionId::DryRun},
    {"loop", 0, false, OptionId::Loop},
    {"count", 0, true, OptionId::Count},
    {"lang", 0, true, OptionId::Lang},
    {"force", 'F', false, OptionId::Force},
    {"unsafe-fuses", 0, false, OptionId::UnsafeFuses},
    {"yes", 'y', false, OptionId::Yes},
    {"quiet", 'q', false, OptionId::Quiet},
    {"verbose", 'v', false, OptionId::Verbose},
    {"no-erase", 'D', false, OptionId::NoErase},
    {"no-verify", 'V', false, OptionId::NoVerify},
    {"eeprom", 0, false, OptionId::Eeprom},
    {"hex", 0, false, OptionId::Hex},
    {"bin", 0, false, OptionId::Bin},
    {"raw", 0, false, OptionId::Raw},
    {"help", 'h', false, OptionId::Help},
    {"version", 0, false, OptionId::Version},
    {"json", 0, false, OptionId::Json},
    {"", 'U', true, OptionId::MemoryJob},
    {"", 'e', false, OptionId::EraseFirst},
    {"", 'c', true, OptionId::Programmer},
    {"", 'B', true, OptionId::BitClock},
};

struct CommandLine {
    CliOptions options;
    std::vector<std::string> words;
    bool help = false;
    bool version = false;
    std::optional<std::string> lang;
};

const CliCommand* FindCommand(const std::string& name)
{
    for (const CliCommand& c : CliCommandList())
        if (c.name == name)
            return &c;
    return nullptr;
}

// The command a mistyped name most likely meant; empty when none is close.
std::string NearestCommand(const std::string& typed)
{
    std::string best;
    int bestDistance = 3;
    for (const CliCommand& c : CliCommandList()) {
        int d = NameDistance(typed, c.name);
        if (typed.size() >= 3 && c.name.compare(0, typed.size(), typed) == 0)
            d = 0;  // the beginning of a command's name
        if (d < bestDistance) {
            bestDistance = d;
            best = c.name;
        }
    }
    return best;
}

std::string NearestOption(const std::string& typed)
{
    std::string best;
    int bestDistance = 3;
    for (const OptionSpec& o : kOptions) {
        if (!*o.name)
            continue;
        const int d = NameDistance(typed, o.name);
        if (d < bestDistance) {
            bestDistance = d;
            best = std::string("--") + o.name;
        }
    }
    return best;
}

// 19200..921600 as a bit rate of the board, or its index 0..4.
std::optional<int> ParseSpeed(const std::string& value)
{
    char* end = nullptr;
    const long n = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end)
        return std::nullopt;
    for (int i = 0; i <= 4; ++i)
        if (n == i || n == SerialPort::BaudForIndex(i))
            return i;
    return std::nullopt;
}

// Applies one option; false (after a message) when its value is not usable.
bool Apply(const OptionSpec& o, const std::string& value, CommandLine& cl)
{
    CliOptions& opt = cl.options;
    switch (o.id) {
    case OptionId::Port: {
        // A simulator's options follow a comma (sim:NAME,key=value); a part
        // that is no option (a number, a path, another sim name) begins the
        // next port: sim:A,id=1,sim:A,id=2 or 1,2,3.
        if (value.rfind("sim", 0) == 0) {
            auto startsPort = [](const std::string& part) {
                return part == "sim" || part.rfind("sim:", 0) == 0 || part.rfind('/', 0) == 0 ||
                       (!part.empty() && part.find_first_not_of("0123456789") == std::string::npos);
            };
            std::string port;
            size_t start = 0;
            for (;;) {
                const size_t comma = value.find(',', start);
                const std::string part = value.substr(start, comma - start);
                if (!port.empty() && startsPort(part)) {
                    opt.ports.push_back(port);
                    port.clear();
                }
                port += (port.empty() ? "" : ",") + part;
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
            opt.ports.push_back(port);
            return true;
        }
        size_t start = 0;
        for (;;) {
            const size_t comma = value.find(',', start);
            const std::string part = value.substr(start, comma - start);
            if (part.empty()) {
                PrintError(Text(msg::BadPortValue, value.c_str()));
                return false;
            }
            opt.ports.push_back(part);
            if (comma == std::string::npos)
                return true;
            start = comma + 1;
        }
    }
    case OptionId::Device:
        opt.device = value;
        return true;
    case OptionId::Speed:
        if (auto s = ParseSpeed(value)) {
            opt.speed = *s;
            return true;
        }
        PrintError(Text(msg::BadSpeed, value.c_str()));
        return false;
    case OptionId::Project:
        opt.project = value;
        return true;
    case OptionId::Log:
        opt.log = value;
        return true;
    case OptionId::Operator:
        opt.operatorName = value;
        return true;
    case OptionId::Lot:
        opt.lot = value;
        return true;
    case OptionId::Lang:
        if (value != "en" && value != "ru") {
            PrintError(Text(msg::BadLanguage, value.c_str()));
            return false;
        }
        cl.lang = value;
        return true;
    case OptionId::DryRun: opt.dryRun = true; return true;
    case OptionId::Loop: opt.loop = true; return true;
    case OptionId::Count: {
        char* end = nullptr;
        const long n = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end || n < 1 || n > 1000000000) {
            PrintError(Text(msg::StationBadCount, value));
            return false;
        }
        opt.count = static_cast<int>(n);
        return true;
    }
    case OptionId::Force: opt.force = true; return true;
    case OptionId::UnsafeFuses: opt.unsafeFuses = true; return true;
    case OptionId::Yes: opt.yes = true; return true;
    case OptionId::Quiet: opt.quiet = true; return true;
    case OptionId::Verbose: opt.verbose = true; return true;
    case OptionId::NoErase: opt.noErase = true; return true;
    case OptionId::NoVerify: opt.noVerify = true; return true;
    case OptionId::Eeprom: opt.eeprom = true; return true;
    case OptionId::Hex: opt.hexFormat = true; return true;
    case OptionId::Bin: opt.hexFormat = false; return true;
    case OptionId::Raw: opt.raw = true; return true;
    case OptionId::Json: opt.json = true; return true;
    case OptionId::MemoryJob:
    case OptionId::EraseFirst:
    case OptionId::Programmer:
    case OptionId::BitClock: {
        std::string error;
        if (TakeMemoryJobSwitch(o.letter, value, opt.memoryJobs, error))
            return true;
        PrintError(error);
        return false;
    }
    case OptionId::Help: cl.help = true; return true;
    case OptionId::Version: cl.version = true; return true;
    }
    return false;
}

std::string ShortOption(char letter)
{
    const char text[] = {'-', letter, '\0'};
    return text;
}

// Splits the arguments into options and words. False (after a message) on a
// mistake.
bool Parse(int argc, char** argv, CommandLine& cl)
{
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (optionsEnded || a == "-" || a.empty() || a[0] != '-') {
            cl.words.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        if (a.compare(0, 2, "--") == 0) {
            const size_t eq = a.find('=');
            const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            const OptionSpec* spec = nullptr;
            for (const OptionSpec& o : kOptions)
                if (!name.empty() && name == o.name)
                    spec = &o;
            if (!spec) {
                const std::string near = NearestOption(name);
                PrintError(near.empty() ? Text(msg::UnknownOption, a.c_str())
                                        : Text(msg::UnknownOptionNear, a.c_str(), near.c_str()));
                return false;
            }
            std::string value;
            if (spec->takesValue) {
                if (eq != std::string::npos) {
                    value = a.substr(eq + 1);
                } else if (i + 1 < argc) {
                    value = argv[++i];
                } else {
                    PrintError(Text(msg::OptionNeedsValue, a.c_str()));
                    return false;
                }
            } else if (eq != std::string::npos) {
                PrintError(Text(msg::OptionTakesNoValue, a.substr(0, eq).c_str()));
                return false;
            }
            if (!Apply(*spec, value, cl))
                return false;
            continue;
        }
        // Short options: flags may be grouped (-yF); a value follows its
        // letter directly (-P1) or as the next word (-P 1).
        for (size_t k = 1; k < a.size(); ++k) {
            const OptionSpec* spec = nullptr;
            for (const OptionSpec& o : kOptions)
                if (o.letter == a[k])
                    spec = &o;
            if (!spec) {
                PrintError(Text(msg::UnknownOption, ShortOption(a[k]).c_str()));
                return false;
            }
            std::string value;
            if (spec->takesValue) {
                if (k + 1 < a.size()) {
                    value = a.substr(k + 1);
                } else if (i + 1 < argc) {
                    value = argv[++i];
                } else {
                    PrintError(Text(msg::OptionNeedsValue, ShortOption(a[k]).c_str()));
                    return false;
                }
                k = a.size();
            }
            if (!Apply(*spec, value, cl))
                return false;
        }
    }
    return true;
}

void PrintGeneralHelp()
{
    std::printf("%s\n", Translate(msg::HelpHeader));
    // In the order of work at the bench, whatever order the files registered in.
    const char* order[] = {"devices", "ports",  "signature", "calibration", "info",
                           "erase",   "blank",  "program",   "read",        "verify",
                           "fuses",   "autoprogram", "image", "update-firmware", "help"};
    for (const char* name : order)
        if (const CliCommand* c = FindCommand(name))
            std::printf("%s\n", Translate(c->summaryText));
    for (const CliCommand& c : CliCommandList())
        if (std::find_if(std::begin(order), std::end(order),
                         [&](const char* n) { return c.name == n; }) == std::end(order))
            std::printf("%s\n", Translate(c.summaryText));
    std::printf("\n%s\n", Translate(msg::HelpFooter));
}

void PrintCommandHelp(const CliCommand& c)
{
    std::printf("%s\n", Translate(c.helpText));
}

int UnknownCommand(const std::string& name)
{
    const std::string near = NearestCommand(name);
    PrintError(near.empty() ? Text(msg::UnknownCommand, name.c_str())
                            : Text(msg::UnknownCommandNear, name.c_str(), near.c_str()));
    std::fprintf(stderr, "%s\n", Translate(msg::SeeHelp));
    return kExitUsage;
}

// The exit status of a command that returned `status`, after its JSON
// object when --json asks for one.
int Finish(int status, std::chrono::steady_clock::time_point start)
{
    // A command that printed an error did not succeed, whatever its own
    // verdict: scripts read the exit status, people read the lines.
    if (status == kExitOk && ErrorLinesPrinted() > 0)
        status = kExitFailed;
    status = RefineExitStatus(status);
    // A No (or nobody to say yes) ends the command with a warning only: the
    // error line says that nothing more was done.
    if (status == kExitCancelled && ErrorLinesPrinted() == 0)
        PrintError(Translate(msg::OperationCancelled));
    if (JsonOutput() && !JsonPrinted()) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::printf("%s\n", JsonObject(Record(), status, ms.count()).c_str());
        std::fflush(stdout);
    }
    return status;
}

int HelpCommand(CliOptions&, const std::vector<std::string>& args)
{
    if (args.empty()) {
        PrintGeneralHelp();
        return kExitOk;
    }
    if (args.size() > 1)
        return UsageError("help", Text(msg::TooManyArguments, "help"));
    if (const CliCommand* c = FindCommand(args[0])) {
        PrintCommandHelp(*c);
        return kExitOk;
    }
    return UnknownCommand(args[0]);
}

const CliCommandRegistrar kHelp("help", msg::SummaryHelp, msg::HelpHelp, HelpCommand);

}  // namespace
}  // namespace zelko::cli

int main(int argc, char** argv)
{
    using namespace zelko;
    using namespace zelko::cli;
    // A file larger than the process may write fails the write (EFBIG), as a
    // full disk does, instead of killing the program halfway through a save.
    std::signal(SIGXFSZ, SIG_IGN);
    // SIGINT and SIGTERM cancel what runs: the chip leaves programming mode
    // and the port is closed before the program ends.
    InstallStopSignals();
    // The language before anything is printed: the settings' choice, else the
    // environment's; --lang wins over both (applied once it is parsed).
    const int stored = SettingsStore().ReadInt("Language", "Russian", -1);
    LanguageRussian = stored < 0 ? RussianFromEnvironment() : stored != 0;

    // --json is known before the line is parsed: a mistake on it is
    // answered with a JSON object too.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i)
        if (std::string(argv[i]) == "--json")
            SetJsonOutput(true);
    CommandLine cl;
    const bool parsed = Parse(argc, argv, cl);
    if (cl.lang)
        LanguageRussian = *cl.lang == "ru";
    if (!parsed) {
        std::fprintf(stderr, "%s\n", Translate(msg::SeeHelp));
        return Finish(kExitUsage, start);
    }
    SetVerbosity(cl.options.quiet     ? Verbosity::Quiet
                 : cl.options.verbose ? Verbosity::Verbose
                                      : Verbosity::Normal);

    if (cl.version) {
        std::printf("zelko-cli %s\n", ZELKO_VERSION);
        return kExitOk;
    }
    const bool job = !cl.options.memoryJobs.jobs.empty() || cl.options.memoryJobs.erase;
    if (job && !cl.help) {
        if (!cl.words.empty())
            return Finish(UsageError("", Text(msg::JobsWithCommand, cl.words[0].c_str())), start);
        if (cl.options.log)
            return Finish(UsageError("", Translate(msg::LogOnlyAutoProgram)), start);
        if (const SettingsStore settings; !settings.Problem().empty())
            PrintWarning(Text(msg::SettingsUnusable, settings.Path().c_str(), settings.Problem().c_str()));
        if (cl.options.json && std::any_of(cl.options.memoryJobs.jobs.begin(), cl.options.memoryJobs.jobs.end(),
                                           [](const MemoryJob& j) { return j.file == "-"; }))
            return Finish(UsageError("", Translate(msg::JsonNoStandardOutput)), start);
        const int status = RunMemoryJobs(cl.options);
        NoteStopSignal();
        return Finish(status, start);
    }
    if (cl.words.empty()) {
        PrintGeneralHelp();
        return cl.help ? kExitOk : Finish(kExitUsage, start);
    }
    const CliCommand* command = FindCommand(cl.words[0]);
    if (!command)
        return Finish(UnknownCommand(cl.words[0]), start);
    if (cl.help) {
        PrintCommandHelp(*command);
        return kExitOk;
    }
    if (cl.options.log && command->name != "autoprogram")
        return Finish(UsageError(command->name, Translate(msg::LogOnlyAutoProgram)), start);
    if (cl.options.json && std::find(cl.words.begin() + 1, cl.words.end(), "-") != cl.words.end())
        return Finish(UsageError(command->name, Translate(msg::JsonNoStandardOutput)), start);
    // A station runs the auto-program chip after chip; --count is its length.
    if ((cl.options.loop && (command->name != "autoprogram" || cl.options.dryRun)) ||
        (cl.options.count && !cl.options.loop))
        return Finish(UsageError(command->name, Translate(msg::StationOptions)), start);
    // The settings file that is there but cannot be used is named once: the
    // port numbers it maps, the speed and the delays are then the defaults.
    if (const SettingsStore settings; !settings.Problem().empty())
        PrintWarning(Text(msg::SettingsUnusable, settings.Path().c_str(), settings.Problem().c_str()));
    const std::vector<std::string> args(cl.words.begin() + 1, cl.words.end());
    const int status = command->handler(cl.options, args);
    NoteStopSignal();
    return Finish(status, start);
}
