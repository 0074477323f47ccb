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

#include "PacedSimulator.h"
#include "core/app/Controller.h"
#include "core/devices/DeviceTable.h"
#include "core/link/Clock.h"
#include "core/link/PortMap.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct SilentUi : zelko::UserInterface {
    void ShowStatusLine(const std::string&) override {}
    void ShowBox(const std::string& text, const std::string&, zelko::BoxIcon) override
    {
        std::fprintf(stderr, "box: %s\n", text.c_str());
    }
    bool AskYesNo(const std::string&, const std::string&, zelko::BoxIcon, bool) override { return false; }
    bool AskOkCancel(const std::string&, const std::string&) override { return false; }
};

struct LineCount {
    double bitSeconds = 0;
    long bytes = 0;
    long writes = 0;    // exchanges: every command is one write, then its answer
    long sessions = 0;  // opens at the base speed: one per board session
};

class CountingTransport : public zelko::Transport {
public:
    CountingTransport(std::unique_ptr<zelko::Transport> inner, LineCount& count)
        : inner_(std::move(inner)), count_(count)
    {
    }
    bool Open(int baud, std::string& error) override
    {
        baud_ = baud;
        const bool ok = inner_->Open(baud, error);
        if (ok && baud == 19200)
            ++count_.sessions;
        return ok;
    }
    void Close() override { inner_->Close(); }
    void Drain() override { inner_->Drain(); }
    long Write(const uint8_t* data, size_t n, int timeoutMs) override
    {
        const long r = inner_->Write(data, n, timeoutMs);
        Add(r);
        ++count_.writes;
        return r;
    }
    long Read(uint8_t* data, size_t n, int timeoutMs) override
    {
        const long r = inner_->Read(data, n, timeoutMs);
        Add(r);
        return r;
    }
    long DiscardInput(int quietMs, int limitMs) override
    {
        return inner_->DiscardInput(quietMs, limitMs);
    }

private:
    void Add(long n)
    {
        if (n > 0) {
            count_.bytes += n;
            count_.bitSeconds += n * 10.0 / baud_;
        }
    }
    std::unique_ptr<zelko::Transport> inner_;
    LineCount& count_;
    int baud_ = 19200;
};

// A controller on a paced simulator of `device`, counting what crosses the
// line; `job` runs on it. Prints one line of figures.
template <class Job>
void Measure(const char* what, const std::string& simBin, const char* device, int speedIndex, Job job)
{
    PacedSimulator sim(simBin, device);
    if (sim.path.empty()) {
        std::fprintf(stderr, "bench_station: cannot start %s\n", simBin.c_str());
        return;
    }
    SilentUi ui;
    zelko::Controller c(ui);
    c.projectSettings.DeviceIndex = zelko::FindByName(device);
    c.comPort = 1;
    c.baudIndex = speedIndex;
    c.boardDelays = {0, 0, 0, 0};
    LineCount line;
    const std::string path = sim.path;
    c.session.serialPort.SetTransportFactory([&line, path](int, std::string& name) {
        name = path;
        std::string error;
        auto inner = zelko::MakePortTransport(path, 0, error);
        return inner ? std::make_unique<CountingTransport>(std::move(inner), line) : nullptr;
    });
    std::atomic<long> pausedMs{0};
    zelko::SetSleeper([&pausedMs](int ms) {
        pausedMs += ms;
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    });
    const auto start = Clock::now();
    const bool ok = job(c);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    zelko::SetSleeper(nullptr);

    const double wire = line.bitSeconds;
    const double pauses = pausedMs / 1000.0;
    std::printf("%-34s %-16s %6d bit/s: %s; %ld sessions, %ld exchanges, %.2f s; "
                "wire %.2f s + pauses %.2f s = least %.2f s; ratio %.2f\n",
                what, device, zelko::SerialPort::BaudForIndex(speedIndex), ok ? "OK" : "FAILED",
                line.sessions, line.writes, seconds, wire, pauses, wire + pauses,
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
                [&job](zelko::Controller& c) {
                    return c.RunCommandLineAutoProgram(job, true) &&
                           c.LastOutcome == zelko::CommandOutcome::Done;
                });
    }
    Measure("full Flash program + verify", simBin, "ATmega2560/2561", 4, [](zelko::Controller& c) {
        const zelko::DeviceRecord& d = c.SelectedDevice();
        std::vector<uint8_t> image(static_cast<size_t>(d.flashSize));
        uint32_t x = 12345;
        for (auto& b : image) {
            x = x * 1103515245 + 12345;
            b = static_cast<uint8_t>(x >> 16);
        }
        c.flashBuffer.SetContents(image, zelko::Loaded);
        c.OnProgramFlash();
        const bool programmed = c.LastCommandResult == 0;
        c.OnVerifyFlash();
        return programmed && c.FlashVerifyPassed;
    });
    fs::remove_all(dir, ec);
    return 0;
}
