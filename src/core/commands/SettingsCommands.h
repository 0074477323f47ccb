// SPDX-License-Identifier: GPL-3.0-or-later
// The per-user settings: the port choice and the language read from and
// written to the settings file, and the list of recent projects.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/storage/SettingsStore.h"
#include "core/app/UserInterface.h"
#include "core/commands/Workbench.h"

namespace zelko {

// Splits a command line into tokens: white space separates them; a token that
// starts with a double quote runs to the next double quote (quotes not kept),
// and an unclosed quote ends the scan. Token 0 is the program path.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

class SettingsCommands {
public:
    SettingsCommands(Workbench& bench, UserInterface& ui) : bench_(bench), ui_(ui) {}
    SettingsCommands(const SettingsCommands&) = delete;
    SettingsCommands& operator=(const SettingsCommands&) = delete;

    SettingsStore& Store() { return store_; }
    std::array<std::string, 8>& RecentProjects() { return recent_; }
    // Set by Load when the settings file is there but cannot be used: which
    // file, why, and that the defaults stand in for it. The front ends show
    // it; a quiet run writes it to log.txt.
    std::string& Notice() { return notice_; }

    void Load();  // Connect/COM, HighSpeed, Special1..4, Language/Russian
    void Save();  // Connect/COM, HighSpeed, Language/Russian
    // The four board delays (Connect/Special1..4), each kept to what the
    // board settings dialog takes; and writing them back (false when the
    // settings file cannot be written).
    void LoadBoardDelays();
    bool SaveBoardDelays();
    void LoadRecentProjects();
    void SaveRecentProjects();
    void AddRecentProject(const std::string& path);
    // Whether the next start opens the most recent project.
    void SetLoadMostRecent(bool on) { store_.WriteInt("Recent", "LoadMostRecent", on ? 1 : 0); }

private:
    Workbench& bench_;
    UserInterface& ui_;
    SettingsStore store_;
    std::array<std::string, 8> recent_;
    std::string notice_;
};

}  // namespace zelko
