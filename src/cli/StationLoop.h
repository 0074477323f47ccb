// SPDX-License-Identifier: GPL-3.0-or-later
// zelko-cli autoprogram --loop: a programming station. Each board runs the
// job on the chip in its socket, then looks at the socket now and then (a
// short session that reads the signature and lets the chip out of reset
// again) until the chip has been taken out and the next one put in, and runs
// the job again; until Ctrl-C or SIGTERM, or until --count chips are done.
// A live status line per board on a terminal, plain lines elsewhere, one
// result line per chip, and a summary at the end.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zelko::cli {

struct CliOptions;

// What one look at a board's socket found.
struct SocketReading {
    enum class Kind { Empty, Chip, NoBoard };
    Kind kind = Kind::Empty;
    std::array<int, 3> signature{0xFF, 0xFF, 0xFF};
    std::string problem;  // NoBoard: why the board could not be asked
};

// Decides, look by look, when a board has a chip to program. A chip counts
// once the same signature was read twice in a row (a chip half pushed into
// the socket answers anything); after a run the socket has to be seen empty
// before the next chip counts, so a chip left in place is never programmed
// twice.
class SocketWatch {
public:
    enum class Phase { WaitingForChip, WaitingForRemoval };

    // True when the chip now in the socket is to be programmed.
    bool Ready(const SocketReading& reading);
    // The chip in the socket had its run.
    void ChipDone();
    Phase CurrentPhase() const { return phase_; }

private:
    Phase phase_ = Phase::WaitingForChip;
    std::array<int, 3> candidate_{};
    int sameReadings_ = 0;
};

// How one chip's run ended.
struct ChipOutcome {
    bool ok = false;
    std::string text;  // the run's verdict, or why it failed
    double seconds = 0;
};

// One board of a station, as the loop sees it.
class StationBoard {
public:
    // What the board reports while a run goes on: a status text, or a
    // transfer stage's percentage (`percent` -1: no figure).
    using Activity = std::function<void(const std::string& text, int percent)>;

    virtual ~StationBoard() = default;
    // The port, as lines name it.
    virtual std::string Name() const = 0;
    // Looks at the socket.
    virtual SocketReading Look() = 0;
    // Runs the job on the chip in the socket.
    virtual ChipOutcome Program(const Activity& activity) = 0;
};

struct StationSettings {
    int chips = 0;  // stop after this many chips (done or failed); 0: until stopped
    std::chrono::milliseconds lookInterval{500};
    std::chrono::milliseconds retryInterval{2000};  // after a look that found no board
    bool liveLines = false;                          // a status line per board on the terminal
    bool namePorts = false;                          // lines begin with the board's port
};

struct StationTotals {
    int done = 0;
    int failed = 0;
    double seconds = 0;
    int unreachable = 0;  // boards that could not be reached at the start
};

// Runs the boards, each on a thread of its own, until Stop() or the count of
// chips is reached. Thread-safe Stop(); everything else from one thread.
class Station {
public:
    Station(std::vector<std::unique_ptr<StationBoard>> boards, StationSettings settings);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    StationTotals Run();
    // No further chip starts; the chips being programmed finish.
    void Stop();

private:
    struct Shared;
    void RunBoard(size_t index);

    std::vector<std::unique_ptr<StationBoard>> boards_;
    StationSettings settings_;
    std::unique_ptr<Shared> shared_;
};

// Chips per hour at `chips` in `seconds`.
double ChipsPerHour(int chips, double seconds);
// The line that ends a station's run: its time, the chips done and failed,
// the good chips per hour.
std::string StationSummary(const StationTotals& totals);

// autoprogram JOB --loop: the station on the boards of --port, each chip's run
// made by `runChip` (the board's slot, its activity callback). Ctrl-C or
// SIGTERM once ends the loop after the chips in the sockets; a second one
// cancels them too. Returns the exit status.
using StationChipRunner = std::function<ChipOutcome(int slot, const StationBoard::Activity& activity)>;
int RunStationLoop(const CliOptions& options, const std::string& project, const StationChipRunner& runChip);

}  // namespace zelko::cli
