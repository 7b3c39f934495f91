// A second plug-in: joins the first one's menu, adds a top-level menu of its
// own and a hidden toolbar that asks for an id already taken. Exports the
// same names as the first one.
#include "TestPluginSupport.h"

#include <boost/make_shared.hpp>

CORVANE_PLUGIN_EXPORT int onInitCustomPlugin(plugin::CustomPluginInterface* rec)
{
    ++counters()["init"];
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
