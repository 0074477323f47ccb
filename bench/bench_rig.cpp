// SPDX-License-Identifier: GPL-3.0-or-later
// The open board's firmware on the test rig (avr-rig: a simulated ATmega328P
// with a simulated target chip): Program Flash + Verify Flash of a full
// ATmega328P image at 115200 bit/s. Prints the real time, the simulated time
// the rig reports, and the protocol's minimum for the same traffic (the bytes
// on the wire at 10 bits each), with and without the pauses the program keeps.
// Prints figures; no pass/fail.
//
// usage: bench_rig [AVR-RIG [FIRMWARE.elf]]   (default: the ones built here)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/app/Controller.h"
#include "core/devices/DeviceTable.h"
#include "core/link/Clock.h"
#include "core/link/PortMap.h"

extern char** environ;

namespace {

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

// Bytes that cross the line, and their bit times at the speed the port was
// opened with.
struct LineCount {
    double bitSeconds = 0;
    long bytes = 0;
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
        return inner_->Open(baud, error);
    }
    void Close() override { inner_->Close(); }
    void Drain() override { inner_->Drain(); }
    long Write(const uint8_t* data, size_t n, int timeoutMs) override
    {
        const long r = inner_->Write(data, n, timeoutMs);
        Add(r);
        return r;
    }
    long Read(uint8_t* data, size_t n, int timeoutMs) override
    {
        const long r = inner_->Read(data, n, timeoutMs);
        Add(r);
        return r;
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

// The rig for the life of the object; its summary line (standard error) is
// read after it stopped.
class RigProcess {
public:
    RigProcess(const std::string& rig, const std::string& firmware, const char* device)
        : errPath_(std::filesystem::temp_directory_path() /
                   ("bench_rig-" + std::to_string(getpid()) + ".err"))
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> args{rig, "--device", device, "--firmware", firmware};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, rig.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        char c;
        while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            path += c;
        close(fds[0]);
    }
    ~RigProcess()
    {
        Stop();
        std::filesystem::remove(errPath_);
    }
    // Stops it and returns its summary line.
    std::string Stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        std::ifstream in(errPath_);
        std::string line, last;
        while (std::getline(in, line))
            last = line;
        return last;
    }

    std::string path;

private:
    std::filesystem::path errPath_;
    pid_t pid_ = -1;
};

void Run(const std::string& rigBin, const std::string& firmware, const char* device,
         int speedIndex)
{
    RigProcess rig(rigBin, firmware, device);
    if (rig.path.empty()) {
        std::fprintf(stderr, "bench_rig: cannot start %s: %s\n", rigBin.c_str(), rig.Stop().c_str());
        return;
    }
    SilentUi ui;
    zelko::Controller c(ui);
    c.projectSettings.DeviceIndex = zelko::FindByName(device);
    c.projectSettings.SPIPeriod = 0;  // the fastest SCK: the line is the limit
    c.comPort = 1;
    c.baudIndex = speedIndex;
    c.boardDelays = {0, 0, 0, 0};
    LineCount line;
    const std::string path = rig.path;
    c.session.serialPort.SetTransportFactory([&line, path](int, std::string& name) {
        name = path;
        std::string error;
        auto inner = zelko::MakePortTransport(path, 0, error);
        return inner ? std::make_unique<CountingTransport>(std::move(inner), line) : nullptr;
    });

    // A full image with no erased page, so that every page is written.
    const zelko::DeviceRecord& d = c.SelectedDevice();
    std::vector<uint8_t> image(static_cast<size_t>(d.flashSize));
    uint32_t x = 12345;
    for (auto& b : image) {
        x = x * 1103515245 + 12345;
        b = static_cast<uint8_t>(x >> 16);
        if (b == 0xFF)
            b = 0x7F;
    }
    c.flashBuffer.SetContents(image, zelko::Loaded);

    std::atomic<long> pausedMs{0};
    zelko::SetSleeper([&pausedMs](int ms) {
        pausedMs += ms;
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    });
    const auto start = Clock::now();
    c.OnProgramFlash();
    const bool programmed = c.LastCommandResult == 0;
    c.OnVerifyFlash();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    zelko::SetSleeper(nullptr);
    const std::string summary = rig.Stop();

    // "avr-rig: 12.345 s simulated in 12.400 s real ..."
    double simulated = 0, rigReal = 0;
    std::sscanf(summary.c_str(), "avr-rig: %lf s simulated in %lf s real", &simulated, &rigReal);
    const double wire = line.bitSeconds;
    const double least = wire + pausedMs / 1000.0;
    std::printf("%-16s %6d bit/s: %s in %.2f s real; the rig simulated %.2f s in %.2f s "
                "(its whole run); wire minimum %.2f s (%ld bytes x 10 bits), %.2f s with the "
                "program's pauses; real/wire %.2f, real/(wire+pauses) %.2f\n",
                device, zelko::SerialPort::BaudForIndex(speedIndex),
                programmed && c.FlashVerifyPassed ? "program+verify OK" : "FAILED", seconds,
                simulated, rigReal, wire, line.bytes, least, seconds / wire, seconds / least);
    std::printf("  rig: %s\n", summary.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::string rigBin = argc > 1 ? argv[1] : "";
    std::string firmware = argc > 2 ? argv[2] : ZELKO_RIG_FIRMWARE;
    if (rigBin.empty()) {
        std::error_code ec;
        const fs::path self = fs::read_symlink("/proc/self/exe", ec);
        rigBin = (self.parent_path() / ".." / "tools" / "avr-rig" / "avr-rig").string();
    }
    if (firmware.empty()) {
        std::fprintf(stderr, "bench_rig: the open board's firmware is not built (avr-gcc)\n");
        return 0;
    }
    Run(rigBin, firmware, "ATmega328/328P", 1);
    return 0;
}
