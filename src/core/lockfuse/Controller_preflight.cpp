// SPDX-License-Identifier: GPL-3.0-or-later
// The auto-program's pre-flight: what the run can find out before its first
// erase or write. A run refused here leaves the chip as it was, in the
// window, in unattended runs and in zelko-cli alike.
//
// Each check returns the verdict that ends the run, or nothing to go on. The
// checks that need no board come first; those that ask the chip follow.
#include <array>
#include <cstdint>
#include <string>

#include "core/app/Controller.h"
#include "core/text/Messages.h"
#include "core/lockfuse/ChipCheck.h"

namespace zelko {
namespace {

const char* MemoryName(bool eeprom)
{
    return eeprom ? "EEPROM" : "Flash";
}

// The file a buffer was loaded from, for messages.
std::string ImageName(const MemoryBuffer& b)
{
    if (!b.FileName.empty() && b.FileName != kUnspecified)
        return b.FileName;
    return b.LastLoadAttempt;
}

// Every image the run will program fits the chip, and so does each serial
// number the run steps in it: an image cut to the chip's size, or a number
// stepped beyond it, would be reported as programmed when it is not.
std::string CheckImages(Controller& c)
{
    const ProjectSettings& p = c.projectSettings;
    const DeviceRecord& d = c.SelectedDevice();
    struct Memory {
        bool eeprom, program, increment;
        int32_t counterAddress;
    };
    const Memory memories[] = {
        {true, p.AutoEepromProgram, p.AutoIncrement, p.AutoIncAddress},
        {false, p.AutoFlashProgram, p.AutoIncrementFlash, p.AutoIncAddressFlash},
    };
    for (const Memory& m : memories) {
        const MemoryBuffer& b = c.Buffer(m.eeprom);
        if (!m.program || !b.HasData())
            continue;  // nothing of this memory is written
        const int size = MemorySize(d, m.eeprom);
        const char* name = MemoryName(m.eeprom);
        if (b.Length > size)
            return Text(msg::AutoprogramERRORImageBytes, name, ImageName(b).c_str(), static_cast<int>(b.Length), name, d.name,
                          size);
        if (m.increment && m.counterAddress >= size)
            return Text(msg::AutoprogramERRORSerialNumber, name, static_cast<unsigned>(m.counterAddress), name, d.name, size);
    }
    return {};
}

// The chip on the board is the project's device. Read in a session of its
// own at the base speed, with its family's instruction.
std::string CheckChip(Controller& c)
{
    c.ShowStatus(Translate(msg::CheckingSignature));
    LinkSession& session = c.session;
    if (!c.EnterSession(0)) {
        // The session has said why.
        if (session.serialPort.IsOpen())
            session.LeaveProgrammingMode();
        return Translate(msg::ConnectionErrorWhileVerifying);
    }
    const bool read = session.ReadChipSignature();
    if (!session.LeaveProgrammingMode() && read)
        c.ReportMessage(Translate(msg::WarningIncorrectDisconnection));
    if (!read) {
        c.ReportMessage(Translate(msg::ConnectionErrorWhileVerifying));
        return Translate(msg::ConnectionErrorWhileVerifying);
    }
    const std::array<int, 3> s = session.lastSignature;
    const DeviceRecord& device = c.SelectedDevice();
    const ChipDecision decision = DecideChipBeforeWrite(device, s, c.projectSettings.AutoErase);
    if (decision.mayWrite)
        return {};
    if (decision.fit == ChipFit::Locked)
        return Text(msg::AutoprogramERRORChipLocked, device.name);
    c.chipMismatch = c.ChipMismatchText(s);
    return c.chipMismatch;
}

}  // namespace

std::string Controller::AutoProgramPreflight(bool chipChecked)
{
    if (std::string refusal = CheckImages(*this); !refusal.empty())
        return refusal;
    if (projectSettings.CheckSign && !chipChecked)
        if (std::string refusal = CheckChip(*this); !refusal.empty())
            return refusal;
    return {};
}

}  // namespace zelko
