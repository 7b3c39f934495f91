/*
 * Routes what the plug-in asks of its host through one table of replaceable functions. The free
 * functions at the end look up a hook and call it; an emptied hook turns the request into a no-op,
 * or into an empty path for the export dialog. The table is filled from the defaults on first use
 * and shared by every caller without a lock, so hooks should be swapped while no run is using
 * them. Some defaults queue their work with onUiThread, while others act at once on the calling
 * thread and so belong to UI code only.
 */
#include "Plugins/KRVerify/VerifyHost.h"
#include "Plugins/KRVerify/VerifyRender.h"
#include "Plugins/KRVerify/VerifyToolbarsWx.h"

#include "Client/CorvaneUniversalClientView.h"
#include "Client/Editor.h"
#include "Client/MessageSink.h"
#include "Client/PluginInterface.h"
#include "Client/RenderCallBack.h"
#include "Client/CorvaneUniversalClientApp.h"
#include "Client/UIState.h"

#include <wx/app.h>
#include <wx/filedlg.h>

#include <boost/make_shared.hpp>

#include <map>
#include <utility>

namespace krverify {

// The result refers to a static string, so callers may keep the reference for the life of the
// program.
std::string const& verifyString(int id)
{
    static std::map<int, std::string> const texts = {
        {kStringStlFilter, "Stereolithography (*.STL) mesh files|*.STL|"},
        {kStringStockNotDefined, "Stock not defined"},
        {kStringCorvane, "Corvane"},
        {kStringCollision, "Collision detected! Toolpath record #"},
        {kStringStoppedAtOperationEnd, "Stopped at end of operation"},
        {kStringSelectFragment, "Select a fragment to delete or press ESC to cancel"},
        {kStringFatalError, "Fatal error in verification"},
        {kStringGouge, "Gouge detected!"},
        {kStringMrrExceeded, "MRR Exceeded!"},
        {kStringRecord, "Record #"},
        {kStringStockTool, "Stock and tool collision detected! Toolpath record #"},
        {kStringStockHolder, "Stock and holder collision detected! Toolpath record #"},
        {kStringFixtureTool, "Fixture and tool collision detected! Toolpath record #"},
        {kStringFixtureHolder, "Fixture and holder collision detected! Toolpath record #"},
        {kStringTargetTool, "Target and tool collision detected! Toolpath record #"},
        {kStringTargetHolder, "Target and holder collision detected! Toolpath record #"},
        {kStringStockToolHighSpeed, "Stock and tool high speed collision detected! Toolpath record #"},
        {kStringStockHolderHighSpeed, "Stock and holder high speed collision detected! Toolpath record #"},
    };
    // Gives unknown ids something lasting to refer to; returning a temporary here would leave the
    // caller with a dangling reference.
    static std::string const none;
    auto it = texts.find(id);
    return it == texts.end() ? none : it->second;
}

namespace {

// A piece of work for the UI thread.
class UiWork : public KrxRunnable {
public:
    // Takes the function by value and moves it in, so the runnable owns everything the closure
    // captured until the UI thread has run it.
    explicit UiWork(std::function<void()> work) : m_work(std::move(work)) {}
    void run() override
    {
        try {
            m_work();
        } catch (std::exception const&) {
            // The UI thread's work must not throw into the event loop; what
            // failed here is a window that is gone.
        }
    }

private:
    std::function<void()> m_work;
};

}  // namespace

// The work may run after the caller has returned, so closures passed here must capture by value,
// not by reference to locals.
void onUiThread(std::function<void()> work)
{
    runOnUIThread(boost::make_shared<UiWork>(std::move(work)));
}

namespace {

// Builds a fresh table each time, which lets resetVerifyHostHooks undo all replacements with one
// assignment.
VerifyHostHooks hostDefaults()
{
    VerifyHostHooks h;
    // Pane 1 is passed on as true; any other number ends up as pane 0.
    h.statusText = [](std::string const& text, int pane, unsigned colour) {
        editor::StatusPrompt::set(text, false, pane == 1, colour);
    };
    h.clearStatus = [] { editor::StatusPrompt::clear(false); };
    h.message = [](std::string const& caption, std::string const& text) {
        // Caption and text are copied into the closure because the references belong to a caller
        // that may be gone when the box is shown.
        onUiThread([caption, text] { getMessageSink().showMessage(MessageSink::Information, caption, text); });
    };
    h.playStopImage = &queuePlayStopImage;
    h.enableCommands = [] { onUiThread([] { editor::enableCommands(false); }); };
    h.restoreViewRendering = [] {
        // The callback is taken off before the lists are released, so no later picture of the
        // plug-in compiles them again. Deleting lists needs the view's GL context; if it can't be
        // made current they stay recorded in the table. The final invalidate asks for a picture
        // drawn by the host itself.
        onUiThread([] {
            if (CCorvaneUniversalClientView* view = selectComponent()) {
                view->setRenderCallback(boost::shared_ptr<KRXRenderCallBack>());
                view->setRenderFrequency(2);
                GLContextLock lock(*view);
                if (lock.isCurrent())
                    releaseVerifyDrawing();
                view->invalidate();
            }
        });
    };
    h.clearStatusNow = [] { editor::StatusPrompt::clear(true); };
    // Runs directly on the calling thread, so the two sets only need to live for the call. The
    // cast also covers a null wxTheApp and an application of another class, as in a test host;
    // then nothing is disabled.
    h.disableCommands = [](std::set<int> const& keepToolBars, std::set<int> const& keepCommands) {
        auto* app = dynamic_cast<CCorvaneUniversalClientApp*>(wxTheApp);
        if (app && app->getUIState())
            app->getUIState()->disableCommands(&keepToolBars, &keepCommands, false);
    };
    // The host's setter speaks of a frequency, but the value handed on is a period: a larger
    // number means fewer pictures.
    h.setRenderPeriod = [](int milliseconds) {
        if (CCorvaneUniversalClientView* view = selectComponent())
            view->setRenderFrequency(milliseconds);
    };
    // An empty result stands both for a cancelled dialog and for a process without a GUI, so
    // callers need just one check. The path comes back as UTF-8.
    h.chooseStlPath = []() -> std::string {
        if (!wxTheApp || !wxTheApp->IsGUI())
            return std::string();
        // The filter of string 1006, in the toolkit's form.
        wxFileDialog dialog(nullptr, "Save As", wxEmptyString, "Mesh.stl",
                            "Stereolithography (*.STL) mesh files|*.STL;*.stl",
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() != wxID_OK)
            return std::string();
        return dialog.GetPath().utf8_string();
    };
    return h;
}

}  // namespace

// Returns the live table by reference, so assigning to a member takes effect from the next request
// on.
VerifyHostHooks& verifyHostHooks()
{
    static VerifyHostHooks hooks = hostDefaults();
    return hooks;
}

void resetVerifyHostHooks()
{
    verifyHostHooks() = hostDefaults();
}

void showStatusText(std::string const& text, int pane, unsigned colour)
{
    if (verifyHostHooks().statusText)
        verifyHostHooks().statusText(text, pane, colour);
}

void clearStatusText()
{
    if (verifyHostHooks().clearStatus)
        verifyHostHooks().clearStatus();
}

void showVerifyMessage(std::string const& caption, std::string const& text)
{
    if (verifyHostHooks().message)
        verifyHostHooks().message(caption, text);
}

void enableApplicationCommands()
{
    if (verifyHostHooks().enableCommands)
        verifyHostHooks().enableCommands();
}

void restoreViewRendering()
{
    if (verifyHostHooks().restoreViewRendering)
        verifyHostHooks().restoreViewRendering();
}

void clearStatusTextNow()
{
    if (verifyHostHooks().clearStatusNow)
        verifyHostHooks().clearStatusNow();
}

void disableApplicationCommands(std::set<int> const& keepToolBars, std::set<int> const& keepCommands)
{
    if (verifyHostHooks().disableCommands)
        verifyHostHooks().disableCommands(keepToolBars, keepCommands);
}

void setViewRenderPeriod(int milliseconds)
{
    if (verifyHostHooks().setRenderPeriod)
        verifyHostHooks().setRenderPeriod(milliseconds);
}

std::string chooseStockExportPath()
{
    // An emptied hook reads as a cancelled dialog.
    return verifyHostHooks().chooseStlPath ? verifyHostHooks().chooseStlPath() : std::string();
}

}  // namespace krverify
