// The main window as a user first sees it, on a real display (CI runs these
// under xvfb-run): the frame filling the screen with its toolbars, status
// bar, left panel and the 3-D view's gradient (checked by the pixels on
// screen), the host exports acting on it, the thumbnail of a saved file,
// and work handed over from another thread. Skipped without a display.
#include "Client/CorvaneUniversalClientApp.h"
#include "Client/CorvaneUniversalClientView.h"
#include "Client/DynamicToolBar.h"
#include "Client/FrameCommands.h"
#include "Client/KrxStatusBar.h"
#include "Client/LeftPanel.h"
#include "Client/MainFrame.h"
#include "Client/RunnableQueue.h"
#include "Client/UIState.h"
#include "Client/tests/HostTestSupport.h"
#include "Client/tests/gui/GuiTestSupport.h"
#include "Common/Util/KeyValueStore.h"
#include "Component/CurveComponent.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "GL/GLFunctions.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <wx/odcombo.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/toplevel.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/thread.h>

#include <GL/gl.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

#include "Client/tests/gui/ScreenShot.h"

namespace {

using component::ComponentId;

// Base for the tests that look at the whole window. What the window shows follows later than the
// calls that change it, so these tests wait with pump or settle, or force an idle pass, before
// they check.
class MainWindowGuiTest : public GuiAppTest {
protected:
    void SetUp() override
    {
        startApp("corvane-window", m_pluginFolder);
        // An assertion or skip inside startApp leaves only that function, so control comes back
        // here with m_pFrame possibly still null.
        if (m_pFrame)
            ASSERT_NE(m_pFrame->getView(), nullptr);
    }
    void TearDown() override { stopApp(); }

    boost::shared_ptr<component::Project> project() { return m_pApp->getDocument().getProject(); }

    RecordingSink m_sink;
    // Read by SetUp, so a derived fixture fills it before calling the base. Left empty, the probe
    // plug-ins set by setUpFolder are used.
    std::string m_pluginFolder;
};

// Compares channel by channel with a tolerance of 14, so an expected red of 51 accepts 37 to 65.
// The point must lie inside the image.
bool near(wxImage const& image, int x, int y, int r, int g, int b)
{
    int const tolerance = 14;
    return std::abs(image.GetRed(x, y) - r) <= tolerance && std::abs(image.GetGreen(x, y) - g) <= tolerance &&
           std::abs(image.GetBlue(x, y) - b) <= tolerance;
}

// Formats the pixel for failure messages, for example "51,51,101".
std::string pixel(wxImage const& image, int x, int y)
{
    return std::to_string(image.GetRed(x, y)) + "," + std::to_string(image.GetGreen(x, y)) + "," +
           std::to_string(image.GetBlue(x, y));
}

}  // namespace

TEST_F(MainWindowGuiTest, StartsFillingTheScreenWithToolbarsStatusBarLeftPanelAndTheGradientView)
{
    EXPECT_TRUE(m_pFrame->IsShown());
    wxRect area = wxDisplay(m_pFrame).GetClientArea();
    // Gives the window manager time to apply the size before it is measured.
    settle(300);
    // Nine tenths leaves room for decorations: on an area 1280 wide the frame must measure at
    // least 1152.
    EXPECT_GE(m_pFrame->GetSize().x, area.width * 9 / 10);
    EXPECT_GE(m_pFrame->GetSize().y, area.height * 9 / 10);

    for (char const* name : {"MainToolBar", "ViewToolBar", "SelectionToolBar"}) {
        // GetPane returns an invalid pane for an unknown name, not a null pointer, hence IsOk
        // before anything else is read.
        wxAuiPaneInfo& pane = m_pFrame->getAuiManager().GetPane(name);
        ASSERT_TRUE(pane.IsOk()) << name;
        EXPECT_TRUE(pane.IsShown() && pane.IsToolbar()) << name;
        // The pane's flag tells what the layout intends; this tells whether the window and its
        // parents are really visible.
        EXPECT_TRUE(pane.window->IsShownOnScreen()) << name;
    }
    // A fresh profile is inch.
    EXPECT_EQ("Inch", m_pFrame->getKrxStatusBar()->getPaneText(KrxStatusBar::unitsPane));
    EXPECT_TRUE(m_pFrame->getLeftPanel()->IsShownOnScreen());
    EXPECT_GE(m_pFrame->getLeftPanel()->GetSize().x, 200);
    EXPECT_EQ("World", m_pFrame->getCoordinateSystemBox()->GetString(0).utf8_string());
    EXPECT_EQ(0, m_pFrame->getSnapModeBox()->GetSelection());
    EXPECT_EQ("Smart Snap", m_pFrame->getSnapModeBox()->GetString(0).utf8_string());
    EXPECT_FALSE(m_pFrame->getSnapModeBox()->IsEnabled());

    // The view renders at a tick once it was marked; then it rests.
    CCorvaneUniversalClientView* view = m_pFrame->getView();
    // Marks the view dirty first, so that the wait below ends on a fresh render and not on an old
    // clean state.
    view->invalidate();
    ASSERT_TRUE(pump([&] { return !view->isViewDirty(); }));
    // A cleared dirty flag means the view has drawn, but the screen can lag behind, and the next
    // line reads the screen.
    settle(200);
    wxImage image = grabWindow(view);
    ASSERT_TRUE(image.IsOk());
    int w = image.GetWidth(), h = image.GetHeight();
    ASSERT_GT(h, 100);
    // Dark blue-grey at the top, light grey-blue at the bottom.
    EXPECT_TRUE(near(image, w / 2, 1, 51, 51, 101)) << pixel(image, w / 2, 1);
    EXPECT_TRUE(near(image, w / 2, h - 2, 172, 172, 196)) << pixel(image, w / 2, h - 2);
    // Compares a quarter and three quarters of the way down, so two correct edges around a flat
    // middle would not pass.
    EXPECT_LT(image.GetRed(w / 2, h / 4), image.GetRed(w / 2, 3 * h / 4));
    EXPECT_TRUE(m_sink.m_messages.empty());
}

