// The plug-in's exports, called in-process: entry registrations, create
// commands, update functions, the command-line 2-axis job and the group
// merge of the load upgrade.
#include "Plugins/Operations/OperationCommands.h"
#include "Plugins/Operations/OperationServices.h"
#include "Plugins/Operations/tests/OperationsTestSupport.h"

#include "Client/PluginInterface.h"
#include "Component/Selection.h"
#include "Exchange/EngineResultMessages.h"
#include "Exchange/ToolpathRecords.h"
#include "Exchange/CorvaneEngines.h"
#include "Exchange/StockCacheText.h"
#include "Component/TriMeshComponent.h"
#include "Platform/Engines/tests/MeshFixtures.h"
#include "Plugins/Operations/Corvane5xOperation.h"
#include "Plugins/Operations/Sheets/RotaryTopOfMaterial.h"
#include "Component/AxesComponent.h"
#include "Component/PluginCall.h"

#include <boost/archive/xml_oarchive.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

using component::ComponentId;
using operations::test::OperationsProject;
using operations::test::RecordingSink;

// Calls the plug-in's exported C functions directly, with a project or a type-erased request as
// the host would pass it, and checks what they leave in the project, its undo stack and the
// message sink. Recorders and scope objects stand in for the host: they capture registrations,
// opened sheets and button states, and take their hooks out again, because those hooks are
// process-wide and would otherwise reach the next test. A create command that opens a sheet leaves
// its transaction open, so such a test must abort it before the next command. A command that
// refuses must leave no transaction, undo step or component. The job and merge tests pass a shared
// void pointer whose real type both sides must agree on.
extern "C" int onInitCustomPlugin(plugin::CustomPluginInterface* rec);
extern "C" int createCorvane2xDialog(plugin::ProjectPtr* project);
extern "C" int createCorvane2xRestDialog(plugin::ProjectPtr* project);
extern "C" int createCorvane5xDialog(plugin::ProjectPtr* project);
extern "C" int createCorvane5xRotaryDialog(plugin::ProjectPtr* project);
extern "C" int updateCorvane2x(plugin::ProjectPtr* project, plugin::CommandUI* ui);
extern "C" int createCorvane2xXMLDXF(plugin::ProjectPtr const* project, boost::shared_ptr<void> const* request);
extern "C" int maybeCombineGeomGroupsForVersion5(plugin::ProjectPtr const* project,
                                                 boost::shared_ptr<void> const* request);

namespace {

// The host callbacks are plain function pointers without a context argument, so the recorders can
// only share their results through this list. It holds the calls in order, one text line per call.
std::vector<std::string> s_calls;

// A null update function is written as "-", since appending a null pointer to a string is
// undefined. The help text, the unnamed argument, is left out of the record.
int recordMenu(plugin::CustomPluginInterface*, char const* proc, char const* path, char const*, char const* update)
{
    s_calls.push_back(std::string("menu ") + proc + " " + path + " " + (update ? update : "-"));
    return 0;
}

// Hands out 7 as the tool bar's id, which differs from the 1 in the helper's m_toolBarId. Buttons
// recorded as "button 7" therefore show that the plug-in passes on the id it was given and not its
// own.
int recordToolBar(plugin::CustomPluginInterface*, boost::shared_ptr<plugin::RegisterToolBarHelper> helper, int* id)
{
    s_calls.push_back("toolbar " + std::to_string(helper->m_bitmapId) + " " +
                      std::to_string(helper->m_disabledBitmapId) + " " + std::to_string(helper->m_toolBarId));
    *id = 7;
    return 0;
}

int recordButton(plugin::CustomPluginInterface*, int toolBar, char const* proc, char const* tip, char const*,
                 char const*)
{
    s_calls.push_back("button " + std::to_string(toolBar) + " " + proc + " " + tip);
    return 0;
}

// Runs the plug-in's entry once against the three recorders. The record is zeroed first, so every
// other callback in it is null. The list is cleared at the start and returned by value, so a
// result stays valid after the next run clears it.
std::vector<std::string> registrations()
{
    s_calls.clear();
    plugin::CustomPluginInterface rec = {};
    rec.addMenuCommand = &recordMenu;
    rec.addToolBar = &recordToolBar;
    rec.addToolBarCommand = &recordButton;
    EXPECT_EQ(0, onInitCustomPlugin(&rec));
    return s_calls;
}

// Each comparison adds 0 or 1 to the count. A call shorter than the prefix compares unequal and is
// not counted.
std::size_t countPrefix(std::vector<std::string> const& calls, std::string const& prefix)
{
    std::size_t n = 0;
    for (std::string const& c : calls)
        n += c.compare(0, prefix.size(), prefix) == 0;
    return n;
}

// Fixes whether an environment variable exists for the length of a block. The destructor removes
// it in both cases, so later tests start without it. Only the pointer to the name is kept, so the
// name must outlive the scope; string literals do.
struct EnvScope {
    EnvScope(char const* name, bool set) : m_name(name)
    {
        if (set)
            setenv(name, "", 1);
        else
            unsetenv(name);
    }
    ~EnvScope() { unsetenv(m_name); }
    char const* m_name;
};

// Keeps the last state an update function gave its command. It starts out disabled, so an update
// function that never calls enable() reads as disabled.
class UiRecord : public plugin::CommandUI {
public:
    int getId() const override { return 1; }
    void enable(bool on) override { enabled = on; }
    void setCheck(int) override {}
    void setText(std::string const&) override {}
    bool enabled = false;
};

// Stands in for the sheet's user interface: it takes the operation a create command hands over,
// with its two flags, and reports the sheet as opened. The opener captures this object's address,
// so it must not outlive the scope, and the destructor puts an empty opener back. While no such
// scope exists the commands find no editor.
struct SheetScope {
    SheetScope()
    {
        operations::setPropertySheetOpener(
            [this](boost::shared_ptr<component::Component> const& op, bool isNew, bool pick) {
                opened = op;
                this->isNew = isNew;
                pickPrevious = pick;
                return true;
            });
    }
    ~SheetScope() { operations::setPropertySheetOpener(operations::PropertySheetOpener()); }
    boost::shared_ptr<component::Component> opened;
    bool isNew = false;
    bool pickPrevious = false;
};

}  // namespace

