// The lines of the command journal, one per recorded user action; kept
// apart from the event filter so they are tested without a display.
#pragma once

#include <string>

namespace krxcore {

enum class JournalMouse { LeftDown, LeftUp, LeftDoubleClick, RightDown, RightUp, MiddleDown, MiddleUp };

// "WM_COMMAND lo <id> hi 0 lParam 0"
std::string journalCommandLine(int commandId);
// "WM_LBUTTONDOWN x <x> y <y>" and the like, in screen coordinates.
std::string journalMouseLine(JournalMouse kind, int x, int y);
// "WM_CHAR '<c>'"
std::string journalCharLine(char c);

}  // namespace krxcore
