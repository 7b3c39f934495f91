// The left pane of the main window: a notebook whose pages the plug-ins add
// (addPageToLeftPanel). Pages added before the panel's notebook is shown
// get their windows at once all the same; the panel keeps every page's
// shared pointer as long as it lives.
#pragma once

#include "Client/PluginInterface.h"

#include <wx/panel.h>

#include <vector>

class wxNotebook;
class wxBookCtrlEvent;

class LeftPanel : public wxPanel {
public:
    static const int defaultWidth = 294;

    explicit LeftPanel(wxWindow* parent);
    ~LeftPanel() override;

    void addPage(boost::shared_ptr<plugin::LeftPanelPage> const& page);
    // Makes the page active and enables the panel; an index out of range
    // only enables it.
    void activatePage(int index);
    // The whole notebook, or only the first page added.
    void enablePanel(bool enable, bool firstPageOnly);
    // Shows the first page once the plug-ins have added theirs.
    void createSheet();

    std::size_t getPageCount() const { return m_pages.size(); }
    wxNotebook* getNotebook() const { return m_pNotebook; }

private:
    void OnPageChanged(wxBookCtrlEvent& event);

    wxNotebook* m_pNotebook = nullptr;
    std::vector<boost::shared_ptr<plugin::LeftPanelPage>> m_pages;
};
