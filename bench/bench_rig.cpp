// SPDX-License-Identifier: GPL-3.0-or-later
// The open board's firmware on the test rig (avr-rig: a simulated ATmega328P
// with a simulated target chip): Program Flash + Verify Flash of a full
// ATmega328P image at 115200 bit/s. Prints the real time, the simulated time
// the rig reports, and the protocol's minimum for the same traffic (the bytes
// on the wire at 10 bits each), with and without the pauses the program keeps.
// Prints figures; no pass/fail.
//
// usage: bench_rig [AVR-RIG [FIRMWARE.elf]]   (default: the ones built here)
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "core/devices/DeviceTable.h"

namespace {

// The last line of a file: the rig's summary on its standard error.
std::string LastLine(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line, last;
    while (std::getline(in, line))
        last = line;
    return last;
}

void Run(const std::string& rigBin, const std::string& firmware, const char* device,
         int speedIndex)
{
    const std::filesystem::path errPath = std::filesystem::temp_directory_path() /
                                          ("bench_rig-" + std::to_string(getpid()) + ".err");
    bench::ServedBoard rig(rigBin, {"--device", device, "--firmware", firmware}, errPath.string());
    if (rig.path.empty()) {
        rig.Stop();
        std::fprintf(stderr, "bench_rig: cannot start %s: %s\n", rigBin.c_str(),
                     LastLine(errPath).c_str());
        std::filesystem::remove(errPath);
        return;
    }
    bench::SilentUi ui;
    zelko::Commands c(ui);
    bench::AimAt(c, device, speedIndex);
    c.Bench().Project().SPIPeriod = 0;  // the fastest SCK: the line is the limit
    const bench::TransferRun r = bench::ProgramAndVerifyFullImage(c, rig.path);
    rig.Stop();
    const std::string summary = LastLine(errPath);
    std::filesystem::remove(errPath);

    // "avr-rig: 12.345 s simulated in 12.400 s real ..."
    double simulated = 0, rigReal = 0;
    std::sscanf(summary.c_str(), "avr-rig: %lf s simulated in %lf s real", &simulated, &rigReal);
    const double wire = r.line.bitSeconds;
    const double least = r.LeastSeconds();
    std::printf("%-16s %6d bit/s: %s in %.2f s real; the rig simulated %.2f s in %.2f s "
                "(its whole run); wire minimum %.2f s (%ld bytes x 10 bits), %.2f s with the "
                "program's pauses; real/wire %.2f, real/(wire+pauses) %.2f\n",
                device, zelko::SerialPort::BaudForIndex(speedIndex),
                r.ok ? "program+verify OK" : "FAILED", r.seconds, simulated, rigReal, wire,
                r.line.bytes, least, r.seconds / wire, r.seconds / least);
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
