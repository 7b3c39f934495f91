// Pages that plug-ins give the main frame's left panel. A plug-in hands a
// page over at load (before the frame's panel may exist); the frame makes
// each page's window in its panel, in the order the pages were added, and
// lets plug-ins bring a page to the front by its index.
#pragma once

#include "Client/HostApi.h"

#include <boost/shared_ptr.hpp>

#include <functional>
#include <string>
#include <vector>

class wxWindow;

namespace plugin {

class CORVANE_HOST_API LeftPanelPage {
public:
    virtual ~LeftPanelPage();
    // The tab's text.
    virtual std::string getTitle() const = 0;
    // Makes the page's window as a child of parent; called once, on the UI
    // thread, by the frame. The panel owns the window.
    virtual wxWindow* createWindow(wxWindow* parent) = 0;
};

}  // namespace plugin

// The page's index in the panel. The host keeps the page as long as the
// process runs.
extern "C" CORVANE_HOST_API int addPageToLeftPanel(boost::shared_ptr<plugin::LeftPanelPage> page);
// Brings the page of that index to the front; nothing without a panel.
extern "C" CORVANE_HOST_API void activatePageOnLeftPanel(int index);

namespace plugin {

// For the frame: the pages added so far, and how to bring one forward.
CORVANE_HOST_API std::vector<boost::shared_ptr<LeftPanelPage>> const& getLeftPanelPages();
CORVANE_HOST_API void setLeftPanelActivator(std::function<void(int)> activate);

}  // namespace plugin
