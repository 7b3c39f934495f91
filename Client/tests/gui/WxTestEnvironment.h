// One wx GUI application for a whole GUI test run, started when there is a
// display; tests skip themselves while ready() is false.
#pragma once

#include "Client/ProgramMain.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <cstdlib>
#include <string>

class WxTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!client::hasDisplay())
            return;
        wxApp::SetInstance(new wxApp);
        static int argc = 1;
        static char arg0[] = "CorvaneGuiTests";
        static char* argv[] = {arg0, nullptr};
        m_started = wxEntryStart(argc, argv);
    }
    void TearDown() override
    {
        if (m_started)
            wxEntryCleanup();
    }
    static bool ready() { return wxTheApp != nullptr; }

private:
    bool m_started = false;
};

// Lets pending events and layouts run.
inline void settleWxEvents()
{
    for (int i = 0; i < 20; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(5);
    }
}

// The window's client area as drawn; saved as <name>.png in the folder
// CORVANE_SHOT_DIR names, when it is set, to look at.
inline wxImage grabWindowImage(wxWindow* window, std::string const& name)
{
    settleWxEvents();
    window->Update();
    wxClientDC dc(window);
    const wxSize size = window->GetClientSize();
    wxBitmap bitmap(size);
    wxMemoryDC memory(bitmap);
    memory.Blit(0, 0, size.x, size.y, &dc, 0, 0);
    memory.SelectObject(wxNullBitmap);
    wxImage image = bitmap.ConvertToImage();
    if (char const* dir = std::getenv("CORVANE_SHOT_DIR"))
        image.SaveFile(std::string(dir) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
    return image;
}
