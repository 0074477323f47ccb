// SPDX-License-Identifier: GPL-3.0-or-later
// What the production log records of one auto-program run: the board and the
// chip (read before the run touches the chip), the images and the serial
// number programmed, and how the run ended. The line is appended when the
// run ends, whichever way it ends.
#pragma once

#include <cstdint>
#include <string>

#include "core/app/ProductionLog.h"

namespace zelko {

class Controller;
class MemoryBuffer;
struct LockFuseProgramOutcome;

class ProductionRun {
public:
    // Does nothing unless a production log is configured (the front end's,
    // else the project's). Reads the board's serial number and the chip's
    // signature and calibration bytes.
    explicit ProductionRun(Controller& c);
    // For a unit whose board could not be reached: the line says so without
    // asking the board again.
    enum class Board { Ask, Unreachable };
    ProductionRun(Controller& c, Board board);
    ~ProductionRun();
    ProductionRun(const ProductionRun&) = delete;
    ProductionRun& operator=(const ProductionRun&) = delete;

    // A memory's steps succeeded: its image's checksum and, when a counter
    // is stepped at `counterAddress` (-1: none), the number the chip got.
    void NoteProgrammed(const MemoryBuffer& buffer, bool eeprom, int32_t counterAddress);
    // The lock and fuse bytes the chip acknowledged.
    void NoteLockFuseWritten(const LockFuseProgramOutcome& written);

private:
    void ReadIdentities();

    Controller& c_;
    std::string path_;
    ProductionRecord record_;
};

}  // namespace zelko
