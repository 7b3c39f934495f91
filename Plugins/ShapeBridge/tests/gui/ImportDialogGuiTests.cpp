// The "IGES/STEP Import" dialog on a display (CI runs these under
// xvfb-run); skipped without one.
#include "Client/tests/gui/GuiTestSupport.h"
#include "Plugins/ShapeBridge/WxImportDialogWindow.h"

using shapebridge::IgesImportDialog;
using shapebridge::WxImportDialog;

typedef ControlGuiTest ImportDialogGui;

TEST_F(ImportDialogGui, ControlsShowTheRecordAndClicksTakeThemAtOnce)
{
    IgesImportDialog options(true);
    options.m_sewAfterImport = 1;
    WxImportDialog dialog(m_pFrame, options);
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
