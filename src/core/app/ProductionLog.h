// SPDX-License-Identifier: GPL-3.0-or-later
// The production log: one CSV line per chip programmed, for the record of a
// production line (which unit got which serial number, on which board, when,
// and why one failed). Several programs may append to one file at the same
// time: each line is written whole, under an exclusive lock, and the header
// only into an empty file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelko {

struct ProductionRecord {
    std::string time;           // ISO 8601 with the UTC offset
    std::string port;           // the device the board was reached on
    std::string boardSerial;    // five bytes in hex, empty when unknown
    std::string device;         // the project's device
    std::string signature;      // the chip's three bytes in hex
    std::string calibration;    // the chip's calibration bytes in hex
    std::string flashChecksum;  // of the image programmed, 0xHHHH; empty when none
    std::string eepromChecksum;
    std::string serialNumber;   // the counter value programmed, empty when none
    std::string result;         // "OK", "FAILED" or "CANCELLED"
    std::string reason;         // why it failed
    // The lock and fuse bytes the run wrote, in hex as the chip stores them;
    // empty when not written. An AT89S chip locked level by level has
    // "mode N" as its lock. (Appended after the older columns, so that logs
    // written before keep their meaning.)
    std::string fuseLow;
    std::string fuseHigh;
    std::string fuseExt;
    std::string lock;
    // Who ran the line and which lot the chip belongs to (zelko-cli
    // --operator, --lot), and the SHA-256 of each image as it was written,
    // the chip's serial number included (64 hex digits; empty when none).
    // Appended after the older columns too.
    std::string operatorName;
    std::string lot;
    std::string flashSha256;
    std::string eepromSha256;
};

// The first line of a new log.
const char* ProductionLogHeader();

// One CSV line (without the line end) for a record.
std::string ProductionLogLine(const ProductionRecord& record);

// Appends the record, with the header first when the file is empty. False
// with `error` set (the system's reason) when the file cannot be written.
bool AppendProductionRecord(const std::string& path, const ProductionRecord& record,
                            std::string& error);

// The SHA-256 of `n` bytes as 64 lower-case hex digits.
std::string Sha256Hex(const uint8_t* data, size_t n);

// The current local time as ISO 8601: 2026-03-01T14:05:09+01:00.
std::string IsoTimeNow();

}  // namespace zelko
