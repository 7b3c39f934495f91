// The toolbar's commands and update functions, the context filter and the
// two editors of a run, headless: a test host with no view and an editor
// stack of its own. The set-up and the simulation are real; the worker runs
// on the test's thread when a test wants it to.
#include "Plugins/KRVerify/VerifyCommands.h"

#include "Plugins/KRVerify/VerifyEditors.h"
#include "Plugins/KRVerify/VerifySetup.h"
#include "Plugins/KRVerify/tests/RegistrationRecorder.h"
#include "Plugins/KRVerify/tests/VerifyTestHost.h"

#include "Client/Editor.h"
#include "Client/RunnableQueue.h"
#include "Common/Util/OptionKeys.h"
#include "Component/ProfileSettings.h"
#include "Component/TriMeshComponent.h"
#include "GeomImpl/StockMeshes.h"
#include "Platform/SimKit/tests/MeshFixtures.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include <stdlib.h>

using namespace krverify;
using namespace krverify::test;

namespace {

typedef geom::PointNd<3> P3;

// What an update function set.
class RecordedUI : public plugin::CommandUI {
public:
    int getId() const override { return 0; }
    void enable(bool on) override { enabled = on; }
    void setCheck(int state) override { check = state; }
    void setText(std::string const&) override {}
    bool enabled = false;
    int check = -1;
};

// A settings store in a scratch folder, installed as the program's.
class ScratchSettings {
public:
    ScratchSettings()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "krverify-commands-XXXXXX").string();
        if (::mkdtemp(&pattern[0]))
            m_dir = pattern;
        ProfileSettings::Roots roots{m_dir + "/config", m_dir + "/machine", m_dir + "/cache"};
        m_previous = getProfileSettings();
        auto settings = boost::make_shared<ProfileSettings>(roots);
        settings->setProfile("test");
        setProfileSettings(settings);
    }
    ~ScratchSettings()
    {
        setProfileSettings(m_previous);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    void writeOptions(util::Parameterized const& options)
    {
        getProfileSettings()->writeParams(util::optionKeys::Options, options);
    }
    std::string const& dir() const { return m_dir; }

private:
    std::string m_dir;
    boost::shared_ptr<ProfileSettings> m_previous;
};

class VerifyCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Metric, with a lattice coarse enough for a test.
        util::Parameterized options;
        options.setParam(util::optionKeys::Units, 1);
        options.setParam(util::optionKeys::unitsParameterName(util::optionKeys::VerificationCutTolerance, 1), 0.5);
        options.setParam(util::optionKeys::unitsParameterName(util::optionKeys::VerificationToolTolerance, 1), 0.1);
        settings.writeOptions(options);

        VerifyHostHooks& h = verifyHostHooks();
        h.clearStatusNow = [this] { host.shown.push_back({"clear now", "", 0}); };
        h.disableCommands = [this](std::set<int> const& toolBars, std::set<int> const& commands) {
            disabled.push_back({toolBars, commands});
        };
        h.setRenderPeriod = [this](int ms) { periods.push_back(ms); };
        h.chooseStlPath = [this] { return exportPath; };
        verifyWorkerHooks().startWorker = [this] {
            ++workersStarted;
            return boost::shared_ptr<std::thread>();
        };
        // The toolbars as the host numbers them: 3 and 256.
        plugin::CustomPluginInterface rec = recordingHost();
        registerVerifyCommands(&rec, true, false);

        previousManager = editor::EditorManager::getInstance();
        manager = boost::make_shared<editor::EditorManager>();
        editor::EditorManager::setInstance(manager);
        manager->pushEditor(boost::make_shared<editor::Editor>());
        verificationActive = false;
        cursor = 0;
        setCurrentRecords(nullptr);
    }
    void TearDown() override
    {
        editor::EditorManager::setInstance(previousManager);
        verificationActive = false;
        cursor = 0;
        setCurrentRecords(nullptr);
        getUiThreadQueue().clear();
    }

    // A 40 x 40 x 10 stock and one operation slotting across it at z 8.
    boost::shared_ptr<component::OperationComponent> addJob(bool withStock = true)
    {
        return blockJob(host.project,
                        {rapid(5, 20, 20), feed(100), linear(5, 20, 8), linear(35, 20, 8), rapid(35, 20, 20)},
                        withStock);
    }
    // A run started by the command, as it stands before the worker runs.
    void start(int (*command)(plugin::ProjectPtr*))
    {
        addJob();
        plugin::ProjectPtr project = host.project.project;
        ASSERT_EQ(command(&project), 0);
        ASSERT_TRUE(verificationActive.load());
    }
    int call(int (*command)(plugin::ProjectPtr*))
    {
        plugin::ProjectPtr project = host.project.project;
        return command(&project);
    }
    RecordedUI update(int (*update)(plugin::ProjectPtr*, plugin::CommandUI*))
    {
        RecordedUI ui;
        plugin::ProjectPtr project = host.project.project;
        EXPECT_EQ(update(&project, &ui), 0);
        return ui;
    }
    template <class E>
    bool activeIs() const
    {
        return boost::dynamic_pointer_cast<E>(manager->getActiveEditor()) != nullptr;
    }

    ScratchSettings settings;
    VerifyTestHost host;
    boost::shared_ptr<editor::EditorManager> manager, previousManager;
    std::vector<std::pair<std::set<int>, std::set<int>>> disabled;
    std::vector<int> periods;
    std::string exportPath;
    int workersStarted = 0;
};

