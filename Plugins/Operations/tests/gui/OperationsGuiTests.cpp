// The operation property sheets on a display (CI runs these under
// xvfb-run); skipped without one. Each sheet opens for a new operation from
// its create command, every page shows something, and OK regenerates. With
// CORVANE_SHOT_DIR set the pages are also saved as images to look at.
#include "Client/tests/gui/WxTestEnvironment.h"
#include "Client/Editor.h"
#include "Component/ComponentFilter.h"
#include "Component/PluginCall.h"
#include "Component/ProfileSettings.h"
#include "Component/TriMeshComponent.h"
#include "Exchange/CorvaneDrillHoles.h"
#include "Exchange/ToolpathRecords.h"
#include "Platform/Engines/tests/MeshFixtures.h"
#include "Plugins/Operations/Corvane3xOperation.h"
#include "Plugins/Operations/Corvane5xOperation.h"
#include "Plugins/Operations/OperationCommands.h"
#include "Plugins/Operations/OperationServices.h"
#include "Plugins/Operations/Sheets/CutControlPageModel.h"
#include "Plugins/Operations/Sheets/PickHooks.h"
#include "Plugins/Operations/Sheets/ToolPageModel.h"
#include "Plugins/Operations/Sheets/ViewPickers.h"
#include "Plugins/Operations/Sheets/WxOperationPage.h"
#include "Plugins/Operations/Sheets/WxOperationSheet.h"
#include "Plugins/Operations/tests/OperationsTestSupport.h"

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

using component::ComponentId;
using operations::test::OperationsProject;
using operations::test::RecordingSink;
using namespace sheets;

namespace {

::testing::Environment* const wxEnvironment = ::testing::AddGlobalTestEnvironment(new WxTestEnvironment);

// Opens the operation property sheets through their create commands on a real display, drives
// their controls as a user would, and checks the project, the undo stack and images of the pages.
// The SheetGui fixture sets up process-wide state that the sheets depend on, namely profile
// settings in a scratch folder, the program hooks and the pickers, and takes it down after each
// test. Sheets and editors answer partly through queued events, so a test settles the event queue
// before it looks at the outcome. Every sheet must be closed by OK or Cancel, because an open one
// holds a project transaction.
void settle()
{
    settleWxEvents();
}

// A page with labels and fields has many shades; a blank one has one or two.
std::size_t shades(wxImage const& image)
{
    // Each pixel is three bytes, packed into one number so that the set counts distinct colours.
    // Counting stops at 1000, far above the limit the callers test against.
    std::set<unsigned> colours;
    unsigned char const* rgb = image.GetData();
    for (int i = 0, n = image.GetWidth() * image.GetHeight(); i < n && colours.size() < 1000; ++i)
        colours.insert(unsigned(rgb[3 * i]) << 16 | unsigned(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2]);
    return colours.size();
}

// Owns a fresh directory under the system's temporary folder and deletes it with everything in it
// when it goes out of scope.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "sheets-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the path
        // it returns is the finished name.
        m_path = ::mkdtemp(&pattern[0]);
    }
    ~ScratchFolder()
    {
        // With an error code remove_all reports a failure without throwing, which a destructor
        // must not do.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string const& path() const { return m_path; }

private:
    std::string m_path;
};

// Gives each test its own settings folder and installed hooks. The hooks are global, so what SetUp
// installs or a test sets is emptied in TearDown and does not reach the next test.
class SheetGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a display the macro returns from SetUp here and the test body does not run.
        if (!WxTestEnvironment::ready())
            GTEST_SKIP() << "no display";
        // A function-local static runs its initialiser once per process, so the image handlers are
        // registered a single time however many tests follow.
        static const bool handlers = (wxInitAllImageHandlers(), true);
        (void)handlers;
        ::setenv("CORVANE_SETTINGS_ROOT", m_folder.path().c_str(), 1);
        // Created after the settings root points into the scratch folder, so the templates stored
        // by OK do not touch the user's own profile.
        auto settings = boost::make_shared<ProfileSettings>();
        settings->setProfile("Default");
        setProfileSettings(settings);
        operations::installProgramHooks();
    }
    void TearDown() override
    {
        // A failed test leaves no sheet (and its transaction) behind.
        if (OperationPropertySheet* open = getOpenOperationSheet())
            open->OnCancel();
        // Events still queued by the closed sheet are handled while the hooks and settings they
        // may need are in place; only then are those cleared.
        settle();
        operations::setPropertySheetOpener({});
        setPreviousOperationPicker({});
        setPointPicker({});
        operations::setOperationTemplateReader({});
        setProfileSettings({});
        ::unsetenv("CORVANE_SETTINGS_ROOT");
    }

    // Every page shown in turn shows labels and fields.
    void expectPagesDrawn(OperationPropertySheet* sheet, std::string const& name)
    {
        wxBookCtrlBase* book = sheet->GetBookCtrl();
        for (std::size_t page = 0; page < book->GetPageCount(); ++page) {
            book->SetSelection(page);
            // The name doubles as the name of the saved image, for example "sheet2x-page0".
            wxImage const image = grabWindowImage(sheet, name + "-page" + std::to_string(page));
            EXPECT_GT(shades(image), 8u) << name << " page " << page << " looks blank";
        }
        // Callers go on from the first page, whatever page was looked at last.
        book->SetSelection(0);
        settle();
    }

    // googletest builds a new fixture object for every test, so each one starts with an empty
    // folder.
    ScratchFolder m_folder;
};

}  // namespace

