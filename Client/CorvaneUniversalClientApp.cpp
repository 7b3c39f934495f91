#include "Client/CorvaneUniversalClientApp.h"

#include "Client/CorvaneUniversalClientView.h"
#include "Client/Editor.h"
#include "Client/MainFrame.h"
#include "Client/MessageSink.h"
#include "Client/Overlay.h"
#include "Client/PointSelectionEditor.h"
#include "Client/ProgramMain.h"
#include "Client/ProjectFile.h"
#include "Client/RunnableQueue.h"
#include "Client/UIState.h"
#include "Component/ProfileSettings.h"
#include "Platform/Resources/ProgressDialogs.h"

#include <boost/make_shared.hpp>
#include <boost/program_options.hpp>

#include <wx/display.h>
#include <wx/filehistory.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include <clocale>
#include <cstdlib>
#include <iostream>
#include <optional>

wxIMPLEMENT_APP_NO_MAIN(CCorvaneUniversalClientApp);

namespace {

// The window title and the caption of the program's messages.
char const* const mainWindowTitle = "Corvane Quarix";

wxString fromUtf8(std::string const& text) { return wxString::FromUTF8(text.c_str()); }

// Shows the program's messages in a dialog. Messages from other threads are
// handed to the UI thread; a dialog is never shown from a worker.
class DialogMessageSink : public MessageSink {
public:
    void showMessage(Kind kind, std::string const& caption, std::string const& text) override
    {
        if (!wxThread::IsMain()) {
            if (wxTheApp)
                wxTheApp->CallAfter([kind, caption, text] { show(kind, caption, text); });
            return;
        }
        show(kind, caption, text);
    }

    // A question needs its answer now: from another thread it takes the
    // headless answer instead of waiting for the UI thread.
    bool askYesNo(std::string const& caption, std::string const& text) override
    {
        if (!wxThread::IsMain())
            return MessageSink::askYesNo(caption, text);
        return ask(caption, text, wxYES_NO) == wxID_YES;
    }

    Answer askYesNoCancel(std::string const& caption, std::string const& text) override
    {
        if (!wxThread::IsMain())
            return MessageSink::askYesNoCancel(caption, text);
        int answer = ask(caption, text, wxYES_NO | wxCANCEL);
        return answer == wxID_YES ? Yes : answer == wxID_NO ? No : Cancel;
    }

private:
    static int ask(std::string const& caption, std::string const& text, long buttons)
    {
        wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
        wxMessageDialog dialog(parent, fromUtf8(text), fromUtf8(caption), buttons | wxICON_QUESTION);
        return dialog.ShowModal();
    }

    static void show(Kind kind, std::string const& caption, std::string const& text)
    {
        long style = wxOK | (kind == Error ? wxICON_ERROR : kind == Warning ? wxICON_WARNING : wxICON_INFORMATION);
        wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
        wxMessageDialog dialog(parent, fromUtf8(text), fromUtf8(caption), style);
        dialog.ShowModal();
    }
};

// The start-up's outcome when the program's main ends through wxEntry.
std::optional<int> g_startupExitCode;
std::vector<std::string> g_programArgs;

}  // namespace

CCorvaneUniversalClientApp::CCorvaneUniversalClientApp() : m_pUIState(boost::make_shared<UIState>())
{
    // The program's own options are parsed by CommandLine; wx must not
    // refuse them.
    SetAppName(mainWindowTitle);
}

CCorvaneUniversalClientApp::~CCorvaneUniversalClientApp() { shutDown(); }

void CCorvaneUniversalClientApp::setArguments(std::vector<std::string> const& args)
{
    m_args = args;
    m_argsSet = true;
}

bool CCorvaneUniversalClientApp::OnInit()
{
    // wxApp::OnInit is not called: it would parse the command line with
    // wx's own parser, which knows none of the program's options.
    if (!m_argsSet) {
        m_args.clear();
        for (int i = 1; i < argc; ++i)
            m_args.push_back(argv[i].utf8_string());
    }
    try {
        if (startUp())
            return true;
    } catch (std::exception const& e) {
        m_core.getCommandLine().printStartupError(std::cerr, e.what());
        m_startupExitCode = 1;
    } catch (...) {
        m_core.getCommandLine().printStartupError(std::cerr, "unknown error");
        m_startupExitCode = 1;
    }
    // The program ends before the event loop: no window stays behind.
    g_startupExitCode = m_startupExitCode;
    if (m_pFrame) {
        getPluginManager().setFrame(nullptr);
        m_pFrame->Destroy();
        m_pFrame = nullptr;
    }
    return false;
}

