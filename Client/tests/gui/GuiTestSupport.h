// The set-up both GUI fixtures share: skipped without a display, a scratch
// folder for the settings store and the probe plug-ins' log, the probe
// plug-ins as the program's plug-in folder.
#pragma once

#include "Client/CorvaneUniversalClientApp.h"
#include "Client/CorvaneUniversalClientView.h"
#include "Client/MainFrame.h"
#include "Client/ProgramMain.h"
#include "Client/tests/gui/ViewImage.h"
#include "Component/CurveComponent.h"
#include "Component/PluginCall.h"
#include "Component/Project.h"
#include "GeomImpl/CurveImpl.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/imagpng.h>
#include <wx/init.h>

class GuiFolderTest : public ::testing::Test {
protected:
    // False (the test skipped or failed) when there is nothing to run on.
    bool setUpFolder(char const* prefix)
    {
        if (!client::hasDisplay()) {
            skipped = true;
            return false;
        }
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        if (!::mkdtemp(&pattern[0]))
            return false;
        m_dir = pattern;
        ::setenv("CORVANE_SETTINGS_ROOT", (m_dir / "settings").c_str(), 1);
        ::setenv("CORVANE_PROBE_LOG", (m_dir / "probe.log").c_str(), 1);
        plugin::setPluginFolder(CORVANE_PROBE_PLUGIN_DIR);
        return true;
    }
    void tearDownFolder()
    {
        if (m_dir.empty())
            return;
        plugin::setPluginFolder("");
        ::unsetenv("CORVANE_PROBE_LOG");
        ::unsetenv("CORVANE_SETTINGS_ROOT");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::filesystem::path m_dir;
    bool skipped = false;
};

// The application started as the program starts it, without its event
// loop, on a fresh settings folder; the main window open.
class GuiAppTest : public GuiFolderTest {
protected:
    void startApp(char const* prefix, std::string const& pluginFolder = std::string())
    {
        if (!setUpFolder(prefix)) {
            if (skipped)
                GTEST_SKIP() << "no display";
            FAIL() << "no scratch folder";
        }
        if (!pluginFolder.empty())
            plugin::setPluginFolder(pluginFolder);
        m_pApp = new CCorvaneUniversalClientApp;
        wxApp::SetInstance(m_pApp);
        m_pApp->setArguments({});
        int argc = 1;
        char arg0[] = "ClientGuiTests";
        char* argv[] = {arg0, nullptr};
        ASSERT_TRUE(wxEntryStart(argc, argv));
        m_started = true;
        ASSERT_TRUE(m_pApp->CallOnInit());
        m_pFrame = m_pApp->getMainWindow();
        ASSERT_NE(m_pFrame, nullptr);
    }
    // Runs the event loop until done() or the time is up.
    bool pump(std::function<bool()> const& done, int milliseconds = 5000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            wxTheApp->Yield(true);
            wxTheApp->ProcessPendingEvents();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    void settle(int milliseconds)
    {
        pump([] { return false; }, milliseconds);
    }

    // Shows the main window at width x height and waits for its view to be
    // on screen; nullptr (and a failure) when it has none.
    CCorvaneUniversalClientView* showMainWindow(int width, int height)
    {
        m_pFrame->Show(true);
        m_pFrame->SetSize(0, 0, width, height);
        CCorvaneUniversalClientView* view = m_pFrame->getView();
        if (!view) {
            ADD_FAILURE() << "the main window has no view";
            return nullptr;
        }
        if (!pump([&] { return view->IsShownOnScreen(); })) {
            ADD_FAILURE() << "the view is not on screen";
            return nullptr;
        }
        return view;
    }

    // The view's picture as GL drew it, once it has drawn what is pending
    // (a grab of the screen lags behind GL windows under Xvfb).
    wxImage drawnViewImage(CCorvaneUniversalClientView& view)
    {
        view.invalidate();
        pump([&] { return !view.isViewDirty(); });
        settle(200);
        return readViewImage(view);
    }
    // Saves image as <folder>/<name>.png when CORVANE_GUI_SCREENSHOTS names
    // a folder.
    void savePicture(wxImage const& image, std::string const& name)
    {
        char const* folder = std::getenv("CORVANE_GUI_SCREENSHOTS");
        if (!folder)
            return;
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        EXPECT_TRUE(image.SaveFile(std::string(folder) + "/" + name + ".png", wxBITMAP_TYPE_PNG));
    }

    // Closes the window without asking and ends the application.
    void stopApp()
    {
        CMainFrame::setFileDialogRunner(CMainFrame::FileDialogRunner());
        if (m_started) {
            if (m_pApp->getMainFrame()) {
                m_pApp->getDocument().setModifiedFlag(false);
                m_pApp->getMainFrame()->Close();
            }
            m_pApp->OnExit();
            wxEntryCleanup();
            m_started = false;
        }
        tearDownFolder();
    }

    CCorvaneUniversalClientApp* m_pApp = nullptr;
    CMainFrame* m_pFrame = nullptr;
    bool m_started = false;
};

// A bare wx application and one shown frame for testing controls on their
// own; skipped without a display.
class ControlGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!client::hasDisplay())
            GTEST_SKIP() << "no display";
        wxApp::SetInstance(new wxApp);
        int argc = 1;
        char arg0[] = "ClientGuiTests";
        char* argv[] = {arg0, nullptr};
        ASSERT_TRUE(wxEntryStart(argc, argv));
        m_started = true;
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "controls", wxDefaultPosition, wxSize(300, 400));
    }
    void TearDown() override
    {
        if (m_started) {
            m_pFrame->Destroy();
            wxTheApp->ProcessPendingEvents();
            wxEntryCleanup();
        }
    }

    bool m_started = false;
    wxFrame* m_pFrame = nullptr;
};

// The window's pixels as the screen shows them.
inline wxImage grabWindow(wxWindow* window)
{
    wxRect rect = window->GetScreenRect();
    wxBitmap bitmap(rect.width, rect.height, 24);
    wxMemoryDC memory(bitmap);
    wxScreenDC screen;
    memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    memory.SelectObject(wxNullBitmap);
    return bitmap.ConvertToImage();
}

// A line from a to b added to the project as its own undo step.
inline component::ComponentId addTestLine(boost::shared_ptr<component::Project> const& project,
                                          geom::PointNd<3> const& a, geom::PointNd<3> const& b)
{
    auto curve = boost::make_shared<component::CurveComponent>();
    curve->getCurveForWrite() = geom::createLine<3>(a, b);
    project->beginTransaction("line");
    component::ComponentId id = project->addComponent(curve);
    project->endTransaction();
    return id;
}
