// The verification toolbar's window side on a real display (CI runs these
// under xvfb-run; skipped without a display): the slider and the
// display-mode button put in, the play and pause images.
#include "Plugins/KRVerify/VerifyToolbars.h"
#include "Plugins/KRVerify/VerifyToolbarsWx.h"

#include "Client/DynamicToolBar.h"
#include "Client/tests/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <wx/slider.h>

using namespace krverify;

namespace {

const int kFirstVerifyId = 24001;
const int kFirstDisplayId = 24012;

plugin::DynamicToolBar* barOf(wxWindow* parent, int firstId, int count, std::vector<char const*> const& labels)
{
    auto* bar = new plugin::DynamicToolBar(parent, wxID_ANY);
    for (int i = 0; i < count; ++i)
        bar->addCommandButton(firstId + i, labels[i], wxBitmapBundle(plugin::makeLabelBitmap(labels[i])));
    bar->Realize();
    return bar;
}

wxImage imageOf(plugin::DynamicToolBar* bar, int id)
{
    return bar->FindTool(id)->GetBitmapBundle().GetBitmap(wxSize(24, 24)).ConvertToImage();
}

bool samePixels(wxImage const& a, wxImage const& b)
{
    return a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
}

class VerifyToolbarGuiTest : public ControlGuiTest {};

TEST_F(VerifyToolbarGuiTest, SliderMenuButtonAndPlayImages)
{
    std::vector<char const*> verifyLabels;
    for (ToolBarButtonSpec const& b : verifyToolBarButtons)
        verifyLabels.push_back(b.help);
    std::vector<char const*> displayLabels;
    for (ToolBarButtonSpec const& b : displayModeToolBarButtons)
        displayLabels.push_back(b.toolTip);
    plugin::DynamicToolBar* display = barOf(m_pFrame, kFirstDisplayId, 3, displayLabels);
    plugin::DynamicToolBar* verify = barOf(m_pFrame, kFirstVerifyId, 11, verifyLabels);
    wxImage const play = imageOf(verify, kFirstVerifyId + 3);

    // As the host does it: the display-mode toolbar (the higher id) first.
    customizeDisplayModeToolBar(display);
    customizeVerifyToolBar(verify);
    m_pFrame->Show();

    // Button 4 is the slider now; the buttons after it keep their order.
    ASSERT_EQ(verify->GetToolCount(), 11);
    EXPECT_NE(verify->FindToolByIndex(4)->GetWindow(), nullptr);
    EXPECT_EQ(verify->FindToolByIndex(5)->GetId(), kFirstVerifyId + 5);
    EXPECT_EQ(verify->FindToolByIndex(10)->GetId(), kFirstVerifyId + 10);

    // The slider starts at full speed; at its left end the worker waits
    // 0.1 s a record.
    EXPECT_EQ(playStepDelay(), 0.0);
    auto* slider = dynamic_cast<wxSlider*>(verify->FindToolByIndex(4)->GetWindow());
    ASSERT_NE(slider, nullptr);
    slider->SetValue(0);
    wxCommandEvent moved(wxEVT_SLIDER, slider->GetId());
    slider->ProcessWindowEvent(moved);
    EXPECT_NEAR(playStepDelay(), 0.1, 1e-12);

    // "Shaded" at first; a display mode picked from the menu becomes the
    // button's command and picture.
    EXPECT_EQ(verifyDisplayStyle(false), 4);
    wxCommandEvent wireframe(wxEVT_MENU, kFirstDisplayId + 2);
    verify->ProcessWindowEvent(wireframe);
    EXPECT_EQ(verifyDisplayStyle(false), 3);
    EXPECT_EQ(verifyDisplayStyle(true), 4);
    EXPECT_TRUE(samePixels(imageOf(verify, kFirstVerifyId + 7), imageOf(display, kFirstDisplayId + 2)));

    // Playing shows the pause image on Play; stopping brings Play back.
    applyPlayStopImage(false, true);
    EXPECT_FALSE(samePixels(imageOf(verify, kFirstVerifyId + 3), play));
    applyPlayStopImage(true, true);
    EXPECT_TRUE(samePixels(imageOf(verify, kFirstVerifyId + 3), play));

    // Once the toolbar is gone nothing reaches it and play does not wait.
    verify->Destroy();
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(playStepDelay(), 0.0);
    applyPlayStopImage(false, false);
}

}  // namespace
