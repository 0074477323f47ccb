// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/link/OpenBoard.h"

namespace zelko {

bool IsOpenBoardName(std::string_view boardName)
{
    return boardName.substr(0, kOpenBoardNamePrefix.size()) == kOpenBoardNamePrefix;
}

}  // namespace zelko