// With both variables unset the entry makes seven calls: one tool bar, then a menu and a button
// for each of three create commands. The third pair therefore starts at index 1 + 2 * 2 = 5.
TEST(PluginCommands, EntryRegistrations)
{
    {
        EnvScope rotary("CORVANE_5X_ROTARY", false);
        EnvScope debug("CORVANE_DEBUG", false);
        std::vector<std::string> calls = registrations();
        ASSERT_EQ(7u, calls.size());
        EXPECT_EQ("toolbar 4002 4003 1", calls[0]);
        EXPECT_EQ("menu createCorvane2xDialog Toolpaths|400|Corvane 2-Axis|200 updateCorvane2x", calls[1]);
        EXPECT_EQ("button 7 createCorvane2xDialog Corvane 2-Axis", calls[2]);
        EXPECT_EQ("menu createCorvane5xDialog Toolpaths|400|Corvane 5-Axis|220 updateCorvane5x", calls[5]);
    }
    // With both variables set a fourth create command appears, again with menu and button. The
    // other menu entries are counted as all menus less those four, so 13 menus leave 9. The export
    // entry is looked up from the end of the list, where it is third from last.
    EnvScope rotary("CORVANE_5X_ROTARY", true);
    EnvScope debug("CORVANE_DEBUG", true);
    std::vector<std::string> calls = registrations();
    EXPECT_EQ(4u, countPrefix(calls, "menu create"));
    EXPECT_EQ(4u, countPrefix(calls, "button 7 create"));
    EXPECT_EQ(9u, countPrefix(calls, "menu ") - 4u);
    EXPECT_EQ("menu exportToDXF Debug|1000|Export Toolpaths To DXF|400 updateExportToXML", calls[calls.size() - 3]);
}

// Job inputs read from files by the program keep their stock caches only
// when the plug-in's entry gave the model library the engine's reader.
TEST(PluginCommands, EntryInstallsTheStockCacheTextReader)
{
    // Cleared first because other tests in this process run the entry too; a reader left by one of
    // them would let this test pass without the entry doing anything.
    exchange::setStockCacheTextReader(nullptr);
    registrations();
    EXPECT_EQ(&exchange::fromStringToStockCache, exchange::getStockCacheTextReader());
}

// The 5-axis sheet's rotary measurement gets its floor from the CAD
// plug-in: a profile 10 from the axis revolved, a shroud 13 from it.
TEST(PluginCommands, EntryGivesTheRotaryMeasurementItsFloor)
{
    // Points the plug-in lookup at the built binaries, where the CAD plug-in is found. The folder
    // is process-wide and is emptied again at the end of the test.
    plugin::setPluginFolder(CORVANE_BIN_DIR "/Plugins");
    registrations();
    OperationsProject p;
    auto op = boost::make_shared<Corvane5xOperation>();
    operations::setDefaultCorvane5xParameters(op->getParamsForWrite());
    // A marker value: it has to survive the first measurement, made outside rotary mode, and be
    // replaced by the second.
    op->getParamsForWrite().setParam("Top Material Z", 1.0);
    p.project->addComponent(op);
    // The axes go to the front of list 0, ahead of whatever the fixture already put there.
    p.geometry->getGeomIdsForWrite(0).insert(p.geometry->getGeomIdsForWrite(0).begin(),
                                             p.addAxes(geom::Transform())->getId());
    // A line parallel to the axis at x = 10, which revolves into a cylinder of radius 10 and so
    // gives the floor.
    p.geometry->getGeomIdsForWrite(7) = {p.addLine({10, 0, 0}, {10, 0, 10})};
    auto shroud = boost::make_shared<component::TriMeshComponent>();
    // A thin box whose far side lies at y = 13. Its outer corners are sqrt(13 * 13 + 0.1 * 0.1),
    // about 13.0004, from the axis, so the height over the floor is 3 within the tolerance of 0.05
    // used below.
    shroud->getMeshForWrite() = engine3d::fixtures::box(-0.1, 12.5, 2, 0.1, 13, 8);
    p.geometry->getGeomIdsForWrite(12) = {p.project->addComponent(shroud)};

    // Outside rotary mode there is no floor to measure from.
    sheets::updateRotaryTopMaterialZ(op, true);
    EXPECT_DOUBLE_EQ(1.0, op->getParams().getParam<double>("Top Material Z"));
    op->getParamsForWrite().setParam("5X Rotary Mode", 1);
    sheets::updateRotaryTopMaterialZ(op, true);
    EXPECT_NEAR(3.0, op->getParams().getParam<double>("Top Material Z"), 0.05);
    plugin::setPluginFolder(std::string());
}