bool CCorvaneUniversalClientApp::startUp()
{
    // Numbers are written and read in the "C" form whatever the toolkit set.
    std::setlocale(LC_NUMERIC, "C");

    // Messages go to dialogs, unless a sink was installed before (tests).
    m_pMessageSink.reset(new DialogMessageSink);
    MessageSink* previous = setMessageSink(m_pMessageSink.get());
    if (previous)
        setMessageSink(previous);
    else
        m_sinkInstalled = true;
    // Engine jobs wait in the wx progress dialogs; the operations' tool page
    // opens the wx chip-control dialog. Without them (batch runs, tests) the
    // dialog library runs headless.
    CorvaneResources::setDialogFrontEnd(CorvaneResources::wxDialogFrontEnd());
    getDocument().setClipboard(&m_clipboard);
    // Work handed to the UI thread runs from the event loop, one runnable per
    // posted call.
    getUiThreadQueue().setPoster([this] { CallAfter([] { getUiThreadQueue().runOne(); }); });

    m_core.selectConfiguredProfile();
    loadRecentFiles();
    m_core.checkWorkspaceVersion();
    m_core.setCommandsEnabledQuery([this] { return m_pUIState->areCommandsEnabled() != 0; });
    m_core.setRegressionWindowPreparer([this] {
        if (m_pFrame) {
            m_pFrame->Iconize(true);
            m_pFrame->Show(true);
            m_pFrame->Update();
        }
    });

    // The main window; loading the plug-ins belongs to its creation.
    createMainFrame();
    m_core.loadPlugins();
    if (!OnFileNew())
        throw std::runtime_error("the first document could not be created");

    // The base editor stays at the bottom of the stack while the document
    // lives.
    m_pEditorManager = boost::make_shared<editor::EditorManager>();
    editor::EditorManager::setInstance(m_pEditorManager);
    m_pEditorManager->pushEditor(boost::make_shared<editor::Editor>());
    // The multiple selection's accept/reject buttons, hidden until used.
    m_pFrame->attachOverlayControl(boost::make_shared<overlay::AcceptRejectControl>());
    // An axis letter in a numeric field picks a point in the view.
    editor::installNumEditPointPick();
    // The pages the plug-ins added while loading.
    m_pFrame->createLeftPanelSheet();
    m_core.announceProject();

    CommandLineOutcome outcome = m_core.runCommandLine(m_args, std::cout, std::cerr);
    if (outcome.m_exit) {
        // Help, usage errors, regression runs: the program ends here, with
        // success too.
        m_startupExitCode = outcome.m_exitCode;
        return false;
    }
    if (!outcome.m_didWork) {
        // A file named on the command line replaces the new project; without
        // one, File New runs again.
        if (!outcome.m_fileToOpen.empty()) {
            if (!openProjectFile(outcome.m_fileToOpen)) {
                std::cerr << "error: cannot open " << outcome.m_fileToOpen << '\n';
                m_startupExitCode = 1;
                return false;
            }
        } else if (!OnFileNew()) {
            throw std::runtime_error("the first document could not be created");
        }
    }
    m_pFrame->updateTitle();
    // Without a window manager nothing maximizes: the frame then covers the
    // screen's work area itself.
    m_pFrame->SetSize(wxDisplay(m_pFrame).GetClientArea());
    m_pFrame->Maximize(true);
    m_pFrame->Show(true);
    m_pFrame->Update();
    m_pFrame->DragAcceptFiles(true);
    if (CCorvaneUniversalClientView* view = m_pFrame->getView())
        view->setUseWorldCS(true);
    return true;
}

wxFrame* CCorvaneUniversalClientApp::getMainFrame() const { return m_pFrame; }

void CCorvaneUniversalClientApp::createMainFrame()
{
    m_pFrame = new CMainFrame(*this);
    m_pFrame->Bind(wxEVT_CLOSE_WINDOW, &CCorvaneUniversalClientApp::onMainFrameClose, this);
    SetTopWindow(m_pFrame);
    // The plug-ins' menu items go into the frame's menu bar.
    getPluginManager().setFrame(m_pFrame);
}

int CCorvaneUniversalClientApp::FilterEvent(wxEvent& event)
{
    if (m_pEditorManager)
        if (boost::shared_ptr<editor::Editor> active = m_pEditorManager->getActiveEditor())
            if (active->PreTranslateMessage(event))
                return Event_Processed;
    return Event_Skip;
}

void CCorvaneUniversalClientApp::onMainFrameClose(wxCloseEvent& event)
{
    // A modified project is not dropped without asking.
    if (event.CanVeto() && m_pFrame && !m_pFrame->getDocumentCommands().SaveModified()) {
        event.Veto();
        return;
    }
    // Editors above the base one end before the window goes.
    if (m_pEditorManager)
        while (m_pEditorManager->getNumberOfEditors() > 1)
            m_pEditorManager->popEditor();
    if (m_pFrame)
        m_pFrame->saveToolBarState();
    getPluginManager().setFrame(nullptr);
    // Closing the window closes the document, which lets every plug-in
    // know; the plug-in libraries stay loaded.
    m_core.closeDocument();
    // Closing the document ends every editor, the base one included.
    if (m_pEditorManager)
        while (m_pEditorManager->popEditor()) {
        }
    if (m_pFrame) {
        m_pFrame->Destroy();
        m_pFrame = nullptr;
    }
    event.Skip(false);
}

