// Imported parts show in the program's 3-D view (xvfb in CI; skipped
// without a display): the program runs with its real plug-ins, files come
// in through the File menu, and the view's pixels on screen are read back.
// CORVANE_GUI_SCREENSHOTS names a folder for screenshots of the screen.
#include "Client/CorvaneUniversalClientView.h"
#include "Client/DocumentCommands.h"
#include "Client/FrameCommands.h"
#include "Client/MainFrame.h"
#include "Client/tests/gui/GuiTestSupport.h"
#include "Component/Project.h"
#include "Component/TriMeshComponent.h"

#include <wx/filedlg.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

namespace cmd = client::commandId;

class ImportViewGuiTest : public GuiAppTest {
protected:
    void SetUp() override
    {
        startApp("corvane-importview", CORVANE_BIN_DIR "/Plugins");
        if (!m_pFrame)
            return;
        m_pFrame->Show(true);
        m_view = m_pFrame->getView();
        ASSERT_NE(m_view, nullptr);
        ASSERT_TRUE(pump([&] { return m_view->IsShownOnScreen(); }));
    }
    void TearDown() override { stopApp(); }

    void command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, CMainFrame::toWxId(id));
        m_pFrame->GetEventHandler()->ProcessEvent(event);
    }
    // The file dialog answers with file under the filter whose name holds
    // kind.
    void answerDialogWith(std::string const& file, wxString const& kind)
    {
        CMainFrame::setFileDialogRunner([file, kind](wxFileDialog& dialog, wxString* path) {
            wxArrayString parts = wxSplit(dialog.GetWildcard(), '|');
            for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
                if (parts[i].Upper().Contains(kind))
                    dialog.SetFilterIndex(int(i / 2));
            *path = wxString::FromUTF8(file);
            return true;
        });
    }
    boost::shared_ptr<component::Project> project() { return m_pApp->getDocument().getProject(); }
    std::size_t meshCount()
    {
        std::size_t meshes = 0;
        for (auto it = project()->getComponentBegin(); it != project()->getComponentEnd(); ++it)
            if (boost::dynamic_pointer_cast<component::TriMeshComponent>(it->second))
                ++meshes;
        return meshes;
    }
    // The share (in %) of the view's middle, sampled every 4 pixels, that
    // is not the background: a pixel differs from the background gradient
    // at the left edge of its row.
    int partShare(char const* screenshotName)
    {
        m_view->invalidate();
        if (!pump([&] { return !m_view->isViewDirty(); }))
            return -1;
        settle(300);
        if (char const* folder = std::getenv("CORVANE_GUI_SCREENSHOTS")) {
            std::ostringstream command;
            command << "import -window root '" << folder << "/" << screenshotName << ".png'";
            EXPECT_EQ(0, std::system(command.str().c_str()));
        }
        wxImage image = grabWindow(m_view);
        int const width = image.GetWidth(), height = image.GetHeight();
        int part = 0, total = 0;
        for (int y = height / 4; y < 3 * height / 4; y += 4)
            for (int x = width / 4; x < 3 * width / 4; x += 4, ++total)
                if (std::abs(image.GetRed(x, y) - image.GetRed(1, y)) + std::abs(image.GetGreen(x, y) - image.GetGreen(1, y))
                        + std::abs(image.GetBlue(x, y) - image.GetBlue(1, y))
                    > 40)
                    ++part;
        return total ? 100 * part / total : -1;
    }

    CCorvaneUniversalClientView* m_view = nullptr;
};

}  // namespace

TEST_F(ImportViewGuiTest, AMergedStepPartShowsAfterFitAndAfterTheProjectIsOpenedAgain)
{
    if (!m_view)
        return;
    std::string const file = "/usr/share/opencascade/data/step/linkrods.step";
    if (!std::ifstream(file))
        GTEST_SKIP() << "occt-misc is not installed";
    answerDialogWith(file, "STEP");
    command(cmd::fileMerge);
    ASSERT_GT(meshCount(), 0u);
    command(cmd::viewZoomAll);
    EXPECT_GT(partShare("step-merged-fit"), 5);

    // Saved and opened again, the view is as it was left.
    std::string const saved = (m_dir / "linkrods.krxc").string();
    ASSERT_TRUE(m_pApp->getDocument().DoSave(saved, true));
    ASSERT_TRUE(m_pApp->getDocument().OnOpenDocument(saved));
    ASSERT_GT(meshCount(), 0u);
    EXPECT_GT(partShare("step-reopened"), 5);
}

TEST_F(ImportViewGuiTest, AFileOpenedAsANewProjectShowsFittedInTheTopView)
{
    if (!m_view)
        return;
    struct Case {
        char const* file;
        char const* kind;
    };
    for (Case const& c : {Case{"/usr/share/opencascade/data/step/screw.step", "STEP"},
                          Case{"/usr/share/opencascade/data/stl/shape.stl", "STL"},
                          Case{"/usr/share/openscad/testdata/dxf/polygon-concave-hole.dxf", "DXF"}}) {
        if (!std::ifstream(c.file))
            continue;
        SCOPED_TRACE(c.file);
        m_pApp->getDocument().setModifiedFlag(false);
        answerDialogWith(c.file, c.kind);
        command(cmd::fileOpen);
        ASSERT_GT(std::distance(project()->getComponentBegin(), project()->getComponentEnd()), 10);
        EXPECT_GT(partShare((std::string("opened-") + c.kind).c_str()), 1);
    }
}
