// The main window's decisions without a display: selection filters of the
// snap-type word, the coordinate-system box, the render loop's state, what
// a thumbnail leaves out, the help command.
#include "Client/DynamicToolBar.h"
#include "Client/FrameCommands.h"
#include "Client/KrxStatusBar.h"
#include "Client/RenderCallBack.h"
#include "Client/ThumbnailScene.h"
#include "Client/tests/DocumentTestSupport.h"
#include "Component/AxesComponent.h"
#include "Component/CurveComponent.h"
#include "Component/Graphics/GNode.h"
#include "Component/OperationComponent.h"
#include "Component/ProjectComponent.h"
#include "Component/Selection.h"

#include <boost/make_shared.hpp>

#include <fstream>
#include <functional>
#include <iterator>

namespace cmd = client::commandId;
using component::ComponentId;
using doctest::DocumentFixture;

TEST(FrameCommands, SelectionCommandsChangeTheirBitsOnly)
{
    struct Case {
        int before;
        std::vector<int> commands;
        int after;
    };
    // In the low bits, 6 is binary 110 and 5 is 101. The face command sets 1 and clears 2, and the
    // body command does the reverse. The curves command toggles 4, so one call turns 6 into 2 and
    // two calls restore 6. 0x41 already has the face bit and must keep its 0x40, and a command
    // that is no selection filter returns the word unchanged.
    Case const cases[] = {
        {6, {cmd::bodySelection, cmd::faceSelection}, 5},
        {5, {cmd::bodySelection}, 6},
        {6, {cmd::curvesSelection}, 2},
        {6, {cmd::curvesSelection, cmd::curvesSelection}, 6},
        {0x41, {cmd::faceSelection}, 0x41},
        {6, {cmd::viewTop}, 6},
    };
    for (Case const& c : cases) {
        // Each command works on the result of the one before, so the order in the list matters.
        int word = c.before;
        for (int command : c.commands)
            word = client::applySelectionCommand(word, command);
        EXPECT_EQ(c.after, word) << "from " << c.before;
    }
    std::vector<client::SnapModeItem> const& items = client::getSnapModeItems();
    // Stops the test on a wrong size, since items[7] is read below.
    ASSERT_EQ(8u, items.size());
    EXPECT_STREQ("Smart Snap", items[0].text);
    EXPECT_EQ(119, items[0].flags);
    EXPECT_STREQ("No Snap", items[7].text);
    EXPECT_EQ(16, items[7].flags);
}

class CoordinateSystemBoxTest : public DocumentFixture {
protected:
    // Joins each row's label and number as "text=data", so one string comparison covers both. The
    // index of the selected row comes back through the pointer.
    std::vector<std::string> texts(int* selected)
    {
        std::vector<std::string> result;
        for (client::CoordinateSystemItem const& item : client::getCoordinateSystemItems(project(), selected))
            result.push_back(item.text + "=" + std::to_string(item.data));
        return result;
    }
};

TEST_F(CoordinateSystemBoxTest, ListsTheSystemsAndOffersEditOnlyForAUserSystem)
{
    // Starts at a value that is no row index, so the 0 expected below must have been written by
    // the call.
    int selected = -1;
    std::vector<std::string> world = texts(&selected);
    ASSERT_EQ(2u, world.size());
    // Only the beginning is compared, because the number behind it is the id the project gave its
    // world system.
    EXPECT_EQ(0u, world[0].find("World="));
    EXPECT_EQ("New Coordinate System...=-1", world[1]);
    EXPECT_EQ(0, selected);

    project()->beginTransaction("Add CS");
    auto axes = boost::make_shared<component::AxesComponent>();
    axes->getParamsForWrite().setParam("Name", std::string("Vise"));
    ComponentId id = project()->addComponent(axes);
    // Needs the id returned by addComponent, and stays inside the transaction so that adding and
    // activating form one step.
    component::getProjectComponent(project())->setActiveAxesId(id);
    project()->endTransaction(true);

    std::vector<std::string> user = texts(&selected);
    // The two rows from before, one for the new system, and the edit and delete rows that appear
    // once a user system is active. System rows carry their component id, the command rows
    // negative numbers.
    ASSERT_EQ(5u, user.size());
    EXPECT_EQ("Vise=" + std::to_string(int(id)), user[1]);
    EXPECT_EQ("Edit Active CS...=-2", user[3]);
    EXPECT_EQ("Delete Active CS...=-3", user[4]);
    EXPECT_EQ(1, selected);
}

