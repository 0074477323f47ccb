// SPDX-License-Identifier: GPL-3.0-or-later
// Transfer speed over a paced line: Program Flash + Verify Flash of a full
// image through zi1sim --pace (every byte takes its 10 bit times), compared
// with the least time the protocol allows: the bytes on the wire at their line
// speed plus every pause the program must keep. Prints figures; no pass/fail.
//
// usage: bench_link [ZI1SIM]   (default: the zi1sim built beside this program)
#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "core/devices/DeviceTable.h"

namespace {

void Run(const std::string& simBin, const char* device, int speedIndex)
{
    bench::ServedBoard sim(simBin, bench::PacedArgs(device));
    if (sim.path.empty()) {
        std::fprintf(stderr, "bench_link: cannot start %s\n", simBin.c_str());
        return;
    }
    bench::SilentUi ui;
    zelko::Commands c(ui);
    bench::AimAt(c, device, speedIndex);
    const bench::TransferRun r = bench::ProgramAndVerifyFullImage(c, sim.path);

    const double least = r.LeastSeconds();
    std::printf("%-16s speed %d (%6d bit/s): %s, %7.2f s; least %7.2f s (%ld bytes on the line, "
                "%.2f s of pauses); ratio %.3f; %ld writes, %.3f ms above the least per write\n",
                device, speedIndex, zelko::SerialPort::BaudForIndex(speedIndex),
                r.ok ? "program+verify OK" : "FAILED", r.seconds, least, r.line.bytes, r.pausedS,
                r.seconds / least, r.line.writes,
                (r.seconds - least) * 1000.0 / static_cast<double>(r.line.writes));
    std::fflush(stdout);
}

}  // namespace
int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::string simBin = argc > 1 ? argv[1] : "";
    if (simBin.empty()) {
        std::error_code ec;
        const fs::path self = fs::read_symlink("/proc/self/exe", ec);
        simBin = (self.parent_path() / ".." / "src" / "sim" / "zi1sim").string();
    }
    Run(simBin, "ATmega328/328P", 0);
    Run(simBin, "ATmega328/328P", 1);
    Run(simBin, "ATmega328/328P", 4);
    Run(simBin, "ATmega2560/2561", 4);
    return 0;
}
