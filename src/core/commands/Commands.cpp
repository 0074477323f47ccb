// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/commands/Commands.h"

#include "core/link/PortMap.h"
#include "core/text/Messages.h"

namespace zelko {

Commands::Commands(UserInterface& ui) : ui_(ui)
{
    // Port N opens what the port map names for it; a plain "sim" simulates
    // the chip selected at the time it opens.
    session_.Port().SetTransportFactory([this](int portNumber, std::string& deviceName) {
        return bench_.Ports().MakeTransport(portNumber, bench_.DeviceIndex(), deviceName);
    });
}

Commands::~Commands() = default;

void Commands::BufferOwnerLink::UpdateControls()
{
    commands_.Ui().UpdateControls();
}

void Commands::BufferOwnerLink::CounterOutsideImage(const MemoryBuffer& buffer, int32_t address)
{
    commands_.Messages().ShowStatus(Text(msg::CounterAddressOutsideImage, buffer.IsEeprom() ? "EEPROM" : "Flash",
                                         static_cast<unsigned>(address), static_cast<int>(buffer.Length())));
}

}  // namespace zelko