TEST_F(MainWindowGuiTest, HostExportsActOnTheWindow)
{
    // Commands the disabled set governs go grey; the left panel with them.
    disableKRXToolbars(nullptr, nullptr, false);
    disableKRXMenu();
    // The frame's own record of disabled commands is checked first, then what follows from it in
    // the menu bar, the panel and the toolbar.
    EXPECT_TRUE(m_pFrame->m_disabledCommands.count(client::commandId::fileNew));
    EXPECT_FALSE(m_pFrame->GetMenuBar()->IsEnabledTop(0));
    EXPECT_FALSE(m_pFrame->getLeftPanel()->getNotebook()->IsEnabled());
    // Toolbars update their buttons when idle.
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(m_pFrame->getMainToolBar()->GetToolEnabled(CMainFrame::toWxId(client::commandId::fileNew)));
    EXPECT_FALSE(m_pFrame->getCoordinateSystemBox()->IsEnabled());
    enableKRXToolbars(false);
    enableKRXMenu();
    // Enabling also reaches the buttons at an idle pass, so one is needed again before they are
    // read.
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(m_pFrame->getMainToolBar()->GetToolEnabled(CMainFrame::toWxId(client::commandId::fileNew)));
    EXPECT_TRUE(m_pFrame->GetMenuBar()->IsEnabledTop(0));
    EXPECT_TRUE(m_pFrame->getCoordinateSystemBox()->IsEnabled());

    getProfileSettings()->setMetric(true);
    // The units text is checked after this call, which brings the pane in line with the changed
    // profile.
    updateKRXStatusBar();
    EXPECT_EQ("MM", m_pFrame->getKrxStatusBar()->getPaneText(KrxStatusBar::unitsPane));
    getProfileSettings()->setMetric(false);

    // Pages: the first alone can be disabled; activation enables all.
    struct Page : plugin::LeftPanelPage {
        explicit Page(std::string title) : m_title(std::move(title)) {}
        std::string getTitle() const override { return m_title; }
        // The panel is created as a child of parent, which destroys it, so the page keeps no
        // pointer.
        wxWindow* createWindow(wxWindow* parent) override { return new wxPanel(parent); }
        std::string m_title;
    };
    addPageToLeftPanel(boost::make_shared<Page>("Layers"));
    addPageToLeftPanel(boost::make_shared<Page>("Operations"));
    wxNotebook* notebook = m_pFrame->getLeftPanel()->getNotebook();
    ASSERT_EQ(2u, notebook->GetPageCount());
    EXPECT_EQ("Operations", notebook->GetPageText(1).utf8_string());
    // The application's switch, which the document's Delete follows too.
    UIState& state = *m_pApp->getUIState();
    EXPECT_TRUE(m_pApp->getDocument().OnUpdateDelete().enabled);
    // With true as the last argument the first page goes grey while the notebook stays usable,
    // unlike disableKRXMenu above, which disabled the whole notebook.
    state.disableCommands(nullptr, nullptr, true);
    EXPECT_FALSE(m_pApp->getDocument().OnUpdateDelete().enabled);
    // The document answers at once, but the page follows while events are processed, so it has to
    // be waited for.
    ASSERT_TRUE(pump([&] { return !notebook->GetPage(0)->IsEnabled(); }));
    EXPECT_TRUE(notebook->IsEnabled());
    EXPECT_TRUE(notebook->GetPage(1)->IsEnabled());
    state.enableCommands(true);
    ASSERT_TRUE(pump([&] { return notebook->GetPage(0)->IsEnabled(); }));
    activatePageOnLeftPanel(1);
    EXPECT_EQ(1, notebook->GetSelection());
    // An identifier with no toolbar gives a null pointer.
    EXPECT_EQ(nullptr, getCustomToolBar(12345));
}

