/*
 * Keeps the plug-ins' pages and the frame's activation callback in process-wide storage, so that a
 * page can be added before the panel exists.
 */
#include "Client/LeftPanelHost.h"

namespace plugin {

namespace {

std::vector<boost::shared_ptr<LeftPanelPage>>& pages()
{
    // Built on first use, so that a library adding its page while it loads finds the list ready.
    static std::vector<boost::shared_ptr<LeftPanelPage>> list;
    return list;
}

std::function<void(int)>& activator()
{
    static std::function<void(int)> activate;
    return activate;
}

}  // namespace

LeftPanelPage::~LeftPanelPage() = default;

std::vector<boost::shared_ptr<LeftPanelPage>> const& getLeftPanelPages()
{
    return pages();
}

void setLeftPanelActivator(std::function<void(int)> activate)
{
    activator() = std::move(activate);
}

}  // namespace plugin

int addPageToLeftPanel(boost::shared_ptr<plugin::LeftPanelPage> page)
{
    if (!page)
        return -1;
    plugin::pages().push_back(page);
    return int(plugin::pages().size()) - 1;
}

void activatePageOnLeftPanel(int index)
{
    if (plugin::activator())
        plugin::activator()(index);
}
