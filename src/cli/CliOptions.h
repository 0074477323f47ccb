// SPDX-License-Identifier: GPL-3.0-or-later
// Options common to all zelko-cli commands, and the front end's user
// interface: status lines and results on standard output, errors and warnings
// on standard error, questions asked on the terminal (or answered from --yes,
// otherwise with the safe answer), a progress bar while a transfer runs.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliOutput.h"
#include "cli/MemoryJobArgs.h"
#include "cli/ProgressLines.h"
#include "core/commands/Commands.h"
#include "core/app/UserInterface.h"

namespace zelko::cli {

class CliUi;

struct CliOptions {
    std::vector<std::string> ports;      // --port N|PATH|sim[:NAME]; several for a gang run
    std::optional<std::string> device;   // --device NAME|auto
    std::optional<int> speed;            // --speed (as the index 0..4)
    std::optional<std::string> project;  // --project FILE
    std::optional<std::string> log;      // --log FILE: the production log
    std::string operatorName;            // --operator NAME: its operator column
    std::string lot;                     // --lot TEXT: its lot column
    bool dryRun = false;                 // --dry-run: autoprogram checks, writes nothing
    bool loop = false;                   // --loop: autoprogram as a station, chip after chip
    std::optional<int> count;            // --count N: the station stops after N chips
    bool yes = false;                    // --yes: answer every question yes
    bool quiet = false;                  // --quiet: only errors
    bool verbose = false;                // --verbose: also the session's steps
    bool eeprom = false;                 // --eeprom
    bool force = false;                  // --force: go on with another chip
    bool unsafeFuses = false;            // --unsafe-fuses: write lock/fuse bits the guard refuses
    bool noErase = false;                // --no-erase
    bool noVerify = false;               // --no-verify
    std::optional<bool> hexFormat;       // --hex / --bin
    bool raw = false;                    // --raw: a broken .hex/.eep file is read as raw bytes
    bool json = false;                   // --json: one JSON object per command on stdout
    MemoryJobOptions memoryJobs;         // avrdude's -U, -e, -c, -B
};

// The port numbers given as paths or sim names are reached by: numbers no
// settings file is expected to use, mapped in memory only.
constexpr int kFirstCommandLinePort = 200;

// Reads the user's settings into the commands and applies --project, --port
// (the one port given), --device and --speed. Returns 0 when all are usable,
// else the exit status (after a message on stderr). Commands that run at
// the same time (a gang run) each take their own `portSlot`.
int PrepareCommands(const CliOptions& options, Commands& commands, int portSlot = 0);

// Nobody answers zelko-cli's questions while it loads an image: a .hex/.eep
// file that is not valid Intel HEX fails the command, unless --raw was given.
void ApplyImageOptions(const CliOptions& options, Commands& commands);

// Writes a buffer's bytes to standard output ('-' for a file name): Intel HEX
// unless `hexFormat` says binary. False, after an error line, when the output
// cannot take them.
bool WriteImageToStandardOutput(const MemoryBuffer& buffer, std::optional<bool> hexFormat);

// Whether a word typed on the command line is `b` but for case ("Auto",
// "LOCK"). False when `b` is null.
bool SameText(const std::string& a, const char* b);

// The device a port number or --port value opens, for messages: "/dev/ttyUSB0".
std::string PortDescription(const Commands& commands);

// Whether the device is to be taken from the chip: --device auto, or neither
// --device nor --project given.
bool DeviceFromChip(const CliOptions& options);

// Reads the chip's signature and selects the device it names. 0 when one was
// found, else the exit status after a message (unknown or locked chip, no
// answer).
int SelectDeviceFromChip(Commands& commands, CliUi& ui);

// What the check before a write found, for the command's next steps.
struct ChipCheckNotes {
    // Why the chip was refused, for a production log (empty when it was not,
    // or when it did not answer).
    std::string refusal;
    // The chip answered locked: the erase opens it, and then it must be
    // checked again (CheckChipOpenedByErase).
    bool locked = false;
};

// The check before anything is written or erased: the chip must be the
// selected device (MemoryCommands::CheckChip decides; --force is its
// OtherChip::Accept and prints a warning). 0 to go on, else the exit status
// (after a message). `notes`, when given, get what the check found. Without
// `forceable` (autoprogram, whose steps never write another chip) --force
// changes nothing.
int CheckChipBeforeWrite(const CliOptions& options, Commands& commands, CliUi& ui,
                         bool erasesFirst, ChipCheckNotes* notes = nullptr, bool forceable = true);

// The auto-program's consent for the project's lock and fuse bits: the run's
// pre-flight reads the chip's bits and judges the project's against them;
// without --unsafe-fuses a change that can lock the programmer out is
// refused. The guard's findings are printed as "fuses program" prints them,
// naming `device`.
void SetFuseGuard(const CliOptions& options, CliUi& ui, const std::string& device, AutoProgramRequest& request);

// The check after an erase opened a chip that was locked: the chip, which
// the erase selected, must be device `selected` after all (--force turns a
// refusal into a warning). Selects `selected` again. 0 to go on, else the
// exit status (after a message).
int CheckChipOpenedByErase(const CliOptions& options, Commands& commands, int selected);

// The check before a read or a verify: a locked chip answers with filler, not
// its memory, and stops the command; another device than the selected one is
// a warning. 0 to go on, else the exit status (after a message).
int CheckChipBeforeRead(Commands& commands, CliUi& ui);

class CliUi : public UserInterface {
public:
    explicit CliUi(const CliOptions& options);

