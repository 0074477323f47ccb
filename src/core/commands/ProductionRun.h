// SPDX-License-Identifier: GPL-3.0-or-later
// What the production log records of one auto-program run: the board and the
// chip (read before the run touches the chip), the images and the serial
// number programmed, and how the run ended. The line is appended by Finish,
// which the run calls whichever way it ends.
#pragma once

#include <cstdint>
#include <string>

#include "core/app/ProductionLog.h"
#include "core/commands/Reporter.h"
#include "core/commands/Result.h"
#include "core/commands/Workbench.h"
#include "core/link/LinkSession.h"

namespace zelko {

class MemoryBuffer;
struct LockFuseProgramOutcome;

class ProductionRun {
public:
    // For a unit whose board could not be reached: the line says so without
    // asking the board again.
    enum class Board { Ask, Unreachable };
    // Does nothing unless a production log is configured (`frontEndLog`,
    // else the project's). Reads the board's serial number and the chip's
    // signature and calibration bytes.
    ProductionRun(Workbench& bench, LinkSession& session, Reporter& reporter, const std::string& frontEndLog,
                  Board board = Board::Ask, const std::string& operatorName = {}, const std::string& lot = {});
    ProductionRun(const ProductionRun&) = delete;
    ProductionRun& operator=(const ProductionRun&) = delete;

    // A memory's steps succeeded: its image's checksum and, when a counter
    // is stepped at `counterAddress` (-1: none), the number the chip got.
    void NoteProgrammed(const MemoryBuffer& buffer, bool eeprom, int32_t counterAddress);
    // The lock and fuse bytes the chip acknowledged.
    void NoteLockFuseWritten(const LockFuseProgramOutcome& written);
    // Appends the line of a unit that ended with `run` (its text the verdict).
    // A chip without its record is not a finished unit on a line that keeps
    // one: a line that cannot be written fails `run`, which then says why.
    void Finish(Result& run);

private:
    void ReadIdentities();

    Workbench& bench_;
    LinkSession& session_;
    Reporter& reporter_;
    std::string path_;
    ProductionRecord record_;
};

}  // namespace zelko