TEST_F(VerifyCommandsTest, EachStartCommandSetsUpPostsItsCommandsAndTakesTheView)
{
    struct Case {
        char const* name;
        int (*command)(plugin::ProjectPtr*);
        std::vector<int> posted;
        std::vector<int> periods;
        std::vector<std::pair<bool, bool>> images;
        int mode;
    } const cases[] = {
        {"play", &verifyPlay, {BeginRun, Play}, {20}, {{false, true}}, kModePlay},
        {"step forward", &verifyStepForward, {BeginRun, StepForward}, {}, {}, kModePlay},
        {"fast forward", &verifyFastForward, {BeginFastForwardRun, FastForward}, {50}, {{true, false}}, kModeFastForward},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        host.images.clear();
        disabled.clear();
        periods.clear();
        host.shown.clear();
        workersStarted = 0;
        manager = boost::make_shared<editor::EditorManager>();
        editor::EditorManager::setInstance(manager);
        manager->pushEditor(boost::make_shared<editor::Editor>());
        verificationActive = false;
        clearVerifyCommands();
        dropMWVerifyState();
        // A Stop that an earlier run left behind does not end this one.
        postVerifyCommand(Stop);

        start(c.command);
        EXPECT_EQ(pendingVerifyCommands(), (std::vector<int>{c.posted[0], c.posted[1]}));
        EXPECT_EQ(periods, c.periods);
        EXPECT_EQ(host.images, c.images);
        EXPECT_EQ(getMWVerifyState()->mode, c.mode);
        EXPECT_EQ(getMWVerifyState()->operationIds.size(), 1u);
        EXPECT_EQ(workersStarted, 1);
        EXPECT_TRUE(activeIs<MWSelectionEditor>());
        EXPECT_EQ(manager->getNumberOfEditors(), 2u);
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].what, "clear now");
        // Nothing of the program but the two verification toolbars.
        ASSERT_EQ(disabled.size(), 1u);
        EXPECT_EQ(disabled[0].first, (std::set<int>{3, 256}));
        EXPECT_TRUE(disabled[0].second.empty());
        host.project = component::test::StructuredProject();
    }
}

TEST_F(VerifyCommandsTest, AStartWithoutStockStartsNothing)
{
    // The set-up's result; "Stock not defined" is its own box.
    addJob(false);
    EXPECT_EQ(call(&verifyPlay), 1);
    EXPECT_EQ(call(&verifyFastForward), 1);
    EXPECT_EQ(call(&verifyStepForward), 1);

    EXPECT_FALSE(verificationActive.load());
    EXPECT_TRUE(pendingVerifyCommands().empty());
    EXPECT_EQ(workersStarted, 0);
    EXPECT_EQ(manager->getNumberOfEditors(), 1u);
    EXPECT_TRUE(disabled.empty());
}

