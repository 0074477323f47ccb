// SPDX-License-Identifier: GPL-3.0-or-later
// The named ids of the texts the hex view, the progress window and the About
// box add to the window (rows 2560 up of the catalogue), like MessageIds.h.
#pragma once

#include "core/text/MessageId.h"

namespace zelko::msg {

// %lld of %lld bytes
inline constexpr MessageId<2> ProgressBytesOf{2560};
// %d bytes/s
inline constexpr MessageId<1> RateBytes{2561};
// %.1f KiB/s
inline constexpr MessageId<1> RateKiB{2562};
// %s left
inline constexpr MessageId<1> TimeLeft{2563};
// Please wait
inline constexpr MessageId<0> PleaseWait{2564};
// Go to Address
inline constexpr MessageId<0> GoToAddress{2565};
// Address (hexadecimal):
inline constexpr MessageId<0> AddressPrompt{2566};
// No byte at address %s: the buffer holds %lld bytes
inline constexpr MessageId<2> NoByteAtAddress{2567};
// Find
inline constexpr MessageId<0> Find{2568};
// Hex bytes
inline constexpr MessageId<0> HexBytes{2569};
// Text
inline constexpr MessageId<0> TextKind{2570};
// Find Next
inline constexpr MessageId<0> FindNext{2571};
// Find Previous
inline constexpr MessageId<0> FindPrevious{2572};
// Not found: %s
inline constexpr MessageId<1> NotFound{2573};
// Type bytes as hexadecimal digits, for example 0C 94
inline constexpr MessageId<0> NotHexBytes{2574};
// The character column has no byte for a character of: %s
inline constexpr MessageId<1> NoByteForCharacter{2575};
// Characters in Windows-1251 (Cyrillic)
inline constexpr MessageId<0> Cp1251Characters{2576};
// Verify differences
inline constexpr MessageId<0> VerifyDifferences{2577};
// Address
inline constexpr MessageId<0> AddressHeading{2578};
// Expected
inline constexpr MessageId<0> ExpectedHeading{2579};
// Chip
inline constexpr MessageId<0> ChipHeading{2580};
// The first %d of %d differences
inline constexpr MessageId<2> FirstDifferences{2581};
// %d differences
inline constexpr MessageId<1> AllDifferences{2582};
// Flash memory
inline constexpr MessageId<0> FlashMemory{2583};
// EEPROM memory
inline constexpr MessageId<0> EepromMemory{2584};
// %lld bytes from %s. Arrow keys move, Ctrl+G goes to an address, Ctr...
inline constexpr MessageId<2> ViewDescription{2585};
// Address %s, value %s, %s
inline constexpr MessageId<3> ByteAtCursor{2586};
// loaded
inline constexpr MessageId<0> StateLoaded{2587};
// saved
inline constexpr MessageId<0> StateSaved{2588};
// programmed
inline constexpr MessageId<0> StateProgrammed{2589};
// verified
inline constexpr MessageId<0> StateVerified{2590};
// read back
inline constexpr MessageId<0> StateReadBack{2591};
// failed
inline constexpr MessageId<0> StateFailed{2592};
// changed
inline constexpr MessageId<0> StateChanged{2593};
// Web Site
inline constexpr MessageId<0> WebSite{2594};
// Write to Support
inline constexpr MessageId<0> WriteToSupport{2595};
// Programs AVR and AT89S chips through a ZI1 board, on the bench and ...
inline constexpr MessageId<0> MakerLine{2596};
// ZELKO Guide
inline constexpr MessageId<0> GuideTitle{2597};

// The main window's own texts (rows 2700 up).
// Find device (m328, 2560...)
inline constexpr MessageId<0> FindDevice{2700};
// Type a part of the device's name or its short form (m328, t85) and press Enter
inline constexpr MessageId<0> FindDeviceTip{2701};
// Save the changes?\n\n%s
inline constexpr MessageId<1> SaveChangesQuestion{2702};
// The project settings are modified.
inline constexpr MessageId<0> ProjectSettingsModified{2703};
// Erase the whole chip %s? Its Flash, EEPROM and lock bits are cleared.
inline constexpr MessageId<1> ChipEraseQuestion{2704};
// Do not ask again
inline constexpr MessageId<0> DontAskAgain{2705};
// PASS  %s
inline constexpr MessageId<1> AutoProgramPass{2706};
// FAIL  %s: %s
inline constexpr MessageId<2> AutoProgramFail{2707};
// %s: %s is modified.
inline constexpr MessageId<2> BufferModified{2708};
// %s (read %s)
inline constexpr MessageId<2> ChipReadName{2709};

}  // namespace zelko::msg
