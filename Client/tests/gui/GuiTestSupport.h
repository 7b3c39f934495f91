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
