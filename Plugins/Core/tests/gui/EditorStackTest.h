// A bare wx application's editor stack for the core plug-in's dialog
// tests: a fresh stack with a base editor, the program's own put back
// afterwards; skipped without a display.
#pragma once

#include "Client/Editor.h"
#include "Client/tests/gui/WxTestEnvironment.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <wx/app.h>

class EditorStackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!WxTestEnvironment::ready())
            GTEST_SKIP() << "no display";
        m_previousManager = editor::EditorManager::getInstance();
        m_manager = boost::make_shared<editor::EditorManager>();
        editor::EditorManager::setInstance(m_manager);
        m_manager->pushEditor(boost::make_shared<editor::Editor>());
    }
    void TearDown() override
    {
        if (WxTestEnvironment::ready())
            editor::EditorManager::setInstance(m_previousManager);
    }
    void settle()
    {
        for (int i = 0; i < 10; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxYield();
        }
    }

    boost::shared_ptr<editor::EditorManager> m_manager, m_previousManager;
};
