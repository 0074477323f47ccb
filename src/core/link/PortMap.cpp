// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/link/PortMap.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

#include "core/text/Messages.h"
#include "core/storage/SettingsStore.h"
#include "core/link/PosixSerialTransport.h"

namespace zelko {
namespace {

// The simulator's factory is registered once at start-up by the simulator
// library, and read whenever a "sim" port opens, from any thread.
std::mutex simFactoryMutex;

SimTransportFactory& SimFactorySlot()
{
    static SimTransportFactory factory;
    return factory;
}

// Stands for a port that cannot be made, so that its open fails with the reason.
class UnavailableTransport : public Transport {
public:
    explicit UnavailableTransport(std::string reason) : reason_(std::move(reason)) {}
    bool Open(int, std::string& error) override
    {
        error = reason_;
        return false;
    }
    void Close() override {}
    void Drain() override {}
    long Write(const uint8_t*, size_t, int) override { return -1; }
    long Read(uint8_t*, size_t, int) override { return -1; }

private:
    std::string reason_;
};

// "ttyUSB10" sorts after "ttyUSB9".
bool ByNumber(const std::string& a, const std::string& b)
{
    auto split = [](const std::string& s) {
        size_t i = s.size();
        while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9')
            --i;
        const long n = i < s.size() ? std::stol(s.substr(i)) : -1;
        return std::make_pair(s.substr(0, i), n);
    };
    return split(a) < split(b);
}

}  // namespace

bool IsSimPortName(const std::string& device)
{
    return device == "sim" || device.rfind("sim:", 0) == 0;
}

void RegisterSimTransportFactory(SimTransportFactory factory)
{
    std::lock_guard lock(simFactoryMutex);
    SimFactorySlot() = std::move(factory);
}

const SimTransportFactory& SimFactory()
{
    std::lock_guard lock(simFactoryMutex);
    return SimFactorySlot();
}

void PortMap::Override(int portNumber, const std::string& device)
{
    if (device.empty())
        overrides_.erase(portNumber);
    else
        overrides_[portNumber] = device;
}

std::string PortMap::Device(int portNumber) const
{
    if (auto it = overrides_.find(portNumber); it != overrides_.end())
        return it->second;
    return SettingsPortDevice(portNumber);
}

std::vector<std::string> DefaultSerialDevices()
{
    std::vector<std::string> result;
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        std::vector<std::string> group;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
            const std::string name = entry.path().filename().string();
            const std::string p = prefix;
            if (name.size() > p.size() && name.compare(0, p.size(), p) == 0 &&
                std::all_of(name.begin() + p.size(), name.end(),
                            [](char c) { return c >= '0' && c <= '9'; }))
                group.push_back(name);
        }
        std::sort(group.begin(), group.end(), ByNumber);
        for (const std::string& name : group)
            result.push_back("/dev/" + name);
    }
    return result;
}

std::string SettingsPortDevice(int portNumber)
{
    if (portNumber < 1)
        return {};
    const std::string key = "COM" + std::to_string(portNumber);
    const SettingsStore settings;
    // A port map that cannot be read maps nothing: port N might be set there
    // to another device than the N-th one present.
    if (!settings.Problem().empty())
        return {};
    std::string device = settings.ReadString("Ports", key, "");
    if (!device.empty())
        return device;
    const std::vector<std::string> present = DefaultSerialDevices();
    if (static_cast<size_t>(portNumber) <= present.size())
        return present[static_cast<size_t>(portNumber) - 1];
    return {};
}

std::unique_ptr<Transport> MakePortTransport(const std::string& device, int selectedDevice,
                                             std::string& error)
{
    if (IsSimPortName(device)) {
        SimTransportFactory factory;
        {
            std::lock_guard lock(simFactoryMutex);
            factory = SimFactorySlot();
        }
        std::unique_ptr<Transport> t;
        if (factory)
            t = factory(device, selectedDevice);
        if (!t)
            error = Translate(msg::BoardSimulatorNotAvailable);
        return t;
    }
    return std::make_unique<PosixSerialTransport>(device);
}

std::unique_ptr<Transport> PortMap::MakeTransport(int portNumber, int selectedDevice,
                                                  std::string& deviceName) const
{
    const std::string device = Device(portNumber);
    if (device.empty())
        return nullptr;
    deviceName = device;
    std::string error;
    std::unique_ptr<Transport> t = MakePortTransport(device, selectedDevice, error);
    if (!t)
        t = std::make_unique<UnavailableTransport>(error);
    return t;
}

}  // namespace zelko
