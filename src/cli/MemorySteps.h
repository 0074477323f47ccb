// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of the memory commands that the -U jobs run too: each reports as
// the command does and notes its result in the command's record.
#pragma once

#include <optional>
#include <string>

#include "cli/CliOptions.h"

namespace zelko::cli {

// Whether a file can be written at `path`, checked before the chip is read
// so that a long read is not lost to a typing mistake.
bool CheckOutputPath(const std::string& path);
// The bytes a transfer of the buffer covers on the selected device
// (`wholeChip`: all of the memory, as a read).
long long TransferBytes(Commands& c, bool eeprom, bool wholeChip);
// The verify after a write, or the verify command: true when the chip holds
// the buffer; the differences are listed when not.
bool VerifyBuffer(Commands& c, CliUi& ui, bool eeprom, const std::string& file);
// The chip erase (and its check of the signature).
bool Erase(Commands& c, CliUi& ui);
// An image longer than the chip: asked before anything is erased or written.
// False when the answer is No (the command is cancelled).
bool AskOversize(Commands& c, bool eeprom, ProgramRequest& request);
// Programs the buffer of `request`, then verifies it unless --no-verify.
bool ProgramAndVerify(const CliOptions& options, CliSession& s, const ProgramRequest& request,
                      const std::string& file);
// Saves a buffer that was read, naming the file when it cannot be written.
bool SaveBuffer(CliSession& s, MemoryBuffer& buffer, const std::string& file, std::optional<bool> hexFormat);

}  // namespace zelko::cli
