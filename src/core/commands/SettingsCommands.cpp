// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/commands/SettingsCommands.h"
#include "core/text/Messages.h"

namespace zelko {
namespace {

// "The settings file %s cannot be read (%s): the defaults are used, ..."

// The recent-projects slots hold at most this many characters; a longer path is
// not remembered, since a shortened one would name another file.
constexpr size_t kMaxRecentPath = 1025;

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string NumberedKey(const char* stem, int n)
{
    return stem + std::to_string(n);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    for (;;) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i >= line.size())
            break;
        if (line[i] == '"') {
            const size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos)
                break;
            tokens.emplace_back(line.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            const size_t start = i;
            while (i < line.size() && !IsBlank(line[i]))
                ++i;
            tokens.emplace_back(line.substr(start, i - start));
        }
    }
    return tokens;
}

void SettingsCommands::Load()
{
    SettingsStore& settings = store_;
    int& baudIndex = bench_.Port().baudIndex;
    int& comPort = bench_.Port().port;
    const std::string problem = settings.Problem();
    notice_ = problem.empty() ? std::string()
                                     : Text(msg::SettingsUnusable, settings.Path().c_str(), problem.c_str());
    baudIndex = settings.ReadInt("Connect", "HighSpeed", 0);
    comPort = settings.ReadInt("Connect", "COM", 0);
    // Without a choice of its own the program speaks the language of the
    // user's environment.
    const int russian = settings.ReadInt("Language", "Russian", -1);
    LanguageRussian = russian < 0 ? RussianFromEnvironment() : russian != 0;
    LoadBoardDelays();

    // The values index tables and become sleeps: a hand-edited file must not
    // take them out of range.
    if (baudIndex < 0 || baudIndex > 4)
        baudIndex = 0;
    if (comPort < 0)
        comPort = 0;
}

void SettingsCommands::LoadBoardDelays()
{
    auto& boardDelays = bench_.Port().boardDelays;
    // They become sleeps: a hand-edited file must not take them beyond what
    // the board settings dialog takes.
    for (int i = 0; i < 4; ++i)
        boardDelays[static_cast<size_t>(i)] = std::clamp(
            store_.ReadInt("Connect", NumberedKey("Special", i + 1), 0), 0, 1000);
}

bool SettingsCommands::SaveBoardDelays()
{
    const auto& boardDelays = bench_.Port().boardDelays;
    std::vector<std::pair<std::string, std::string>> values;
    for (int i = 0; i < 4; ++i)
        values.emplace_back(NumberedKey("Special", i + 1),
                            std::to_string(boardDelays[static_cast<size_t>(i)]));
    return store_.WriteStrings("Connect", values);
}

void SettingsCommands::Save()
{
    store_.WriteInt("Connect", "COM", bench_.Port().port);
    store_.WriteInt("Connect", "HighSpeed", bench_.Port().baudIndex);
    store_.WriteInt("Language", "Russian", LanguageRussian ? 1 : 0);
}

void SettingsCommands::LoadRecentProjects()
{
    for (int i = 0; i < 8; ++i) {
        std::string path = store_.ReadString("Recent", NumberedKey("Project", i + 1), kUnspecified);
        recent_[static_cast<size_t>(i)] = path.empty() ? kUnspecified : std::move(path);
    }
    ui_.RecentProjectsChanged();
}

void SettingsCommands::SaveRecentProjects()
{
    std::vector<std::pair<std::string, std::string>> values;
    for (int i = 0; i < 8; ++i) {
        const std::string& path = recent_[static_cast<size_t>(i)];
        values.emplace_back(NumberedKey("Project", i + 1), path.empty() ? kUnspecified : path);
    }
    store_.WriteStrings("Recent", values);
}

void SettingsCommands::AddRecentProject(const std::string& path)
{
    if (path.empty() || path.size() > kMaxRecentPath ||
        path.find_first_of("\r\n") != std::string::npos)
        return;
    size_t found = recent_.size() - 1;  // not found: the last slot drops out
    for (size_t j = 0; j < recent_.size(); ++j) {
        if (SameIgnoringCase(recent_[j], path)) {
            found = j;
            break;
        }
    }
    for (size_t j = found; j > 0; --j)
        recent_[j] = std::move(recent_[j - 1]);
    recent_[0] = path;
    SaveRecentProjects();
    ui_.RecentProjectsChanged();
}

}  // namespace zelko
