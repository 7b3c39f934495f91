// The program started for a test in its view: the view 1000 by 500 pixels
// in a top view in which one world unit is one pixel and the origin lies
// at (500, 250); clicks, keys and screenshots (into the folder
// CORVANE_GUI_SCREENSHOTS names, when it is set).
#pragma once

#include "Client/CorvaneUniversalClientView.h"
#include "Client/MainFrame.h"
#include "Client/ViewNavigation.h"
#include "Client/tests/gui/GuiTestSupport.h"
#include "Component/Graphics/Drawer.h"
#include "Component/Project.h"

#include <cstdlib>
#include <sstream>

class CoreViewGuiTest : public GuiAppTest {
protected:
    // Leaves m_view empty when the test was skipped.
    void startView(char const* prefix)
    {
        startApp(prefix);
        if (!m_pFrame)
            return;
        m_pFrame->Show(true);
        m_view = m_pFrame->getView();
        ASSERT_NE(m_view, nullptr);
        m_view->SetSize(0, 0, 1000, 500);
        ASSERT_TRUE(pump([&] { return m_view->IsShownOnScreen(); }));
        project = m_pApp->getDocument().getProject();
        client::view::fromTransform(client::view::uniformScale(2.0 / 500), m_view->getDrawer()->getModelMatrix());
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
    void key(wxWindow* window, wxEventType type, int code)
    {
        wxKeyEvent event(type);
        event.m_keyCode = code;
        event.SetEventObject(window);
        window->GetEventHandler()->ProcessEvent(event);
        settle(100);
    }
    void screenshot(char const* name)
    {
        char const* folder = std::getenv("CORVANE_GUI_SCREENSHOTS");
        if (!folder)
            return;
        // Xvfb has no window manager to keep a dialog above its owner.
        if (wxWindow* measuring = wxWindow::FindWindowByName("Measure"))
            measuring->Raise();
        m_view->invalidate();
        settle(300);
        std::ostringstream command;
        command << "import -window root '" << folder << "/" << name << ".png'";
        EXPECT_EQ(0, std::system(command.str().c_str()));
    }

    CCorvaneUniversalClientView* m_view = nullptr;
    boost::shared_ptr<component::Project> project;
};