// Goes through the ways a group is found for a new operation: the active one, else the only one
// below the root, else none. The update function enables the command whenever there is a project,
// even when no group can be determined; the command itself then explains what is missing.
TEST(PluginCommands, CreateCommandsFollowTheProjectNotTheTreeSelection)
{
    // After an import or a load no group is active (the tree's selection is
    // not one group): the only group below the root takes the operation.
    OperationsProject p;
    UiRecord ui;
    ComponentId const geometry = p.geometry->getId();
    updateCorvane2x(&p.project, &ui);
    EXPECT_TRUE(ui.enabled);
    EXPECT_EQ(geometry, operations::creationGroup(p.project));
    p.project->setActiveGeomGroupId(-1);
    updateCorvane2x(&p.project, &ui);
    EXPECT_TRUE(ui.enabled);
    EXPECT_EQ(geometry, operations::creationGroup(p.project));
    // List 4 holds the boundary chains. Without one the 2-axis command would stop before opening
    // its sheet.
    p.geometry->getGeomIdsForWrite(4).push_back(p.addRectangle(0, 0, 4, 4, -0.5));
    {
        SheetScope sheet;
        createCorvane2xDialog(&p.project);
        ASSERT_TRUE(sheet.opened);
        EXPECT_EQ(geometry, boost::dynamic_pointer_cast<component::OperationComponent>(sheet.opened)->getSetupId());
        // The command leaves its transaction open for the sheet to finish. Aborting it drops the
        // new operation, so the component counts taken further down start from a settled project.
        p.project->abortTransaction();
    }

    // A second group and none chosen: still enabled, and the command says
    // what to choose, leaving nothing behind.
    p.project->setActiveGeomGroupId(-1);
    boost::shared_ptr<component::GeomGroupComponent> second = p.addGroup();
    // Cleared again after adding the group, so that the ambiguity holds whatever adding a group
    // does to the active id.
    p.project->setActiveGeomGroupId(-1);
    updateCorvane2x(&p.project, &ui);
    EXPECT_TRUE(ui.enabled);
    EXPECT_EQ(ComponentId(-1), operations::creationGroup(p.project));
    {
        RecordingSink sink;
        SheetScope sheet;
        int const components = p.project->getNumComponents();
        // The command returns 0 although it made nothing. The refusal shows only in the message,
        // the unopened sheet and the unchanged project.
        EXPECT_EQ(0, createCorvane2xDialog(&p.project));
        EXPECT_FALSE(sheet.opened);
        EXPECT_EQ(components, p.project->getNumComponents());
        EXPECT_FALSE(p.project->isTransactionOpen());
        ASSERT_EQ(1u, sink.messages.size());
        EXPECT_EQ(operations::texts::chooseGeometryGroup, sink.messages[0].text);
    }
    // Naming one of the two groups as active settles the choice.
    p.project->setActiveGeomGroupId(second->getId());
    EXPECT_EQ(second->getId(), operations::creationGroup(p.project));

    // Without a project there is nothing to attach to.
    plugin::ProjectPtr none;
    updateCorvane2x(&none, &ui);
    EXPECT_FALSE(ui.enabled);
    EXPECT_EQ(ComponentId(-1), operations::creationGroup(none));
}

// No chain chooser is installed here, so the command has no chaining to offer and ends with a
// single plain message. An unchanged undo stack shows that the attempt was dropped and not
// committed as an empty step.
TEST(PluginCommands, Create2xNeedsBoundaryChains)
{
    RecordingSink sink;
    OperationsProject p;
    std::size_t const steps = p.project->getUndoStack().size();
    int const components = p.project->getNumComponents();
    EXPECT_EQ(0, createCorvane2xDialog(&p.project));
    EXPECT_FALSE(p.project->isTransactionOpen());
    EXPECT_EQ(steps, p.project->getUndoStack().size());
    EXPECT_EQ(components, p.project->getNumComponents());
    ASSERT_EQ(1u, sink.messages.size());
    EXPECT_EQ("No Boundary geometry defined", sink.messages[0].text);
}

