#include "Client/WxComponentClipboard.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

namespace client {

const char* const WxComponentClipboard::formatId = "application/x-corvane-quarix-component-ids";

namespace {

// Made on first use: the format needs the toolkit running.
wxDataFormat componentFormat() { return wxDataFormat(wxString::FromAscii(WxComponentClipboard::formatId)); }

}  // namespace

bool WxComponentClipboard::open() { return wxTheClipboard->Open(); }

void WxComponentClipboard::close()
{
    if (wxTheClipboard->IsOpened())
        wxTheClipboard->Close();
}

bool WxComponentClipboard::empty()
{
    wxTheClipboard->Clear();
    return true;
}

bool WxComponentClipboard::hasComponentBlock() const
{
    // Asked by the update handlers too, outside open and close.
    bool wasOpen = wxTheClipboard->IsOpened();
    if (!wasOpen && !wxTheClipboard->Open())
        return false;
    bool has = wxTheClipboard->IsSupported(componentFormat());
    if (!wasOpen)
        wxTheClipboard->Close();
    return has;
}

bool WxComponentClipboard::setComponentBlock(std::vector<std::uint8_t> const& block)
{
    if (!wxTheClipboard->IsOpened())
        return false;
    wxCustomDataObject* data = new wxCustomDataObject(componentFormat());
    data->SetData(block.size(), block.data());
    // The clipboard owns the object from here on, whatever the result.
    return wxTheClipboard->SetData(data);
}

bool WxComponentClipboard::getComponentBlock(std::vector<std::uint8_t>* block)
{
    if (!wxTheClipboard->IsOpened() || !wxTheClipboard->IsSupported(componentFormat()))
        return false;
    wxCustomDataObject data(componentFormat());
    if (!wxTheClipboard->GetData(data))
        return false;
    std::uint8_t const* bytes = static_cast<std::uint8_t const*>(data.GetData());
    block->assign(bytes, bytes + data.GetSize());
    return true;
}

}  // namespace client
