// SPDX-License-Identifier: GPL-3.0-or-later
// The board-reply fuzzer's script, shared by fuzz_board (the replies come from
// the fuzz input) and board_seeds (the replies come from the simulated board
// and are recorded as seeds).
//
// An input is a few script bytes and then the board's side of the line:
//   byte 0  the device (kDevices)
//   byte 1  options: bit 0 data polling, bit 1 signature check, bits 2-3 the
//           speed index, bit 4 the answer to every question, bit 5 no
//           synchronisation, bit 6 a finished reply stream hangs up instead
//           of going silent
//   byte 2  the Flash image length, in steps of 24 bytes
//   byte 3  the EEPROM image length; the lock and fuse bits to program; the
//           auto-program's steps
//   byte 4  the number of commands (1 to 4, low two bits), then one byte each
//   rest    everything the board sends, in order: each read takes the next
//           bytes, and a read past the end finds nothing (a time-out)
//
// Besides "no crash, no leak, no undefined behaviour, no hang" it checks what
// it can see from the line: a command that reports success must have got the
// bytes that make it one (a verify that passed saw exactly the buffer, a blank
// check that passed saw only 0xFF, a read that ended Done holds what came, a
// program that ended Done had every block and page acknowledged), the port is
// closed after every command and the wait cursor is back. An auto-program that
// passed had its blocks acknowledged and its verifies passed.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/commands/Commands.h"
#include "core/app/UserInterface.h"
#include "core/devices/DeviceTable.h"
#include "core/link/BoardProtocol.h"
#include "core/link/Clock.h"
#include "core/link/Transport.h"
#include "core/text/Messages.h"

namespace zelko::fuzz {

inline constexpr std::array<const char*, 6> kDevices{
    "ATmega8/8A", "ATmega328/328P", "ATmega2560/2561", "ATtiny26", "AT89S52", "AT89S8253",
};

enum Command : uint8_t {
    kReadSignature,
    kReadCalibration,
    kProgrammerInfo,
    kChipErase,
    kProgramFlash,
    kReadFlash,
    kVerifyFlash,
    kProgramEeprom,
    kReadEeprom,
    kVerifyEeprom,
    kBlankCheck,
    kReadLockFuse,
    kProgramLockFuse,
    kVerifyLockFuse,
    kAutoProgram,
    kCommandCount
};

inline constexpr size_t kScriptBytes = 5;

// What the line carried, as far as the checks need it: the data bytes handed
// to block reads ('}', '<') and to AT89S byte reads, and whether a write that
// needs the acknowledge (a data block, a page write) got anything else.
class LineLog {
public:
    void Reset()
    {
        readData.clear();
        notAcknowledged = false;
        expect_ = Expect::None;
    }

    void Wrote(const uint8_t* d, size_t n)
    {
        if (expect_ == Expect::Ack)
            notAcknowledged = true;  // nothing came for the previous one
        expect_ = Expect::None;
        if (n == 2 && (d[0] == board::kReadFlash || d[0] == board::kReadEeprom)) {
            expect_ = Expect::Data;
            dataLeft_ = d[1];
        } else if (n == 4 && d[0] == board::kChipQuery &&
                   (d[1] == board::kAt89sReadFlash || d[1] == board::kAt89sReadEeprom)) {
            expect_ = Expect::Data;
            dataLeft_ = 1;
        } else if (n >= 2 && (d[0] == board::kWriteFlash || d[0] == board::kWriteEeprom) &&
                   n == 2u + d[1]) {
            expect_ = Expect::Ack;
        } else if (n == 5 && d[0] == board::kInstruction &&
                   d[1] == board::kWriteProgramMemoryPage) {
            expect_ = Expect::Ack;
        }
    }

    void Delivered(const uint8_t* d, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            if (expect_ == Expect::Data) {
                readData.push_back(d[i]);
                if (--dataLeft_ == 0)
                    expect_ = Expect::None;
            } else if (expect_ == Expect::Ack) {
                if (d[i] != board::kAck)
                    notAcknowledged = true;
                expect_ = Expect::None;
            }
        }
    }