TEST_F(VerifyCommandsTest, PlayAndFastForwardTogglePauseOnlyInTheirOwnRun)
{
    start(&verifyPlay);
    // Playing (Play pending): Play pauses and shows the play image again.
    host.images.clear();
    host.shown.clear();
    call(&verifyPlay);
    EXPECT_TRUE(isVerifyCommandPending(Pause));
    EXPECT_EQ(host.images, (std::vector<std::pair<bool, bool>>{{true, true}}));
    // Paused: Play goes on, with the pause image and the prompt cleared.
    clearVerifyCommands();
    host.images.clear();
    call(&verifyPlay);
    EXPECT_EQ(pendingVerifyCommands(), std::vector<int>{Play});
    EXPECT_EQ(host.images, (std::vector<std::pair<bool, bool>>{{false, true}}));
    EXPECT_EQ(host.texts("clear").size(), 1u);
    // Fast Forward does nothing in a run started by Play.
    clearVerifyCommands();
    host.images.clear();
    call(&verifyFastForward);
    EXPECT_TRUE(pendingVerifyCommands().empty());
    EXPECT_TRUE(host.images.empty());

    // And Play nothing in a fast-forward run; Fast Forward toggles there.
    getMWVerifyState()->mode = kModeFastForward;
    call(&verifyPlay);
    call(&verifyStepForward);
    call(&verifyStepBack);
    EXPECT_TRUE(pendingVerifyCommands().empty());
    call(&verifyFastForward);
    EXPECT_EQ(pendingVerifyCommands(), std::vector<int>{FastForward});
    EXPECT_EQ(host.images.back(), std::make_pair(true, false));
    call(&verifyFastForward);
    EXPECT_TRUE(isVerifyCommandPending(Pause));
    EXPECT_EQ(host.images.back(), std::make_pair(true, true));

    // The worker has taken Play and not yet posted it again for the next
    // record: the press still pauses rather than asking for Play twice.
    getMWVerifyState()->mode = kModePlay;
    clearVerifyCommands();
    postVerifyCommand(Play);
    EXPECT_EQ(takeVerifyCommand().first, Play);
    call(&verifyPlay);
    EXPECT_EQ(pendingVerifyCommands(), std::vector<int>{Pause});
    doneWithVerifyCommand();
    clearVerifyCommands();
}

TEST_F(VerifyCommandsTest, StepsRewindStopExportAndComparePostTheirCommands)
{
    // Outside a run none of them does anything.
    for (auto command : {&verifyStepBack, &verifyRewind, &verifyStop, &verifyExport, &verifyCompare})
        EXPECT_EQ(call(command), 0);
    EXPECT_TRUE(pendingVerifyCommands().empty());
    EXPECT_TRUE(host.images.empty());

    start(&verifyStepForward);
    clearVerifyCommands();
    host.images.clear();
    struct Case {
        int (*command)(plugin::ProjectPtr*);
        int posted;
    } const cases[] = {{&verifyStepForward, StepForward}, {&verifyStepBack, StepBack}, {&verifyRewind, Rewind}};
    for (Case const& c : cases) {
        call(c.command);
        EXPECT_EQ(pendingVerifyCommands(), std::vector<int>{c.posted});
        clearVerifyCommands();
    }
    EXPECT_EQ(host.images, (std::vector<std::pair<bool, bool>>(3, {true, true})));
    getMWVerifyState()->mode = kModeFastForward;
    call(&verifyRewind);
    EXPECT_EQ(pendingVerifyCommands(), std::vector<int>{Rewind});
    getMWVerifyState()->mode = kModePlay;
    clearVerifyCommands();

    // Export: the path chosen goes with the command; a cancelled dialog
    // posts nothing.
    call(&verifyExport);
    EXPECT_TRUE(pendingVerifyCommands().empty());
    exportPath = settings.dir() + "/Mesh.stl";
    call(&verifyExport);
    EXPECT_EQ(pendingVerifyCommands(), std::vector<int>{ExportStock});

    // Compare switches the picture and asks for it (a paused run draws only
    // on request); the worker reads it.
    call(&verifyCompare);
    EXPECT_EQ(getMWVerifyState()->compare.load(), 1);
    EXPECT_TRUE(isVerifyCommandPending(RenderFrame));
    call(&verifyCompare);
    EXPECT_EQ(getMWVerifyState()->compare.load(), 0);
    cancelVerifyCommand(RenderFrame);

    // Stop, with the fragment editor on: both editors of the run go.
    call(&verifyDeletePiece);
    ASSERT_TRUE(activeIs<editor::SelectFragmentEditor>());
    call(&verifyStop);
    EXPECT_EQ(pendingVerifyCommands(), (std::vector<int>{Stop, ExportStock}));
    EXPECT_EQ(manager->getNumberOfEditors(), 1u);
    EXPECT_FALSE(activeIs<MWSelectionEditor>());

    // The worker exports the simulated stock, then stops.
    runVerifyWorker();
    EXPECT_FALSE(verificationActive.load());
    EXPECT_FALSE(std::ifstream(exportPath));
    ASSERT_EQ(call(&verifyStepForward), 0);
    postVerifyCommand(ExportStock, boost::make_shared<std::string>(exportPath));
    runVerifyWorker();
    std::ifstream written(exportPath, std::ios::binary);
    ASSERT_TRUE(written);
    written.seekg(0, std::ios::end);
    EXPECT_GT(static_cast<long>(written.tellg()), 84 + 12 * 50);
}