// Without boundary chains the command offers the chaining and goes on with
// the chains chosen; No, or a chaining ended without chains, leaves nothing.
TEST(PluginCommands, Create2xWithoutBoundariesOffersTheChaining)
{
    // answer is the reply to the question, chooseAny whether the chaining yields a chain, and made
    // whether an operation results. The last case would yield a chain but answers No, so it shows
    // that the chooser is then not called at all.
    struct Case {
        bool answer;
        bool chooseAny;
        bool made;
    } const cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (Case const& c : cases) {
        RecordingSink sink;
        sink.answer = c.answer;
        OperationsProject p;
        std::size_t const steps = p.project->getUndoStack().size();
        int const components = p.project->getNumComponents();
        bool asked = false;
        component::ComponentId chain = -1;
        // Plays the chaining dialog: it must be called inside the command's open transaction, so
        // that chains made here belong to the same undo step as the operation. It reports its
        // chains through done before it returns; an empty list means that the chaining ended
        // without a choice.
        operations::setBoundaryChainChooser([&](plugin::ProjectPtr const& project, operations::ChainsChosen const& done) {
            asked = true;
            EXPECT_TRUE(project->isTransactionOpen());
            std::vector<component::ComponentId> chains;
            if (c.chooseAny)
                chains.push_back(chain = p.addRectangle(0, 0, 4, 4, -0.5));
            done(chains);
            return true;
        });
        SheetScope sheet;
        EXPECT_EQ(0, createCorvane2xDialog(&p.project));
        // Removed before the ASSERTs below, which return from the test when they fail. The chooser
        // refers to locals of this pass and must not stay installed beyond it.
        operations::setBoundaryChainChooser({});
        EXPECT_EQ(c.answer, asked);
        ASSERT_FALSE(sink.messages.empty());
        EXPECT_TRUE(sink.messages[0].question);
        // A find result of 0 means that the message starts with this text; more may follow it.
        EXPECT_EQ(0u, sink.messages[0].text.find("No Boundary geometry defined.\n\nChain the boundary curves now?"));
        if (c.made) {
            ASSERT_TRUE(p.project->isTransactionOpen());
            auto op = boost::dynamic_pointer_cast<Corvane2xOperation>(sheet.opened);
            ASSERT_TRUE(op);
            // The chosen chain has reached the operation's own boundary list, and its height of
            // -0.5 has become the top of the material. The question remains the only message.
            EXPECT_EQ(std::vector<component::ComponentId>{chain}, op->getGeomIds(4));
            EXPECT_DOUBLE_EQ(-0.5, op->getParams().getParam<double>("Top Material Z"));
            EXPECT_EQ(1u, sink.messages.size());
            p.project->abortTransaction();
        } else {
            EXPECT_FALSE(sheet.opened);
            EXPECT_FALSE(p.project->isTransactionOpen());
            EXPECT_EQ(steps, p.project->getUndoStack().size());
            EXPECT_EQ(components, p.project->getNumComponents());
            // A refused or empty chaining ends with the same closing message as having no chooser,
            // after the question.
            EXPECT_EQ("No Boundary geometry defined", sink.messages.back().text);
        }
    }
}

// Flat boundaries give the top; the depth below it is the template's.
TEST(PluginCommands, Create2xKeepsTheTemplatesDepthBelowFlatBoundaries)
{
    OperationsProject p;
    p.geometry->getGeomIdsForWrite(4).push_back(p.addRectangle(0, 0, 4, 4, -0.5));
    // The template reaches from 0 down to templateBottom and the boundary lies at -0.5. A bottom
    // of -3 is a depth of 3 and gives -0.5 - 3 = -3.5; a bottom of 0 is no depth and gives -0.5,
    // equal to the top.
    for (double templateBottom : {-3.0, 0.0}) {
        operations::setOperationTemplateReader(
            [templateBottom](std::string const&, boost::shared_ptr<component::Component>& stored) {
                auto templ = boost::make_shared<Corvane2xOperation>();
                templ->getParamsForWrite().setParam("Top Material Z", 0.0);
                templ->getParamsForWrite().setParam("Bottom Material Z", templateBottom);
                stored = templ;
                return true;
            });
        SheetScope sheet;
        createCorvane2xDialog(&p.project);
        // Taken out before the ASSERT, which could leave the test early with the reader still
        // installed for later tests.
        operations::setOperationTemplateReader({});
        auto op = boost::dynamic_pointer_cast<Corvane2xOperation>(sheet.opened);
        ASSERT_TRUE(op);
        EXPECT_DOUBLE_EQ(-0.5, op->getParams().getParam<double>("Top Material Z"));
        // A template without depth leaves top and bottom together, for the
        // sheet's OK to say so.
        EXPECT_DOUBLE_EQ(templateBottom == 0 ? -0.5 : -3.5, op->getParams().getParam<double>("Bottom Material Z"));
        p.project->abortTransaction();
    }
}

// First runs the command with no sheet opener installed, then both 2-axis commands with one. The
// boundary added at the start serves all three runs, because each of them ends without keeping
// anything in the project.
TEST(PluginCommands, Create2xFillsTheOperationForItsSheet)
{
    OperationsProject p;
    p.geometry->getGeomIdsForWrite(4).push_back(p.addRectangle(0, 0, 4, 4, -0.5));
    {
        // Without a sheet: reported, nothing left behind.
        RecordingSink sink;
        int const components = p.project->getNumComponents();
        createCorvane2xDialog(&p.project);
        EXPECT_FALSE(p.project->isTransactionOpen());
        EXPECT_EQ(components, p.project->getNumComponents());
        ASSERT_EQ(1u, sink.messages.size());
        EXPECT_EQ(operations::texts::editorNotAvailable, sink.messages[0].text);
    }
    struct Case {
        bool rest;
        char const* name;
        int stock;
    };
    // The two commands differ in the name, the stock setting and the request to pick a previous
    // operation. The restmill variant starts with stock setting 1 and has the sheet ask for the
    // operation it continues.
    for (Case c : {Case{false, "Corvane 2-Axis", 0}, Case{true, "Corvane 2-Axis Restmill", 1}}) {
        SheetScope sheet;
        (c.rest ? createCorvane2xRestDialog : createCorvane2xDialog)(&p.project);
        ASSERT_TRUE(p.project->isTransactionOpen());
        boost::shared_ptr<Corvane2xOperation> op = boost::dynamic_pointer_cast<Corvane2xOperation>(sheet.opened);
        ASSERT_TRUE(op);
        EXPECT_TRUE(sheet.isNew);
        EXPECT_EQ(c.rest, sheet.pickPrevious);
        EXPECT_EQ(c.name, op->getParams().getParam<std::string>("Name"));
        EXPECT_EQ(c.stock, op->getStockSetting());
        // Pins the size of the parameter set, so a parameter added to or dropped from the defaults
        // shows up here.
        EXPECT_EQ(63u, op->getParams().getParams().size());
        // Synchronized: the slot values are derived.
        EXPECT_NE(0.25, op->getParams().getParam<double>("Slot Depth of Cut"));
        if (!c.rest) {
            EXPECT_DOUBLE_EQ(-0.5, op->getParams().getParam<double>("Top Material Z"));
        }
        // Ends the transaction left open for the sheet, so the second command starts without one.
        p.project->abortTransaction();
    }
}

