/*
 * Formats user actions as lines of text built from the arguments alone, with no state kept between
 * calls.
 */
#include "Plugins/Core/JournalLines.h"

namespace krxcore {

std::string journalCommandLine(int commandId)
{
    // Going through unsigned gives a negative id a defined split: -1 becomes lo 65535 hi 65535.
    const unsigned word = unsigned(commandId) & 0xFFFFu;
    const unsigned high = (unsigned(commandId) >> 16) & 0xFFFFu;
    return "WM_COMMAND lo " + std::to_string(word) + " hi " + std::to_string(high) + " lParam 0";
}

std::string journalMouseLine(JournalMouse kind, int x, int y)
{
    // Indexed by enumerator value, so the order must follow JournalMouse.
    static char const* const names[] = {"WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_LBUTTONDBLCLK", "WM_RBUTTONDOWN",
                                        "WM_RBUTTONUP",   "WM_MBUTTONDOWN", "WM_MBUTTONUP"};
    return std::string(names[int(kind)]) + " x " + std::to_string(x) + " y " + std::to_string(y);
}

std::string journalCharLine(char c)
{
    return std::string("WM_CHAR '") + c + "'";
}

}  // namespace krxcore
