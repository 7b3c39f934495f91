// The toolbars of the main window: the frame's own (main, view, selection)
// and one per plug-in toolbar (addToolBar). Each is a wxAuiToolBar pane of
// the frame; its place and visibility are kept with the window layout.
// Buttons show their command's icon; one without an icon shows a short
// label.
#pragma once

#include "Client/PluginInterface.h"

#include <wx/aui/auibar.h>

#include <map>
#include <set>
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
    void addCommandButton(int commandId, std::string const& label, wxBitmapBundle const& image = wxBitmapBundle(),
                          std::string const& help = std::string(), wxItemKind kind = wxITEM_NORMAL);
    // Gives the button its picture, a label when image is not valid.
    void setCommandImage(int commandId, std::string const& label, wxBitmapBundle const& image);
    // Whether the button shows a label for want of a picture.
    bool showsLabel(int commandId) const { return m_labelled.count(commandId) != 0; }

    // Tooltips of plug-in toolbar buttons by command id.
    static std::map<int, std::string>& getToolTipMap();

private:
    boost::shared_ptr<RegisterToolBarHelper> m_pHelper;
    std::set<int> m_labelled;
};

// What a button without a picture shows: the initials of up to three words
// ("Corvane 2-Axis" gives "C2A"), or a single word's first three letters;
// a help text's second line, when it has one, names the button.
CORVANE_HOST_API std::string shortLabel(std::string const& text);

// A 24-pixel button picture with up to three letters of label.
CORVANE_HOST_API wxBitmap makeLabelBitmap(std::string const& label, bool disabled = false);

}  // namespace plugin