// Runs both 5-axis commands on a group without part geometry. Each reports once, hence two
// messages, and the second is the rotary command's, which uses the same wording.
TEST(PluginCommands, Create5xNeedsPartGeometry)
{
    RecordingSink sink;
    SheetScope sheet;
    OperationsProject p;
    std::size_t const steps = p.project->getUndoStack().size();
    int const components = p.project->getNumComponents();
    for (auto command : {&createCorvane5xDialog, &createCorvane5xRotaryDialog})
        EXPECT_EQ(0, command(&p.project));
    EXPECT_FALSE(sheet.opened);
    EXPECT_FALSE(p.project->isTransactionOpen());
    EXPECT_EQ(steps, p.project->getUndoStack().size());
    EXPECT_EQ(components, p.project->getNumComponents());
    ASSERT_EQ(2u, sink.messages.size());
    EXPECT_EQ("No Part geometry defined", sink.messages[1].text);
}

TEST(PluginCommands, Create5xFillsTheOperationForItsSheet)
{
    OperationsProject p;
    // Adds a mesh to the project as a component and returns its id, ready to be put into one of
    // the group's lists.
    auto mesh = [&](engine3d::fixtures::Mesh const& m) {
        auto c = boost::make_shared<component::TriMeshComponent>();
        c->getMeshForWrite() = m;
        return p.project->addComponent(c);
    };
    p.geometry->getGeomIdsForWrite(1) = {mesh(engine3d::fixtures::box(0, 0, -2, 1, 1, 1))};
    // This box is higher than the one in list 1, 1.5 against 1, so the expected top of 1.5 can
    // only come from here. Both boxes reach down to -2, the bottom expected outside rotary mode.
    p.geometry->getGeomIdsForWrite(2) = {mesh(engine3d::fixtures::box(-1, -1, -2, 2, 2, 1.5))};
    for (bool rotary : {false, true}) {
        SheetScope sheet;
        (rotary ? createCorvane5xRotaryDialog : createCorvane5xDialog)(&p.project);
        ASSERT_TRUE(p.project->isTransactionOpen());
        auto op = boost::dynamic_pointer_cast<Corvane5xOperation>(sheet.opened);
        ASSERT_TRUE(op);
        EXPECT_TRUE(sheet.isNew);
        EXPECT_FALSE(sheet.pickPrevious);
        util::Parameterized const& params = op->getParams();
        EXPECT_EQ("Corvane 5-Axis", params.getParam<std::string>("Name"));
        EXPECT_EQ(Corvane5xOperation::InheritedStock, op->getStockSetting());
        EXPECT_DOUBLE_EQ(1.5, params.getParam<double>("Top Material Z"));
        EXPECT_DOUBLE_EQ(20.0, params.getParam<double>("Repositioning Tessellation Angle"));
        if (rotary) {
            EXPECT_EQ(1, params.getParam<int>("5X Rotary Mode"));
            // In rotary mode the bottom is 0 and not the meshes' lowest z of -2, while the top is
            // still taken from the mesh.
            EXPECT_DOUBLE_EQ(0.0, params.getParam<double>("Bottom Material Z"));
            EXPECT_EQ(1, params.getParam<int>("5X Constrain Wall Isoparametric"));
        } else {
            // Outside rotary mode the parameter is absent, not merely 0, so code reading it has to
            // allow for that.
            EXPECT_FALSE(params.hasParam("5X Rotary Mode"));
            EXPECT_DOUBLE_EQ(-2.0, params.getParam<double>("Bottom Material Z"));
        }
        p.project->abortTransaction();
        // The test's own pointer keeps the operation object alive after the abort; what must be
        // gone is its entry in the project.
        EXPECT_FALSE(p.project->getComponent(op->getId()));
    }
}

namespace {

// Gives each test a project and the two input files of a command-line job, a parameter archive and
// a DXF drawing of a 4 by 4 square. Tests may delete or overwrite the files, as they are written
// anew for every test.
class CommandLineJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        util::Parameterized params;
        operations::setDefault2xParameters(params);
        params.setParam("Bottom Material Z", -0.25);
        params.setParam("Depth of Cut", 0.25);
        params.setParam("Slot Depth of Cut", 0.25);
        // A parameter named only in this fixture. Comparing the finished operation's parameters
        // with m_params then shows that the file's whole set arrived, including names that are not
        // among the defaults.
        params.setParam("Only In The File", 1);
        m_params = params;
        m_paramsPath = testing::TempDir() + "ops_job_params.xml";
        {
            // The block matters: the XML archive writes its closing tags in its destructor, and
            // the stream must close after that. Without it the end of the file could still be
            // unwritten when it is read.
            std::ofstream out(m_paramsPath);
            boost::archive::xml_oarchive archive(out);
            archive << boost::serialization::make_nvp("params", params);
        }
        m_dxfPath = testing::TempDir() + "ops_job_geom.dxf";
        std::ofstream dxf(m_dxfPath);
        dxf << "0\nSECTION\n2\nENTITIES\n";
        // The first corner is repeated at the end so that side i runs from corner i to corner i +
        // 1. The last side, i = 3, goes from (0, 4) back to (0, 0) and closes the square.
        double const corners[5][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
        for (int i = 0; i < 4; ++i)
            dxf << "0\nLINE\n8\n0\n10\n" << corners[i][0] << "\n20\n" << corners[i][1] << "\n30\n0.0\n11\n"
                << corners[i + 1][0] << "\n21\n" << corners[i + 1][1] << "\n31\n0.0\n";
        dxf << "0\nENDSEC\n0\nEOF\n";
    }
    void TearDown() override
    {
        // The results are ignored, since a test may already have removed a file.
        std::remove(m_paramsPath.c_str());
        std::remove(m_dxfPath.c_str());
    }