TEST_F(VerifyCommandsTest, UpdatesFollowTheRunTheModeAndTheCursor)
{
    // Not active: the start commands and the display mode are on, the rest
    // off.
    EXPECT_TRUE(update(&updateVerifyPlay).enabled);
    EXPECT_TRUE(update(&updateVerifyFastForward).enabled);
    EXPECT_TRUE(update(&updateVerifyDisplayMode).enabled);
    EXPECT_TRUE(update(&updateVerifySpeed).enabled);
    for (auto u : {&updateVerifyStepBack, &updateVerifyRewind, &updateVerifyStop, &updateVerifyCompare,
                   &updateVerifyDeletePiece})
        EXPECT_FALSE(update(u).enabled);
    EXPECT_EQ(update(&updateVerifyCompare).check, 0);

    start(&verifyPlay);
    auto records = boost::make_shared<exchange::ToolpathRecords>();
    records->Records = {rapid(0, 0, 0), linear(1, 0, 0), linear(2, 0, 0)};
    setCurrentRecords(records);
    struct Case {
        int mode;
        int cursor;
        bool play, fastForward, stepBack, rewind, deletePiece, displayMode;
    } const cases[] = {
        {kModePlay, 0, true, false, false, false, true, true},
        {kModePlay, 1, true, false, false, false, true, true},
        {kModePlay, 2, true, false, true, true, true, true},
        {kModePlay, 3, false, false, true, true, true, true},
        {kModeFastForward, 2, false, true, false, true, false, false},
        {kModeFastForward, 3, false, false, false, true, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " cursor " << c.cursor);
        getMWVerifyState()->mode = c.mode;
        cursor = c.cursor;
        EXPECT_EQ(update(&updateVerifyPlay).enabled, c.play);
        EXPECT_EQ(update(&updateVerifyFastForward).enabled, c.fastForward);
        EXPECT_EQ(update(&updateVerifyStepBack).enabled, c.stepBack);
        EXPECT_EQ(update(&updateVerifyRewind).enabled, c.rewind);
        EXPECT_EQ(update(&updateVerifyDeletePiece).enabled, c.deletePiece);
        EXPECT_EQ(update(&updateVerifyDisplayMode).enabled, c.displayMode);
        EXPECT_TRUE(update(&updateVerifyStop).enabled);
    }
    // Without records nothing plays.
    setCurrentRecords(nullptr);
    getMWVerifyState()->mode = kModePlay;
    EXPECT_FALSE(update(&updateVerifyPlay).enabled);

    // Compare needs a target or a fixture; the check mark shows it on.
    boost::shared_ptr<MWVerifyState> state = getMWVerifyState();
    state->targetSolid = topo::mesh::TriMesh3();
    state->fixtureSolid = topo::mesh::TriMesh3();
    state->compare = 1;
    EXPECT_FALSE(update(&updateVerifyCompare).enabled);
    EXPECT_EQ(update(&updateVerifyCompare).check, 1);
    topo::mesh::makeBoxMesh(P3(5, 5, 0), P3(35, 35, 5), state->targetSolid);
    EXPECT_TRUE(update(&updateVerifyCompare).enabled);
    state->compare = 0;
    EXPECT_EQ(update(&updateVerifyCompare).check, 0);

    // The fragment editor's check mark.
    EXPECT_EQ(update(&updateVerifyDeletePiece).check, 0);
    call(&verifyDeletePiece);
    EXPECT_EQ(update(&updateVerifyDeletePiece).check, 1);
}

