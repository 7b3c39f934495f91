// One wx GUI application for a whole GUI test run, started when there is a
// display; tests skip themselves while ready() is false.
#pragma once

#include "Client/ProgramMain.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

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
