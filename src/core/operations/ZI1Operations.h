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

// What to write: the buffer's bytes up to `limit` into the Flash or the
// EEPROM, with the board command for that memory.
struct ProgramDataRequest {
    MemoryBuffer* buffer = nullptr;
    bool isFlash = true;
    uint8_t writeCommand = board::kWriteFlash;
    int limit = 0;
};

// What to read: the whole Flash or EEPROM into the buffer.
struct ReadDataRequest {
    MemoryBuffer* buffer = nullptr;
    bool isFlash = true;
    uint8_t readCommand = board::kReadFlash;
};

// What to compare: the chip's Flash or EEPROM against the buffer's bytes up
// to `limit`.
struct VerifyDataRequest {
    MemoryBuffer* buffer = nullptr;
    bool isFlash = true;
    uint8_t readCommand = board::kReadFlash;
    int limit = 0;
};

// What a verify found; read after DoModal.
struct VerifyOutcome {
    bool matches = true;
    // The offset of the first difference, -1 while none.
    int firstMismatch = -1;
    // The first differences in detail, and how many bytes differ in all.
    std::vector<VerifyMismatch> mismatches;
    int mismatchCount = 0;
};

// Where a blank check stopped on a byte that is not 0xFF, and that byte;
// read after DoModal.
struct BlankCheckOutcome {
    int firstNonBlank = -1;
    uint8_t nonBlankValue = 0xFF;
};

class ZI1ProgramData : public ZI1Transfer {
public:
    ZI1ProgramData(const WorkerContext& context, const ProgramDataRequest& request)
        : ZI1Transfer(context), request_(request) {}

protected:
    int Run() override;

private:
    int RunPages(int count);
    int RunBlocks(int count);
    int RunAt89sBytes(int count);

    const ProgramDataRequest request_;
};

class ZI1ReadData : public ZI1Transfer {
public:
    ZI1ReadData(const WorkerContext& context, const ReadDataRequest& request)
        : ZI1Transfer(context), request_(request) {}

protected:
    int Run() override;

private:
    const ReadDataRequest request_;
};

class ZI1VerifyData : public ZI1Transfer {
public:
    ZI1VerifyData(const WorkerContext& context, const VerifyDataRequest& request)
        : ZI1Transfer(context), request_(request) {}

    const VerifyOutcome& Outcome() const { return outcome_; }

protected:
    int Run() override;

private:
    void Compare(const uint8_t* got, int offset, int n);

    const VerifyDataRequest request_;
    // Written by the worker only; read after it has ended.
    VerifyOutcome outcome_;
};

class ZI1BlankCheck : public ZI1Transfer {
public:
    // `eeprom`: checks the EEPROM instead of the Flash.
    ZI1BlankCheck(const WorkerContext& context, bool eeprom)
        : ZI1Transfer(context), eeprom_(eeprom) {}

    const BlankCheckOutcome& Outcome() const { return outcome_; }

protected:
    int Run() override;

private:
    const bool eeprom_;
    // Written by the worker only; read after it has ended.
    BlankCheckOutcome outcome_;
};

// Uploads a 12288-byte image to the board's bootloader.
class ZI1SelfProgram : public ZI1Transfer {
public:
    static constexpr size_t kImageSize = 12288;
    // The image must outlive the transfer.
    ZI1SelfProgram(const WorkerContext& context, const std::vector<uint8_t>& image)
        : ZI1Transfer(context), image_(image) {}

protected:
    int Run() override;

private:
    int FailAndClose(int messageId);

    const std::vector<uint8_t>& image_;
};

}  // namespace zelko
