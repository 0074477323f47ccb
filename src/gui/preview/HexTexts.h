// SPDX-License-Identifier: GPL-3.0-or-later
// Catalogue ids of the texts the hex view, the progress window and the About
// box add to the window.
#pragma once

namespace zelko::gui::text {

inline constexpr int ProgressBytes = 2560;       // "%lld of %lld bytes"
inline constexpr int RateBytes = 2561;           // "%d bytes/s"
inline constexpr int RateKiB = 2562;             // "%.1f KiB/s"
inline constexpr int TimeLeft = 2563;            // "%s left"
inline constexpr int PleaseWait = 2564;          // "Please wait"
inline constexpr int GoToAddress = 2565;         // "Go to Address"
inline constexpr int AddressPrompt = 2566;       // "Address (hexadecimal):"
inline constexpr int NoByteAtAddress = 2567;     // "No byte at address %s: the buffer holds %lld bytes"
inline constexpr int Find = 2568;                // "Find"
inline constexpr int HexBytes = 2569;            // "Hex bytes"
inline constexpr int TextKind = 2570;            // "Text"
inline constexpr int FindNext = 2571;            // "Find Next"
inline constexpr int FindPrevious = 2572;        // "Find Previous"
inline constexpr int NotFound = 2573;            // "Not found: %s"
inline constexpr int NotHexBytes = 2574;         // "Type bytes as hexadecimal digits, ..."
inline constexpr int NoByteForCharacter = 2575;  // "The character column has no byte for ...: %s"
inline constexpr int Cp1251Characters = 2576;    // "Characters in Windows-1251 (Cyrillic)"
inline constexpr int VerifyDifferences = 2577;   // "Verify differences"
inline constexpr int AddressHeading = 2578;      // "Address"
inline constexpr int ExpectedHeading = 2579;     // "Expected"
inline constexpr int ChipHeading = 2580;         // "Chip"
inline constexpr int FirstDifferences = 2581;    // "The first %d of %d differences"
inline constexpr int AllDifferences = 2582;      // "%d differences"
inline constexpr int FlashMemory = 2583;         // "Flash memory"
inline constexpr int EepromMemory = 2584;        // "EEPROM memory"
inline constexpr int ViewDescription = 2585;     // "%lld bytes from %s. Arrow keys move, ..."
inline constexpr int ByteAtCursor = 2586;        // "Address %s, value %s, %s"
inline constexpr int StateLoaded = 2587;         // "loaded" .. "changed": one per byte state
inline constexpr int WebSite = 2594;             // "Web Site"
inline constexpr int WriteToSupport = 2595;      // "Write to Support"
inline constexpr int MakerLine = 2596;           // "Programs AVR and AT89S chips ..."
inline constexpr int GuideTitle = 2597;          // "ZELKO Guide"

}  // namespace zelko::gui::text
