// SPDX-License-Identifier: GPL-3.0-or-later
// avr-rig: a programmer board's firmware running on a simulated ATmega328P,
// with a simulated target chip on its SPI and RESET pins, served on a
// pseudo-terminal like a board on a serial port.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "Rig.h"
#include "sim/SimConfig.h"
#include "sim/SimDump.h"

using zelko::rig::Rig;

namespace {

volatile int quitRequested = 0;
volatile int dumpRequested = 0;
std::string dumpPath;
std::string firmwarePath;

void OnSignal(int sig)
{
    if (sig == SIGUSR1)
        dumpRequested = 1;
    else
        quitRequested = 1;
}

void Usage(FILE* out)
{
    std::fprintf(out,
                 "usage: avr-rig --device NAME [--firmware ELF] [options]\n"
                 "Runs a programmer board's firmware on a simulated ATmega328P at 16 MHz and\n"
                 "serves its UART on a pseudo-terminal; a simulated target chip sits on its\n"
                 "SPI pins (PB3 MOSI, PB4 MISO, PB5 SCK) and its RESET pin (PB2). The first\n"
                 "line printed is the terminal's path. Simulated time keeps step with real\n"
                 "time. Runs until SIGTERM or SIGINT; SIGUSR1 writes the dump.\n"
                 "\n"
                 "  --device NAME      target chip, a device name of the table\n"
                 "  --firmware ELF     the board's firmware (default: %s)\n"
                 "  --dump FILE|DIR    write the chip's memories, lock and fuse bytes at exit\n"
                 "                     (in a directory: chip.txt), as zi1sim --dump does\n"
                 "  --trace FILE       write the line's bytes, the chip's instructions, the\n"
                 "                     reset line and the LEDs, with the simulated time\n"
                 "  --signature, --cal, --lock, --lfuse, --hfuse, --efuse, --locked, --stuck\n"
                 "                     the chip's state, as zi1sim takes them\n"
                 "  --help             this text\n"
                 "At exit one line on standard error sums up the run: simulated and real\n"
                 "time, bytes each way, SPI bytes and SCK periods, overruns.\n",
                 firmwarePath.empty() ? "none, it must be given" : firmwarePath.c_str());
}

void WriteDump(Rig& rig)
{
    if (dumpPath.empty())
        return;
    char line[512];
    std::snprintf(line, sizeof line, "board avr-rig %s, line %d bit/s", firmwarePath.c_str(),
                  rig.FirmwareBaud());
    std::string error;
    if (!zelko::sim::WriteChipDump(dumpPath, rig.Chip(), line, error))
        std::fprintf(stderr, "avr-rig: %s\n", error.c_str());
}

bool ChipOption(const std::string& key)
{
    for (const char* k : {"signature", "cal", "lock", "lfuse", "hfuse", "efuse", "locked", "stuck"})
        if (key == k)
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
#ifdef ZELKO_RIG_FIRMWARE
    firmwarePath = ZELKO_RIG_FIRMWARE;
#endif
    zelko::sim::SimConfig config;
    bool deviceGiven = false;
    std::string tracePath;
    std::string error;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        }
        if (arg.rfind("--", 0) != 0) {
            std::fprintf(stderr, "avr-rig: unexpected argument '%s' (see --help)\n", arg.c_str());
            return 2;
        }
        std::string key = arg.substr(2);
        std::string value;
        bool hasValue = false;
        if (const size_t eq = key.find('='); eq != std::string::npos) {
            value = key.substr(eq + 1);
            key = key.substr(0, eq);
            hasValue = true;
        }
        auto next = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) {
                value = argv[++i];
                return true;
            }
            return false;
        };
        if (key == "trace" || key == "dump" || key == "firmware") {
            if (!next() || value.empty()) {
                std::fprintf(stderr, "avr-rig: --%s needs a value\n", key.c_str());
                return 2;
            }
            (key == "trace" ? tracePath : key == "dump" ? dumpPath : firmwarePath) = value;
        } else if (key == "device" || ChipOption(key)) {
            next();  // flags such as --locked may stand alone
            if (!zelko::sim::ApplySimOption(config, key, value, error)) {
                std::fprintf(stderr, "avr-rig: %s (see --help)\n", error.c_str());
                return 2;
            }
            deviceGiven = deviceGiven || key == "device";
        } else {
            std::fprintf(stderr, "avr-rig: unknown option --%s (see --help)\n", key.c_str());
            return 2;
        }
    }
    if (!deviceGiven) {
        std::fprintf(stderr, "avr-rig: --device NAME is required (see --help)\n");
        return 2;
    }
    if (firmwarePath.empty()) {
        std::fprintf(stderr, "avr-rig: --firmware ELF is required (see --help)\n");
        return 2;
    }
    struct stat st {};
    if (!dumpPath.empty() && stat(dumpPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        dumpPath += "/chip.txt";

    FILE* trace = nullptr;
    if (!tracePath.empty()) {
        trace = std::fopen(tracePath.c_str(), "w");
        if (!trace) {
            std::fprintf(stderr, "avr-rig: cannot write %s: %s\n", tracePath.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1})
        sigaction(sig, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    int rc = 0;
    const auto start = std::chrono::steady_clock::now();
    {
        Rig rig(config, trace);
        std::string path;
        if (!rig.Load(firmwarePath, error) || !rig.OpenTerminal(path, error)) {
            std::fprintf(stderr, "avr-rig: %s\n", error.c_str());
            if (trace)
                std::fclose(trace);
            return 1;
        }
        std::printf("%s\n", path.c_str());
        std::fflush(stdout);

        rc = rig.Run(quitRequested, dumpRequested, WriteDump);
        WriteDump(rig);
        const double real =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto& s = rig.Stats();
        auto us = [](uint64_t cycles) { return double(cycles) / (Rig::kClockHz / 1e6); };
        std::fprintf(stderr,
                     "avr-rig: %.3f s simulated in %.3f s real (CPU busy %.0f %%); host sent %llu "
                     "bytes, board %llu; %llu instructions, SPI %llu hardware bytes (SCK "
                     "%.3f-%.3f us), %llu software bytes (SCK %.3f-%.3f us); %llu overruns, "
                     "%llu garbled\n",
                     rig.SimulatedSeconds(), real, real > 0 ? 100 * s.busySeconds / real : 0.0,
                     static_cast<unsigned long long>(s.hostBytes),
                     static_cast<unsigned long long>(s.boardBytes),
                     static_cast<unsigned long long>(s.instructions),
                     static_cast<unsigned long long>(s.hardwareSpiBytes),
                     us(s.minHardwareSckCycles), us(s.maxHardwareSckCycles),
                     static_cast<unsigned long long>(s.softwareSpiBytes),
                     us(s.minSoftwareSckCycles), us(s.maxSoftwareSckCycles),
                     static_cast<unsigned long long>(s.overruns),
                     static_cast<unsigned long long>(s.garbled));
    }
    if (trace)
        std::fclose(trace);
    return rc;
}
