// The toolbar slider button on a real display (CI runs these under
// xvfb-run). Skipped without a display.
#include "Client/SliderButton.h"
#include "Client/tests/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/slider.h>

namespace {

using mfcutil::CSliderButton;

class SliderButtonGuiTest : public ControlGuiTest {
protected:
    void SetUp() override
    {
        ControlGuiTest::SetUp();
        if (!m_started)
            return;
        m_pBar = new wxPanel(m_pFrame);
        m_pFrame->Show();
    }
    wxPanel* m_pBar = nullptr;
};

TEST_F(SliderButtonGuiTest, StoredStateComesBackOnTheSlider)
{
    CSliderButton button(31500);
    EXPECT_EQ(wxSize(102, 30), button.OnCalculateSize());
    EXPECT_EQ(100, button.getValue());
    button.setRange(10, 50, false);
    button.setValue(20, false);
    std::string stored = button.Serialize();
    EXPECT_EQ("102 30 10 50 20", stored);

    CSliderButton restored;
    restored.OnChangeParentWnd(m_pBar);
    ASSERT_TRUE(restored.Deserialize(stored));
    ASSERT_NE(nullptr, restored.GetHwnd());
    EXPECT_EQ(10, restored.GetHwnd()->GetMin());
    EXPECT_EQ(50, restored.GetHwnd()->GetMax());
    EXPECT_EQ(20, restored.GetHwnd()->GetValue());
    EXPECT_FALSE(restored.Deserialize("102 30 50 10 20"));
    EXPECT_FALSE(restored.Deserialize("junk"));
    EXPECT_EQ(20, restored.getValue());

    CSliderButton copy;
    copy.CopyFrom(button);
    copy.OnChangeParentWnd(m_pBar);
    EXPECT_EQ(20, copy.GetHwnd()->GetValue());
    EXPECT_EQ(31500, copy.getCommandId());
}

TEST_F(SliderButtonGuiTest, OnlySettersThatAskForItNotifyTheOwner)
{
    int commands = 0;
    m_pFrame->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { commands += e.GetId() == 31500; }, 31500);
    CSliderButton button(31500);
    button.OnChangeParentWnd(m_pBar);
    button.setValue(40, false);
    EXPECT_EQ(0, commands);
    button.setValue(60, true);
    button.setRange(0, 200, true);
    EXPECT_EQ(2, commands);
    EXPECT_EQ(60, button.GetHwnd()->GetValue());
    // Moving the slider itself only updates the value the owner reads.
    button.GetHwnd()->SetValue(75);
    wxCommandEvent moved(wxEVT_SLIDER, 31500);
    button.GetHwnd()->ProcessWindowEvent(moved);
    EXPECT_EQ(75, button.getValue());
    EXPECT_EQ(2, commands);
}

}  // namespace

namespace {

// The toolbar holding the slider goes first (the frame closes): the button
// lives on without its window and can still be set and destroyed.
TEST_F(SliderButtonGuiTest, ButtonOutlivesItsToolbar)
{
    if (!m_started)
        return;
    auto button = std::make_unique<CSliderButton>(31500);
    wxPanel* bar = new wxPanel(m_pFrame);
    button->OnChangeParentWnd(bar);
    ASSERT_NE(nullptr, button->GetHwnd());
    bar->Destroy();
    EXPECT_EQ(nullptr, button->GetHwnd());
    button->setValue(30, true);
    EXPECT_EQ(30, button->getValue());
    button.reset();
}

}  // namespace
