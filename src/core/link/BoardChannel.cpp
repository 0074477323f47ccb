// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/link/BoardChannel.h"

#include <array>
#include <cstring>

#include "core/link/Clock.h"

namespace zelko {

bool BoardChannel::Send(std::initializer_list<uint8_t> bytes)
{
    return port_.SendBytes(bytes.size(), bytes.begin());
}

bool BoardChannel::Send(const uint8_t* data, size_t n)
{
    return port_.SendBytes(n, data);
}

int BoardChannel::ReceiveReply()
{
    const uint8_t* r = port_.Receive(1);
    return r ? r[0] : kNoReply;
}

bool BoardChannel::Command(std::initializer_list<uint8_t> bytes, int waitMs)
{
    if (!Send(bytes))
        return false;
    if (waitMs > 0)
        SleepMs(waitMs);
    return ReceiveReply() == board::kAck;
}

bool BoardChannel::CommandBytewise(std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes)
        if (!port_.SendByte(b))
            return false;
    return ReceiveReply() == board::kAck;
}

const uint8_t* BoardChannel::Query(std::initializer_list<uint8_t> bytes, size_t n)
{
    if (!Send(bytes))
        return nullptr;
    return port_.Receive(n);
}

int BoardChannel::Instruction(const board::Instruction& instruction, int waitMs)
{
    const uint8_t frame[5] = {board::kInstruction, instruction[0], instruction[1], instruction[2],
                              instruction[3]};
    if (!Send(frame, sizeof frame))
        return kNotSent;
    if (waitMs > 0)
        SleepMs(waitMs);
    return ReceiveReply();
}

int BoardChannel::ChipQuery(uint8_t b1, uint8_t b2, uint8_t b3)
{
    if (!Send({board::kChipQuery, b1, b2, b3}))
        return kNotSent;
    return ReceiveReply();
}

bool BoardChannel::LoadExtendedAddress(int offset)
{
    const int reply = Instruction(
        {board::kLoadExtendedAddress, 0x00, static_cast<uint8_t>((offset >> 17) & 0xFF), 0x00});
    return reply != kNotSent;  // the chip's echo carries nothing we need
}

bool BoardChannel::SetTiming(uint8_t code)
{
    return Command({board::kTiming, code});
}

BoardChannel::BlockReply BoardChannel::WriteBlock(uint8_t writeCommand, const uint8_t* data,
                                                size_t n)
{
    std::array<uint8_t, 2 + 255> packet{};
    if (n > 255)
        return BlockReply::Failed;
    packet[0] = writeCommand;
    packet[1] = static_cast<uint8_t>(n);
    std::memcpy(packet.data() + 2, data, n);
    if (!Send(packet.data(), n + 2))
        return BlockReply::Failed;
    const int reply = ReceiveReply();
    if (reply == board::kAck)
        return BlockReply::Acknowledged;
    return reply == board::kPollFailed ? BlockReply::PollingFailed : BlockReply::Failed;
}

bool BoardChannel::EraseChip(bool avr)
{
    const board::Instruction& erase = avr ? board::kChipErase : board::kNonAvrChipEraseInstruction;
    const uint8_t command = avr ? board::kInstruction : board::kNonAvrChipErase;
    const uint8_t frame[5] = {command, erase[0], erase[1], erase[2], erase[3]};
    if (!Send(frame, sizeof frame))
        return false;
    // The chip needs its erase time before it answers.
    SleepMs(10);
    return ReceiveReply() == board::kAck;
}

std::optional<std::string> BoardChannel::QueryBoardName()
{
    if (!Send({board::kBoardName}))
        return std::nullopt;
    const int length = ReceiveReply();
    if (length <= 0)
        return std::nullopt;
    const uint8_t* text = port_.Receive(static_cast<size_t>(length) + 1);
    if (!text || text[length] != board::kAck)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

bool BoardChannel::CloseWithEscape()
{
    const bool sent = Send({board::kEscape});
    port_.Close();
    return sent;
}

}  // namespace zelko
