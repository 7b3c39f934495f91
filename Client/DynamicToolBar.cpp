/*
 * Builds toolbar buttons that carry either a supplied icon or a drawn tile with up to three
 * letters. Adding a button and changing its picture make the same choice, and both keep m_labelled
 * in step with what the button shows. Tooltips come from one map shared by the toolbars; it is
 * read only while a button is added, so entries must be in place before that.
 */
#include "Client/DynamicToolBar.h"

#include "Client/CommandIcons.h"

#include <wx/dcmemory.h>
#include <wx/settings.h>

#include <vector>

namespace plugin {

const char* const DynamicToolBar::stateVersion = "KRX_TOOLBAR_V08_1";

DynamicToolBar::DynamicToolBar(wxWindow* parent, int windowId)
    : wxAuiToolBar(parent, windowId, wxDefaultPosition, wxDefaultSize,
                   wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_HORZ_LAYOUT | wxAUI_TB_PLAIN_BACKGROUND)
{
    SetToolBitmapSize(wxSize(buttonImageSize, buttonImageSize));
}

DynamicToolBar::~DynamicToolBar() = default;

void DynamicToolBar::customize()
{
    if (m_pHelper && GetToolCount() > 0)
        m_pHelper->customize(this);
}

std::map<int, std::string>& DynamicToolBar::getToolTipMap()
{
    static std::map<int, std::string> map;
    return map;
}

void DynamicToolBar::addCommandButton(int commandId, std::string const& label, wxBitmapBundle const& image,
                                      std::string const& help, wxItemKind kind)
{
    std::string tip = help;
    // Uses find because operator[] would leave an empty entry for each command looked up. An empty
    // tooltip counts as none.
    auto it = getToolTipMap().find(commandId);
    if (it != getToolTipMap().end() && !it->second.empty())
        tip = it->second;
    wxBitmapBundle const normal = image.IsOk() ? image : wxBitmapBundle(makeLabelBitmap(label));
    wxBitmapBundle const disabled =
        image.IsOk() ? client::makeDisabledBundle(image) : wxBitmapBundle(makeLabelBitmap(label, true));
    // The long help stays the caller's text even when the map replaced the tooltip. Realize is
    // left to the caller, once the buttons are added.
    AddTool(commandId, wxString::FromUTF8(label.c_str()), normal, disabled, kind, wxString::FromUTF8(tip.c_str()),
            wxString::FromUTF8(help.c_str()), nullptr);
    if (!image.IsOk())
        m_labelled.insert(commandId);
}

void DynamicToolBar::setCommandImage(int commandId, std::string const& label, wxBitmapBundle const& image)
{
    // A command without a button here is ignored and must not enter m_labelled.
    wxAuiToolBarItem* tool = FindTool(commandId);
    if (!tool)
        return;
    if (image.IsOk()) {
        tool->SetBitmap(image);
        tool->SetDisabledBitmap(client::makeDisabledBundle(image));
        m_labelled.erase(commandId);
    } else {
        tool->SetBitmap(makeLabelBitmap(label));
        tool->SetDisabledBitmap(makeLabelBitmap(label, true));
        m_labelled.insert(commandId);
    }
}

std::string shortLabel(std::string const& text)
{
    std::string name = text;
    std::string::size_type newline = name.find('\n');
    if (newline != std::string::npos)
        name = name.substr(newline + 1);
    std::vector<std::string> words;
    std::string word;
    // The added space ends the last word, so it is stored like the others. Runs of separators give
    // no empty words: "v1.2 - Mesh" yields v1, 2, Mesh and so "v2M".
    for (char c : name + " ") {
        if (c == ' ' || c == '-' || c == '.') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (words.empty())
        return "?";
    if (words.size() == 1)
        return words[0].substr(0, 3);
    std::string initials;
    for (std::size_t i = 0; i < words.size() && i < 3; ++i)
        initials += words[i][0];
    return initials;
}

wxBitmap makeLabelBitmap(std::string const& label, bool disabled)
{
    int const size = DynamicToolBar::buttonImageSize;
    wxBitmap bitmap(size, size, 32);
    // Without an alpha channel the transparent clear could not leave the corners outside the
    // rounded tile see-through.
    bitmap.UseAlpha();
    {
        // The inner scope destroys the DC, which releases the bitmap before it is returned.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxTRANSPARENT_BRUSH);
        dc.Clear();
        wxColour face = disabled ? wxColour(200, 200, 200) : wxColour(70, 90, 140);
        dc.SetPen(wxPen(face.ChangeLightness(80)));
        dc.SetBrush(wxBrush(face));
        dc.DrawRoundedRectangle(1, 1, size - 2, size - 2, 4);
        wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
        std::string text = label.substr(0, 3);
        // Three characters get the smaller font so that they fit the tile.
        font.SetPixelSize(wxSize(0, text.size() > 2 ? 9 : 11));
        font.SetWeight(wxFONTWEIGHT_BOLD);
        dc.SetFont(font);
        dc.SetTextForeground(disabled ? wxColour(240, 240, 240) : *wxWHITE);
        wxString shown = wxString::FromUTF8(text.c_str());
        wxSize extent = dc.GetTextExtent(shown);
        // Centres the text: an extent 14 wide starts at (24 - 14) / 2 = 5.
        dc.DrawText(shown, (size - extent.x) / 2, (size - extent.y) / 2);
    }
    return bitmap;
}

}  // namespace plugin