    std::vector<uint8_t> readData;
    bool notAcknowledged = false;

private:
    enum class Expect { None, Data, Ack } expect_ = Expect::None;
    size_t dataLeft_ = 0;
};

// Nobody at the screen: questions get the script's answer, boxes and statuses
// go nowhere, the wait cursor is counted.
class ScriptUi : public UserInterface {
public:
    explicit ScriptUi(bool answer) : answer_(answer) {}
    void ShowStatusLine(const std::string&) override {}
    void ShowBox(const std::string&, const std::string&, BoxIcon) override {}
    bool AskYesNo(const std::string&, const std::string&, BoxIcon, bool) override { return answer_; }
    bool AskOkCancel(const std::string&, const std::string&) override { return answer_; }
    void SetWaitCursor(bool busy) override { waitCursor += busy ? 1 : -1; }
    int waitCursor = 0;

private:
    bool answer_;
};

[[noreturn]] inline void Fail(const char* what, int command)
{
    std::fprintf(stderr, "fuzz_board: %s (command %d)\n", what, command);
    std::abort();
}

inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        // Every third 64-byte stretch stays erased, so that programming skips pages.
        v[i] = (i / 64) % 3 == 1 ? 0xFF : static_cast<uint8_t>(i * 7 + seed);
    return v;
}