    // Wraps the options in a shared void pointer as the command expects. The command can only cast
    // it back to the same type, a map from string to string, so that type must not change on one
    // side alone. Returns the command's own result.
    int run(std::map<std::string, std::string> options)
    {
        boost::shared_ptr<void> request = boost::make_shared<std::map<std::string, std::string>>(options);
        return createCorvane2xXMLDXF(&p.project, &request);
    }

    // Collects the project's 2-axis operations by type, in the order of its component container.
    std::vector<boost::shared_ptr<Corvane2xOperation>> operations2x() const
    {
        std::vector<boost::shared_ptr<Corvane2xOperation>> out;
        for (auto it = p.project->getComponentBegin(); it != p.project->getComponentEnd(); ++it)
            if (boost::shared_ptr<Corvane2xOperation> op = boost::dynamic_pointer_cast<Corvane2xOperation>(it->second))
                out.push_back(op);
        return out;
    }

    OperationsProject p;
    util::Parameterized m_params;
    std::string m_paramsPath;
    std::string m_dxfPath;
};

}  // namespace

// The operation and its computed toolpath must come as a single undo step, so one undo removes
// both. The closing loop accepts other kinds of message but no errors.
TEST_F(CommandLineJob, CreatesTheOperationWithItsToolpathInOneUndoStep)
{
    RecordingSink sink;
    std::size_t const steps = p.project->getUndoStack().size();
    EXPECT_EQ(0, run({{"params_xml", m_paramsPath}, {"geom_dxf", m_dxfPath}, {"batch", "1"}}));
    EXPECT_FALSE(p.project->isTransactionOpen());
    EXPECT_EQ(steps + 1, p.project->getUndoStack().size());
    std::string name;
    p.project->getUndoName(&name);
    EXPECT_EQ("Create Corvane 2-axis operation", name);
    std::vector<boost::shared_ptr<Corvane2xOperation>> ops = operations2x();
    ASSERT_EQ(1u, ops.size());
    EXPECT_EQ(m_params, ops[0]->getParams());
    ASSERT_TRUE(ops[0]->getToolpathRecords());
    EXPECT_FALSE(ops[0]->getToolpathRecords()->Records.empty());
    EXPECT_FALSE(ops[0]->needsRegen());
    for (RecordingSink::Message const& m : sink.messages)
        EXPECT_NE(MessageSink::Error, m.kind) << m.text;

    p.project->undo();
    EXPECT_TRUE(operations2x().empty());
}

// A parameter file that is missing or cannot be parsed ends the job with -2, in batch mode or not,
// before anything stays in the project. The message must name the file, as a command-line user has
// nothing else to go by.
TEST_F(CommandLineJob, AnUnreadableParameterFileLeavesNothingAndIsReported)
{
    std::remove(m_paramsPath.c_str());
    for (char const* batch : {"0", "1"}) {
        RecordingSink sink;
        std::size_t const steps = p.project->getUndoStack().size();
        EXPECT_EQ(-2, run({{"params_xml", m_paramsPath}, {"geom_dxf", m_dxfPath}, {"batch", batch}}));
        EXPECT_FALSE(p.project->isTransactionOpen());
        EXPECT_EQ(steps, p.project->getUndoStack().size());
        EXPECT_TRUE(operations2x().empty());
        ASSERT_EQ(1u, sink.messages.size());
        EXPECT_EQ(MessageSink::Error, sink.messages[0].kind);
        EXPECT_NE(std::string::npos, sink.messages[0].text.find(m_paramsPath));
    }
    // Not an XML archive at all.
    std::ofstream(m_paramsPath) << "<params>";
    RecordingSink sink;
    // The temporary stream closed at the end of its statement, so the job finds a file that opens
    // but breaks off after its first tag. The batch option is left out altogether here.
    EXPECT_EQ(-2, run({{"params_xml", m_paramsPath}, {"geom_dxf", m_dxfPath}}));
    EXPECT_TRUE(operations2x().empty());
    EXPECT_FALSE(p.project->isTransactionOpen());
}