    void ShowStatusLine(const std::string& text) override;
    void ShowBox(const std::string& text, const std::string& title, BoxIcon icon) override;
    bool AskYesNo(const std::string& text, const std::string& title, BoxIcon icon,
                  bool defaultYes) override;
    bool AskOkCancel(const std::string& text, const std::string& title) override;
    void ProgressBegin(const std::string& caption, const std::string& text) override;
    void ProgressPercent(int percent, const std::string& text) override;
    // Waits for the operation; Ctrl-C asks it to stop after the current block.
    void RunOperation(OperationControl& op) override;

    // The commands whose port names the errors of a board exchange.
    Commands* commands = nullptr;
    // Set while a command talks to the board: its errors name the port.
    bool talkingToBoard = false;
    // The command also reads files meanwhile (an auto-program run): only
    // errors while the port is open name it.
    bool readsFilesToo = false;
    // The bytes the next transfer stage covers, for the progress bar.
    long long stageBytes = 0;
    // Prefixed to every line (the port of a gang run).
    std::string linePrefix;
    // One board of a gang run: its status lines only with --verbose, no
    // progress bar.
    bool gangBoard = false;
    // Nothing is shown (probing a board that may well not answer).
    bool silent = false;
    // Boxes that carry the command's result (calibration, programmer info):
    // printed as data instead of as errors.
    bool boxesAreResults = false;
    // The command's status lines repeat what its result box says (the
    // board's name and serial number): shown only with --verbose.
    bool statusRepeatsResult = false;

    // Hears what the command is doing: each status line (`percent` -1) and
    // each transfer stage's percentage (`text` empty but at its start). A
    // station's live line.
    std::function<void(const std::string& text, int percent)> onActivity;

    // The file the command saves: a failed save names it, with the reason.
    std::string saveTarget;

    // The signature the device was chosen from in this command: the chip
    // checks judge it rather than ask the chip again.
    std::optional<std::array<int, 3>> chipSignature;

    // The last status line and the last error shown, for a gang run's
    // result lines (what the user reads, never what decides the exit status).
    std::string lastStatus;
    std::string lastError;
    // That error as it was printed (with the port's reason), for logs.
    std::string lastErrorLine;

private:
    bool Ask(const std::string& text);
    std::string Prefixed(const std::string& text) const;

    const CliOptions& options_;
    std::mutex mutex_;
    ProgressBar bar_;
    ProgressLines lines_;
    bool stageFailed_ = false;
};

// One command's front end and its commands, wired together.
struct CliSession {
    explicit CliSession(const CliOptions& options) : ui(options), c(ui) { ui.commands = &c; }
    CliUi ui;
    Commands c;
};

// The image a command writes or compares.
struct ImageArgument {
    bool eeprom = false;
    std::string file;
};

// PrepareCommands; then the image, when the command has one (a file that
// cannot be read stops the command before the chip is touched); then, when
// asked for, the device from the chip. 0, or the exit status after a message.
int PrepareSession(const CliOptions& options, CliSession& s, const ImageArgument* image = nullptr);
// Reads the image of a command into its buffer; false (after a message naming
// the file) when it cannot be read or holds nothing.
bool LoadImageArgument(CliSession& s, const ImageArgument& image);

// The -U operations of the command line (and -e), in one board session. The
// exit status.
int RunMemoryJobs(const CliOptions& options);

}  // namespace zelko::cli
