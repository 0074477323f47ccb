// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks share: a front end that answers nothing, a line that
// counts its bytes and their bit times, a simulated board served on a
// pseudo-terminal, and the timed Program Flash + Verify Flash of a full image.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/commands/Commands.h"
#include "core/link/Clock.h"
#include "core/link/PortMap.h"

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

// Best of `runs` wall-clock times of f(), in seconds.
template <typename F>
double Best(int runs, F&& f)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        f();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        if (s < best)
            best = s;
    }
    return best;
}

// Answers No to every question; boxes go to standard error when `showBoxes`.
struct SilentUi : zelko::UserInterface {
    explicit SilentUi(bool showBoxes = true) : showBoxes_(showBoxes) {}
    void ShowStatusLine(const std::string&) override {}
    void ShowBox(const std::string& text, const std::string&, zelko::BoxIcon) override
    {
        if (showBoxes_)
            std::fprintf(stderr, "box: %s\n", text.c_str());
    }
    bool AskYesNo(const std::string&, const std::string&, zelko::BoxIcon, bool) override { return false; }
    bool AskOkCancel(const std::string&, const std::string&) override { return false; }

private:
    bool showBoxes_;
};

// The bytes that crossed the line, their bit times at the speed the port was
// opened with, and the writes (one per exchange the program starts).
struct LineCount {
    double bitSeconds = 0;
    long bytes = 0;
    long writes = 0;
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
        ++count_.writes;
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

// A program serving a simulated board on a pseudo-terminal (zi1sim, the
// avr-rig) for the life of the object: its first line of output names the
// terminal; its standard error goes to `errPath` when one is given.
class ServedBoard {
public:
    ServedBoard(const std::string& program, std::vector<std::string> args,
                const std::string& errPath = {})
    {
        args.insert(args.begin(), program);
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (!errPath.empty())
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        char c;
        while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            path += c;
        close(fds[0]);
    }
    ~ServedBoard() { Stop(); }
    ServedBoard(const ServedBoard&) = delete;
    ServedBoard& operator=(const ServedBoard&) = delete;

    void Stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    std::string path;  // empty when it did not start

private:
    pid_t pid_ = -1;
};

// zi1sim serving a paced board (every byte takes its time on the line).
inline std::vector<std::string> PacedArgs(const char* device)
{
    return {"--device", device, "--pace"};
}

// Commands set to talk to `device` through the board on port 1 at
// `speedIndex`, with no board delays of its own.
inline void AimAt(zelko::Commands& c, const char* device, int speedIndex)
{
    c.Bench().Project().DeviceIndex = zelko::FindByName(device);
    c.Bench().Port().port = 1;
    c.Bench().Port().baudIndex = speedIndex;
    c.Bench().Port().boardDelays = {0, 0, 0, 0};
}

// While it lives, the program's pauses are really slept and added up, so a
// run's least time can count them.
class PauseCount {
public:
    PauseCount()
    {
        zelko::SetSleeper([this](int ms) {
            ms_ += ms;
            if (ms > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        });
    }
    ~PauseCount() { zelko::SetSleeper(nullptr); }
    PauseCount(const PauseCount&) = delete;
    PauseCount& operator=(const PauseCount&) = delete;
    double Seconds() const { return ms_ / 1000.0; }

private:
    std::atomic<long> ms_{0};
};

// The figures of one timed Program Flash + Verify Flash.
struct TransferRun {
    bool ok = false;
    double seconds = 0;   // wall time of both commands
    double pausedS = 0;   // the pauses the program kept meanwhile
    LineCount line;       // what crossed the line
    double LeastSeconds() const { return line.bitSeconds + pausedS; }
};

// Programs and verifies a full image with no erased page (so that every page
// is written) into `device` through the board on `path`, counting the line.
inline TransferRun ProgramAndVerifyFullImage(zelko::Commands& c, const std::string& path)
{
    TransferRun run;
    c.Session().Port().SetTransportFactory([&run, path](int, std::string& name) {
        name = path;
        std::string error;
        auto inner = zelko::MakePortTransport(path, 0, error);
        return inner ? std::make_unique<CountingTransport>(std::move(inner), run.line) : nullptr;
    });
    std::vector<uint8_t> image(static_cast<size_t>(c.Bench().SelectedDevice().flashSize));
    uint32_t x = 12345;
    for (auto& b : image) {
        x = x * 1103515245 + 12345;
        b = static_cast<uint8_t>(x >> 16);
        if (b == 0xFF)
            b = 0x7F;
    }
    c.Bench().Flash().SetContents(image, zelko::Loaded);

    PauseCount pauses;
    const auto start = Clock::now();
    const bool programmed = c.Memory().Program({.eeprom = false, .checkSignature = c.Bench().Project().CheckSign}).Done();
    const bool verified = c.Memory().Verify(false).Done();
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.pausedS = pauses.Seconds();
    run.ok = programmed && verified;
    return run;
}

}  // namespace bench
