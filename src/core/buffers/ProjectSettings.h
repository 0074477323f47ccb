// SPDX-License-Identifier: GPL-3.0-or-later
// The settings of one programming job.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/devices/DeviceTable.h"
#include "core/devices/LockFuseSettings.h"

namespace zelko {

class MemoryBuffer;

inline constexpr const char* kUnspecified = "[Unspecified]";

// What the Project Settings dialog lets the user choose (ms): the reset strobe
// from its table of lengths, the byte and page write delays from their edits.
// The EEPROM page delay is not bounded there and nothing waits on it.
inline constexpr int32_t kStrobeMinMs = 20;
inline constexpr int32_t kStrobeMaxMs = 2000;
inline constexpr int32_t kByteDelayMinMs = 0;
inline constexpr int32_t kByteDelayMaxMs = 36;
inline constexpr int32_t kPageDelayMinMs = 3;
inline constexpr int32_t kPageDelayMaxMs = 50;

struct ProjectSettings {
    MemoryBuffer* FlashBuffer = nullptr;
    MemoryBuffer* EepromBuffer = nullptr;
    std::string ProjectFile = kUnspecified;
    std::string Log;
    std::string ProductionLog;  // one CSV line per chip of an auto-program run
    bool OverwriteLog = false;
    bool Modified = false;
    bool FlashInvert = false;
    bool Polling = false;
    int32_t ResetStrobeLength = 20;
    bool CheckSign = false;
    bool NoSynchronization = false;
    bool AutoErase = false;
    bool AutoEmptyCheck = false;
    bool AutoFlashReload = false;
    bool AutoFlashProgram = false;
    bool AutoFlashVerify = false;
    bool AutoEepromReload = false;
    bool AutoEepromProgram = false;
    bool AutoEepromVerify = false;
    bool AutoIncrementFlash = false;
    bool AutoIncrement = false;
    bool ProgramFuse = false;
    bool ProgramFuseBeforeAll = false;
    LockFuseSettings LockFuse;
    int32_t AutoIncAddressFlash = 0;
    int32_t AutoIncAddress = 0;
    // How the counters are written into the images ([AutoProgram]
    // SerialFormat, a SerialFormat value; projects without it: binary).
    int32_t SerialNumberFormat = 0;
    int32_t DeviceIndex = kDefaultDeviceIndex;
    int32_t SPIPeriod = 4;
    bool DelayByte = false;
    bool DelayPage = false;
    int32_t DelayByteValue = 15;
    int32_t DelayPageValue = 15;
    bool DelayByte2 = false;
    bool DelayPage2 = false;
    int32_t DelayByteValue2 = 10;
    int32_t DelayPageValue2 = 10;
};

}  // namespace zelko
