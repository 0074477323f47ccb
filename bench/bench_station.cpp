// SPDX-License-Identifier: GPL-3.0-or-later
// A production job as a station runs it, over a paced line (zi1sim --pace:
// every byte takes its 10 bit times): the sample project's auto-program, and
// a full ATmega2560 program + verify. For each: the board sessions opened,
// the exchanges (writes to the board, each waiting for its answer), the
// seconds taken, and the least the protocol allows (the bytes on the wire at
// their line speed plus the pauses the program must keep). Prints figures;
// no pass/fail.
//
// usage: bench_station [ZI1SIM [SAMPLE.zk2]]
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "core/devices/DeviceTable.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;

// The counting line, and the board sessions: each one opens the port at the
// base speed.
class SessionCounter : public bench::CountingTransport {
public:
    SessionCounter(std::unique_ptr<zelko::Transport> inner, bench::LineCount& count, long& sessions)
        : CountingTransport(std::move(inner), count), sessions_(sessions)
    {
    }
    bool Open(int baud, std::string& error) override
    {
        const bool ok = CountingTransport::Open(baud, error);
        if (ok && baud == 19200)
            ++sessions_;
        return ok;
    }

private:
    long& sessions_;
};

// Commands on a paced simulator of `device`, counting what crosses the
// line; `job` runs on it. Prints one line of figures.
template <class Job>
void Measure(const char* what, const std::string& simBin, const char* device, int speedIndex, Job job)
{
    bench::ServedBoard sim(simBin, bench::PacedArgs(device));
    if (sim.path.empty()) {
        std::fprintf(stderr, "bench_station: cannot start %s\n", simBin.c_str());
        return;
    }
    bench::SilentUi ui;
    zelko::Commands c(ui);
    bench::AimAt(c, device, speedIndex);
    bench::LineCount line;
    long sessions = 0;
    const std::string path = sim.path;
    c.Session().Port().SetTransportFactory([&line, &sessions, path](int, std::string& name) {
        name = path;
        std::string error;
        auto inner = zelko::MakePortTransport(path, 0, error);
        return inner ? std::make_unique<SessionCounter>(std::move(inner), line, sessions) : nullptr;
    });
    double pauses = 0;
    double seconds = 0;
    bool ok = false;
    {
        bench::PauseCount pauseCount;
        const auto start = Clock::now();
        ok = job(c);
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        pauses = pauseCount.Seconds();
    }

    const double wire = line.bitSeconds;
    std::printf("%-34s %-16s %6d bit/s: %s; %ld sessions, %ld exchanges, %.2f s; "
                "wire %.2f s + pauses %.2f s = least %.2f s; ratio %.2f\n",
                what, device, zelko::SerialPort::BaudForIndex(speedIndex), ok ? "OK" : "FAILED",
                sessions, line.writes, seconds, wire, pauses, wire + pauses,
                seconds / (wire + pauses));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const std::string simBin =
        argc > 1 ? argv[1] : (self.parent_path() / ".." / "src" / "sim" / "zi1sim").string();
    fs::path sample = argc > 2 ? fs::path(argv[2])
                               : self.parent_path() / ".." / ".." / "samples" / "blink" / "blink.zk2";
    if (!fs::exists(sample))
        sample = fs::path(ZELKO_BENCH_SOURCE_DIR) / "samples" / "blink" / "blink.zk2";

    // The sample runs in a copy: an unattended run writes its log beside it.
    const fs::path dir = fs::temp_directory_path() / ("bench-station-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::copy(sample.parent_path(), dir, fs::copy_options::recursive, ec);
    const std::string job = (dir / sample.filename()).string();

    for (int speed : {0, 4}) {
        Measure("sample auto-program (blink.zk2)", simBin, "ATmega8/8A", speed,
                [&job](zelko::Commands& c) {
                    return c.AutoProgram().RunProject(job, {.quiet = true}, c.Settings().Notice()).Done();
                });
    }
    Measure("full Flash program + verify", simBin, "ATmega2560/2561", 4, [](zelko::Commands& c) {
        const zelko::DeviceRecord& d = c.Bench().SelectedDevice();
        std::vector<uint8_t> image(static_cast<size_t>(d.flashSize));
        uint32_t x = 12345;
        for (auto& b : image) {
            x = x * 1103515245 + 12345;
            b = static_cast<uint8_t>(x >> 16);
        }
        c.Bench().Flash().SetContents(image, zelko::Loaded);
        const bool programmed = c.Memory().Program({.eeprom = false, .checkSignature = c.Bench().Project().CheckSign}).Done();
        return programmed && c.Memory().Verify(false).Done();
    });
    fs::remove_all(dir, ec);
    return 0;
}
