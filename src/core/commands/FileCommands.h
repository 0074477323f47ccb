// SPDX-License-Identifier: GPL-3.0-or-later
// The buffer commands of the Flash and EEPROM menus: loading, merging at an
// address, saving, reloading and closing image files.
#pragma once

#include <optional>
#include <string>

#include "core/commands/Reporter.h"
#include "core/commands/Result.h"
#include "core/commands/Workbench.h"

namespace zelko {

// A buffer's length and checksum on the status line.
void ReportBufferLength(Reporter& reporter, const MemoryBuffer& buffer);

class FileCommands {
public:
    FileCommands(Workbench& bench, Reporter& reporter) : bench_(bench), reporter_(reporter) {}
    FileCommands(const FileCommands&) = delete;
    FileCommands& operator=(const FileCommands&) = delete;

    // Whether a file was actually read.
    enum class LoadOutcome { Read, NotRead, NoMemory };
    // What becomes of a .hex/.eep file that is not valid Intel HEX.
    enum class BrokenHex {
        AskThenRaw,  // someone is there: the checksum question, then its bytes with a notice
        Refuse,      // nobody can answer: a failed load naming the file, the line and the reason
        LoadRaw,     // raw reading asked for explicitly: its bytes with a notice
    };
    // The front end's choice for broken HEX files (AskThenRaw unless set).
    void SetBrokenHex(BrokenHex policy) { brokenHex_ = policy; }
    BrokenHex BrokenHexPolicy() const { return brokenHex_; }
    // The same choice for a load nobody attends: a question becomes a refusal.
    BrokenHex UnattendedPolicy() const
    {
        return brokenHex_ == BrokenHex::AskThenRaw ? BrokenHex::Refuse : brokenHex_;
    }
    // Refuses broken HEX files for its lifetime (a run nobody attends),
    // unless raw reading was asked for.
    class UnattendedScope {
    public:
        explicit UnattendedScope(FileCommands& files) : files_(files), saved_(files.brokenHex_)
        {
            files_.brokenHex_ = files_.UnattendedPolicy();
        }
        ~UnattendedScope() { files_.brokenHex_ = saved_; }
        UnattendedScope(const UnattendedScope&) = delete;
        UnattendedScope& operator=(const UnattendedScope&) = delete;

    private:
        FileCommands& files_;
        BrokenHex saved_;
    };
    // Loads refused as broken HEX so far, and the message of the last one.
    int RefusedLoads() const { return refusedLoads_; }
    const std::string& LastRefusedLoad() const { return lastRefusedLoad_; }

    // Reads an image into a buffer, replacing it (an unspecified name empties
    // it), with the front end's policy unless `policy` says otherwise.
    LoadOutcome LoadImageFile(MemoryBuffer& buffer, const std::string& path,
                              std::optional<BrokenHex> policy = std::nullopt);
    // LoadImageFile, false only when memory ran out.
    bool LoadFile(MemoryBuffer& buffer, const std::string& path);
    // Merges an image into a buffer at an address the user gives.
    bool LoadFileAt(MemoryBuffer& buffer, const std::string& path);
    // False when the file could not be written (reported; the old file and the
    // buffer are as they were). The format follows the name's extension (and
    // a question for other names) unless `hexFormat` chooses it.
    bool SaveFile(MemoryBuffer& buffer, const std::string& path,
                  std::optional<bool> hexFormat = std::nullopt);
    bool SaveFileAs(MemoryBuffer& buffer);
    bool ReloadBuffer(MemoryBuffer& buffer);
    void CloseBuffer(MemoryBuffer& buffer);
    // The buffer's length and checksum on the status line.
    void ReportLength(MemoryBuffer& buffer);

    // The menu commands; a file name is asked for where they need one.
    Result Load(bool eeprom);
    Result LoadAt(bool eeprom);
    // Done only when the file was read again: an auto-program run must not go
    // on to program a buffer whose file has gone.
    Result Reload(bool eeprom);
    Result Save(bool eeprom);
    Result SaveAs(bool eeprom);
    Result Close(bool eeprom);

private:
    enum class ImageRead { Ok, CannotOpen, NoMemory, NotDecoded, Refused };
    ImageRead ReadImageFile(const std::string& path, BrokenHex policy, struct DecodedImage& decoded);

    Workbench& bench_;
    Reporter& reporter_;
    BrokenHex brokenHex_ = BrokenHex::AskThenRaw;
    int refusedLoads_ = 0;
    std::string lastRefusedLoad_;
};

}  // namespace zelko
