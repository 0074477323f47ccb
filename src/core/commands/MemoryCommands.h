// SPDX-License-Identifier: GPL-3.0-or-later
// The memory commands: chip erase, program / read / verify of Flash and
// EEPROM, blank check and the board's firmware update. Each opens its own link
// session, runs one transfer behind the progress view and closes the session
// on every path.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/commands/ProjectCommands.h"
#include "core/commands/Reporter.h"
#include "core/commands/Result.h"
#include "core/commands/Workbench.h"
#include "core/link/LinkSession.h"
#include "core/lockfuse/ChipCheck.h"
#include "core/operations/OperationRunner.h"

namespace zelko {

// What Program does with an image longer than the chip.
enum class Oversize {
    Ask,       // asks whether to program what fits
    Truncate,  // programs what fits: the question was answered before the command
};

struct ProgramRequest {
    bool eeprom = false;
    // Read the chip's signature first (the project's "Check signature").
    bool checkSignature = true;
    OtherChip otherChip = OtherChip::Ask;
    Oversize oversize = Oversize::Ask;
};

struct EraseRequest {
    OtherChip otherChip = OtherChip::Ask;
};

struct ChipCheckRequest {
    ChipUse use = ChipUse::Write;
    // Another device, or a locked chip that is not erased first: Ask puts the
    // question (No the default), Refuse stops, Accept goes on (zelko-cli
    // --force, whose warning the front end prints). A read of another
    // device goes on unless refused (ChipCheck.h).
    OtherChip otherChip = OtherChip::Ask;
    // The signature this command has read from the chip already (it chose
    // the device from it): judged as it is, without asking the chip again.
    std::optional<std::array<int, 3>> signature = std::nullopt;
};

// Runs an operation that works on no buffer and shows what its worker noted;
// its result code (OperationRunner.h).
int RunOperation(Reporter& reporter, OperationRunner& op);

class MemoryCommands {
public:
    MemoryCommands(Workbench& bench, LinkSession& session, Reporter& reporter,
                   ProjectCommands& project)
        : bench_(bench), session_(session), reporter_(reporter), project_(project)
    {
    }
    MemoryCommands(const MemoryCommands&) = delete;
    MemoryCommands& operator=(const MemoryCommands&) = delete;

    Result Erase(const EraseRequest& request = {});
    Result Program(const ProgramRequest& request);
    Result Read(bool eeprom);
    // Done when the chip holds the buffer, Differs with the mismatches when not.
    Result Verify(bool eeprom);
    // Done when blank, NotBlank naming the first byte that is not 0xFF.
    Result BlankCheck(bool eeprom = false);
    // Uploads new firmware to the board: `imagePath`, or the simulator's own
    // for a simulated port, or a file the user names.
    Result UpdateFirmware(const std::string& imagePath);
    // True after telling the user how to load new firmware when the board on
    // the port is the open board, whose firmware this program cannot update
    // (asked before anything else goes to the board).
    bool RefuseOpenBoardUpdate();

    // Gives the chip about to be programmed the next serial number of the
    // buffer's counter, recorded beside the project file (buffers/CounterState.h)
    // so that no other run, here or in another program, gives it again. Empty
    // when done (or when the project has no file, and the number lives in this
    // program only); otherwise why not, and the chip must not be programmed.
    std::string TakeCounterNumber(bool eeprom);
    // Reads the chip's signature in a session of its own, at the base speed
    // and with its family's instruction, and decides whether a command may
    // use it as the selected device. Done to go on (`signature` holds what the
    // chip said, `chip` what it is to the device, `otherChipAccepted` whether
    // it is another chip that was accepted); else Failed with NoBoard
    // (nothing came), WrongChip or LockedChip and the reason, or Cancelled
    // when the user answered No.
    Result CheckChip(const ChipCheckRequest& request);
    // After an erase opened a chip that answered locked: the chip must be
    // `device` after all. Decided on the signature the erase read.
    Result CheckChipOpenedByErase(const DeviceRecord& device, OtherChip otherChip);
    // The text for a chip whose signature is not the selected device's.
    std::string ChipMismatchText(const std::array<int, 3>& signature) const;

    // What an operation's worker gets: the link, the front end's progress, the
    // chip and delays of `project` (null for the firmware upload) and the
    // board delays.
    WorkerContext WorkerContextFor(const ProjectSettings* project);

private:
    // The decision on the chip that gave `s`, which is `fit` to `device`, for
    // `use` under `policy`, with the question put when the policy asks: the
    // result as CheckChip describes it. When the user asks for a locked chip
    // to be erased now, `eraseNow` (the caller holds a session to erase it in)
    // is set and the result is Done; without it that Yes is a refusal, since
    // the command that erases first is the one to run.
    Result DecideOnChip(const DeviceRecord& device, const std::array<int, 3>& s, ChipFit fit, ChipUse use,
                        OtherChip policy, bool* eraseNow = nullptr);
    bool HavePort(Result& result);
    // A port chosen and the programming session open; otherwise `result`
    // says why (no board configured, or no board answering).
    bool Connect(Result& result);
    bool OpenSession(int speedIndex);
    // The board's name in update mode (a bootloader's too), told to the user.
    bool ReadBoardInfo(std::string* name);
    void CloseSession();
    void Epilogue(MemoryBuffer& buffer);
    void ProgramBuffer(bool eeprom, bool askOversize, WaitCursor& cursor, Result& result);
    // The board stopped answering inside the session: it is left, and
    // "Connection error" goes to the log, the status line and `result`.
    void LostConnection(Result& result, WaitCursor& cursor);

    Workbench& bench_;
    LinkSession& session_;
    Reporter& reporter_;
    ProjectCommands& project_;
};

}  // namespace zelko