TEST_F(VerifyCommandsTest, TheContextEntryIsForOperationsOnly)
{
    auto op = host.project.addOperation();
    auto mesh = boost::make_shared<component::TriMeshComponent>();
    plugin::ComponentList const none, ops{op, host.project.addOperation()}, mixed{op, mesh};
    EXPECT_FALSE(verifyPlayFilter(nullptr));
    EXPECT_FALSE(verifyPlayFilter(&none));
    EXPECT_TRUE(verifyPlayFilter(&ops));
    EXPECT_FALSE(verifyPlayFilter(&mixed));
}

TEST_F(VerifyCommandsTest, TolerancesComeFromTheUnitSystemsKeysWithTheirDefaults)
{
    using namespace util::optionKeys;
    struct Case {
        int units;
        bool stored;
        double tool, cut;
    } const cases[] = {{1, true, 0.2, 0.3}, {1, false, 0.1, 0.1}, {0, true, 0.002, 0.003}, {0, false, 0.005, 0.005}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "units " << c.units << (c.stored ? " stored" : " absent"));
        ScratchSettings fresh;
        util::Parameterized options;
        options.setParam(Units, c.units);
        // The other unit system's keys are never read.
        options.setParam(unitsParameterName(VerificationCutTolerance, 1 - c.units), 7.0);
        if (c.stored) {
            options.setParam(unitsParameterName(VerificationToolTolerance, c.units), c.tool);
            options.setParam(unitsParameterName(VerificationCutTolerance, c.units), c.cut);
        }
        fresh.writeOptions(options);
        double tool = 0, cut = 0;
        readVerifyTolerances(&tool, &cut);
        EXPECT_EQ(tool, c.tool);
        EXPECT_EQ(cut, c.cut);
    }
}

// --------------------------------------------------------------- editors

TEST_F(VerifyCommandsTest, TheRunsEditorPicksTogglesOnAMiddleClickAndStepsOnArrows)
{
    start(&verifyPlay);
    clearVerifyCommands();
    auto e = boost::dynamic_pointer_cast<MWSelectionEditor>(manager->getActiveEditor());
    ASSERT_TRUE(e);

    e->OnLButtonDown(0, wxPoint(120, 45));
    std::pair<int, boost::shared_ptr<void>> pick = takeVerifyCommand();
    ASSERT_EQ(pick.first, Pick);
    auto* point = static_cast<PickPoint*>(pick.second.get());
    ASSERT_TRUE(point);
    EXPECT_EQ(point->x, 120);
    EXPECT_EQ(point->y, 45);

    // A middle click plays; a second one pauses.
    e->OnMButtonDown(0, wxPoint(10, 10));
    e->OnMButtonUp(0, wxPoint(10, 10));
    EXPECT_EQ(pendingVerifyCommands(), std::vector<int>{Play});
    e->OnMButtonDown(0, wxPoint(10, 10));
    e->OnMButtonUp(0, wxPoint(10, 10));
    EXPECT_TRUE(isVerifyCommandPending(Pause));
    clearVerifyCommands();
    // A drag or a wheel between press and release turns the view instead.
    e->OnMButtonDown(0, wxPoint(10, 10));
    e->OnMouseMove(editor::mouseMButton, wxPoint(30, 10));
    e->OnMButtonUp(0, wxPoint(30, 10));
    e->OnMButtonDown(0, wxPoint(10, 10));
    e->OnMouseWheel(0, 120, wxPoint(10, 10));
    e->OnMButtonUp(0, wxPoint(10, 10));
    EXPECT_TRUE(pendingVerifyCommands().empty());

    struct Case {
        unsigned key;
        int posted;
    } const keys[] = {{0x25, StepBack}, {0x28, StepBack}, {0x26, StepForward}, {0x27, StepForward}, {0x41, -1}};
    for (Case const& k : keys) {
        e->OnKeyDown(k.key, 1, 0);
        EXPECT_EQ(pendingVerifyCommands(), k.posted < 0 ? std::vector<int>{} : std::vector<int>{k.posted}) << k.key;
        clearVerifyCommands();
    }
    // During fast forward the arrows do nothing; the middle click toggles
    // the fast forward.
    getMWVerifyState()->mode = kModeFastForward;
    e->OnKeyDown(0x25, 1, 0);
    e->OnKeyDown(0x27, 1, 0);
    EXPECT_TRUE(pendingVerifyCommands().empty());
    e->OnMButtonDown(0, wxPoint(10, 10));
    e->OnMButtonUp(0, wxPoint(10, 10));
    EXPECT_EQ(pendingVerifyCommands(), std::vector<int>{FastForward});
}

