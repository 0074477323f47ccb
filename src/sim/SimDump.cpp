// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/SimDump.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zelko::sim {

bool WriteChipDump(const std::string& path, const SimChip& chip, const std::string& boardLine,
                   std::string& error)
{
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) {
        error = "cannot write " + tmp + ": " + std::strerror(errno);
        return false;
    }
    const auto& sig = chip.Signature();
    std::fprintf(f, "# zi1sim dump\ndevice %s\nsignature %02X %02X %02X%s\n", chip.Device().name,
                 sig[0], sig[1], sig[2], chip.Locked() ? " (locked: answers 00 01 02)" : "");
    std::fprintf(f, "lock %02X\nfuses low %02X high %02X extended %02X\n", chip.LockByte(),
                 chip.FuseByteValue(FuseByte::Low), chip.FuseByteValue(FuseByte::High),
                 chip.FuseByteValue(FuseByte::Extended));
    std::fprintf(f, "%s\n", boardLine.c_str());
    auto memory = [&](const char* title, const std::vector<uint8_t>& m) {
        std::fprintf(f, "[%s] %zu bytes; lines of FF left out\n", title, m.size());
        for (size_t at = 0; at < m.size(); at += 16) {
            const size_t end = std::min(m.size(), at + 16);
            if (std::all_of(m.begin() + static_cast<long>(at), m.begin() + static_cast<long>(end),
                            [](uint8_t b) { return b == 0xFF; }))
                continue;
            std::fprintf(f, "%06zX:", at);
            for (size_t i = at; i < end; ++i)
                std::fprintf(f, " %02X", m[i]);
            std::fputc('\n', f);
        }
    };
    memory("flash", chip.Flash());
    memory("eeprom", chip.Eeprom());
    const bool ok = std::fflush(f) == 0 && !std::ferror(f);
    std::fclose(f);
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path;
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace zelko::sim
