/*
 * Keeps a process-wide stack of shared tooltips, pushed by a hook's constructor and popped by its
 * destructor.
 */
#include "Client/MouseEventHook.h"

#include <vector>

namespace mfcutil {

namespace {
std::vector<boost::shared_ptr<wxToolTip>>& registered()
{
    static std::vector<boost::shared_ptr<wxToolTip>> controls;
    return controls;
}
}  // namespace

CMouseEventHook::CMouseEventHook(boost::shared_ptr<wxToolTip> const& toolTip)
{
    if (!toolTip)
        return;
    registered().push_back(toolTip);
    m_registered = true;
}

CMouseEventHook::~CMouseEventHook()
{
    // pop_back drops the newest entry, whoever added it; m_registered keeps a hook that added
    // nothing from removing another's.
    if (m_registered && !registered().empty())
        registered().pop_back();
}

bool CMouseEventHook::isHookInstalled()
{
    return !registered().empty();
}

std::size_t CMouseEventHook::registeredCount()
{
    return registered().size();
}

}  // namespace mfcutil
