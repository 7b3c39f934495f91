// Keeps tooltips of dialogs fed with the mouse: while at least one hook
// object lives, the registered tooltips are relayed the UI thread's mouse
// events. The toolkit relays mouse events to its own tooltips, so the
// relay has nothing to do on this platform; the registration contract
// (last in, first out; the hook is there while any registration is) stays
// for the dialogs that rely on it.
#pragma once

#include "Client/HostApi.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>

class wxToolTip;

namespace mfcutil {

class CORVANE_HOST_API CMouseEventHook {
public:
    // An empty pointer registers nothing.
    explicit CMouseEventHook(boost::shared_ptr<wxToolTip> const& toolTip);
    // Hooks must go in the reverse order of their construction.
    virtual ~CMouseEventHook();

    static bool isHookInstalled();
    static std::size_t registeredCount();

private:
    bool m_registered = false;
};

}  // namespace mfcutil
