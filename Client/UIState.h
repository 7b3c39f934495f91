// The switch through which an editor or a plug-in disables the menu bar,
// the toolbars' commands and the left panel while it runs, and enables them
// again. Callable from any thread: the window work is queued to the UI
// thread, so the flag reports the state asked for, not yet the windows'.
#pragma once

#include "Client/HostApi.h"

#include <set>

class CORVANE_HOST_API UIState {
public:
    // Queues disableKRXToolbars (with copies of the sets, taken now) and
    // disableKRXMenu; either set may be null.
    void disableCommands(std::set<int> const* keepToolBars, std::set<int> const* keepCommands,
                         bool firstPageOnly);
    // Queues enableKRXToolbars and enableKRXMenu. One call undoes any number
    // of disableCommands: the disabled set is emptied, not counted.
    void enableCommands(bool firstPageOnly);
    // 1 or 0: the state last asked for.
    int areCommandsEnabled() const { return m_commandsEnabled ? 1 : 0; }

private:
    bool m_commandsEnabled = true;
};
