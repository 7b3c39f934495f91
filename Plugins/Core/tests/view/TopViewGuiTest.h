// The whole program for the core plug-in's view tests (xvfb in CI): the
// main window shown, a 1000 x 500 top view in which one world unit is one
// pixel and the world origin lies at (500, 250), clicks sent to the view,
// and screenshots into the folder CORVANE_GUI_SCREENSHOTS names.
#pragma once

#include "Client/CorvaneUniversalClientView.h"
#include "Client/ViewNavigation.h"
#include "Client/tests/gui/GuiTestSupport.h"
#include "Component/Graphics/Drawer.h"

#include <cstdlib>
#include <sstream>

class TopViewGuiTest : public GuiAppTest {
protected:
    // False when the test was skipped or failed.
    bool startTopView(char const* prefix)
    {
        startApp(prefix);
        if (!m_pFrame)
            return false;
        m_pFrame->Show(true);
        m_view = m_pFrame->getView();
        if (!m_view) {
            ADD_FAILURE() << "no view";
            return false;
        }
        m_view->SetSize(0, 0, 1000, 500);
        if (!pump([&] { return m_view->IsShownOnScreen(); })) {
            ADD_FAILURE() << "the view is not shown";
            return false;
        }
        project = m_pApp->getDocument().getProject();
        client::view::fromTransform(client::view::uniformScale(2.0 / 500), m_view->getDrawer()->getModelMatrix());
        return true;
    }
    void TearDown() override { stopApp(); }
    void click(int x, int y)
    {
        for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
            wxMouseEvent event(type);
            event.SetPosition(wxPoint(x, y));
            event.m_leftDown = type == wxEVT_LEFT_DOWN;
            event.SetEventObject(m_view);
            m_view->GetEventHandler()->ProcessEvent(event);
        }
        m_view->invalidate();
        settle(150);
    }
    void screenshot(char const* name)
    {
        char const* folder = std::getenv("CORVANE_GUI_SCREENSHOTS");
        if (!folder)
            return;
        m_view->invalidate();
        settle(300);
        std::ostringstream command;
        command << "import -window root '" << folder << "/" << name << ".png'";
        EXPECT_EQ(0, std::system(command.str().c_str()));
    }

    CCorvaneUniversalClientView* m_view = nullptr;
    boost::shared_ptr<component::Project> project;
};