TEST_F(MainWindowGuiTest, ADoubleClickOnTheUnitsPaneOpensTheOptions)
{
    KrxStatusBar* status = m_pFrame->getKrxStatusBar();
    // The status bar needs its final layout, because the clicks are aimed at the rectangles of its
    // fields.
    settle(100);
    // Sends a double-click at the middle of the given pane straight to the status bar, without
    // moving the real pointer. The assertion inside leaves just the lambda, not the test.
    auto doubleClick = [&](int pane) {
        wxRect rect;
        ASSERT_TRUE(status->GetFieldRect(pane, rect));
        wxMouseEvent event(wxEVT_LEFT_DCLICK);
        event.SetPosition(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
        event.SetEventObject(status);
        status->GetEventHandler()->ProcessEvent(event);
    };
    // The first pane is the negative case: a double-click there must do nothing.
    doubleClick(0);
    EXPECT_TRUE(m_sink.m_messages.empty());
    // The options are the core plug-in's; the probes' folder has none, so
    // the call is reported rather than lost.
    doubleClick(KrxStatusBar::unitsPane);
    ASSERT_EQ(1u, m_sink.m_messages.size());
    // The message has to name the plug-in that could not be called.
    EXPECT_NE(std::string::npos, m_sink.m_messages[0].m_text.find("\"KRXCore.dll\"")) << m_sink.m_messages[0].m_text;
    // While an editor holds the commands back, nothing opens.
    m_sink.m_messages.clear();
    m_pApp->getUIState()->disableCommands(nullptr, nullptr, false);
    doubleClick(KrxStatusBar::unitsPane);
    EXPECT_TRUE(m_sink.m_messages.empty());
    // Lifts the block again with the same flag, so the window is not closed with its commands
    // still disabled.
    m_pApp->getUIState()->enableCommands(false);
    settle(50);
}

TEST_F(MainWindowGuiTest, AViewIsMadeWithTheAntialiasingSamplesOfTheOptions)
{
    boost::shared_ptr<ProfileSettings> settings = getProfileSettings();
    ASSERT_TRUE(settings);
    util::Parameterized options;
    // Reads the stored options before changing one of them, so that writing the set back keeps the
    // others.
    settings->readParams("Options", options);
    options.setParam("Antialiasing", 4);
    ASSERT_TRUE(settings->writeParams("Options", options));
    // What this display offers for 4 samples (0 when it has none).
    int const offered = glx::glCanvasSamples(4, true);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "samples", wxDefaultPosition, wxSize(300, 200));
    // The main window's view was made before the option changed, so a second view in its own frame
    // is needed to pick it up.
    auto* view = new CCorvaneUniversalClientView(frame, m_pApp->getDocument());
    frame->Show();
    // The GL context can be made current only once the view's window is on screen.
    ASSERT_TRUE(pump([&] { return view->IsShownOnScreen(); }));
    // GL leaves the variable alone when the query fails; -1 keeps that apart from a true 0.
    int samples = -1;
    {
        // Makes the view's context current for the query. The inner block ends the lock before the
        // frame is destroyed.
        GLContextLock lock(*view);
        ASSERT_TRUE(lock.isCurrent());
        glGetIntegerv(GL_SAMPLES, &samples);
    }
    EXPECT_EQ(offered, samples);
    frame->Destroy();
    // Destroy on a top-level window is deferred, so events must run for the view to go while the
    // document it refers to still exists.
    settle(100);
}

TEST_F(MainWindowGuiTest, RunnablesFromAWorkerRunInOrderOnTheUIThread)
{
    // Guards order and allOnUiThread, which the runnables write and the wait below reads.
    std::mutex lock;
    std::vector<int> order;
    bool allOnUiThread = true;
    struct Step : KrxRunnable {
        // Keeps references to the test's local variables, so the runnables must have run before
        // the test returns; the asserted wait below sees to that.
        Step(int n, std::mutex& l, std::vector<int>& o, bool& main) : m_n(n), m_lock(l), m_order(o), m_main(main) {}
        void run() override
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Once false it stays false, so one run on a wrong thread is not hidden by later
            // correct ones.
            m_main = m_main && wxThread::IsMain();
            m_order.push_back(m_n);
        }
        int m_n;
        std::mutex& m_lock;
        std::vector<int>& m_order;
        bool& m_main;
    };
    std::thread worker([&] {
        for (int n = 1; n <= 3; ++n)
            runOnUIThread(boost::make_shared<Step>(n, lock, order, allOnUiThread));
    });
    // Joined before events are pumped: the UI thread is blocked here, so a runOnUIThread that
    // waited for its runnable would deadlock. Up to this point the three runnables are merely
    // queued.
    worker.join();
    ASSERT_TRUE(pump([&] {
        std::lock_guard<std::mutex> guard(lock);
        return order.size() == 3;
    }));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), order);
    EXPECT_TRUE(allOnUiThread);

    // A render period set from a worker reaches the UI thread's timer.
    CCorvaneUniversalClientView* view = m_pFrame->getView();
    std::thread other([&] { view->setRenderFrequency(20); });
    other.join();
    // The value is taken over on the UI thread, so it is not expected to have changed as soon as
    // the worker ends.
    ASSERT_TRUE(pump([&] { return view->getRenderFrequency() == 20; }));
    // A render callback replaces the own render at the next dirty tick,
    // on the UI thread.
    struct Callback : KRXRenderCallBack {
        int render() override
        {
            // Noted before the count goes up, so a count above zero means this has been set.
            m_onUi = wxThread::IsMain();
            return ++m_calls;
        }
        int m_calls = 0;
        bool m_onUi = false;
    };
    auto callback = boost::make_shared<Callback>();
    view->setRenderCallback(callback);
    view->invalidate();
    ASSERT_TRUE(pump([&] { return callback->m_calls > 0; }));
    EXPECT_TRUE(callback->m_onUi);
    // An empty pointer gives the view its own rendering back, and the next line restores the
    // period that the worker changed.
    view->setRenderCallback(boost::shared_ptr<KRXRenderCallBack>());
    view->setRenderFrequency(CCorvaneUniversalClientView::defaultRenderPeriod);
}