bool CCorvaneUniversalClientApp::OnFileNew() { return m_core.newDocument(); }

bool CCorvaneUniversalClientApp::openProjectFile(std::string const& path)
{
    if (m_pFrame) {
        bool opened = m_pFrame->getDocumentCommands().openFile(path);
        m_pFrame->updateTitle();
        return opened;
    }
    if (!client::ProjectFile::hasProjectFileExtension(path)) {
        getMessageSink().showMessage(MessageSink::Error, applicationCaption,
                                     "\"" + path + "\" is not a project file (.krxc).");
        return false;
    }
    if (!getDocument().OnOpenDocument(path))
        return false;
    if (m_pRecentFiles)
        m_pRecentFiles->AddFileToHistory(fromUtf8(path));
    return true;
}

void CCorvaneUniversalClientApp::loadRecentFiles()
{
    m_pRecentFiles.reset(new wxFileHistory(recentFileCount));
    // Stored most recent first; added oldest first so the order stays.
    std::vector<std::string> files = m_core.readRecentFiles();
    for (auto it = files.rbegin(); it != files.rend(); ++it)
        m_pRecentFiles->AddFileToHistory(fromUtf8(*it));
}

void CCorvaneUniversalClientApp::saveRecentFiles()
{
    if (!m_pRecentFiles)
        return;
    std::vector<std::string> files;
    for (size_t i = 0; i < m_pRecentFiles->GetCount(); ++i)
        files.push_back(m_pRecentFiles->GetHistoryFile(i).utf8_string());
    if (!m_core.writeRecentFiles(files))
        std::cerr << "warning: the recent-file list could not be saved\n";
}

int CCorvaneUniversalClientApp::OnExit()
{
    shutDown();
    return wxApp::OnExit();
}

void CCorvaneUniversalClientApp::shutDown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // Nothing may be posted to an application that is going away.
    getUiThreadQueue().setPoster(RunnableQueue::Poster());
    getUiThreadQueue().clear();
    CorvaneResources::setDialogFrontEnd(CorvaneResources::DialogFrontEnd());
    m_core.setCommandsEnabledQuery(std::function<bool()>());
    getDocument().setClipboard(&m_core.getMemoryClipboard());
    if (m_sinkInstalled) {
        setMessageSink(nullptr);
        m_sinkInstalled = false;
    }
    if (m_startupExitCode == 0)
        saveRecentFiles();
    m_pRecentFiles.reset();
}

// --------------------------------------------------------------- program

namespace client {

bool hasDisplay()
{
    for (char const* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        char const* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

bool wantsConsoleRun(std::vector<std::string> const& args)
{
    namespace po = boost::program_options;
    CommandLine commandLine;
    try {
        po::positional_options_description positional;
        positional.add("load_file", -1);
        po::variables_map vm;
        po::store(po::command_line_parser(args).options(commandLine.getDescription()).positional(positional).run(),
                  vm);
        return vm.count("batch") || vm.count("help");
    } catch (...) {
        return true;
    }
}

int runCorvaneUniversal(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);

    // No toolkit at all without a display or for a console run: GTK would
    // refuse to start, and a batch run needs no window.
    if (!hasDisplay() || wantsConsoleRun(args)) {
        ApplicationCore core;
        return core.runHeadless(args, std::cout, std::cerr);
    }

    g_programArgs = args;
    g_startupExitCode.reset();
    wxApp::SetInitializerFunction([]() -> wxAppConsole* {
        CCorvaneUniversalClientApp* app = new CCorvaneUniversalClientApp;
        app->setArguments(g_programArgs);
        return app;
    });
    int code = wxEntry(argc, argv);
    // A start-up that ended the program gives its own code, not wx's.
    return g_startupExitCode ? *g_startupExitCode : code;
}

}  // namespace client

namespace client {

void setProgramCommandsEnabled(bool enabled)
{
    auto* app = dynamic_cast<CCorvaneUniversalClientApp*>(wxTheApp);
    if (!app || !app->getUIState())
        return;
    if (enabled)
        app->getUIState()->enableCommands(false);
    else
        app->getUIState()->disableCommands(nullptr, nullptr, false);
}

bool areProgramCommandsEnabled()
{
    auto* app = dynamic_cast<CCorvaneUniversalClientApp*>(wxTheApp);
    return !app || !app->getUIState() || app->getUIState()->areCommandsEnabled();
}

}  // namespace client
