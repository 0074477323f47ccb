// SPDX-License-Identifier: GPL-3.0-or-later
// Several boards at once: the wall time of zelko-cli's auto-program on three
// simulated boards paced at the line rate (zi1sim --pace), against the same
// job on one board. The boards work in parallel, so three should take little
// more than one. Prints figures; no pass/fail.
//
// usage: bench_gang [ZELKO-CLI ZI1SIM]   (default: the programs built beside this one)
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/commands/Commands.h"
#include "core/devices/DeviceTable.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using bench::Clock;

constexpr const char* kDevice = "ATmega328/328P";
constexpr int kRounds = 3;

// The job: erase, program and verify the whole Flash and a serial number in
// the EEPROM, at 921600 bit/s.
std::string WriteJob(const fs::path& dir)
{
    bench::SilentUi ui(false);
    zelko::Commands c(ui);
    c.Bench().Project().DeviceIndex = zelko::FindByName(kDevice);
    const zelko::DeviceRecord& d = zelko::DeviceAt(c.Bench().Project().DeviceIndex);
    std::string image(static_cast<size_t>(d.flashSize), '\0');
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    std::ofstream(dir / "app.bin", std::ios::binary) << image;
    std::ofstream(dir / "serial.bin", std::ios::binary) << std::string("\0\0\0\1", 4);
    c.Files().LoadFile(c.Bench().Flash(), (dir / "app.bin").string());
    c.Files().LoadFile(c.Bench().Eeprom(), (dir / "serial.bin").string());
    zelko::ProjectSettings& p = c.Bench().Project();
    p.AutoErase = true;
    p.AutoFlashProgram = p.AutoFlashVerify = true;
    p.AutoEepromProgram = p.AutoEepromVerify = true;
    p.AutoIncrement = true;
    p.AutoIncAddress = 3;
    const std::string path = (dir / "job.zk2").string();
    c.Project().SaveProject(path);
    return path;
}

// Runs zelko-cli once; the wall time in seconds, or a negative number when
// the run failed.
double RunCli(const std::string& cli, const std::vector<std::string>& ports, const std::string& job)
{
    std::vector<std::string> args = {cli, "-q", "--speed", "921600"};
    for (const std::string& p : ports) {
        args.push_back("--port");
        args.push_back(p);
    }
    args.push_back("autoprogram");
    args.push_back(job);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, cli.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// The best of a few rounds: the machine's other load only ever adds time.
double Best(const std::string& cli, const std::vector<std::string>& ports, const std::string& job)
{
    double best = 1e9;
    for (int r = 0; r < kRounds; ++r) {
        const double s = RunCli(cli, ports, job);
        if (s < 0)
            return -1;
        best = std::min(best, s);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string cli = argc > 2 ? argv[1] : "";
    std::string simBin = argc > 2 ? argv[2] : "";
    if (cli.empty()) {
        std::error_code ec;
        const fs::path self = fs::read_symlink("/proc/self/exe", ec);
        cli = (self.parent_path() / ".." / "src" / "cli" / "zelko-cli").string();
        simBin = (self.parent_path() / ".." / "src" / "sim" / "zi1sim").string();
    }
    const fs::path dir = fs::temp_directory_path() / ("bench-gang-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string job = WriteJob(dir);

    std::vector<std::unique_ptr<bench::ServedBoard>> sims;
    std::vector<std::string> ports;
    for (int i = 0; i < 3; ++i) {
        sims.push_back(std::make_unique<bench::ServedBoard>(simBin, bench::PacedArgs(kDevice)));
        if (sims.back()->path.empty()) {
            std::fprintf(stderr, "bench_gang: cannot start %s\n", simBin.c_str());
            return 1;
        }
        ports.push_back(sims.back()->path);
    }
    const double one = Best(cli, {ports[0]}, job);
    const double three = Best(cli, ports, job);
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (one < 0 || three < 0) {
        std::fprintf(stderr, "bench_gang: an auto-program run failed\n");
        return 1;
    }
    std::printf("auto-program of %s (erase, program and verify %d KiB Flash and a serial number) "
                "at 921600 bit/s, paced, best of %d:\n",
                kDevice, zelko::DeviceAt(zelko::FindByName(kDevice)).flashSize / 1024, kRounds);
    std::printf("  one board     %6.2f s\n", one);
    std::printf("  three boards  %6.2f s   ratio %.2f (target at most 1.15)\n", three, three / one);
    return 0;
}
