// SPDX-License-Identifier: GPL-3.0-or-later
// The station's boards on real ports (or simulated ones): the looks at the
// socket over commands of their own, the runs through the autoprogram
// command, the stop signals, the summary.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "cli/CliCommands.h"
#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/StationLoop.h"
#include "core/commands/Commands.h"
#include "core/storage/IniFile.h"
#include "core/app/StopSignals.h"
#include "core/buffers/ProjectFile.h"
#include "core/lockfuse/ChipCheck.h"
#include "core/text/Messages.h"

namespace zelko::cli {
namespace {

// One board of the station: the job's runs through `runChip`, the looks at
// the socket over commands of its own that reads the signature with the
// project's device and SPI clock at 19200 bit/s.
class ProjectBoard : public StationBoard {
public:
    ProjectBoard(const CliOptions& options, int slot, const StationChipRunner& runChip)
        : own_(options), slot_(slot), runChip_(runChip), session_(own_)
    {
        if (!options.ports.empty())
            own_.ports = {options.ports[static_cast<size_t>(slot)]};
        session_.ui.silent = true;  // a look says nothing; the station shows what it found
    }

    // Reads the settings, the port and the project's device. 0, else the
    // exit status (after a message).
    int Prepare(const std::string& project)
    {
        Commands& c = session_.c;
        const int status = PrepareCommands(own_, c, slot_);
        if (status != kExitOk)
            return status;
        name_ = own_.ports.empty() ? PortDescription(c) : own_.ports.front();
        IniFile ini;
        if (ini.Load(project))
            ReadProjectKeys(ini, c.Bench().Project());
        return kExitOk;
    }

    std::string Name() const override { return name_; }

    SocketReading Look() override
    {
        Commands& c = session_.c;
        LinkSession& link = c.Session();
        SocketReading reading;
        const LinkStatus status = link.EnterProgrammingMode(c.Bench().Port().port, 0, c.Bench().Session());
        if (!status) {
            reading.kind = SocketReading::Kind::NoBoard;
            reading.problem = Problem(status);
            return reading;
        }
        const bool read = link.ReadChipSignature();
        reading.signature = link.State().lastSignature;
        link.LeaveProgrammingMode();  // the chip leaves reset until the next look
        if (!read) {
            reading.kind = SocketReading::Kind::NoBoard;
            reading.problem = Translate(msg::ErrorReadingSignature);
        } else {
            // A socket without a chip: the data line floats high or is held low.
            reading.kind = NoChipAnswers(reading.signature) ? SocketReading::Kind::Empty : SocketReading::Kind::Chip;
        }
        return reading;
    }

    ChipOutcome Program(const Activity& activity) override { return runChip_(slot_, activity); }

private:
    std::string Problem(const LinkStatus& status)
    {
        const SerialPort& port = session_.c.Session().Port();
        if (!port.LastError().empty())
            return Text(msg::CannotOpen, port.DeviceName(), port.LastError());
        for (auto note = status.notes.rbegin(); note != status.notes.rend(); ++note)
            if (note->shown == LinkNote::Shown::Box)
                return NoteText(*note);
        return Translate(msg::ConnectionError);
    }

    CliOptions own_;
    int slot_;
    StationChipRunner runChip_;
    CliSession session_;
    std::string name_;
};

// Takes SIGINT and SIGTERM from the boards' threads for the life of the
// object: the first one stops the station after the chips in the sockets;
// after it the signals go to the program's own handlers again, so a second
// one cancels those chips as Ctrl-C cancels any transfer, and a third ends
// the program at once.
class StationSignals {
public:
    explicit StationSignals(Station& station) : station_(station)
    {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        // The threads started from here on keep the signals blocked; only
        // the watcher takes them.
        pthread_sigmask(SIG_BLOCK, &set_, &saved_);
        watcher_ = std::thread([this] { Watch(); });
    }
    ~StationSignals()
    {
        done_ = true;
        watcher_.join();
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    StationSignals(const StationSignals&) = delete;
    StationSignals& operator=(const StationSignals&) = delete;

private:
    void Watch()
    {
        const timespec tick{0, 100 * 1000 * 1000};
        while (!done_) {
            const int sig = sigtimedwait(&set_, nullptr, &tick);
            if (sig != SIGINT && sig != SIGTERM)
                continue;
            PrintWarning(Text(msg::StationStopping, sig == SIGINT ? "SIGINT" : "SIGTERM"));
            station_.Stop();
            // From now on this thread takes the signals, through the handlers.
            pthread_sigmask(SIG_UNBLOCK, &set_, nullptr);
            while (!done_)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    Station& station_;
    sigset_t set_{};
    sigset_t saved_{};
    std::atomic<bool> done_{false};
    std::thread watcher_;
};

}  // namespace

int RunStationLoop(const CliOptions& options, const std::string& project, const StationChipRunner& runChip)
{
    const size_t count = std::max<size_t>(1, options.ports.size());
    std::vector<std::unique_ptr<StationBoard>> boards;
    for (size_t slot = 0; slot < count; ++slot) {
        auto board = std::make_unique<ProjectBoard>(options, static_cast<int>(slot), runChip);
        if (const int status = board->Prepare(project); status != kExitOk)
            return status;
        boards.push_back(std::move(board));
    }
    StationSettings settings;
    settings.chips = options.count.value_or(0);
    settings.liveLines = ProgressBar::Enabled();
    settings.namePorts = count > 1;
    Station station(std::move(boards), settings);
    StationTotals totals;
    {
        StationSignals signals(station);
        if (StopRequested())
            station.Stop();  // a signal came while the boards were prepared
        totals = station.Run();
    }
    // The station's result: printed also with --quiet.
    PrintData(StationSummary(totals));
    return totals.failed == 0 && totals.unreachable == 0 ? kExitOk : kExitFailed;
}

}  // namespace zelko::cli
