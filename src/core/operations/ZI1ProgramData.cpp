// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <array>
#include <cstring>

#include "core/text/Messages.h"
#include "core/buffers/MemoryBuffer.h"
#include "core/devices/DeviceTable.h"
#include "core/link/Clock.h"
#include "core/link/BoardChannel.h"
#include "core/operations/ZI1Operations.h"

namespace zelko {

int ZI1ProgramData::Run()
{
    MemoryBuffer& b = *request_.buffer;
    const int length = b.Length();
    b.Blocks().SetStates(0, b.States().size(), Failed);

    // An image larger than the memory was agreed to by the command: the
    // memory's size of it is written.
    const int count = std::min(request_.limit, length);
    const DeviceRecord& d = Device();
    if (d.interfaceKind == kInterfaceAt89s)
        return RunAt89sBytes(count);

    uint8_t code;
    if (request_.isFlash)
        code = settings_.flashByteDelayMs ? DelayCode(*settings_.flashByteDelayMs)
                                          : static_cast<uint8_t>(d.flashWriteDelayCode);
    else
        code = settings_.eepromByteDelayMs ? DelayCode(*settings_.eepromByteDelayMs)
                                           : static_cast<uint8_t>(d.eepromWriteDelayCode);
    if (!link_.SetTiming(code))
        return LinkError();

    if (request_.isFlash && d.pageWords != 0)
        return RunPages(count);
    return RunBlocks(count);
}

int ZI1ProgramData::RunPages(int count)
{
    MemoryBuffer& b = *request_.buffer;
    const DeviceRecord& d = Device();
    const int pageBytes = 2 * d.pageWords;
    const int quarter = pageBytes / 4;
    const int pageWriteMs = settings_.flashPageDelayMs.value_or(d.pageWriteMs);

    BeginStage(count / pageBytes, Translate(msg::ProgramCaption), Translate(msg::ProgrammingFlash), {count, pageBytes});
    if (!link_.CommandBytewise({board::kSetAddress, 0x00, 0x00}))
        return LinkError();

    std::array<uint8_t, 256> page{};
    const int pages = (count + pageBytes - 1) / pageBytes;
    for (int j = 0; j < pages; ++j) {
        const int o = j * pageBytes;
        const int n = std::min(pageBytes, count - o);
        std::memcpy(page.data(), b.Bytes().data() + o, n);
        std::fill(page.begin() + n, page.begin() + pageBytes, 0xFF);
        const bool erased =
            std::all_of(page.begin(), page.begin() + pageBytes, [](uint8_t v) { return v == 0xFF; });

        if (!erased || settings_.writeErasedPages) {
            for (int k = 0; k < 4; ++k) {
                const auto reply = link_.WriteBlock(request_.writeCommand, page.data() + k * quarter,
                                                    static_cast<size_t>(quarter));
                if (reply != BoardChannel::BlockReply::Acknowledged) {
                    LinkError();
                    return reply == BoardChannel::BlockReply::PollingFailed ? kOpBoardCondition
                                                                           : kOpLinkError;
                }
            }
            if (!link_.LoadExtendedAddress(o))
                return LinkError();
            const int reply = link_.Instruction({board::kWriteProgramMemoryPage,
                                                 static_cast<uint8_t>((o >> 9) & 0xFF),
                                                 static_cast<uint8_t>((o >> 1) & 0xFF), 0x00});
            if (reply == BoardChannel::kNotSent)
                return LinkError();
            SleepMs(pageWriteMs);
            if (reply != board::kAck)
                return LinkError();
        }
        b.Blocks().SetStates(o, n, Programmed);
        if (CancelRequested())
            return kOpCancelled;
        SleepMs(boardDelays_[2]);
        ReportProgress(j);
    }
    return kOpDone;
}

int ZI1ProgramData::RunBlocks(int count)
{
    MemoryBuffer& b = *request_.buffer;
    BeginStage(count / 64, Translate(msg::ProgramCaption), Translate(request_.isFlash ? msg::ProgrammingFlash : msg::ProgrammingEeprom), {count, 64});
    const int blocks = (count + 63) / 64;
    for (int i = 0; i < blocks; ++i) {
        const int o = 64 * i;
        const int n = std::min(64, count - o);
        const auto reply = link_.WriteBlock(request_.writeCommand, b.Bytes().data() + o, static_cast<size_t>(n));
        if (reply == BoardChannel::BlockReply::PollingFailed)
            return kOpBoardCondition;  // the command reports the polling failure
        if (reply != BoardChannel::BlockReply::Acknowledged)
            return LinkError();
        b.Blocks().SetStates(o, n, Programmed);
        if (CancelRequested())
            return kOpCancelled;
        SleepMs(boardDelays_[2]);
        ReportProgress(i);
    }
    return kOpDone;
}

int ZI1ProgramData::RunAt89sBytes(int count)
{
    MemoryBuffer& b = *request_.buffer;
    BeginStage(count, Translate(msg::ProgramCaption), Translate(request_.isFlash ? msg::ProgrammingFlash : msg::ProgrammingEeprom), {count, 1});
    const int pause = BytePauseMs(request_.isFlash, 12);
    const uint8_t instruction = request_.isFlash ? board::kAt89sWriteFlash : board::kAt89sWriteEeprom;
    for (int a = 0; a < count; ++a) {
        if (link_.Instruction({instruction, static_cast<uint8_t>((a >> 8) & 0xFF),
                               static_cast<uint8_t>(a & 0xFF), b.Bytes()[a]}) < 0)
            return LinkError();
        b.Blocks().SetStates(a, 1, Programmed);
        if (CancelRequested())
            return kOpCancelled;
        SleepMs(pause);
        ReportProgress(a);
    }
    return kOpDone;
}

}  // namespace zelko