// Runs the script of `script` (kScriptBytes and the command bytes) against a
// board reached through `factory`; `log` is fed by the factory's transports.
// Returns how many script bytes it used.
inline size_t RunScript(const uint8_t* script, size_t size,
                        const SerialPort::TransportFactory& factory, LineLog& log)
{
    if (size < kScriptBytes)
        return size;
    const int deviceIndex = FindByName(kDevices[script[0] % kDevices.size()]);
    const uint8_t options = script[1];
    ScriptUi ui((options & 0x10) != 0);
    Commands c(ui);
    c.Session().serialPort.SetTransportFactory(factory);
    c.Bench().Port().port = 1;
    c.Bench().Port().baudIndex = (options >> 2) & 3;
    ProjectSettings& p = c.Bench().Project();
    p.DeviceIndex = deviceIndex;
    p.Polling = (options & 1) != 0;
    p.CheckSign = (options & 2) != 0;
    p.NoSynchronization = (options & 0x20) != 0;
    const DeviceRecord& d = DeviceAt(deviceIndex);

    c.Bench().Flash().SetContents(Pattern(24u * (script[2] % 64 + 1), 3), Loaded);
    if (d.eepromSize > 0)
        c.Bench().Eeprom().SetContents(Pattern(script[3] % 80 + 1, 11), Loaded);
    LockFuseSettings bits;
    bits.lockMode = script[3] & 3;
    for (size_t i = 0; i < bits.fuses.size(); ++i)
        bits.fuses[i] = (script[3] >> (i % 8)) & 1;

    // FUZZ_BOARD_TRACE=1 prints how each command ended (to check seeds).
    static const bool trace = std::getenv("FUZZ_BOARD_TRACE") != nullptr;
    // The auto-program's steps.
    p.AutoErase = script[3] & 1;
    p.AutoEmptyCheck = script[3] & 2;
    p.AutoFlashProgram = script[3] & 4;
    p.AutoFlashVerify = script[3] & 8;
    p.AutoEepromProgram = script[3] & 16;
    p.AutoEepromVerify = script[3] & 32;
    p.ProgramFuse = script[3] & 64;
    p.ProgramFuseBeforeAll = script[3] & 128;
    p.LockFuse = bits;

    const size_t commands = (script[4] & 3) + 1;
    size_t used = kScriptBytes;
    for (size_t k = 0; k < commands && used < size; ++k) {
        const int command = script[used++] % kCommandCount;
        log.Reset();
        const std::vector<uint8_t> flashBefore = c.Bench().Flash().Data;
        const std::vector<uint8_t> eepromBefore = c.Bench().Eeprom().Data;
        Result r;
        switch (command) {
        case kReadSignature: r = c.Identify().ReadSignature(); break;
        case kReadCalibration: r = c.Identify().ReadCalibration(); break;
        case kProgrammerInfo: r = c.Identify().ProgrammerInfo(); break;
        case kChipErase: r = c.Memory().Erase(); break;
        case kProgramFlash: r = c.Memory().Program({.eeprom = false, .checkSignature = p.CheckSign}); break;
        case kReadFlash: r = c.Memory().Read(false); break;
        case kVerifyFlash: r = c.Memory().Verify(false); break;
        case kProgramEeprom: r = c.Memory().Program({.eeprom = true, .checkSignature = p.CheckSign}); break;
        case kReadEeprom: r = c.Memory().Read(true); break;
        case kVerifyEeprom: r = c.Memory().Verify(true); break;
        case kBlankCheck: r = c.Memory().BlankCheck(false); break;
        case kReadLockFuse: {
            LockFuseSettings read;
            r = c.LockFuse().Read(read);
            break;
        }
        case kProgramLockFuse:
            r = c.LockFuse().Program({.settings = bits, .consent = GuardConsent::Given, .quiet = false});
            break;
        case kVerifyLockFuse: r = c.LockFuse().Verify(bits); break;
        case kAutoProgram: r = c.AutoProgram().Run({.quiet = false, .fuseConsent = GuardConsent::Ask}); break;
        default: break;
        }
        if (trace)
            std::fprintf(stderr, "%s: command %d ended %d\n", kDevices[script[0] % kDevices.size()],
                         command, static_cast<int>(r.outcome));
        if (c.Session().serialPort.IsOpen())
            Fail("the port is still open after the command", command);
        if (ui.waitCursor != 0)
            Fail("the wait cursor was not restored", command);

        const bool done = r.Done();
        if (command == kVerifyFlash || command == kVerifyEeprom) {
            const bool eeprom = command == kVerifyEeprom;
            const MemoryBuffer& b = c.Bench().Buffer(eeprom);
            const bool passed = r.Done();
            if (b.Data != (eeprom ? eepromBefore : flashBefore))
                Fail("a verify changed the buffer", command);
            const size_t count = static_cast<size_t>(
                std::min(std::max(b.Length, 0), MemorySize(d, eeprom)));
            if (passed &&
                (log.readData.size() != count ||
                 !std::equal(log.readData.begin(), log.readData.end(), b.Data.begin())))
                Fail("a verify passed on bytes that differ from the buffer", command);
            if (passed != done)
                Fail("a verify's outcome and its indicator disagree", command);
        }
        if (command == kBlankCheck && done &&
            (log.readData.size() != static_cast<size_t>(d.flashSize) ||
             !std::all_of(log.readData.begin(), log.readData.end(),
                          [](uint8_t v) { return v == 0xFF; })))
            Fail("a blank check passed on bytes that are not blank", command);
        if ((command == kReadFlash || command == kReadEeprom) && done) {
            const bool eeprom = command == kReadEeprom;
            const MemoryBuffer& b = c.Bench().Buffer(eeprom);
            const size_t size = static_cast<size_t>(MemorySize(d, eeprom));
            if (log.readData.size() != size || b.Data.size() < size ||
                !std::equal(log.readData.begin(), log.readData.end(), b.Data.begin()))
                Fail("a read ended Done without holding the bytes that came", command);
        }
        if ((command == kProgramFlash || command == kProgramEeprom) && done && log.notAcknowledged)
            Fail("a program ended Done although a block or page was not acknowledged", command);
        if (command == kAutoProgram && done) {
            if (log.notAcknowledged)
                Fail("an auto-program passed although a block or page was not acknowledged",
                     command);
            // A run that ends Done has passed every verify it made: one that
            // failed names its memory in the run's Result.
            const bool verifyFailed = r.failure == FailureClass::Verify;
            const bool flashFailed = verifyFailed && r.messageId == static_cast<int>(msg::AutoprogramERRORVerifyingFlash);
            const bool eepromFailed = verifyFailed && r.messageId == static_cast<int>(msg::AutoprogramERRORVerifyingEeprom);
            if ((p.AutoFlashVerify && flashFailed) || (p.AutoEepromVerify && d.eepromSize > 0 && eepromFailed))
                Fail("an auto-program passed without its verify passing", command);
        }
    }
    return used;
}

}  // namespace zelko::fuzz
