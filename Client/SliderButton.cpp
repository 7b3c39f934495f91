/*
 * Keeps a slider's size, range and value in the button and mirrors them into a wxSlider that
 * exists while there is a parent window. Setters write the fields first and then the window, while
 * user movement flows back from the window into the fields. Because the fields outlast the window,
 * the slider can be rebuilt on another parent or from stored text.
 */
#include "Client/SliderButton.h"

#include <wx/slider.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <sstream>

namespace mfcutil {

CSliderButton::CSliderButton() = default;

CSliderButton::CSliderButton(int commandId) : m_commandId(commandId), m_size(102, 30), m_min(0), m_max(100), m_value(100)
{
}

CSliderButton::~CSliderButton()
{
    if (m_pSlider)
        m_pSlider->Destroy();
}

void CSliderButton::applyToSlider()
{
    if (!m_pSlider)
        return;
    // The range goes before the value: 150 would not fit a slider still running from 0 to 100.
    m_pSlider->SetRange(m_min, m_max);
    m_pSlider->SetValue(m_value);
}

void CSliderButton::notifyOwner()
{
    wxWindow* owner = m_pParent ? wxGetTopLevelParent(m_pParent) : nullptr;
    if (!owner)
        return;
    wxCommandEvent event(wxEVT_MENU, m_commandId);
    event.SetEventObject(owner);
    // ProcessEvent runs the owner's handler before it returns, so the new value must already be
    // stored.
    owner->GetEventHandler()->ProcessEvent(event);
}

void CSliderButton::setRange(int min, int max, bool notify)
{
    m_min = min;
    m_max = max;
    applyToSlider();
    if (notify)
        notifyOwner();
}

void CSliderButton::setValue(int value, bool notify)
{
    m_value = value;
    applyToSlider();
    if (notify)
        notifyOwner();
}

void CSliderButton::OnSliderChanged()
{
    // The slider itself never notifies: the owner reads the value.
    if (m_pSlider)
        m_value = m_pSlider->GetValue();
}

void CSliderButton::OnChangeParentWnd(wxWindow* parent)
{
    if (m_pSlider && m_pSlider->GetParent() == parent)
        return;
    if (m_pSlider) {
        m_pSlider->Destroy();
        m_pSlider = nullptr;
    }
    // Assigned after the old slider is destroyed, because the destroy handler below sets m_pParent
    // to null.
    m_pParent = parent;
    if (!parent)
        return;
    m_pSlider = new wxSlider(parent, m_commandId, m_value, m_min, m_max, wxDefaultPosition, m_size,
                             wxSL_HORIZONTAL);
    m_pSlider->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { OnSliderChanged(); });
    // The toolbar destroys the slider with itself: a button that outlives
    // it must not touch the window, nor the toolbar, again.
    m_pSlider->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
        // Destroy events can propagate up from child windows, so the source is compared before the
        // pointers are dropped.
        if (e.GetEventObject() == m_pSlider) {
            m_pSlider = nullptr;
            m_pParent = nullptr;
        }
        e.Skip();
    });
    m_pSlider->Bind(wxEVT_SCROLL_THUMBRELEASE, [this](wxScrollEvent& e) {
        OnSliderChanged();
        e.Skip();
    });
}

void CSliderButton::OnMove(wxRect const& rect)
{
    // Deflate changes the rectangle in place, hence the copy. A 102 by 30 rectangle at (10, 5)
    // becomes 100 by 28 at (11, 6).
    if (m_pSlider && m_pSlider->IsShown())
        m_pSlider->SetSize(wxRect(rect).Deflate(1));
}

void CSliderButton::OnShow(bool show)
{
    if (m_pSlider)
        m_pSlider->Show(show);
}

// Copies the stored state but neither the window nor the parent; an existing slider takes on the
// new range and value.
void CSliderButton::CopyFrom(CSliderButton const& other)
{
    m_commandId = other.m_commandId;
    m_size = other.m_size;
    m_min = other.m_min;
    m_max = other.m_max;
    m_value = other.m_value;
    applyToSlider();
}

std::string CSliderButton::Serialize() const
{
    std::ostringstream out;
    // A new button with a command id gives "102 30 0 100 100". The id is not part of the form, and
    // Deserialize leaves it alone.
    out << m_size.x << ' ' << m_size.y << ' ' << m_min << ' ' << m_max << ' ' << m_value;
    return out.str();
}

bool CSliderButton::Deserialize(std::string const& text)
{
    std::istringstream in(text);
    int w, h, min, max, value;
    // Everything is parsed into locals and checked before a member changes, so a refused text
    // leaves the button as it was.
    if (!(in >> w >> h >> min >> max >> value) || w < 0 || h < 0 || min > max)
        return false;
    m_size = wxSize(w, h);
    m_min = min;
    m_max = max;
    m_value = value;
    applyToSlider();
    return true;
}

}  // namespace mfcutil