TEST_F(MainWindowGuiTest, SavedFileCarriesTheViewsThumbnailAndKeepsTheSelection)
{
    project()->beginTransaction("Add Curve");
    auto curve = boost::make_shared<component::CurveComponent>();
    ComponentId id = project()->addComponent(curve);
    curve->buildModelGNode();
    project()->endTransaction(true);
    // Sets up the selection whose survival is checked after the save.
    component::selectComponent(project(), id);
    settle(100);

    std::string path = (m_dir / "thumb.krxc").string();
    std::string error;
    ASSERT_TRUE(m_pApp->getDocument().saveDocument(path, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The pixel block takes 256 * 256 * 3 = 196608 bytes after the first 8, so it ends at 196616.
    // More than that is required because the byte at this index is read below.
    ASSERT_GT(bytes.size(), 196616u);
    // The explicit length of 8 is needed because the text contains zero bytes, and the constructor
    // without a length would stop at the first one.
    EXPECT_EQ(std::string("\x02\x00\x00\x00\x00\x01\x00\x00", 8), bytes.substr(0, 8));
    // Bottom row first: the light bottom of the gradient leads, the dark
    // top ends the block.
    auto at = [&](int row, int column, int channel) {
        // Three bytes a pixel, 256 pixels a row, after the first 8 bytes: row 255, column 128,
        // channel 2 is at 8 + (65280 + 128) * 3 + 2 = 196234. Without the unsigned cast a value
        // such as 196 could come out negative.
        return int(static_cast<unsigned char>(bytes[8 + (std::size_t(row) * 256 + column) * 3 + channel]));
    };
    EXPECT_GT(at(0, 128, 0), at(255, 128, 0) + 60);
    // The same blues as the gradient seen on screen, 196 at the bottom and 101 at the top, with
    // the same tolerance of 14.
    EXPECT_NEAR(196, at(0, 128, 2), 14);
    EXPECT_NEAR(101, at(255, 128, 2), 14);
    // The first byte after the pixel block, which shows that the block has exactly the expected
    // length.
    EXPECT_EQ(0x7F, static_cast<unsigned char>(bytes[196616]));

    std::vector<ComponentId> selected;
    component::getSelectedComponents(project(), &selected);
    // Saving draws the view for the thumbnail; the user's selection has to be the same afterwards.
    EXPECT_EQ(std::vector<ComponentId>{id}, selected);

    // The file manager's thumbnailer shows the same view, upright.
    std::string png = (m_dir / "thumb.png").string();
    std::string command = std::string(CORVANE_BIN_DIR) + "/corvane-thumbnailer -s 128 " + path + " " + png;
    // Runs the thumbnailer as a separate program and waits for it, so the picture is complete when
    // it is loaded below.
    ASSERT_EQ(0, std::system(command.c_str()));
    // The handler is needed to load a PNG; wxWidgets takes ownership of it, and the check avoids
    // adding a second one.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxImage picture(png, wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(picture.IsOk());
    EXPECT_EQ(256, picture.GetWidth());
    // Row 0 of a wxImage is the top, while row 0 of the saved block is the bottom, so the dark
    // blue is expected here first.
    EXPECT_NEAR(101, picture.GetBlue(128, 0), 14);
    EXPECT_NEAR(196, picture.GetBlue(128, 255), 14);
}

TEST_F(MainWindowGuiTest, ToolbarLayoutIsKeptUnderTheWorkspaceKeyAndResetAllForgetsIt)
{
    std::string values = ProfileSettings::getUserRegistryPath(ProfileSettings::getDefaultRoots());
    std::string key = "Workspace/KRX_V08/ToolBars";
    m_pFrame->saveToolBarState();
    // A new store is opened on the file, so this reads what the frame saved and not a copy held by
    // the test.
    std::string state = util::KeyValueStore(values).getString(key, "");
    // The first line is a tag that loading compares; the layout text follows it.
    EXPECT_EQ(0u, state.find("KRX_TOOLBAR_V08_1\n"));
    EXPECT_NE(std::string::npos, state.find("SelectionToolBar"));
    EXPECT_TRUE(m_pFrame->loadToolBarState());

    // Another version's layout is not applied.
    util::KeyValueStore store(values);
    // Replaces the first line and keeps the rest as saved, so the tag alone can be the reason for
    // the refusal.
    store.setString(key, "KRX_TOOLBAR_V07\n" + state.substr(state.find('\n') + 1));
    // The frame reads the file, so the changed value has to be written out before it loads.
    store.flush();
    EXPECT_FALSE(m_pFrame->loadToolBarState());

    // A plug-in's helper keeps values of its own around the layout.
    struct StateHelper : plugin::RegisterToolBarHelper {
        void serializeBegin(plugin::DynamicToolBar*, plugin::ToolBarStateArchive& archive) override
        {
            // The same two methods serve loading and storing, and isLoading tells which. The calls
            // are noted so that their order can be compared at the end.
            m_calls.push_back(archive.isLoading() ? "load begin" : "store begin");
            if (!archive.isLoading())
                archive.setValue("slider", "7");
        }
        void serializeEnd(plugin::DynamicToolBar*, plugin::ToolBarStateArchive& archive) override
        {
            m_calls.push_back(archive.isLoading() ? "load end" : "store end");
            // Without a stored value m_slider stays empty, which is what the first check after
            // setting up the toolbar expects.
            if (archive.isLoading())
                archive.getValue("slider", &m_slider);
        }
        std::vector<std::string> m_calls;
        std::string m_slider;
    };
    auto helper = boost::make_shared<StateHelper>();
    ASSERT_TRUE(m_pFrame->createToolBar(700, helper));
    plugin::ToolBarSetUp setUp;
    setUp.m_toolBarId = 700;
    setUp.m_pHelper = helper;
    // Setting up the toolbar already loads its state once, before anything was saved for it. That
    // accounts for the first "load begin" and "load end" in the list below.
    m_pFrame->setUpToolBars({setUp});
    EXPECT_EQ("", helper->m_slider);
    m_pFrame->saveToolBarState();
    EXPECT_TRUE(m_pFrame->loadToolBarState());
    // The 7 written in serializeBegin while storing is read back in serializeEnd while loading, so
    // it has passed through the saved layout.
    EXPECT_EQ("7", helper->m_slider);
    EXPECT_EQ((std::vector<std::string>{"load begin", "load end", "store begin", "store end", "load begin",
                                        "load end"}),
              helper->m_calls);

    // Hides a toolbar so that the reset has something visible to undo; Update applies the change
    // to the layout.
    m_pFrame->getAuiManager().GetPane("ViewToolBar").Hide();
    m_pFrame->getAuiManager().Update();
    m_pFrame->OnResetToolbars();
    // Opened after the reset, because the store above was read before it and may still hold the
    // old layout.
    util::KeyValueStore after(values);
    EXPECT_FALSE(after.hasKey(key));
    // The reset removes the layout value and leaves the workspace entry it sits under.
    EXPECT_TRUE(after.hasKey("Workspace/KRX_V08"));
    EXPECT_TRUE(m_pFrame->getAuiManager().GetPane("ViewToolBar").IsShown());
}

namespace {

// With the host's test plug-ins, which add menus and toolbars.
class PluginWindowGuiTest : public MainWindowGuiTest {
protected:
    // The folder has to be set before the base runs, since that starts the application and loads
    // the plug-ins.
    void SetUp() override
    {
        m_pluginFolder = CORVANE_TEST_PLUGIN_DIR;
        MainWindowGuiTest::SetUp();
    }
};

}  // namespace

TEST_F(PluginWindowGuiTest, PluginMenusFollowViewAndToolbarsReadInIdOrder)
{
    wxMenuBar* bar = m_pFrame->GetMenuBar();
    std::vector<std::string> menus;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        menus.push_back(bar->GetMenuLabelText(i).utf8_string());
    ASSERT_GE(menus.size(), 5u);
    // The first three and the last menu are fixed, which puts the plug-ins' menus between View and
    // Help.
    EXPECT_EQ((std::vector<std::string>{"File", "Edit", "View"}),
              std::vector<std::string>(menus.begin(), menus.begin() + 3));
    EXPECT_EQ("Help", menus.back());

    // Every plug-in toolbar is a pane with its buttons and tooltips; the one
    // whose helper asked for it is hidden, the other stands in the row below
    // the frame's own toolbars.
    plugin::PluginManager const& host = m_pApp->getPluginManager();
    ASSERT_EQ(2u, host.getToolBars().size());
    int visibleId = 0;
    for (auto const& entry : host.getToolBars()) {
        plugin::DynamicToolBar* toolBar = getCustomToolBar(entry.first);
        ASSERT_NE(nullptr, toolBar);
        // A toolbar's window identifier is its own number moved by a fixed offset, so the two must
        // not be mixed up when looking one up.
        EXPECT_EQ(entry.first + CMainFrame::pluginToolBarWindowOffset, toolBar->GetId());
        bool visible = entry.second.m_pHelper->m_visible;
        EXPECT_EQ(visible, m_pFrame->getAuiManager().GetPane(toolBar).IsShown()) << entry.first;
        // Stops the test when the numbers differ, because the loop below looks up a tool for the
        // listed buttons and uses it unchecked.
        ASSERT_EQ(entry.second.m_buttons.size(), std::size_t(toolBar->GetToolCount()));
        for (int id : entry.second.m_buttons)
            if (!host.getToolTip(id).empty())
                EXPECT_EQ(host.getToolTip(id), toolBar->FindTool(id)->GetShortHelp().utf8_string());
        if (visible)
            visibleId = entry.first;
    }
    // Fails when no visible toolbar was found, as the rest of the test needs one.
    ASSERT_NE(0, visibleId);
    plugin::DynamicToolBar* first = getCustomToolBar(visibleId);
    // The second button has its export but no update export of its own (the
    // last one's export is missing, so it stays grey whatever the gating).
    ASSERT_GE(host.findToolBar(visibleId)->m_buttons.size(), 3u);
    // Index 1 is the second button; the assertion above makes sure that the list reaches that far.
    int const button = host.findToolBar(visibleId)->m_buttons[1];
    // Screen coordinates grow downwards, so a larger y means a lower row.
    EXPECT_GT(first->GetScreenPosition().y, m_pFrame->getSelectionToolBar()->GetScreenPosition().y);

    // Gating one plug-in toolbar greys its buttons when idle.
    disableCustomToolbar(visibleId);
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(first->GetToolEnabled(button));
    enableCustomToolbar(visibleId);
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(first->GetToolEnabled(button));
}

TEST_F(MainWindowGuiTest, HelpDocumentsOpenBesideTheProgramAndOnlyTheUIThreadDraws)
{
    std::vector<std::vector<std::string>> opened;
    // Notes the command line in place of starting a program, and returns true as if the document
    // had opened.
    CMainFrame::setDocumentOpener([&](std::vector<std::string> const& argv) {
        opened.push_back(argv);
        return true;
    });
    auto command = [&](int id) {
        wxCommandEvent event(wxEVT_MENU, CMainFrame::toWxId(id));
        m_pFrame->GetEventHandler()->ProcessEvent(event);
    };
    // The test program's folder has no guide: the user is told.
    command(client::commandId::helpTrainingGuide);
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(1u, m_sink.m_messages.size());
    EXPECT_EQ("Unable to display PDF help file", m_sink.m_messages[0].m_text);
    std::error_code error;
    // The folder of the running test program. The files put here lie outside the scratch folder,
    // so the test has to remove them itself.
    std::filesystem::path const folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    std::filesystem::path const reference = folder / client::referenceGuideDocument;
    command(client::commandId::helpReferenceGuide);
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(2u, m_sink.m_messages.size());
    // This message carries the full path of the missing guide, unlike the fixed text for the
    // training guide.
    EXPECT_EQ(client::missingGuideText(reference.string()), m_sink.m_messages[1].m_text);

    std::filesystem::path guide = folder / "Whats_NEW.pdf";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the command looks for it.
    std::ofstream(guide) << "%PDF-1.4\n";
    command(client::commandId::helpWhatsNew);
    // Removed before the assertions, so that a failing one does not leave the file in the build
    // folder.
    std::filesystem::remove(guide, error);
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ((std::vector<std::string>{"xdg-open", guide.string()}), opened[0]);
    // The program's own guide, as the build puts it beside the program.
    std::filesystem::copy_file(std::filesystem::path(CORVANE_BIN_DIR) / client::referenceGuideDocument, reference,
                               std::filesystem::copy_options::overwrite_existing);
    command(client::commandId::helpReferenceGuide);
    std::filesystem::remove(reference, error);
    ASSERT_EQ(2u, opened.size());
    EXPECT_EQ((std::vector<std::string>{"xdg-open", reference.string()}), opened[1]);
    // Still the two earlier messages: opening a document successfully says nothing to the user.
    EXPECT_EQ(2u, m_sink.m_messages.size());
    // An empty opener brings the real one back for the next part, and drops the lambda that refers
    // to the local list.
    CMainFrame::setDocumentOpener(CMainFrame::DocumentOpener());

    // The real opener, here one that finds no program for the file: its
    // failure is told, not lost.
    std::filesystem::path const bin = m_dir / "bin";
    std::filesystem::create_directories(bin);
    // A script named xdg-open that fails with status 3. It becomes executable on the next line and
    // is found first because its folder is put at the front of PATH.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 3\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    // Copied into a string, because the pointer from getenv may no longer hold after setenv
    // changes the variable. The copy also serves to restore it.
    std::string const path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    std::filesystem::copy_file(std::filesystem::path(CORVANE_BIN_DIR) / client::referenceGuideDocument, reference,
                               std::filesystem::copy_options::overwrite_existing);
    command(client::commandId::helpReferenceGuide);
    ::setenv("PATH", path.c_str(), 1);
    // The opener runs beside the program, so its exit status arrives later and the message has to
    // be waited for.
    EXPECT_TRUE(pump([&] { return m_sink.m_messages.size() == 3u; }));
    std::filesystem::remove(reference, error);
    ASSERT_EQ(3u, m_sink.m_messages.size());
    // The status 3 of the script must appear in the text, which shows that it was passed on.
    EXPECT_EQ(client::openerFailedText(reference.string(), 3), m_sink.m_messages[2].m_text);

    // Another thread gets the lock but never the context.
    CCorvaneUniversalClientView* view = m_pFrame->getView();
    // Starts as true, so the check below fails unless the worker really ran and was refused the
    // context.
    bool workerCurrent = true;
    std::thread worker([&] {
        GLContextLock lock(*view);
        workerCurrent = lock.isCurrent();
    });
    // The worker's lock is gone after this, so the lock taken below on the UI thread does not
    // compete with it.
    worker.join();
    EXPECT_FALSE(workerCurrent);
    GLContextLock lock(*view);
    EXPECT_TRUE(lock.isCurrent());
}

TEST_F(PluginWindowGuiTest, APluginItemsHelpShowsInThePromptPaneWhileItsMenuIsOpen)
{
    KrxStatusBar* status = m_pFrame->getKrxStatusBar();
    status->setPaneText(0, "Select a face");
    int id = 0;
    // Looks for a command whose help has more than one line, which is needed to see that the text
    // is cut; the last one found is used.
    for (auto const& command : m_pApp->getPluginManager().getCommands())
        if (command.second.m_helpText.find('\n') != std::string::npos)
            id = command.first;
    ASSERT_NE(0, id);
    std::string help = m_pApp->getPluginManager().getHelpText(id);
    wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, CMainFrame::toWxId(id));
    m_pFrame->GetEventHandler()->ProcessEvent(highlight);
    // Only the part before the line break may show: "Makes a pocket\nPocket" would give "Makes a
    // pocket".
    EXPECT_EQ(help.substr(0, help.find('\n')), status->getPaneText(0));
    wxMenuEvent close(wxEVT_MENU_CLOSE);
    m_pFrame->GetEventHandler()->ProcessEvent(close);
    // Closing the menu puts back the prompt that was there before, so an editor's request to the
    // user is not lost.
    EXPECT_EQ("Select a face", status->getPaneText(0));
}

namespace {

// The program with its real plug-ins, as a user meets it after importing
// a drawing.
class ProgramWindowGuiTest : public MainWindowGuiTest {
protected:
    void SetUp() override
    {
        m_pluginFolder = CORVANE_BIN_DIR "/Plugins";
        MainWindowGuiTest::SetUp();
        if (m_pFrame)
            m_pFrame->Show(true);
    }
    void command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, CMainFrame::toWxId(id));
        m_pFrame->GetEventHandler()->ProcessEvent(event);
    }
    // The bound command whose help starts with help; 0 when none is.
    int commandWithHelp(std::string const& help)
    {
        // Searching backwards from position 0 can match only at the start, which makes this a test
        // for a prefix.
        for (auto const& entry : m_pApp->getPluginManager().getCommands())
            if (entry.second.m_helpText.rfind(help, 0) == 0)
                return entry.first;
        return 0;
    }
    bool enabled(int id)
    {
        // Asks the frame as wxWidgets does before it shows a control. The event starts out
        // disabled, so a command that no handler answers counts as off.
        wxUpdateUIEvent event(CMainFrame::toWxId(id));
        event.SetEventObject(m_pFrame);
        m_pFrame->GetEventHandler()->ProcessEvent(event);
        return event.GetEnabled();
    }
    // Finds a visible top-level window by its exact title; hidden ones are passed over. Null when
    // there is none, which lets a caller poll until the window appears.
    wxWindow* topLevelTitled(wxString const& title)
    {
        for (wxWindow* window : wxTopLevelWindows)
            if (window->IsShown() && window->GetLabel() == title)
                return window;
        return nullptr;
    }
};

}  // namespace

