// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/link/SerialPort.h"

#include "core/text/Messages.h"
#include "core/storage/SettingsStore.h"

namespace zelko {
namespace {

// "Port %d has no device: the settings file %s, which says which device each
// port opens, cannot be read (%s)."

}  // namespace

SerialPort::SerialPort() : receiveBuffer_(kReceiveBufferSize) {}

SerialPort::~SerialPort()
{
    Close();
}

void SerialPort::SetTransportFactory(TransportFactory factory)
{
    factory_ = std::move(factory);
}

int SerialPort::BaudForIndex(int index)
{
    switch (index) {
    case 1: return 115200;
    case 2: return 230400;
    case 3: return 460800;
    case 4: return 921600;
    default: return 19200;
    }
}

bool SerialPort::Open(int portIndex, int baudRate)
{
    Close();
    baudRate_ = baudRate;
    lastError_.clear();
    openNote_.clear();
    replyMissed_ = false;
    const int portNumber = portIndex + 1;
    deviceName_ = "COM" + std::to_string(portNumber);
    std::unique_ptr<Transport> t;
    if (factory_)
        t = factory_(portNumber, deviceName_);
    if (!t) {
        const SettingsStore settings;
        const std::string problem = settings.Problem();
        lastError_ = problem.empty() ? Text(msg::NoDeviceSetFor, portNumber, portNumber)
                                     : Text(msg::PortMapUnreadable, portNumber,
                                              settings.Path().c_str(), problem.c_str());
        return false;
    }
    std::string error;
    if (!t->Open(baudRate, error)) {
        lastError_ = error.empty() ? std::string(Translate(msg::DeviceCouldNotOpened)) : error;
        return false;
    }
    openNote_ = t->OpenNote();
    transport_ = std::move(t);
    isOpen_ = true;
    return true;
}

std::string SerialPort::DeviceFor(int portIndex) const
{
    std::string name = "COM" + std::to_string(portIndex + 1);
    if (factory_)
        factory_(portIndex + 1, name);  // made to learn its name, never opened
    return name;
}

bool SerialPort::Close()
{
    if (isOpen_) {
        isOpen_ = false;
        transport_->Close();
        transport_.reset();
    }
    return true;
}

bool SerialPort::DiscardInput(int quietMs, int limitMs)
{
    return isOpen_ && transport_->DiscardInput(quietMs, limitMs) >= 0;
}

bool SerialPort::SendByte(uint8_t b)
{
    return SendBytes(1, &b);
}

bool SerialPort::SendBytes(size_t n, const uint8_t* data)
{
    if (!isOpen_ || n == 0)
        return false;
    // The next write must not start before the previous bytes are on the line.
    transport_->Drain();
    long written = transport_->Write(data, n, kTimeoutMs);
    if (written < 0)
        written = transport_->Write(data, n, kTimeoutMs);
    return written >= static_cast<long>(n);
}

const uint8_t* SerialPort::Receive(size_t n)
{
    if (!isOpen_ || n == 0 || n > kReceiveBufferSize)
        return nullptr;
    size_t got = 0;
    for (;;) {
        const long r = transport_->Read(receiveBuffer_.data() + got, n - got, kTimeoutMs);
        if (r <= 0) {
            replyMissed_ = true;
            return nullptr;  // a whole wait without a byte, or the peer hung up
        }
        got += static_cast<size_t>(r);
        if (got >= n)
            return receiveBuffer_.data();
    }
}

int SerialPort::ReceiveByte()
{
    if (!isOpen_)
        return 0;
    uint8_t b = 0;
    if (transport_->Read(&b, 1, kTimeoutMs) == 1)
        return b;
    replyMissed_ = true;
    return -1;
}

}  // namespace zelko
