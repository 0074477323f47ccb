// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpus of fuzz_board: each seed is a script of
// BoardHarness.h followed by the replies a healthy simulated board gave to it,
// so the fuzzer starts from whole sessions and mutates them.
//   board_seeds DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BoardHarness.h"
#include "sim/SimBoard.h"
#include "sim/SimConfig.h"
#include "sim/SimTransport.h"

namespace {

using namespace zelko;
using zelko::fuzz::LineLog;

// The simulator's transport, recording every byte it hands to the program.
class Recorder : public Transport {
public:
    Recorder(std::shared_ptr<sim::SimBoard> board, std::vector<uint8_t>& replies, LineLog& log,
             int& silences)
        : inner_(std::move(board)), replies_(replies), log_(log), silences_(silences)
    {
    }
    bool Open(int baud, std::string& error) override { return inner_.Open(baud, error); }
    void Close() override { inner_.Close(); }
    void Drain() override { inner_.Drain(); }
    long Write(const uint8_t* data, size_t n, int timeoutMs) override
    {
        log_.Wrote(data, n);
        return inner_.Write(data, n, timeoutMs);
    }
    long Read(uint8_t* data, size_t n, int timeoutMs) override
    {
        const long r = inner_.Read(data, n, timeoutMs);
        if (r > 0) {
            replies_.insert(replies_.end(), data, data + r);
            log_.Delivered(data, static_cast<size_t>(r));
        } else {
            ++silences_;  // a replay cannot tell this wait from the next reply
        }
        return r;
    }

private:
    sim::SimTransport inner_;
    std::vector<uint8_t>& replies_;
    LineLog& log_;
    int& silences_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: board_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    SetSleeper([](int) {});

    using namespace zelko::fuzz;
    // Command sets that a healthy board carries through; reads of a whole
    // memory are left to the small chips, so that seeds stay small.
    const std::vector<std::vector<uint8_t>> sets{
        {kReadSignature, kReadCalibration, kProgrammerInfo},
        {kChipErase, kProgramFlash, kVerifyFlash},
        {kProgramEeprom, kVerifyEeprom, kReadEeprom},
        {kReadLockFuse, kProgramLockFuse, kVerifyLockFuse},
        {kChipErase, kBlankCheck, kReadFlash},
        {kAutoProgram},
    };
    int written = 0;
    for (size_t device = 0; device < kDevices.size(); ++device) {
        const DeviceRecord& d = DeviceAt(FindByName(kDevices[device]));
        for (size_t set = 0; set < sets.size(); ++set) {
            if (set == 4 && d.flashSize > 2048)
                continue;
            // The auto-program: erase, program and verify both memories, the
            // blank check only where the Flash is small.
            const uint8_t steps = d.flashSize > 2048 ? 0x3D : 0x3F;
            for (const uint8_t options : {0x10, 0x13 | (device % 2 ? 0x04 : 0x08)}) {
                std::vector<uint8_t> script{static_cast<uint8_t>(device), options,
                                            static_cast<uint8_t>(set * 5 + device),
                                            static_cast<uint8_t>(set == 5 ? steps : 0x25 + 3 * set),
                                            static_cast<uint8_t>(sets[set].size() - 1)};
                script.insert(script.end(), sets[set].begin(), sets[set].end());

                sim::SimConfig config;
                config.device = kDevices[device];
                auto board = std::make_shared<sim::SimBoard>(config);
                std::vector<uint8_t> replies;
                LineLog log;
                int silences = 0;
                RunScript(script.data(), script.size(),
                          [&](int, std::string& name) {
                              name = "sim";
                              return std::unique_ptr<Transport>(
                                  new Recorder(board, replies, log, silences));
                          },
                          log);
                if (silences > 0)
                    std::fprintf(stderr, "%s, commands %zu: %d silent reads, skipped\n",
                                 kDevices[device], set, silences);
                if (silences > 0)
                    continue;
                std::vector<uint8_t> seed = script;
                seed.insert(seed.end(), replies.begin(), replies.end());
                char name[64];
                std::snprintf(name, sizeof name, "d%zu-c%zu-o%02x", device, set, options);
                std::ofstream(dir / name, std::ios::binary)
                    .write(reinterpret_cast<const char*>(seed.data()),
                           static_cast<std::streamsize>(seed.size()));
                ++written;
            }
        }
    }
    std::printf("%d seeds in %s\n", written, dir.c_str());
    return 0;
}
