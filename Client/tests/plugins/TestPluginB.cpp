// A second plug-in: joins the first one's menu, adds a top-level menu of its
// own and a hidden toolbar that asks for an id already taken, and uses the
// host's services. Exports the same names as the first one.
#define TEST_PLUGIN_OWN_DESTROY
#include "TestPluginSupport.h"

#include <boost/make_shared.hpp>
#include <boost/signals2/connection.hpp>

namespace {

boost::signals2::connection s_projectChanged;

class CountingRunnable : public KrxRunnable {
public:
    void run() override { ++counters()["runnable"]; }
};

}  // namespace

// Hands work to the UI thread as a plug-in's worker would.
CORVANE_PLUGIN_EXPORT void testQueueWork()
{
    runOnUIThread(boost::make_shared<CountingRunnable>());
}

// The host calls this one instead of the shared one: it also lets go of the
// observer, as a plug-in must before the document goes.
CORVANE_PLUGIN_EXPORT int onDestroyCustomPlugin(plugin::CustomPluginInterface* rec)
{
    s_projectChanged.disconnect();
    ++counters()["destroy"];
    return 0;
}

CORVANE_PLUGIN_EXPORT int onInitCustomPlugin(plugin::CustomPluginInterface* rec)
{
    ++counters()["init"];
    addProjectPtrChangedObserver([](plugin::ProjectPtr const& project) {
        ++counters()["projectChanged"];
        lastProject() = project.get();
    }, &s_projectChanged);
    std::map<std::string, int>& r = results();
    r["menuOwn"] = rec->addMenuCommand(rec, "cmdCount", "Machining|150|Run B|100", "Run B", nullptr);
    // Toolpaths exists at 400 when the first plug-in came first: 500 is ignored.
    r["menuJoin"] = rec->addMenuCommand(rec, "cmdCount", "Toolpaths|500|Corvane 3-Axis|100", "3-Axis", nullptr);

    boost::shared_ptr<plugin::RegisterToolBarHelper> helper = boost::make_shared<plugin::RegisterToolBarHelper>();
    helper->m_toolBarId = 1;
    helper->m_visible = false;
    int toolBarId = 0;
    r["toolBar"] = rec->addToolBar(rec, helper, &toolBarId);
    r["toolBarId"] = toolBarId;
    r["toolBarCmd"] = rec->addToolBarCommand(rec, toolBarId, "cmdCount", "B tip", "B help", nullptr);
    return 0;
}
