// The "IGES/STEP Import" dialog on a display (CI runs these under
// xvfb-run); skipped without one.
#include "Client/ProgramMain.h"
#include "Plugins/ShapeBridge/WxImportDialogWindow.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

using shapebridge::IgesImportDialog;
using shapebridge::WxImportDialog;

namespace {

class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!client::hasDisplay())
            return;
        wxApp::SetInstance(new wxApp);
        static int argc = 1;
        static char arg0[] = "ShapeBridgeGuiTests";
        static char* argv[] = {arg0, nullptr};
        m_started = wxEntryStart(argc, argv);
    }
    void TearDown() override
    {
        if (m_started)
            wxEntryCleanup();
    }

private:
    bool m_started = false;
};

::testing::Environment* const wxEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

}  // namespace

TEST(ImportDialogGui, ControlsShowTheRecordAndClicksTakeThemAtOnce)
{
    if (!wxTheApp)
        GTEST_SKIP() << "no display";
    IgesImportDialog options(true);
    options.m_sewAfterImport = 1;
    WxImportDialog dialog(nullptr, options);
    EXPECT_TRUE(dialog.m_curves->GetValue());
    EXPECT_TRUE(dialog.m_sew->GetValue());
    EXPECT_TRUE(dialog.m_automatic->GetValue());
    EXPECT_FALSE(dialog.m_angle->IsEnabled());
    EXPECT_EQ("0.020000", dialog.m_tolerance->GetValue());

    // Clicking "Automatic" off takes the controls into the record at once.
    dialog.m_automatic->SetValue(false);
    dialog.m_tolerance->ChangeValue("0.05");
    wxCommandEvent click(wxEVT_CHECKBOX, dialog.m_automatic->GetId());
    click.SetEventObject(dialog.m_automatic);
    dialog.m_automatic->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(dialog.m_angle->IsEnabled());
    EXPECT_EQ(0, options.m_automaticAngle);
    EXPECT_DOUBLE_EQ(0.05, options.m_meshTolerance);

    // Turning it on again disables the edit; the record keeps what was taken
    // whether the dialog then closes by OK or by Cancel.
    dialog.m_automatic->SetValue(true);
    dialog.m_automatic->GetEventHandler()->ProcessEvent(click);
    EXPECT_FALSE(dialog.m_angle->IsEnabled());
    EXPECT_EQ(1, options.m_automaticAngle);
}