TEST_F(ProgramWindowGuiTest, AfterAnImportTheToolpathCommandsAreOnAndTheUnitsOpenTheOptions)
{
    CMainFrame::setFileDialogRunner([](wxFileDialog& dialog, wxString* path) {
        // The wildcard lists descriptions and patterns in turn, so the pattern at i + 1 belongs to
        // filter i / 2: a DXF pattern at position 5 is found with i = 4 and selects filter 2.
        wxArrayString parts = wxSplit(dialog.GetWildcard(), '|');
        for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
            if (parts[i + 1].Lower().Contains("*.dxf"))
                dialog.SetFilterIndex(int(i / 2));
        *path = CORVANE_SOURCE_DIR "/samples/pocket2x.dxf";
        return true;
    });
    command(client::commandId::fileOpen);
    settle(300);
    ASSERT_GT(project()->getNumComponents(), 5);
    // Nothing is selected in the Operations tree, which leaves no group
    // active: the toolpath commands still take the drawing's group.
    project()->setActiveGeomGroupId(-1);
    for (char const* help : {"Create a Corvane 2-Axis", "Create a Corvane 3-Axis", "Create a Corvane 5-Axis"}) {
        int const id = commandWithHelp(help);
        ASSERT_NE(0, id) << help;
        EXPECT_TRUE(enabled(id)) << help;
    }
    wxTheApp->ProcessIdle();
    command(client::commandId::viewZoom);
    settle(300);
    // A display at scale 2 gets its own file name, so runs at both scales do not overwrite each
    // other's pictures.
    saveScreenshot(std::string("program-after-import") + (m_pFrame->GetContentScaleFactor() == 2.0 ? "-scale2" : ""));
    command(client::commandId::viewZoom);

    // The units pane's double-click opens the options on their first page,
    // where the units are.
    KrxStatusBar* status = m_pFrame->getKrxStatusBar();
    wxRect rect;
    ASSERT_TRUE(status->GetFieldRect(KrxStatusBar::unitsPane, rect));
    wxMouseEvent click(wxEVT_LEFT_DCLICK);
    click.SetPosition(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
    click.SetEventObject(status);
    status->GetEventHandler()->ProcessEvent(click);
    wxWindow* options = nullptr;
    // The condition also stores the window it finds, for closing below. It can be reached only
    // because the double-click's handler returns while the options are still open.
    EXPECT_TRUE(pump([&] { return (options = topLevelTitled("Set Corvane Quarix options")) != nullptr; }));
    settle(200);
    // Controls take their enabled state in an idle pass; the wait after it lets them be redrawn
    // before the picture is taken.
    wxTheApp->ProcessIdle();
    settle(300);
    saveScreenshot(std::string("program-units-options") + (m_pFrame->GetContentScaleFactor() == 2.0 ? "-scale2" : ""));
    if (options)
        options->Close(true);
    settle(100);
    EXPECT_TRUE(m_sink.m_messages.empty()) << (m_sink.m_messages.empty() ? "" : m_sink.m_messages[0].m_text);
}

// Every button of the frame's and the shipped plug-ins' toolbars shows its
// command's icon, drawn for the screen's scale; menu commands show theirs;
// the window carries the program's icon.
TEST_F(ProgramWindowGuiTest, ToolbarButtonsAndMenuCommandsShowTheirIcons)
{
    double const scale = m_pFrame->GetContentScaleFactor();
    // Adding 0.5 rounds to the nearest pixel, so a size of 15 at scale 1.5, which is 22.5, would
    // give 23.
    int const pixels = int(plugin::DynamicToolBar::buttonImageSize * scale + 0.5);
    std::vector<plugin::DynamicToolBar*> bars = {m_pFrame->getMainToolBar(), m_pFrame->getViewToolBar(),
                                                 m_pFrame->getSelectionToolBar()};
    plugin::PluginManager const& host = m_pApp->getPluginManager();
    ASSERT_GE(host.getToolBars().size(), 2u);
    for (auto const& entry : host.getToolBars())
        bars.push_back(getCustomToolBar(entry.first));
    int buttons = 0;
    for (plugin::DynamicToolBar* bar : bars) {
        ASSERT_NE(nullptr, bar);
        for (int i = 0; i < int(bar->GetToolCount()); ++i) {
            wxAuiToolBarItem* tool = bar->FindToolByIndex(i);
            // Separators, labels and embedded controls have no command icon, so they are neither
            // checked nor counted.
            if (tool->GetKind() != wxITEM_NORMAL && tool->GetKind() != wxITEM_CHECK)
                continue;
            ++buttons;
            std::string const tip = tool->GetShortHelp().utf8_string();
            EXPECT_FALSE(tip.empty()) << tool->GetId();
            EXPECT_FALSE(bar->showsLabel(tool->GetId())) << tip;
            // Asks for the bitmap at this toolbar's scale, which is why its size is compared with
            // the scaled number of pixels.
            wxBitmap shown = tool->GetBitmapFor(bar);
            ASSERT_TRUE(shown.IsOk()) << tip;
            EXPECT_EQ(wxSize(pixels, pixels), shown.GetSize()) << tip;
            EXPECT_TRUE(tool->GetDisabledBitmapFor(bar).IsOk()) << tip;
        }
    }
    // A lower bound on the count, so the loop cannot pass by finding few buttons or none.
    EXPECT_GE(buttons, 28);

    // Face selection swaps the selection button's picture, not for a label.
    m_pFrame->getView()->setSnapType(client::snapFaces);
    int const selection = CMainFrame::toWxId(client::commandId::selectionModeButton);
    EXPECT_EQ("Face Selection", m_pFrame->getSelectionToolBar()->FindTool(selection)->GetShortHelp());
    EXPECT_FALSE(m_pFrame->getSelectionToolBar()->showsLabel(selection));
    // Back to no snap type, so the picture at the end shows the button's usual state.
    m_pFrame->getView()->setSnapType(0);

    wxMenuBar* menus = m_pFrame->GetMenuBar();
    wxMenuItem* open = menus->FindItem(CMainFrame::toWxId(client::commandId::fileOpen));
    ASSERT_NE(nullptr, open);
    EXPECT_TRUE(open->GetBitmapBundle().IsOk());
    // Looked up by its texts, since a plug-in's command has no constant here; the result is
    // already a wxWidgets identifier and needs no toWxId.
    int const twoAxis = menus->FindMenuItem("Toolpaths", "Corvane 2-Axis");
    ASSERT_NE(wxNOT_FOUND, twoAxis);
    EXPECT_TRUE(menus->FindItem(twoAxis)->GetBitmapBundle().IsOk());
    // Check items keep their check mark.
    EXPECT_FALSE(menus->FindItem(CMainFrame::toWxId(client::commandId::viewWireframe))->GetBitmapBundle().IsOk());

    EXPECT_GE(m_pFrame->GetIcons().GetIconCount(), 7u);
    EXPECT_TRUE(m_pFrame->GetIcons().GetIcon(48).IsOk());

    settle(300);
    saveScreenshot(std::string("program-icons") + (scale == 2.0 ? "-scale2" : ""));
}
