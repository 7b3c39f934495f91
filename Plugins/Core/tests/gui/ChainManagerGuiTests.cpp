// The chain manager's list: newest chain first, and its row selection and
// the chains' selection follow each other without an undo step.
#include "Client/Editor.h"
#include "Client/tests/gui/WxTestEnvironment.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Plugins/Core/ChainManager.h"
#include "Plugins/Core/ChainManagerDialog.h"
#include "Plugins/Core/tests/CoreTestSupport.h"

#include <boost/make_shared.hpp>

#include <wx/app.h>
#include <wx/listctrl.h>

using component::ComponentId;
using geom::PointNd;

TEST(ChainManagerGui, ListsNewestFirstAndMirrorsSelection)
{
    if (!WxTestEnvironment::ready())
        GTEST_SKIP() << "no display";
    auto project = coretest::newProject();
    ComponentId a = coretest::addLineComponent(project, PointNd<3>(0, 0, 0), PointNd<3>(10, 0, 0));
    ComponentId b = coretest::addLineComponent(project, PointNd<3>(20, 0, 0), PointNd<3>(30, 0, 0));
    // The table is made once, after both lines exist, and serves both chains. The lines leave a
    // gap from x = 10 to 20, so neither chain can run on into the other line.
    auto table = krxcore::curveEndTable(*project);
    ComponentId older = krxcore::followTouchingCurves(project, table, a);
    component::unselectAllComponents(project);

    auto* dialog = krxcore::createChainManagerDialog(project);
    wxListCtrl* list = dialog->getList();
    EXPECT_EQ(1, list->GetItemCount());
    // A new chain refreshes the list through the modification signal.
    ComponentId newer = krxcore::followTouchingCurves(project, table, b);
    // An ASSERT, since rows 0 and 1 are read below.
    ASSERT_EQ(2, list->GetItemCount());
    EXPECT_EQ((std::vector<ComponentId>{newer, older}), dialog->getRowIds());
    EXPECT_EQ("Chain " + std::to_string(newer), std::string(list->GetItemText(0, 0).utf8_str()));
    EXPECT_EQ("1", std::string(list->GetItemText(1, 1).utf8_str()));
    // Nothing here selects the new chain in the list; its row has to take the selection over from
    // the project.
    EXPECT_TRUE(list->GetItemState(0, wxLIST_STATE_SELECTED));

    std::string undo;
    // Kept for the comparison at the end: an undo step added by either direction of the mirroring
    // would change the name.
    project->getUndoName(&undo);
    // Selecting the second row selects the older chain.
    wxListEvent event(wxEVT_LIST_ITEM_SELECTED, list->GetId());
    event.m_itemIndex = 1;
    event.SetEventObject(list);
    // The event goes straight to the handlers, so no event loop is needed. Row 1 is the older
    // chain, and bit 1 of the display flags is its selected mark.
    list->GetEventHandler()->ProcessEvent(event);
    EXPECT_TRUE(project->getComponent(older)->getDisplayFlags() & 1);

    // Unselecting it in the view clears its row.
    component::unselectComponent(project, older);
    EXPECT_FALSE(list->GetItemState(1, wxLIST_STATE_SELECTED));
    std::string after;
    project->getUndoName(&after);
    EXPECT_EQ(undo, after);

    dialog->Destroy();
    // wx puts off deleting a destroyed dialog, so pending work is run before the test ends. The
    // fixed number of rounds keeps events that post further events from holding it up.
    for (int i = 0; i < 5; ++i)
        wxTheApp->ProcessPendingEvents();
}

TEST(ChainManagerGui, AddPicksInTheViewAndClosingEndsThePick)
{
    if (!WxTestEnvironment::ready())
        GTEST_SKIP() << "no display";
    // The editor manager is shared by the whole process, so it is swapped for a fresh one and put
    // back on the last line. The checks in between are EXPECTs: a failed ASSERT would return early
    // and leave the test's manager in place.
    auto previous = editor::EditorManager::getInstance();
    auto manager = boost::make_shared<editor::EditorManager>();
    editor::EditorManager::setInstance(manager);
    manager->pushEditor(boost::make_shared<editor::Editor>());
    auto project = coretest::newProject();
    ComponentId a = coretest::addLineComponent(project, PointNd<3>(0, 0, 0), PointNd<3>(10, 0, 0));
    component::selectComponent(project, a);

    auto* dialog = krxcore::createChainManagerDialog(project);
    // The line was selected beforehand to show that starting a pick clears the selection as well
    // as hiding the dialog.
    dialog->OnAdd();
    EXPECT_TRUE(boost::dynamic_pointer_cast<krxcore::AddChainSingleSelectionEditor>(manager->getActiveEditor()));
    EXPECT_FALSE(project->getComponent(a)->getDisplayFlags() & 1);
    EXPECT_FALSE(dialog->IsShown());

    dialog->Destroy();
    // Checked before pending events run, so the pick has to end within Destroy itself, not with
    // the later deletion. The line selected earlier must not have become a chain either.
    EXPECT_FALSE(boost::dynamic_pointer_cast<krxcore::AddChainSingleSelectionEditor>(manager->getActiveEditor()));
    EXPECT_TRUE(krxcore::chainListRows(*project).empty());
    for (int i = 0; i < 5; ++i)
        wxTheApp->ProcessPendingEvents();
    editor::EditorManager::setInstance(previous);
}