TEST_F(VerifyCommandsTest, DeleteFragmentPausesAPlayingRunAndASecondPressLeaves)
{
    start(&verifyPlay);
    host.shown.clear();
    disabled.clear();
    call(&verifyDeletePiece);
    EXPECT_TRUE(isVerifyCommandPending(Pause));
    ASSERT_TRUE(activeIs<editor::SelectFragmentEditor>());
    ASSERT_EQ(host.texts("status0").size(), 1u);
    EXPECT_EQ(host.texts("status0")[0], "Select a fragment to delete or press ESC to cancel");
    EXPECT_EQ(host.shown.back().colour, 0xFFFFu);
    // Everything is off but the Delete Fragment button.
    ASSERT_EQ(disabled.size(), 1u);
    EXPECT_TRUE(disabled[0].first.empty());

    int const enabledBefore = host.commandsEnabled;
    call(&verifyDeletePiece);
    EXPECT_TRUE(activeIs<MWSelectionEditor>());
    // Leaving gives the run's commands back, not the whole program's.
    EXPECT_EQ(host.commandsEnabled, enabledBefore + 1);
    ASSERT_EQ(disabled.size(), 2u);
    EXPECT_EQ(disabled[1].first, (std::set<int>{3, 256}));

    // Escape leaves too.
    call(&verifyDeletePiece);
    ASSERT_TRUE(activeIs<editor::SelectFragmentEditor>());
    EXPECT_TRUE(manager->getActiveEditor()->OnEscKey());
    EXPECT_TRUE(activeIs<MWSelectionEditor>());
}

// Two loose blocks side by side, and one over another along the ray: a
// click takes out the block it hits first, a click on the last block hides
// the stock, a miss changes nothing.
TEST_F(VerifyCommandsTest, AClickRemovesTheFragmentTheRayMeetsFirst)
{
    start(&verifyPlay);
    boost::shared_ptr<MWVerifyState> state = getMWVerifyState();
    // Window x is world x; the ray comes straight down at y 5.
    verifyWorkerHooks().projectPoint = [](PickPoint const& p, simkit::V3* origin, simkit::V3* direction) {
        *origin = simkit::V3(p.x, 5, 100);
        *direction = simkit::V3(0, 0, -1);
        return true;
    };
    topo::mesh::TriMesh3 blocks, upper;
    topo::mesh::makeBoxMesh(P3(0, 0, 0), P3(10, 10, 10), blocks);
    topo::mesh::makeBoxMesh(P3(20, 0, 0), P3(30, 10, 4), upper);
    topo::mesh::TriMesh3 lower;
    topo::mesh::makeBoxMesh(P3(20, 0, 6), P3(30, 10, 10), lower);
    for (topo::mesh::TriMesh3 const* m : {&upper, &lower}) {
        std::size_t const base = blocks.vertices.size();
        blocks.vertices.insert(blocks.vertices.end(), m->vertices.begin(), m->vertices.end());
        for (topo::mesh::TriMeshFacet f : m->faces) {
            for (std::int32_t& v : f.idx)
                v += static_cast<std::int32_t>(base);
            blocks.faces.push_back(f);
        }
    }
    state->installSimulation(std::make_unique<simkit::Simulation>(0.5, blocks));
    ASSERT_EQ(state->simulation->partCount(), 3);

    call(&verifyDeletePiece);
    auto fragments = boost::dynamic_pointer_cast<editor::SelectFragmentEditor>(manager->getActiveEditor());
    ASSERT_TRUE(fragments);
    // Over the stock the cursor says so; beside it, not.
    EXPECT_EQ(fragments->getComponentIdsAtPosition(wxPoint(25, 0), nullptr), 1);
    EXPECT_EQ(fragments->getComponentIdsAtPosition(wxPoint(50, 0), nullptr), 0);
    double const volume = state->simulation->volume();
    fragments->OnLButtonDown(0, wxPoint(50, 0));
    EXPECT_EQ(state->simulation->volume(), volume);

    // The ray at x 25 meets the block from z 6 to 10 before the one below.
    fragments->OnLButtonDown(0, wxPoint(25, 0));
    EXPECT_EQ(state->simulation->partCount(), 2);
    EXPECT_NEAR(state->simulation->volume(), volume - 10 * 10 * 4, 1e-6);
    EXPECT_TRUE(isVerifyCommandPending(RenderFrame));
    fragments->OnLButtonDown(0, wxPoint(5, 0));
    EXPECT_EQ(state->simulation->partCount(), 1);
    EXPECT_NEAR(state->simulation->volume(), 10 * 10 * 4, 1e-6);
    EXPECT_FALSE(state->simulation->stockHidden());
    // The editor stays for the next piece; the last one is hidden, not cut.
    EXPECT_TRUE(activeIs<editor::SelectFragmentEditor>());
    fragments->OnLButtonDown(0, wxPoint(25, 0));
    EXPECT_TRUE(state->simulation->stockHidden());
    EXPECT_EQ(fragments->getComponentIdsAtPosition(wxPoint(25, 0), nullptr), 0);

    // During fast forward nothing is picked.
    state->simulation->setStockHidden(false);
    state->mode = kModeFastForward;
    EXPECT_EQ(fragments->getComponentIdsAtPosition(wxPoint(25, 0), nullptr), 0);
    fragments->OnLButtonDown(0, wxPoint(25, 0));
    EXPECT_FALSE(state->simulation->stockHidden());
}

