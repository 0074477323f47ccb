// SPDX-License-Identifier: GPL-3.0-or-later
// The hex view's, the progress window's and the About box's texts by the
// names this part of the window uses (ids in core/text/MessageIdsWindow.h).
#pragma once

#include "core/text/MessageIdsWindow.h"

namespace zelko::gui::text {

// Gives the preview code short names for message ids from msg. Being inline constexpr auto, each
// alias keeps the id's own type and has one definition in every file that includes it.
inline constexpr auto ProgressBytes = msg::ProgressBytesOf;
inline constexpr auto RateBytes = msg::RateBytes;
inline constexpr auto RateKiB = msg::RateKiB;
inline constexpr auto TimeLeft = msg::TimeLeft;
inline constexpr auto PleaseWait = msg::PleaseWait;
inline constexpr auto GoToAddress = msg::GoToAddress;
inline constexpr auto AddressPrompt = msg::AddressPrompt;
// Filled with the typed address and the buffer's length when Go to fails.
inline constexpr auto NoByteAtAddress = msg::NoByteAtAddress;
inline constexpr auto Find = msg::Find;
inline constexpr auto HexBytes = msg::HexBytes;
inline constexpr auto TextKind = msg::TextKind;
inline constexpr auto FindNext = msg::FindNext;
inline constexpr auto FindPrevious = msg::FindPrevious;
// The find window fills this and NoByteForCharacter with the text as typed.
inline constexpr auto NotFound = msg::NotFound;
inline constexpr auto NotHexBytes = msg::NotHexBytes;
inline constexpr auto NoByteForCharacter = msg::NoByteForCharacter;
inline constexpr auto Cp1251Characters = msg::Cp1251Characters;
inline constexpr auto VerifyDifferences = msg::VerifyDifferences;
inline constexpr auto AddressHeading = msg::AddressHeading;
inline constexpr auto ExpectedHeading = msg::ExpectedHeading;
inline constexpr auto ChipHeading = msg::ChipHeading;
inline constexpr auto FirstDifferences = msg::FirstDifferences;
inline constexpr auto AllDifferences = msg::AllDifferences;
inline constexpr auto FlashMemory = msg::FlashMemory;
inline constexpr auto EepromMemory = msg::EepromMemory;
inline constexpr auto ViewDescription = msg::ViewDescription;
inline constexpr auto ByteAtCursor = msg::ByteAtCursor;
// The hex view's StateName adds a byte state, held at Changed at most, to this id, so the ids
// after it in msg must follow the states' order.
inline constexpr auto StateLoaded = msg::StateLoaded;
inline constexpr auto WebSite = msg::WebSite;
inline constexpr auto WriteToSupport = msg::WriteToSupport;
inline constexpr auto MakerLine = msg::MakerLine;
inline constexpr auto GuideTitle = msg::GuideTitle;

}  // namespace zelko::gui::text