TEST_F(CommandLineJob, NoToolpathFailsABatchRunOnly)
{
    // The expected wording is taken from the engine's message table by its result code, so
    // rewording that entry does not break the test.
    std::string const reason = exchange::engineResultMessage(-1002);
    struct Case {
        char const* batch;
        bool keep;
        int result;
    };
    // Keeping the operation depends only on the answer, the result only on the batch option: 0
    // interactively and 1 in a batch run, even when the operation is kept.
    for (Case c : {Case{"0", false, 0}, Case{"0", true, 0}, Case{"1", true, 1}, Case{"1", false, 1}}) {
        RecordingSink sink;
        sink.answer = c.keep;
        // Kept operations pile up over the cases, so each one is measured against its own start:
        // the counts afterwards are 0, 1, 2 and 2.
        std::size_t const before = operations2x().size();
        // No geometry: the engine finds no closed region.
        EXPECT_EQ(c.result, run({{"params_xml", m_paramsPath}, {"batch", c.batch}}));
        EXPECT_FALSE(p.project->isTransactionOpen());
        EXPECT_EQ(before + (c.keep ? 1 : 0), operations2x().size());
        // The engine's own reason (the geometry file it could not read),
        // then the question.
        ASSERT_EQ(2u, sink.messages.size());
        EXPECT_EQ(MessageSink::Error, sink.messages[0].kind);
        EXPECT_NE(std::string::npos, sink.messages[0].text.find("geometry file"));
        EXPECT_TRUE(sink.messages[1].question);
        EXPECT_EQ(reason + ". Would you like to keep this operation?", sink.messages[1].text);
    }
}

TEST(PluginCommands, GroupMergeOfTheLoadUpgrade)
{
    OperationsProject p;
    // The root's only child is "Geometry"; give it two child groups.
    boost::shared_ptr<component::GeomGroupComponent> a = p.addGroup();
    boost::shared_ptr<component::GeomGroupComponent> b = p.addGroup();
    std::vector<ComponentId> const& rootChildren = p.root->getGeomIds(6);
    ASSERT_EQ(1u, rootChildren.size());
    ASSERT_EQ(p.geometry->getId(), rootChildren[0]);
    boost::shared_ptr<std::vector<ComponentId>> discarded = boost::make_shared<std::vector<ComponentId>>();
    // Shares ownership with the typed pointer, so the ids the command appends through the void
    // pointer can be read from discarded afterwards.
    boost::shared_ptr<void> request = discarded;
    EXPECT_EQ(0, maybeCombineGeomGroupsForVersion5(&p.project, &request));
    // List 6 holds a group's children. The level between the root and the two groups is taken out
    // and reported, and the groups move up in their old order with the root as parent.
    EXPECT_EQ((std::vector<ComponentId>{p.geometry->getId()}), *discarded);
    EXPECT_EQ((std::vector<ComponentId>{a->getId(), b->getId()}), p.root->getGeomIds(6));
    EXPECT_EQ(p.root->getId(), a->getParentId());
}

// Builds a chain across three groups, each operation continuing the one in the group before. The
// chain has to be followed back to its start: the third operation belongs in the first group, not
// in the second, which is being emptied itself.
TEST(PluginCommands, GroupMergeMovesRestChainsToTheirFirstGroup)
{
    OperationsProject p;
    boost::shared_ptr<component::GeomGroupComponent> groups[3] = {p.addGroup(), p.addGroup(), p.addGroup()};
    boost::shared_ptr<Corvane2xOperation> ops[3];
    for (int i = 0; i < 3; ++i) {
        // add2x() puts the operation into the active group, so the group is switched before each
        // one. The assertion after the loop confirms this for the last.
        p.project->setActiveGeomGroupId(groups[i]->getId());
        ops[i] = p.add2x();
        if (i > 0) {
            ops[i]->setStockSetting(1);
            ops[i]->setPreviousOperationId(ops[i - 1]->getId());
        }
    }
    ASSERT_EQ(groups[2]->getId(), ops[2]->getSetupId());
    boost::shared_ptr<std::vector<ComponentId>> discarded = boost::make_shared<std::vector<ComponentId>>();
    boost::shared_ptr<void> request = discarded;
    EXPECT_EQ(0, maybeCombineGeomGroupsForVersion5(&p.project, &request));

    EXPECT_EQ((std::vector<ComponentId>{ops[0]->getId(), ops[1]->getId(), ops[2]->getId()}), groups[0]->getGeomIds(6));
    for (auto const& op : ops)
        EXPECT_EQ(groups[0]->getId(), op->getSetupId());
    // The order shows the steps: the emptied groups go first, the later one before the earlier,
    // and then the level above, which by now holds just the first group.
    EXPECT_EQ((std::vector<ComponentId>{groups[2]->getId(), groups[1]->getId(), p.geometry->getId()}), *discarded);
    // The emptied groups are detached; the middle level is gone.
    EXPECT_EQ((std::vector<ComponentId>{groups[0]->getId()}), p.root->getGeomIds(6));
    EXPECT_EQ(p.root->getId(), groups[0]->getParentId());
}

