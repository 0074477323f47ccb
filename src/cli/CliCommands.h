// SPDX-License-Identifier: GPL-3.0-or-later
// zelko-cli's commands. Each command file registers itself with a static
// CliCommandRegistrar, so main() needs no list of them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zelko::cli {

struct CliOptions;

// Exit statuses: what scripts and production lines test, one per class of
// failure (the same in --json's exitCode).
enum ExitStatus : int {
    kExitOk = 0,
    kExitFailed = 1,     // the command did not do what it says (no other class)
    kExitUsage = 2,      // a mistake on the command line; nothing was done
    kExitNoBoard = 3,    // no port given, the port cannot be opened, or no board answers
    kExitWrongChip = 4,  // the chip is not the device named, none answers, or it is locked
    kExitVerify = 5,     // a verify found the chip different
    kExitFile = 6,       // a file could not be read or written
    kExitCancelled = 7,  // Ctrl-C, a stop signal, or a question answered No
};

// A command gets the words after its name (options already taken out) and
// returns the process exit status.
using CliHandler = std::function<int(CliOptions& options, const std::vector<std::string>& args)>;

struct CliCommand {
    std::string name;
    int summaryText;  // catalogue id: one line for the list of commands
    int helpText;     // catalogue id: usage and description for 'help COMMAND'
    CliHandler handler;
};

std::vector<CliCommand>& CliCommandList();

struct CliCommandRegistrar {
    CliCommandRegistrar(std::string name, int summaryText, int helpText, CliHandler handler)
    {
        CliCommandList().push_back({std::move(name), summaryText, helpText, std::move(handler)});
    }
};

// Prints "zelko-cli: error: TEXT" and the hint to the command's help; returns
// kExitUsage.
int UsageError(const std::string& command, const std::string& text);

}  // namespace zelko::cli
