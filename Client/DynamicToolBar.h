// The toolbars of the main window: the frame's own (main, view, selection)
// and one per plug-in toolbar (addToolBar). Each is a wxAuiToolBar pane of
// the frame; its place and visibility are kept with the window layout.
// Buttons without a picture of their own show a short label.
#pragma once

#include "Client/PluginInterface.h"

#include <wx/aui/auibar.h>

#include <map>
#include <string>

namespace plugin {

class CORVANE_HOST_API DynamicToolBar : public wxAuiToolBar {
public:
    // The version the saved layout of the toolbars carries.
    static const char* const stateVersion;  // "KRX_TOOLBAR_V08_1"
    static const int buttonImageSize = 24;

    DynamicToolBar(wxWindow* parent, int windowId);
    ~DynamicToolBar() override;

    void setHelper(boost::shared_ptr<RegisterToolBarHelper> helper) { m_pHelper = std::move(helper); }
    boost::shared_ptr<RegisterToolBarHelper> const& getHelper() const { return m_pHelper; }
    // The helper's wish, true without a helper.
    bool getVisible() const { return !m_pHelper || m_pHelper->m_visible; }
    // Lets the helper replace buttons once they exist.
    void customize();

    // Appends a button for the command; label is drawn on it when image is
    // not valid. The tooltip comes from the tooltip map, else help.
    void addCommandButton(int commandId, std::string const& label, wxBitmap const& image = wxBitmap(),
                          std::string const& help = std::string(), wxItemKind kind = wxITEM_NORMAL);

    // Tooltips of plug-in toolbar buttons by command id.
    static std::map<int, std::string>& getToolTipMap();

private:
    boost::shared_ptr<RegisterToolBarHelper> m_pHelper;
};

// A 24-pixel button picture with up to three letters of label.
CORVANE_HOST_API wxBitmap makeLabelBitmap(std::string const& label, bool disabled = false);

}  // namespace plugin