// The fragment editor removes on the UI thread: the worker cuts only under
// the render lock.
TEST_F(VerifyCommandsTest, TheWorkerCutsUnderTheRenderLock)
{
    boost::shared_ptr<MWVerifyState> state = host.runOf({rapid(0, 0, 10), linear(1, 0, 0)});
    int locked = 0, applied = 0;
    host.onApply = [&](int) {
        ++applied;
        if (!state->renderLock.try_lock())
            ++locked;
        else
            state->renderLock.unlock();
    };
    postVerifyCommand(BeginRun);
    postVerifyCommand(FastForward);
    runVerifyWorker();
    EXPECT_EQ(applied, 2);
    EXPECT_EQ(locked, 2);
}

// A fatal error hands the view back: the run's editors go.
TEST_F(VerifyCommandsTest, AFatalErrorTakesTheRunsEditorsOff)
{
    start(&verifyPlay);
    call(&verifyDeletePiece);
    ASSERT_EQ(manager->getNumberOfEditors(), 3u);
    endVerificationAfterFatalError();
    getUiThreadQueue().runAll();
    EXPECT_EQ(manager->getNumberOfEditors(), 1u);
    EXPECT_FALSE(verificationActive.load());
}

}  // namespace

namespace {

// A start command may follow as soon as the run shows inactive: by then
// the worker that handled Stop has done with the state and the queue, so
// the new run's set-up and commands stay.
TEST(VerifyStop, TheRunShowsInactiveOnlyOnceTheWorkerIsDoneWithIt)
{
    VerifyTestHost host;
    verifyWorkerHooks().idle = nullptr;
    for (int i = 0; i < 10; ++i) {
        boost::shared_ptr<MWVerifyState> state = host.runOf({rapid(0, 0, 10)});
        // A large simulation takes a while to go.
        state->installSimulation(std::make_unique<simkit::Simulation>(0.1, simkit_test::box(0, 0, 0, 40, 40, 10)));
        verificationActive = true;
        postVerifyCommand(BeginRun);
        boost::shared_ptr<std::thread> worker = startVerifyWorker();
        postVerifyCommand(Stop);
        while (verificationActive)
            std::this_thread::yield();
        // What the next start command does at once.
        state->operationIds = {7};
        postVerifyCommand(BeginFastForwardRun);
        worker.reset();
        EXPECT_EQ(state->operationIds, std::vector<component::ComponentId>{7});
        EXPECT_EQ(pendingVerifyCommands(), std::vector<int>{BeginFastForwardRun});
        clearVerifyCommands();
        state->reset();
    }
}

}  // namespace
