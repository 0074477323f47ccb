// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader (and a test on the accessibility bus) finds of a hex
// view: a named, described table-like text whose value is the byte at the
// cursor and whose text is the rows in sight.
#pragma once

namespace zelko::gui {

// Registers the accessibility factory for HexView once; harmless to repeat.
void InstallHexViewAccessibility();

}  // namespace zelko::gui
