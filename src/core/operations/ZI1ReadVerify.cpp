// SPDX-License-Identifier: GPL-3.0-or-later
// Reading, verifying and blank-checking follow the board's address pointer from
// 0 in blocks of 64 bytes (AT89S chips byte by byte, addressed).
#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/text/Messages.h"
#include "core/buffers/MemoryBuffer.h"
#include "core/devices/DeviceTable.h"
#include "core/link/Clock.h"
#include "core/link/BoardChannel.h"
#include "core/operations/ZI1Operations.h"

namespace zelko {

int ZI1ReadData::Run()
{
    MemoryBuffer& b = *request_.buffer;
    const int length = b.Length();
    BeginStage(length / 64, Translate(msg::ReadCaption), Translate(request_.isFlash ? msg::ReadingFlash : msg::ReadingEeprom), {length, 64});
    const DeviceRecord& d = Device();

    if (d.interfaceKind == kInterfaceAt89s) {
        const int pause = BytePauseMs(request_.isFlash, 5);
        const uint8_t instruction = request_.isFlash ? board::kAt89sReadFlash : board::kAt89sReadEeprom;
        for (int a = 0; a < length; ++a) {
            const int v = link_.ChipQuery(instruction, static_cast<uint8_t>((a >> 8) & 0xFF),
                                          static_cast<uint8_t>(a & 0xFF));
            if (v < 0)
                return LinkError();
            const uint8_t got = static_cast<uint8_t>(v);
            b.Blocks().WriteBlock(a, {&got, 1}, ReadBack);
            if (CancelRequested())
                return kOpCancelled;
            ReportProgress(a / 64);
            SleepMs(pause);
        }
        return kOpDone;
    }

    return ReadBlocks(request_.isFlash, request_.readCommand, length, [&b](const uint8_t* got, int o, int n) {
        b.Blocks().WriteBlock(o, {got, static_cast<size_t>(n)}, ReadBack);
    });
}

bool ZI1Transfer::LoadExtendedAddressFor(int offset, int& current)
{
    // The chip keeps its extended address until the next such instruction, so
    // it is sent at the first block and again only where a read crosses into
    // the next 128 KiB; a chip of 256 KiB costs two instructions, not 4096.
    const int wanted = (offset >> 17) & 0xFF;
    if (wanted == current)
        return true;
    if (!link_.LoadExtendedAddress(offset))
        return false;
    current = wanted;
    return true;
}

int ZI1Transfer::ReadBlocks(bool isFlash, uint8_t readCommand, int count,
                            const std::function<void(const uint8_t*, int, int)>& take)
{
    if (!link_.SetTiming(ReadDelayCode(isFlash)))
        return LinkError();
    const int blocks = (count + 63) / 64;
    int extended = -1;
    for (int i = 0; i < blocks; ++i) {
        const int o = 64 * i;
        const int n = std::min(64, count - o);
        if (!LoadExtendedAddressFor(o, extended))
            return LinkError();
        const uint8_t* got = link_.Query({readCommand, static_cast<uint8_t>(n)}, static_cast<size_t>(n));
        if (!got)
            return LinkError();
        take(got, o, n);
        if (CancelRequested())
            return kOpCancelled;
        SleepMs(boardDelays_[1]);
        ReportProgress(i);
    }
    return kOpDone;
}

void ZI1VerifyData::Compare(const uint8_t* got, int offset, int n)
{
    request_.buffer->Blocks().CompareBlock(offset, {got, static_cast<size_t>(n)}, [this](const VerifyMismatch& m) {
        outcome_.matches = false;
        if (outcome_.firstMismatch == -1)
            outcome_.firstMismatch = m.address;
        if (outcome_.mismatches.size() < kVerifyMismatchesKept)
            outcome_.mismatches.push_back(m);
        ++outcome_.mismatchCount;
    });
}

int ZI1VerifyData::Run()
{
    MemoryBuffer& b = *request_.buffer;
    const int length = b.Length();
    b.Blocks().SetStates(0, b.States().size(), Failed);
    const int count = std::min(request_.limit, length);
    BeginStage(count / 64, Translate(msg::VerifyCaption), Translate(request_.isFlash ? msg::VerifyingFlash : msg::VerifyingEepromStatus), {count, 64});
    const DeviceRecord& d = Device();

    if (d.interfaceKind == kInterfaceAt89s) {
        outcome_.matches = true;
        const int pause = BytePauseMs(request_.isFlash, 5);
        const uint8_t instruction = request_.isFlash ? board::kAt89sReadFlash : board::kAt89sReadEeprom;
        for (int a = 0; a < count; ++a) {
            const int v = link_.ChipQuery(instruction, static_cast<uint8_t>((a >> 8) & 0xFF),
                                          static_cast<uint8_t>(a & 0xFF));
            if (v < 0)
                return LinkError();
            const uint8_t got = static_cast<uint8_t>(v);
            Compare(&got, a, 1);
            if (CancelRequested())
                return kOpCancelled;
            SleepMs(pause);
            ReportProgress(a / 64);
        }
        return kOpDone;
    }

    // Bytes beyond the chip's memory are never compared; they stay Failed.
    return ReadBlocks(request_.isFlash, request_.readCommand, count,
                      [this](const uint8_t* got, int o, int n) { Compare(got, o, n); });
}

int ZI1BlankCheck::Run()
{
    const DeviceRecord& d = Device();
    const int size = eeprom_ ? d.eepromSize : d.flashSize;
    BeginStage(size / 64, Translate(msg::BlankCheck), Translate(eeprom_ ? msg::CheckingEeprom : msg::CheckingFlash),
               {size, 64});
    outcome_.firstNonBlank = -1;

    if (d.interfaceKind == kInterfaceAt89s) {
        const uint8_t instruction = eeprom_ ? board::kAt89sReadEeprom : board::kAt89sReadFlash;
        for (int a = 0; a < size; ++a) {
            const int v = link_.ChipQuery(instruction, static_cast<uint8_t>((a >> 8) & 0xFF),
                                          static_cast<uint8_t>(a & 0xFF));
            if (v < 0)
                return LinkError();
            if (v != 0xFF) {
                outcome_.firstNonBlank = a;
                outcome_.nonBlankValue = static_cast<uint8_t>(v);
                return kOpBoardCondition;
            }
            if (CancelRequested())
                return kOpCancelled;
            ReportProgress(a / 64);
        }
        return kOpDone;
    }

    if (!link_.SetTiming(ReadDelayCode(!eeprom_)))
        return LinkError();
    const int blocks = size / 64;
    const uint8_t readCommand = eeprom_ ? board::kReadEeprom : board::kReadFlash;
    int extended = -1;
    for (int i = 0; i < blocks; ++i) {
        const int o = 64 * i;
        const int n = std::min(64, size - o);
        // Without the extended address a chip above 128 KiB would have its
        // lower half read twice and its upper half never.
        if (!LoadExtendedAddressFor(o, extended))
            return LinkError();
        const uint8_t* got =
            link_.Query({readCommand, static_cast<uint8_t>(n)}, static_cast<size_t>(n));
        if (!got)
            return LinkError();
        if (const uint8_t* used = std::find_if(got, got + n, [](uint8_t v) { return v != 0xFF; });
            used != got + n) {
            outcome_.firstNonBlank = o + static_cast<int>(used - got);
            outcome_.nonBlankValue = *used;
            return kOpBoardCondition;
        }
        if (CancelRequested())
            return kOpCancelled;
        SleepMs(boardDelays_[1]);
        ReportProgress(i);
    }
    return kOpDone;
}

int ZI1SelfProgram::FailAndClose(int messageId)
{
    link_.CloseWithEscape();
    notes_.Box(messageId);
    notes_.Status(messageId);
    notes_.Fail(LinkFailure::ConnectionError);
    return kOpLinkError;
}

int ZI1SelfProgram::Run()
{
    BeginStage(3072, Translate(msg::UpdateCaption), Translate(msg::UpdatingFirmwareVersion), {4 * 3072, 4});
    HideCancel();  // a half-written firmware is worse than a slow one

    SleepMs(100);
    if (!link_.Send({board::kStartUpload}))
        return LinkError();
    SleepMs(100);
    const int ready = link_.ReceiveReply();
    if (ready < 0)
        return LinkError();
    if (ready != board::kReady) {
        notes_.Box(msg::ProgrammerNotReadyUpdate);
        notes_.Fail(LinkFailure::ConnectionError);
        return kOpLinkError;
    }
    if (image_.size() != kImageSize)
        return LinkError();

    for (int g = 0; g < 3072; ++g) {
        for (int k = 0; k < 4; ++k)
            if (!link_.Send({image_[4 * g + k]}))
                return LinkError();
        if (g % 32 == 31)
            SleepMs(15);  // the bootloader writes 128 bytes
        if (link_.ReceiveReply() < 0)
            return LinkError();
        ReportProgress(g);
    }

    // Whatever the bootloader still says is of no use, but a port that keeps
    // talking (a wrong device, a babbling adapter) must not hold us here.
    SleepMs(200);
    constexpr int kDrainLimitBytes = 1024;
    constexpr auto kDrainLimitTime = std::chrono::milliseconds(3000);
    const auto drainStart = std::chrono::steady_clock::now();
    for (int drained = 0; link_.ReceiveReply() >= 0; ++drained) {
        if (drained >= kDrainLimitBytes ||
            std::chrono::steady_clock::now() - drainStart > kDrainLimitTime)
            return FailAndClose(msg::ConnectionError);
    }

    SleepMs(150);
    if (!link_.Send({board::kSync}))
        return FailAndClose(msg::ConnectionError);
    SleepMs(50);
    const int r = link_.ReceiveReply();
    if (r == board::kReady || r == board::kReadyAlt)
        return kOpDone;
    return FailAndClose(r == board::kNoFirmware ? msg::UpdateFirmwareVersionFailed : msg::ConnectionError);
}

}  // namespace zelko