TEST_F(CoordinateSystemBoxTest, RefillsOnlyForCoordinateSystemsOrTheProjectComponent)
{
    // With a project but no ids listed, the change counts as touching everything, and the box is
    // refilled.
    component::ProjectModificationData change;
    change.project = project();
    EXPECT_TRUE(client::touchesCoordinateSystems(change));

    project()->beginTransaction("Add curve");
    ComponentId curve = project()->addComponent(boost::make_shared<component::CurveComponent>());
    project()->endTransaction(true);
    // The curve is still in the project, so its type can be looked up and found not to be a
    // coordinate system.
    change.addedIds = std::vector<ComponentId>{curve};
    EXPECT_FALSE(client::touchesCoordinateSystems(change));

    // A deleted system no longer names a component; the project component
    // among the modified ones says the active system changed.
    change.addedIds.clear();
    change.deletedIds = std::vector<ComponentId>{ComponentId(9999)};
    EXPECT_FALSE(client::touchesCoordinateSystems(change));
    // The unknown deleted id stays in the list, so the project component alone turns the answer to
    // true.
    change.modifiedIds = std::vector<ComponentId>{project()->getProjectComponentId()};
    EXPECT_TRUE(client::touchesCoordinateSystems(change));
}

namespace {

// Writes its name to a log it holds by reference. Several callbacks can share one log, which then
// shows the order they ran in; the log must exist whenever render is called.
class RecordingCallBack : public KRXRenderCallBack {
public:
    RecordingCallBack(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    int render() override
    {
        m_log.push_back(m_name);
        return 0;
    }
    std::vector<std::string>& m_log;
    std::string m_name;
};

}  // namespace

TEST(ViewRenderState, DrawsOnlyWhenMarkedAndHandsOverToTheCallback)
{
    client::ViewRenderState state;
    std::vector<std::string> log;
    // Stands in for the view's own drawing. The argument is true when the scene is due and false
    // when only the overlay is.
    auto own = [&](bool scene) { log.push_back(scene ? "scene" : "overlay"); };

    // A new state carries no mark, so tick returns false and draws nothing.
    EXPECT_FALSE(state.tick(own));
    EXPECT_TRUE(log.empty());

    state.setOverlayDirty();
    EXPECT_TRUE(state.tick(own));
    state.setDirty();
    EXPECT_TRUE(state.tick(own));
    // The tick before has cleared the mark, so without a new one nothing is drawn.
    EXPECT_FALSE(state.tick(own));
    EXPECT_EQ((std::vector<std::string>{"overlay", "scene"}), log);

    // With a callback the view draws nothing itself, and both marks go.
    log.clear();
    state.setRenderCallback(boost::make_shared<RecordingCallBack>(log, "callback"));
    state.setDirty();
    state.setOverlayDirty();
    // Returns true although the view's own drawing was not called: the result says that something
    // was rendered, not who did it.
    EXPECT_TRUE(state.tick(own));
    EXPECT_FALSE(state.isDirty());
    EXPECT_FALSE(state.isOverlayDirty());
    EXPECT_FALSE(state.tick(own));
    // An empty pointer removes the callback, and the next marked tick draws through the view
    // again.
    state.setRenderCallback(boost::shared_ptr<KRXRenderCallBack>());
    state.setDirty();
    state.tick(own);
    // Two marks were set but the callback ran once, because one tick serves both.
    EXPECT_EQ((std::vector<std::string>{"callback", "scene"}), log);
}

TEST(ViewRenderState, SignalsRunLastPushedFirst)
{
    client::ViewRenderState state;
    std::vector<std::string> log;
    // Popping with nothing pushed must do no harm.
    state.popRenderSignal();
    state.pushRenderSignal(boost::make_shared<RecordingCallBack>(log, "A"));
    state.pushRenderSignal(boost::make_shared<RecordingCallBack>(log, "B"));
    state.renderSignal();
    state.popRenderSignal();
    state.renderSignal();
    // The first signal runs B and then A; after B is popped, the second runs A alone.
    EXPECT_EQ((std::vector<std::string>{"B", "A", "A"}), log);

    // The result is the first argument divided by the second, 800 / 400 = 2. A second argument of
    // 0 gives 800 / 1 rather than a division by zero.
    EXPECT_DOUBLE_EQ(800.0, client::projectionHalfWidth(800, 0));
    EXPECT_DOUBLE_EQ(2.0, client::projectionHalfWidth(800, 400));
}

class ThumbnailSceneTest : public DocumentFixture {};

TEST_F(ThumbnailSceneTest, HidesWhatTheThumbnailLeavesOutAndPutsEverythingBack)
{
    project()->beginTransaction("Add");
    auto curve = boost::make_shared<component::CurveComponent>();
    ComponentId curveId = project()->addComponent(curve);
    curve->buildModelGNode();
    auto operation = boost::make_shared<component::OperationComponent>();
    ComponentId operationId = project()->addComponent(operation);
    operation->buildModelGNode();
    project()->endTransaction(true);
    // Selects both components, including the operation that will be hidden, so there is a
    // selection to clear and put back.
    component::selectComponents(project(), std::vector<ComponentId>{curveId, operationId});

    auto pc = component::getProjectComponent(project());
    auto world = project()->getComponent(pc->getActiveAxesId());
    ASSERT_TRUE(world);
    world->buildModelGNode();
    // Read after the nodes are built and the selection is made, so these are the flags the scene
    // has to restore.
    int worldFlags = world->getDisplayFlags();
    int operationFlags = operation->getDisplayFlags();
    {
        // The constructor hides and deselects, and the destructor undoes both. The inner block
        // exists so that this happens before the checks that follow it.
        client::ThumbnailScene scene(project());
        EXPECT_TRUE(world->getDisplayFlags() & graphics::Hidden);
        EXPECT_TRUE(operation->getDisplayFlags() & graphics::Hidden);
        EXPECT_FALSE(curve->getDisplayFlags() & graphics::Hidden);
        std::vector<ComponentId> selected;
        component::getSelectedComponents(project(), &selected);
        EXPECT_TRUE(selected.empty());
    }
    EXPECT_EQ(worldFlags, world->getDisplayFlags());
    EXPECT_EQ(operationFlags, operation->getDisplayFlags());
    std::vector<ComponentId> selected;
    component::getSelectedComponents(project(), &selected);
    // The order of the ids is compared too, not just which components are selected.
    EXPECT_EQ((std::vector<ComponentId>{curveId, operationId}), selected);
}

TEST(FrameCommands, HelpDocumentsOpenThroughAnArgumentArray)
{
    // The directory contains a space on purpose, to show that it passes through unquoted and
    // unescaped.
    std::string path = client::getHelpDocumentPath("/opt/corvane bin", client::referenceGuideDocument);
    EXPECT_EQ("/opt/corvane bin/Corvane_Universal_Reference_Guide.html", path);
    // One argument, spaces and all: no shell splits it.
    EXPECT_EQ((std::vector<std::string>{"xdg-open", path}), client::getOpenDocumentCommand(path));
}

TEST(FrameCommands, EscTabAndEnterReachTheViewFromAnyWindowButATextField)
{
    struct Key {
        int code, modifiers, command;
    };
    // The keys count only without modifiers. Shift+Tab, Ctrl+Esc and an ordinary letter give 0,
    // meaning no view command.
    for (Key k : {Key{WXK_ESCAPE, 0, cmd::clearSelection}, Key{WXK_TAB, 0, cmd::cycleSelection},
                  Key{WXK_RETURN, 0, cmd::acceptSelection}, Key{WXK_NUMPAD_ENTER, 0, cmd::acceptSelection},
                  Key{WXK_TAB, wxMOD_SHIFT, 0}, Key{WXK_ESCAPE, wxMOD_CONTROL, 0}, Key{'Z', 0, 0}})
        EXPECT_EQ(k.command, client::viewKeyCommand(k.code, k.modifiers)) << k.code << " " << k.modifiers;
    // A text field keeps its keys in every case. Outside one, the left panel gives them up only
    // while the pointer is over the view, and other windows always do.
    struct Focus {
        bool editsText, inLeftPanel, pointerOverView, routed;
    };
    // A toolbar button, the left panel's tree, a text field.
    for (Focus f : {Focus{false, false, false, true}, Focus{false, true, true, true}, Focus{false, true, false, false},
                    Focus{true, false, true, false}, Focus{true, true, true, false}})
        EXPECT_EQ(f.routed, client::routesKeyToView(f.editsText, f.inLeftPanel, f.pointerOverView))
            << f.editsText << f.inLeftPanel << f.pointerOverView;
}

TEST(FrameCommands, ThePromptPaneGrowsToShowALongPromptWhole)
{
    // The first pane is the prompt's width plus 16, but at least 480. 464 + 16 is exactly 480, the
    // last width that fits the minimum, and 700 gives 716. The -1 marks the pane that takes the
    // remaining space, as wxWidgets defines negative widths.
    EXPECT_EQ((std::vector<int>{480, -1, 300, 60}), KrxStatusBar::paneWidths(0));
    EXPECT_EQ((std::vector<int>{480, -1, 300, 60}), KrxStatusBar::paneWidths(464));
    EXPECT_EQ((std::vector<int>{716, -1, 300, 60}), KrxStatusBar::paneWidths(700));
}

TEST(FrameCommands, TheBuildPutsTheReadersPartOfTheReadmeBesideTheProgramAsTheGuide)
{
    // Reads the file from the program's output directory, so the program's build has to have put
    // it there before this test runs.
    std::ifstream in(std::string(CORVANE_BIN_DIR) + "/" + client::referenceGuideDocument);
    ASSERT_TRUE(in) << client::referenceGuideDocument;
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    std::string const html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, html.find("<title>Corvane Quarix Reference Guide</title>"));
    EXPECT_NE(std::string::npos, html.find("<h2>Fresh machine: build and run the main job</h2>"));
    EXPECT_NE(std::string::npos, html.find("<code>samples/pocket2x.dxf</code>"));
    EXPECT_NE(std::string::npos, html.find("<li>"));
    // Building, testing and the source layout are the developers' part.
    for (char const* left : {"build and run the tests", "<h2>Benchmarks</h2>", "<h2>Layout</h2>"})
        EXPECT_EQ(std::string::npos, html.find(left)) << left;
    // Text is escaped: no raw angle brackets from the README.
    EXPECT_EQ(std::string::npos, html.find("<id>"));
}

TEST(FrameCommands, ButtonsWithoutPicturesShowShortLabels)
{
    struct Case {
        char const* text;
        char const* label;
    };
    // Text after a line break is preferred, so the third case uses only "2-Axis". Several words,
    // split at spaces and hyphens, give their first characters, three at most: the last word of
    // the "Backplot" text adds nothing. A single word gives its first three letters, and empty
    // text a question mark, so a button is never blank.
    Case const cases[] = {
        {"Corvane 2-Axis", "C2A"},
        {"Post", "Pos"},
        {"Make a 2-axis toolpath\n2-Axis", "2A"},
        {"Backplot the selected operation", "Bts"},
        {"", "?"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.label, plugin::shortLabel(c.text)) << c.text;
}
