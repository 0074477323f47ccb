// SPDX-License-Identifier: GPL-3.0-or-later
// The board transfers that run behind the progress view: program, read and
// verify a memory, blank-check the Flash, and upload the board's firmware.
// Each runs inside an open link session (the upload inside a port-only
// connection) and leaves closing it to its command.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/link/BoardProtocol.h"
#include "core/buffers/MemoryBuffer.h"
#include "core/operations/OperationRunner.h"

namespace zelko {

class MemoryBuffer;
struct DeviceRecord;

// The board's byte delay code for a pause of ms milliseconds.
constexpr uint8_t DelayCode(int ms) { return static_cast<uint8_t>((255 - 7 * ms) & 0xFF); }

// Helpers shared by the transfers: the project's device, its delays and the
// "Connection error" exit. The bytes go through the link's protocol helpers.
class ZI1Transfer : public OperationRunner {
public:
    using OperationRunner::OperationRunner;

protected:
    const DeviceRecord& Device() const;
    // Reports "Connection error" from the worker; returns the result -1.
    int LinkError();
    // The read delay code of the Flash or EEPROM with the project's override.
    uint8_t ReadDelayCode(bool isFlash) const;
    // The AT89S per-byte pause: the override when set, else `fallbackMs`.
    int BytePauseMs(bool isFlash, int fallbackMs) const;
    // Reads `count` bytes of Flash or EEPROM in 64-byte blocks, as read and
    // verify both do, handing each block to `take` (data, offset, length).
    // Returns the operation's result.
    int ReadBlocks(bool isFlash, uint8_t readCommand, int count,
                   const std::function<void(const uint8_t*, int, int)>& take);
    // Sends Load Extended Address for `offset` unless `current` (-1: none
    // sent yet) already holds its value; updates `current`.
    bool LoadExtendedAddressFor(int offset, int& current);
};

class ZI1ProgramData : public ZI1Transfer {
public:
    using ZI1Transfer::ZI1Transfer;
    MemoryBuffer* buffer = nullptr;
    bool isFlash = true;
    uint8_t writeCommand = board::kWriteFlash;
    int limit = 0;

protected:
    int Run() override;

private:
    int RunPages(int count);
    int RunBlocks(int count);
    int RunAt89sBytes(int count);
};

class ZI1ReadData : public ZI1Transfer {
public:
    using ZI1Transfer::ZI1Transfer;
    MemoryBuffer* buffer = nullptr;
    bool isFlash = true;
    uint8_t readCommand = board::kReadFlash;

protected:
    int Run() override;
};

class ZI1VerifyData : public ZI1Transfer {
public:
    using ZI1Transfer::ZI1Transfer;
    MemoryBuffer* buffer = nullptr;
    bool isFlash = true;
    uint8_t readCommand = board::kReadFlash;
    int limit = 0;
    bool matches = true;
    // The offset of the first difference, -1 while none; read after DoModal.
    int firstMismatch = -1;
    // The first differences in detail, and how many bytes differ in all.
    std::vector<VerifyMismatch> mismatches;
    int mismatchCount = 0;

protected:
    int Run() override;

private:
    void Compare(const uint8_t* got, int offset, int n);
};

class ZI1BlankCheck : public ZI1Transfer {
public:
    using ZI1Transfer::ZI1Transfer;

    bool eeprom = false;  // checks the EEPROM instead of the Flash
    // Where the check stopped on a byte that is not 0xFF, and that byte.
    int firstNonBlank = -1;
    uint8_t nonBlankValue = 0xFF;

protected:
    int Run() override;
};

// Uploads a 12288-byte image to the board's bootloader.
class ZI1SelfProgram : public ZI1Transfer {
public:
    using ZI1Transfer::ZI1Transfer;
    static constexpr size_t kImageSize = 12288;
    const std::vector<uint8_t>* image = nullptr;

protected:
    int Run() override;

private:
    int FailAndClose(int messageId);
};

}  // namespace zelko