TEST_F(SheetGui, TwoAxisSheetOpensForANewOperationAndOkRegenerates)
{
    RecordingSink sink;
    OperationsProject p;
    // Group 4 is where the 2-axis command looks for its boundaries. With the list empty it would
    // offer chaining and open no sheet.
    p.geometry->getGeomIdsForWrite(4).push_back(p.addRectangle(0, 0, 4, 4));
    // Taken after the geometry is in place, so that the later comparison counts only what the
    // sheet adds.
    std::size_t const steps = p.project->getUndoStack().size();
    operations::createCorvane2x(p.project, false);
    OperationPropertySheet* sheet = getOpenOperationSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(p.project->isTransactionOpen());
    EXPECT_EQ("Corvane 2-Axis", sheet->GetTitle());
    ASSERT_EQ(4u, sheet->getPages().size());
    wxBookCtrlBase* book = sheet->GetBookCtrl();
    EXPECT_EQ("Tool/Speeds/Feeds", book->GetPageText(0));
    EXPECT_EQ("Cut Control", book->GetPageText(1));
    EXPECT_EQ("Pre-Drill Control", book->GetPageText(2));
    EXPECT_EQ("Options", book->GetPageText(3));
    expectPagesDrawn(sheet, "sheet2x");

    // A bad value keeps the sheet open with the check's message; typing a
    // good one in the field lets OK through.
    ComponentId const id = sheet->getSession().getId();
    // The control comes back as a plain window; the cast is right only as long as this field is a
    // text control.
    auto* depth = static_cast<wxTextCtrl*>(sheet->getPages()[1]->control(CutControlPageModel::BottomOfMaterial));
    book->SetSelection(1);
    settle();
    // ChangeValue sends no text event, so OK has to read the field itself to notice the new value.
    depth->ChangeValue("5");
    EXPECT_FALSE(sheet->OnOK());
    EXPECT_EQ("Depth must not be higher than Top of Material", sheet->getLastCheckMessage());
    EXPECT_EQ(sheet, getOpenOperationSheet());
    depth->ChangeValue("-0.25");
    ASSERT_TRUE(sheet->OnOK());
    settle();
    EXPECT_FALSE(getOpenOperationSheet());
    EXPECT_FALSE(p.project->isTransactionOpen());
    // Creating the operation, editing it and generating its toolpath count as a single undo step.
    EXPECT_EQ(steps + 1, p.project->getUndoStack().size());
    auto op = component::test::as<Corvane2xOperation>(p.project, id);
    ASSERT_TRUE(op);
    ASSERT_TRUE(op->getToolpathRecords());
    EXPECT_FALSE(op->getToolpathRecords()->Records.empty());
    EXPECT_DOUBLE_EQ(-0.25, op->getParams().getParam<double>("Bottom Material Z"));

    // The template of the kind is stored, without the toolpath.
    boost::shared_ptr<component::Component> stored;
    // The key joins the kind of operation and the unit. OK writes it into the profile that SetUp
    // made.
    ASSERT_TRUE(getProfileSettings()->readComponent("Corvane2x_inch", stored));
    auto templ = boost::dynamic_pointer_cast<Corvane2xOperation>(stored);
    ASSERT_TRUE(templ);
    // Either form will do: no record list, or one with nothing in it.
    EXPECT_TRUE(!templ->getToolpathRecords() || templ->getToolpathRecords()->Records.empty());
}

