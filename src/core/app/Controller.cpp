// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/app/Controller.h"

#include "core/app/Messages.h"

namespace zelko {

Controller::Controller(UserInterface& ui)
    : ui_(ui), messages(ui, projectSettings), session(messages, ui, projectSettings)
{
    session.InstallPortMap();
}

Controller::~Controller() = default;

void Controller::BufferOwnerLink::UpdateControls()
{
    controller->Ui().UpdateControls();
}

void Controller::BufferOwnerLink::CounterOutsideImage(const MemoryBuffer& buffer, int32_t address)
{
    controller->ShowStatus(Format(2011, buffer.IsEeprom ? "EEPROM" : "Flash",
                                  static_cast<unsigned>(address), static_cast<int>(buffer.Length)));
}

std::string Controller::AutoProgramVerdictLine() const
{
    if (autoProgramOk)
        return Translate(1190);
    std::string line = Translate(1191);
    if (!autoProgramVerdict.empty())
        line += " (" + autoProgramVerdict + ")";
    return line;
}

}  // namespace zelko