// A rest operation joins its chain's first operation when both are of one
// kind, 2-axis or 3-axis; a previous id naming the other kind breaks the
// chain.
TEST(PluginCommands, GroupMergeFollowsRestChainsOfEitherKind)
{
    // Covers the four pairs of kinds. moves is true exactly where both are the same.
    struct Case {
        bool first3x, rest3x, moves;
    } const cases[] = {{false, false, true}, {true, true, true}, {false, true, false}, {true, false, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.first3x ? "3x" : "2x") + " then " + (c.rest3x ? "3x" : "2x"));
        OperationsProject p;
        boost::shared_ptr<component::GeomGroupComponent> a = p.addGroup();
        boost::shared_ptr<component::GeomGroupComponent> b = p.addGroup();
        // The return type is spelled out because the two branches return pointers to different
        // classes, which a lambda could not deduce. A previous id of -1 means that the operation
        // starts a chain.
        auto add = [&](bool is3x, boost::shared_ptr<component::GeomGroupComponent> const& group,
                       ComponentId previous) -> boost::shared_ptr<component::OperationComponent> {
            p.project->setActiveGeomGroupId(group->getId());
            if (!is3x) {
                boost::shared_ptr<Corvane2xOperation> op = p.add2x();
                op->setPreviousOperationId(previous);
                return op;
            }
            boost::shared_ptr<Corvane3xOperation> op = boost::make_shared<Corvane3xOperation>();
            operations::setDefault3xParameters(op->getParamsForWrite());
            p.project->addComponent(op);
            op->setPreviousOperationId(previous);
            return op;
        };
        boost::shared_ptr<component::OperationComponent> first = add(c.first3x, a, -1);
        boost::shared_ptr<component::OperationComponent> rest = add(c.rest3x, b, first->getId());
        // Confirms the starting position; if the operation were not in the second group, the
        // checks after the merge would prove nothing.
        ASSERT_EQ(b->getId(), rest->getSetupId());
        boost::shared_ptr<std::vector<ComponentId>> discarded = boost::make_shared<std::vector<ComponentId>>();
        boost::shared_ptr<void> request = discarded;
        EXPECT_EQ(0, maybeCombineGeomGroupsForVersion5(&p.project, &request));
        if (c.moves) {
            EXPECT_EQ(a->getId(), rest->getSetupId());
            EXPECT_EQ((std::vector<ComponentId>{first->getId(), rest->getId()}), a->getGeomIds(6));
            // Searches for the emptied group instead of comparing the whole list, since the list
            // can also name the level above. In the other branch the group still has its operation
            // and must not be listed.
            EXPECT_NE(std::find(discarded->begin(), discarded->end(), b->getId()), discarded->end());
        } else {
            EXPECT_EQ(b->getId(), rest->getSetupId());
            EXPECT_EQ((std::vector<ComponentId>{rest->getId()}), b->getGeomIds(6));
            EXPECT_EQ(std::find(discarded->begin(), discarded->end(), b->getId()), discarded->end());
        }
    }
}

// Only a root whose one child holds groups and nothing else loses that level;
// a child group without children keeps its place and its geometry.
TEST(PluginCommands, GroupMergeFlattensOnlyALevelOfGroups)
{
    // Each case names the children of the root's only group. An operation next to a group is
    // enough to keep the level, because it would lose its group if that were taken out.
    struct Case {
        char const* name;
        char const* children;  // of "Geometry": g a group, o an operation
        bool flattened;
    } const cases[] = {{"no children", "", false}, {"two groups", "gg", true}, {"a group and an operation", "go", false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        OperationsProject p;
        ComponentId const part = p.addLine({0, 0, 0}, {1, 0, 0});
        p.geometry->getGeomIdsForWrite(1) = {part};
        std::vector<ComponentId> made;
        for (char const* k = c.children; *k; ++k) {
            // Made active again on every pass, so each new child lands directly in this group and
            // not in one added before it.
            p.project->setActiveGeomGroupId(p.geometry->getId());
            made.push_back(*k == 'g' ? p.addGroup()->getId() : p.add2x()->getId());
        }
        ASSERT_EQ(made, p.geometry->getGeomIds(6));
        boost::shared_ptr<std::vector<ComponentId>> discarded = boost::make_shared<std::vector<ComponentId>>();
        boost::shared_ptr<void> request = discarded;
        EXPECT_EQ(0, maybeCombineGeomGroupsForVersion5(&p.project, &request));
        if (c.flattened) {
            EXPECT_EQ(made, p.root->getGeomIds(6));
            EXPECT_EQ((std::vector<ComponentId>{p.geometry->getId()}), *discarded);
        } else {
            EXPECT_EQ((std::vector<ComponentId>{p.geometry->getId()}), p.root->getGeomIds(6));
            EXPECT_TRUE(discarded->empty());
            // A level that stays is left as it was: same children in the same order, same part
            // geometry, and nothing reported as discarded.
            EXPECT_EQ(made, p.geometry->getGeomIds(6));
            EXPECT_EQ((std::vector<ComponentId>{part}), p.geometry->getGeomIds(1));
        }
    }
}

// Two operations name each other as previous, so the chain has no first operation to gather at.
// Following it must still come to an end, and each operation stays in its own group. The discarded
// list is not examined, so no typed pointer to it is kept.
TEST(PluginCommands, GroupMergeLeavesLoopingChainsAlone)
{
    OperationsProject p;
    boost::shared_ptr<component::GeomGroupComponent> a = p.addGroup();
    boost::shared_ptr<component::GeomGroupComponent> b = p.addGroup();
    p.project->setActiveGeomGroupId(a->getId());
    boost::shared_ptr<Corvane2xOperation> first = p.add2x();
    p.project->setActiveGeomGroupId(b->getId());
    boost::shared_ptr<Corvane2xOperation> second = p.add2x();
    first->setPreviousOperationId(second->getId());
    second->setPreviousOperationId(first->getId());
    boost::shared_ptr<void> request = boost::make_shared<std::vector<ComponentId>>();
    EXPECT_EQ(0, maybeCombineGeomGroupsForVersion5(&p.project, &request));
    EXPECT_EQ(a->getId(), first->getSetupId());
    EXPECT_EQ(b->getId(), second->getSetupId());
}