namespace {

// The X screen as it is now (the toolkit's screen copy keeps its first
// frame), through libX11 opened at run time: the test links no X library.
void saveScreen(std::string const& file)
{
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    // Pictures are an extra for the reader of the results, so a missing library ends the function
    // quietly and fails no test.
    if (!x11)
        return;
    auto open = reinterpret_cast<Display* (*)(char const*)>(dlsym(x11, "XOpenDisplay"));
    auto close = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
    auto get = reinterpret_cast<XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int)>(
        dlsym(x11, "XGetImage"));
    // All three functions must have been found before any is called. A null name makes
    // XOpenDisplay take the display from the environment.
    Display* display = open && close && get ? open(nullptr) : nullptr;
    if (display) {
        Screen* screen = ScreenOfDisplay(display, DefaultScreen(display));
        int const w = WidthOfScreen(screen), h = HeightOfScreen(screen);
        if (XImage* shot = get(display, RootWindowOfScreen(screen), 0, 0, w, h, AllPlanes, ZPixmap)) {
            wxImage image(w, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Takes red from bits 16 to 23, green from 8 to 15 and blue from the lowest
                    // eight: a pixel of 0x336699 gives 0x33, 0x66 and 0x99.
                    unsigned long const pixel = XGetPixel(shot, x, y);
                    image.SetRGB(x, y, (pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
                }
            // XDestroyImage and XGetPixel are macros that call through pointers kept in the image,
            // so they need no linking. They do need the library loaded, which is why it is closed
            // last.
            XDestroyImage(shot);
            image.SaveFile(file, wxBITMAP_TYPE_PNG);
        }
        close(display);
    }
    dlclose(x11);
}

// Records the messages; with CORVANE_SHOT_DIR set each is also shown as the
// program shows it, the screen saved as <name>-message<n>.png and the box
// answered.
class ShotSink : public RecordingSink {
public:
    explicit ShotSink(std::string name) : m_name(std::move(name)) {}
    void showMessage(Kind kind, std::string const& caption, std::string const& text) override
    {
        // The message is recorded before the box appears, so the checks on the messages work the
        // same with and without pictures.
        RecordingSink::showMessage(kind, caption, text);
        show(caption, text, wxOK | wxICON_WARNING);
    }
    bool askYesNo(std::string const& caption, std::string const& text) override
    {
        // The answer given back is the recording sink's; the box only has to be closed with the
        // same one.
        bool const yes = RecordingSink::askYesNo(caption, text);
        show(caption, text, wxYES_NO | wxICON_QUESTION);
        return yes;
    }

private:
    void show(std::string const& caption, std::string const& text, long style)
    {
        char const* dir = std::getenv("CORVANE_SHOT_DIR");
        // In an ordinary run no box is opened, and nothing waits for an answer.
        if (!dir)
            return;
        // The counter is raised first, so the pictures of one sink are numbered from 1.
        std::string const file = std::string(dir) + "/" + m_name + "-message" + std::to_string(++m_shots) + ".png";
        wxMessageDialog dialog(wxTheApp->GetTopWindow(), wxString::FromUTF8(text), wxString::FromUTF8(caption), style);
        wxTimer timer;
        // The box is the toolkit's own: it is answered through the toolkit,
        // which needs no keyboard focus (there is no window manager).
        int const response = style & wxYES_NO ? (answer ? -8 : -9) : -5;  // GTK_RESPONSE_YES, _NO, _OK
        // The file name and response are copied into the handler, while the dialog is taken by
        // reference; it is still alive when the timer fires because ShowModal has not returned by
        // then.
        timer.Bind(wxEVT_TIMER, [file, &dialog, response](wxTimerEvent&) {
            saveScreen(file);
            // The function is looked up in the libraries the process has already loaded, so the
            // test needs no link to the toolkit beneath wxWidgets.
            if (auto respond = reinterpret_cast<void (*)(void*, int)>(dlsym(RTLD_DEFAULT, "gtk_dialog_response")))
                respond(dialog.GetHandle(), response);
        });
        // Started before ShowModal, which blocks until the box is answered. The 700 milliseconds
        // leave the box time to be drawn before the screen is saved.
        timer.StartOnce(700);
        dialog.ShowModal();
    }

    std::string m_name;
    int m_shots = 0;
};

// The field loses the focus as Tab would take it away.
void leave(wxWindow* field)
{
    // The event is built by hand and sent straight to the field's handler, so the check on leaving
    // runs even if the window never truly had the focus.
    wxFocusEvent lost(wxEVT_KILL_FOCUS, field->GetId());
    // Handlers that ask which control sent the event would get null without this.
    lost.SetEventObject(field);
    field->GetEventHandler()->ProcessEvent(lost);
    settle();
}

}  // namespace

// A value the sheet cannot take is refused with the check's message and
// stays shown; OK takes no other value in its place.
TEST_F(SheetGui, ARefusedValueSaysWhyStaysShownAndOkTakesOnlyWhatIsShown)
{
    ShotSink sink("refused");
    OperationsProject p;
    p.geometry->getGeomIdsForWrite(4).push_back(p.addRectangle(0, 0, 40, 40, 0));
    operations::createCorvane2x(p.project, false);
    OperationPropertySheet* sheet = getOpenOperationSheet();
    ASSERT_TRUE(sheet);
    ComponentId const id = sheet->getSession().getId();
    // Looks the operation up in the project on every call, so each check sees the value stored at
    // that moment and not one held from before an edit.
    auto stored = [&](char const* name) {
        return component::test::as<Corvane2xOperation>(p.project, id)->getParams().getParam<double>(name);
    };
    WxOperationPage* tool = sheet->getPages()[0];
    auto* diameter = static_cast<wxTextCtrl*>(tool->control(ToolPageModel::Diameter));
    double const before = stored("Tool Diameter");

    struct Case {
        char const* typed;
        char const* why;
    } const cases[] = {
        {"-6", "The tool diameter is too small"},
        {"abc", "Tool Diameter: \"abc\" is not a number."},
        {"2*-3", "The tool diameter is too small"},
    };
    for (Case const& c : cases) {
        sink.messages.clear();
        diameter->SetFocus();
        diameter->ChangeValue(c.typed);
        leave(diameter);
        // Exactly one message: leaving the field must not complain twice about the same value.
        ASSERT_EQ(1u, sink.messages.size()) << c.typed;
        EXPECT_EQ(c.why, sink.messages[0].text);
        // What was typed stays (arithmetic as its value); nothing reached
        // the operation.
        EXPECT_EQ(std::string(c.typed) == "2*-3" ? "-6" : c.typed, diameter->GetValue().utf8_string());
        EXPECT_EQ(before, stored("Tool Diameter"));
    }
    grabWindowImage(sheet, "refused-sheet");

    // OK with the refused value shown: refused again, the sheet stays.
    sink.messages.clear();
    // The field still shows "-6", the value of the last case. OK must refuse it instead of falling
    // back to the stored diameter.
    EXPECT_FALSE(sheet->OnOK());
    EXPECT_EQ("The tool diameter is too small", sheet->getLastCheckMessage());
    EXPECT_EQ(sheet, getOpenOperationSheet());
    EXPECT_TRUE(p.project->isTransactionOpen());
    EXPECT_EQ(before, stored("Tool Diameter"));

    // Mended: taken as shown.
    sink.messages.clear();
    diameter->ChangeValue("6");
    leave(diameter);
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ("6", diameter->GetValue().utf8_string());
    EXPECT_DOUBLE_EQ(6, stored("Tool Diameter"));

    // Plunge Clearance keeps each value typed.
    wxBookCtrlBase* book = sheet->GetBookCtrl();
    book->SetSelection(1);
    settle();
    WxOperationPage* cut = sheet->getPages()[1];
    auto* clearance = static_cast<wxTextCtrl*>(cut->control(CutControlPageModel::PlungeClearance));
    // The values go both up and down, so a field that clamps to or keeps an earlier value would be
    // caught. The last one, 0.2, is looked for again after OK.
    for (char const* typed : {"2", "1", "0.5", "1.5", "5", "0.05", "0.2"}) {
        clearance->SetFocus();
        clearance->ChangeValue(typed);
        leave(clearance);
        EXPECT_EQ(typed, clearance->GetValue().utf8_string());
        EXPECT_DOUBLE_EQ(std::stod(typed), stored("Plunge Clearance"));
    }
    // Top and Bottom of Material both 0: OK says so and stays.
    EXPECT_FALSE(sheet->OnOK());
    // A find result of 0 means that the message begins with this sentence; more text may follow
    // it.
    EXPECT_EQ(0u, sheet->getLastCheckMessage().find("Top of Material equals Bottom of Material: nothing to cut."));
    auto* bottom = static_cast<wxTextCtrl*>(cut->control(CutControlPageModel::BottomOfMaterial));
    bottom->ChangeValue("-5");
    leave(bottom);
    grabWindowImage(sheet, "refused-cutcontrol");
    // Depth was the last thing in the way, so OK now passes and the toolpath is generated from the
    // mended values.
    ASSERT_TRUE(sheet->OnOK()) << sheet->getLastCheckMessage();
    settle();
    EXPECT_FALSE(getOpenOperationSheet());
    auto op = component::test::as<Corvane2xOperation>(p.project, id);
    ASSERT_TRUE(op);
    EXPECT_DOUBLE_EQ(6, op->getParams().getParam<double>("Tool Diameter"));
    EXPECT_DOUBLE_EQ(0.2, op->getParams().getParam<double>("Plunge Clearance"));
    ASSERT_TRUE(op->getToolpathRecords());
    EXPECT_FALSE(op->getToolpathRecords()->Records.empty());
}

// Without boundaries the 2-axis command offers the core plug-in's chaining;
// ended without chains, nothing is left behind.
TEST_F(SheetGui, TwoAxisCommandWithoutBoundariesStartsTheChaining)
{
    // Chaining belongs to the core plug-in, so the command needs the folder from which that
    // plug-in can be loaded.
    plugin::setPluginFolder(CORVANE_BIN_DIR "/Plugins");
    boost::shared_ptr<editor::EditorManager> const previous = editor::EditorManager::getInstance();
    auto manager = boost::make_shared<editor::EditorManager>();
    editor::EditorManager::setInstance(manager);
    manager->pushEditor(boost::make_shared<editor::Editor>());
    // Kept to tell later whether chaining has put its own editor on top and whether Esc has taken
    // it off again.
    boost::shared_ptr<editor::Editor> const bottom = manager->getActiveEditor();

    ShotSink sink("chaining");
    OperationsProject p;
    // The line is in the project but in no geometry group, so there is something to chain and
    // still no boundary for the operation.
    p.addLine({0, 0, 0}, {10, 0, 0});
    std::size_t const steps = p.project->getUndoStack().size();
    int const components = p.project->getNumComponents();
    operations::createCorvane2x(p.project, false);
    settle();
    ASSERT_FALSE(sink.messages.empty());
    // The first message has to be a question, since chaining is offered and not simply started.
    EXPECT_TRUE(sink.messages[0].question);
    EXPECT_NE(bottom, manager->getActiveEditor());
    EXPECT_TRUE(wxWindow::FindWindowByName("Chaining Manager"));
    if (char const* dir = std::getenv("CORVANE_SHOT_DIR"))
        saveScreen(std::string(dir) + "/chaining-started.png");
    // Esc ends the chaining without chains.
    EXPECT_TRUE(manager->getActiveEditor()->OnEscKey());
    settle();
    EXPECT_EQ(bottom, manager->getActiveEditor());
    // Once chaining ends empty the command reports why it stops, and the checks below show that it
    // opened no sheet and changed nothing.
    EXPECT_EQ("No Boundary geometry defined", sink.messages.back().text);
    EXPECT_FALSE(getOpenOperationSheet());
    EXPECT_FALSE(p.project->isTransactionOpen());
    EXPECT_EQ(steps, p.project->getUndoStack().size());
    EXPECT_EQ(components, p.project->getNumComponents());

    // The editor manager and the plug-in folder are process-wide and TearDown does not touch them,
    // so the test puts them back itself.
    editor::EditorManager::setInstance(previous);
    plugin::setPluginFolder(std::string());
}

TEST_F(SheetGui, ThreeAxisSheetOpensForANewOperationAndOkRegenerates)
{
    RecordingSink sink;
    OperationsProject p;
    // Adds a mesh as a component of its own and returns its id, ready to be put into a geometry
    // group.
    auto addMesh = [&](engine3d::fixtures::Mesh const& mesh) {
        boost::shared_ptr<component::TriMeshComponent> c = boost::make_shared<component::TriMeshComponent>();
        c->getMeshForWrite() = mesh;
        return p.project->addComponent(c);
    };
    p.geometry->getGeomIdsForWrite(1) = {addMesh(engine3d::fixtures::box(-2, -2, 0, 2, 2, 1))};
    // The stock is wider than the part and reaches 1.25 against the part's 1, so the top height
    // read further down shows which of the two it came from.
    p.geometry->getGeomIdsForWrite(2) = {addMesh(engine3d::fixtures::box(-3, -3, 0, 3, 3, 1.25))};
    std::size_t const steps = p.project->getUndoStack().size();
    operations::createCorvane3x(p.project, false);
    OperationPropertySheet* sheet = getOpenOperationSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ("Corvane 3-Axis", sheet->GetTitle());
    ASSERT_EQ(4u, sheet->getPages().size());
    expectPagesDrawn(sheet, "sheet3x");
    // The heights came from the part and the stock.
    ComponentId const id = sheet->getSession().getId();
    auto op = component::test::as<Corvane3xOperation>(p.project, id);
    ASSERT_TRUE(op);
    // 1.25 is the top of the stock; the top of the part would have given 1.
    EXPECT_DOUBLE_EQ(1.25, op->getParams().getParam<double>("Top Material Z"));

    // A new operation has no depth of cut yet: the machinist types one.
    wxBookCtrlBase* book = sheet->GetBookCtrl();
    book->SetSelection(1);
    settle();
    WxOperationPage* cut = sheet->getPages()[1];
    static_cast<wxTextCtrl*>(cut->control(CutControlPageModel::DepthOfCut))->ChangeValue("0.25");
    // The rapid plane is put at 2, above the stock's top of 1.25.
    static_cast<wxTextCtrl*>(cut->control(CutControlPageModel::RapidPlane))->ChangeValue("2");
    ASSERT_TRUE(sheet->OnOK()) << sheet->getLastCheckMessage();
    settle();
    EXPECT_FALSE(p.project->isTransactionOpen());
    EXPECT_EQ(steps + 1, p.project->getUndoStack().size());
    // Fetched again after OK, so that the checks look at what the project holds now and not at the
    // pointer taken while the sheet was open.
    op = component::test::as<Corvane3xOperation>(p.project, id);
    ASSERT_TRUE(op);
    ASSERT_TRUE(op->getToolpathRecords());
    EXPECT_FALSE(op->getToolpathRecords()->Records.empty());
}

namespace {

// A part mesh for the 5-axis sheets in the active group.
void addPartBox(OperationsProject& p)
{
    auto part = boost::make_shared<component::TriMeshComponent>();
    part->getMeshForWrite() = engine3d::fixtures::box(-2, -2, 0, 2, 2, 1);
    // Assigning replaces the whole list, so the group holds this one part and nothing added
    // earlier.
    p.geometry->getGeomIdsForWrite(1) = {p.project->addComponent(part)};
}

}  // namespace

TEST_F(SheetGui, FiveAxisCommandsOpenTheirSheet)
{
    RecordingSink sink;
    OperationsProject p;
    addPartBox(p);
    std::size_t const steps = p.project->getUndoStack().size();
    // Both forms of the command open a sheet with the same title. The first is cancelled before
    // the second is created, so each gets its own transaction.
    for (bool rotary : {false, true}) {
        operations::createCorvane5x(p.project, rotary);
        OperationPropertySheet* sheet = getOpenOperationSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ("Corvane 5-Axis", sheet->GetTitle());
        expectPagesDrawn(sheet, rotary ? "sheet5x-rotary" : "sheet5x");
        ComponentId const id = sheet->getSession().getId();
        ASSERT_TRUE(component::test::as<Corvane5xOperation>(p.project, id));
        sheet->OnCancel();
        settle();
        // Cancel takes back the creation too, not just the edits made in the sheet.
        EXPECT_FALSE(p.project->getComponent(id));
    }
    EXPECT_FALSE(p.project->isTransactionOpen());
    EXPECT_EQ(steps, p.project->getUndoStack().size());
}

// A machinist reaches every field of every page on the screen the sheet
// opens on, at any scale (the Scale2 run): the sheet lies on the screen's
// work area, and a page with less room than its fields scrolls to each.
TEST_F(SheetGui, EveryFieldOfEverySheetCanBeReachedOnTheScreen)
{
    RecordingSink sink;
    OperationsProject p;
    addPartBox(p);
    // The one project holds both a part and a boundary, so every command in the list finds the
    // geometry it needs and opens its sheet.
    p.geometry->getGeomIdsForWrite(4).push_back(p.addRectangle(0, 0, 4, 4));
    struct Kind {
        char const* name;
        std::function<void()> create;
    } const kinds[] = {
        {"fit2x", [&] { operations::createCorvane2x(p.project, false); }},
        {"fit3x", [&] { operations::createCorvane3x(p.project, false); }},
        {"fit5x", [&] { operations::createCorvane5x(p.project, false); }},
        {"fit5x-rotary", [&] { operations::createCorvane5x(p.project, true); }},
    };
    char const* const shots = std::getenv("CORVANE_SHOT_DIR");
    for (Kind const& kind : kinds) {
        SCOPED_TRACE(kind.name);
        kind.create();
        OperationPropertySheet* sheet = getOpenOperationSheet();
        ASSERT_TRUE(sheet);
        settle();
        // The client area is the screen without panels and docks, and it is taken from the display
        // the sheet is actually on.
        wxRect const area = wxDisplay(sheet).GetClientArea();
        EXPECT_TRUE(area.Contains(sheet->GetScreenRect())) << "sheet " << sheet->GetScreenRect().GetWidth() << "x"
                                                           << sheet->GetScreenRect().GetHeight() << " on "
                                                           << area.GetWidth() << "x" << area.GetHeight();
        wxBookCtrlBase* book = sheet->GetBookCtrl();
        for (std::size_t index = 0; index < sheet->getPages().size(); ++index) {
            book->SetSelection(index);
            settle();
            WxOperationPage* page = sheet->getPages()[index];
            if (shots)
                saveScreen(std::string(shots) + "/" + kind.name + "-page" + std::to_string(index) + ".png");
            // Each shown control, in the page's scrolled (virtual) extent.
            wxRect const extent(wxPoint(0, 0), page->GetVirtualSize());
            // A std::function captured by reference lets the lambda call itself, which is how
            // controls nested inside others are reached.
            std::function<void(wxWindow*)> check = [&](wxWindow* parent) {
                for (wxWindow* c : parent->GetChildren()) {
                    // A hidden control is passed over together with its children, since the user
                    // cannot see or use them.
                    if (!c->IsShown())
                        continue;
                    // A group's frame may reach a few pixels past its
                    // fields at a scale; the fields inside it are checked.
                    if (dynamic_cast<wxStaticBox*>(c)) {
                        check(c);
                        continue;
                    }
                    // The position goes from screen to page coordinates and then has the scroll
                    // offset added back, so the result is the same however far the page is
                    // scrolled.
                    wxRect r(page->CalcUnscrolledPosition(page->ScreenToClient(c->GetScreenPosition())),
                             c->GetSize());
                    EXPECT_TRUE(extent.Contains(r)) << "page " << index << " " << c->GetName() << " " << r.width << "x" << r.height << " at " << r.x
                                                    << "," << r.y << " beyond " << extent.width << "x"
                                                    << extent.height;
                    check(c);
                }
            };
            check(page);
            // The room the page has on the screen, reached by scrolling.
            EXPECT_TRUE(area.Contains(page->GetScreenRect())) << "page " << index;
        }
        sheet->OnCancel();
        settle();
    }
    EXPECT_FALSE(p.project->isTransactionOpen());
}

TEST_F(SheetGui, CancelRemovesTheNewOperationAndTheRestCommandStartsThePick)
{
    RecordingSink sink;
    OperationsProject p;
    p.geometry->getGeomIdsForWrite(4).push_back(p.addRectangle(0, 0, 4, 4));
    boost::shared_ptr<Corvane2xOperation> first = p.add2x();
    // Counted once the first operation exists, so that only the second one, made by the command,
    // is measured.
    std::size_t const steps = p.project->getUndoStack().size();

    // The rest command hides the sheet and asks the view for the previous
    // operation; the pick's answer lands on the operation.
    std::vector<std::function<void(std::vector<ComponentId> const&)>> picks;
    // Stands in for the view: it keeps the callback, and the test decides when the pick is
    // answered.
    setPreviousOperationPicker([&](PreviousOperationPick const& pick) {
        picks.push_back(pick.done);
        return true;
    });
    operations::createCorvane2x(p.project, true);
    OperationPropertySheet* sheet = getOpenOperationSheet();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(1u, picks.size());
    // The sheet steps aside while the pick is pending and must come back once it is answered.
    EXPECT_FALSE(sheet->IsShown());
    // Answers the pick as a click on the first operation would.
    picks[0]({first->getId()});
    EXPECT_TRUE(sheet->IsShown());
    ComponentId const id = sheet->getSession().getId();
    EXPECT_EQ(first->getId(), component::test::as<Corvane2xOperation>(p.project, id)->getPreviousOperationId());
    setPreviousOperationPicker({});

    // A hole is added only after a real pick, never after Esc.
    std::vector<std::function<void(bool, geom::PointNd<3> const&)>> points;
    setPointPicker([&](PointPick const& pick) {
        points.push_back(pick.done);
        return true;
    });
    // The pick button is usable only with this plunge type and with automatic detection off. Both
    // are set before the page is shown, and the button's state is checked below.
    component::test::as<Corvane2xOperation>(p.project, id)->getParamsForWrite().setParam("Plunge Type", 2);
    component::test::as<Corvane2xOperation>(p.project, id)
        ->getParamsForWrite()
        .setParam("Detect Optimal Pre-Drill Points", 0);
    sheet->GetBookCtrl()->SetSelection(2);
    settle();
    auto* pickButton = dynamic_cast<wxButton*>(wxWindow::FindWindowByName("field4019", sheet->getPages()[2]));
    ASSERT_TRUE(pickButton);
    EXPECT_TRUE(pickButton->IsEnabled());
    // The cancelled pick comes first and carries the same point as the real one, so a page that
    // ignored the flag would end up with two holes.
    for (bool picked : {false, true}) {
        wxCommandEvent click(wxEVT_BUTTON, pickButton->GetId());
        click.SetEventObject(pickButton);
        pickButton->ProcessWindowEvent(click);
        ASSERT_FALSE(points.empty());
        points.back()(picked, geom::PointNd<3>(1.5, 2.5, 0));
        settle();
    }
    setPointPicker({});
    auto holes = component::test::as<Corvane2xOperation>(p.project, id)->getPreDrilledHoles();
    ASSERT_TRUE(holes);
    ASSERT_EQ(1u, holes->Holes.size());
    EXPECT_DOUBLE_EQ(1.5, holes->Holes[0].center[0]);
    EXPECT_TRUE(sheet->IsShown());
    grabWindowImage(sheet, "sheet2x-holes");

    // Cancelled with a link and a hole already entered: the new operation goes with everything in
    // it, and the first one stays.
    sheet->OnCancel();
    settle();
    EXPECT_FALSE(getOpenOperationSheet());
    EXPECT_FALSE(p.project->getComponent(id));
    EXPECT_FALSE(p.project->isTransactionOpen());
    EXPECT_EQ(steps, p.project->getUndoStack().size());
}

namespace {

// What a click in the view leaves in the editors, set without a view.
struct PickAccess : editor::SingleSelectionEditor, PointPickEditor {
    // A member pointer named through the derived struct may reach a protected member, yet its type
    // belongs to the base class. It can therefore be applied to an editor that is not a PickAccess
    // at all.
    static std::set<ComponentId>& selected(editor::SingleSelectionEditor& e) { return e.*(&PickAccess::m_selectedIds); }
    static void takePoint(PointPickEditor& e, geom::PointNd<3> const& p)
    {
        // Point and flag are set together, because the pick counts as taken only when the flag is
        // set.
        e.*(&PickAccess::m_snapPoint) = p;
        e.*(&PickAccess::m_picked) = true;
    }
};

}  // namespace

TEST_F(SheetGui, RestCommandAndHolesPageStartTheViewEditors)
{
    RecordingSink sink;
    OperationsProject p;
    p.geometry->getGeomIdsForWrite(4).push_back(p.addRectangle(0, 0, 4, 4));
    boost::shared_ptr<Corvane2xOperation> first = p.add2x();
    // An operation of another kind, there to give the filter something it must turn down.
    auto other = boost::make_shared<Corvane3xOperation>();
    p.project->addComponent(other);
    auto manager = boost::make_shared<editor::EditorManager>();
    manager->pushEditor(boost::make_shared<editor::Editor>());
    // Installed before the command runs, because the command pushes its pick onto whatever manager
    // is current.
    editor::EditorManager::setInstance(manager);

    // The rest command pushes the single selection over the base editor;
    // its filter takes operations of the same kind only, never the new one.
    operations::createCorvane2x(p.project, true);
    OperationPropertySheet* sheet = getOpenOperationSheet();
    ASSERT_TRUE(sheet);
    ComponentId const id = sheet->getSession().getId();
    EXPECT_FALSE(sheet->IsShown());
    auto single = boost::dynamic_pointer_cast<PreviousOperationPickEditor>(manager->getActiveEditor());
    ASSERT_TRUE(single);
    // The sheet's own editor lies below the pick.
    std::size_t const below = manager->getNumberOfEditors() - 1;
    component::ComponentFilter const& filter = *single->getComponentFilter();
    EXPECT_TRUE(filter.matches(first));
    EXPECT_FALSE(filter.matches(other));
    // An operation naming itself as its previous one would make a loop, so the new one must not be
    // selectable.
    EXPECT_FALSE(filter.matches(p.project->getComponent(id)));
    PickAccess::selected(*single) = {first->getId()};
    // Taking the editor off the stack is what delivers the selection, so the ids have to be in
    // place beforehand.
    manager->popEditor();
    settle();
    EXPECT_EQ(below, manager->getNumberOfEditors());
    EXPECT_TRUE(sheet->IsShown());
    EXPECT_EQ(first->getId(), component::test::as<Corvane2xOperation>(p.project, id)->getPreviousOperationId());

    // The holes page's pick: Esc adds nothing, a taken point adds its hole.
    auto op = component::test::as<Corvane2xOperation>(p.project, id);
    op->getParamsForWrite().setParam("Plunge Type", 2);
    op->getParamsForWrite().setParam("Detect Optimal Pre-Drill Points", 0);
    sheet->GetBookCtrl()->SetSelection(2);
    settle();
    auto* pickButton = dynamic_cast<wxButton*>(wxWindow::FindWindowByName("field4019", sheet->getPages()[2]));
    ASSERT_TRUE(pickButton);
    for (bool picked : {false, true}) {
        wxCommandEvent click(wxEVT_BUTTON, pickButton->GetId());
        click.SetEventObject(pickButton);
        pickButton->ProcessWindowEvent(click);
        auto point = boost::dynamic_pointer_cast<PointPickEditor>(manager->getActiveEditor());
        ASSERT_TRUE(point);
        EXPECT_FALSE(sheet->IsShown());
        // Both ways out of the pick are tried: popping the editor with a point taken, and Esc
        // without one. Each has to bring the sheet back.
        if (picked) {
            PickAccess::takePoint(*point, geom::PointNd<3>(1.5, 2.5, 0));
            manager->popEditor();
        } else {
            EXPECT_TRUE(point->OnEscKey());
        }
        settle();
        EXPECT_TRUE(sheet->IsShown());
        EXPECT_EQ(below, manager->getNumberOfEditors());
    }
    auto holes = component::test::as<Corvane2xOperation>(p.project, id)->getPreDrilledHoles();
    ASSERT_TRUE(holes);
    // Two clicks on the button but one hole, since the pick ended by Esc adds none.
    ASSERT_EQ(1u, holes->Holes.size());
    EXPECT_DOUBLE_EQ(2.5, holes->Holes[0].center[1]);

    sheet->OnCancel();
    settle();
    // The manager was made for this test, and TearDown does not clear it.
    editor::EditorManager::setInstance({});
}
