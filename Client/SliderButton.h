// A toolbar button that holds a slider (the verification speed). The
// button keeps size, range and position so a toolbar can store it and make
// it again; the slider window exists only while the button sits on a
// toolbar. Owners read getValue when they need it; setRange and setValue
// can tell the owner through the button's command.
#pragma once

#include "Client/HostApi.h"

#include <wx/gdicmn.h>

#include <string>

class wxSlider;
class wxWindow;

namespace mfcutil {

class CSliderButton;

class CORVANE_HOST_API CSliderButton {
public:
    // For re-creation from stored state: no size, range or value yet.
    CSliderButton();
    explicit CSliderButton(int commandId);
    virtual ~CSliderButton();

    int getCommandId() const { return m_commandId; }
    void setRange(int min, int max, bool notify);
    void setValue(int value, bool notify);
    int getValue() const { return m_value; }
    int getMin() const { return m_min; }
    int getMax() const { return m_max; }

    wxSize OnCalculateSize() const { return m_size; }
    bool CanBeStretched() const { return true; }
    bool HaveHotBorder() const { return false; }

    // Makes the slider window on parent (again, when the parent changed);
    // nullptr destroys it. Its events go to parent's top-level window.
    void OnChangeParentWnd(wxWindow* parent);
    // Places the slider inside rect, inset by a pixel on every side.
    void OnMove(wxRect const& rect);
    void OnShow(bool show);
    wxSlider* GetHwnd() const { return m_pSlider; }

    void CopyFrom(CSliderButton const& other);
    // The stored form: width, height, minimum, maximum, value.
    std::string Serialize() const;
    // False, and nothing changed, when text is not such a form.
    bool Deserialize(std::string const& text);

private:
    void notifyOwner();
    void applyToSlider();
    void OnSliderChanged();

    int m_commandId = 0;
    wxSlider* m_pSlider = nullptr;
    wxWindow* m_pParent = nullptr;
    wxSize m_size;
    int m_min = 0;
    int m_max = 0;
    int m_value = 0;
};

}  // namespace mfcutil
