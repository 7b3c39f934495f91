// The set-up both GUI fixtures share: skipped without a display, a scratch
// folder for the settings store and the probe plug-ins' log, the probe
// plug-ins as the program's plug-in folder.
#pragma once

#include "Client/ProgramMain.h"
#include "Component/PluginCall.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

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

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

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
