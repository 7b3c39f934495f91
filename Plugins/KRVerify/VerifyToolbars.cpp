/*
 * Describes the two verification toolbars to the host and keeps the few values that the worker and
 * the drawing need from them. registerVerifyCommands walks the button tables and stores the
 * identifiers the host hands out. Toolbar code later deposits the speed slider and the
 * display-mode command, which playStepDelay and verifyDisplayStyle turn into a delay and a style
 * number. These shared values sit in one structure behind one mutex, and no function here calls
 * the host or posts a command while holding it.
 */
#include "Plugins/KRVerify/VerifyToolbars.h"

#include "Plugins/KRVerify/MWVerifyState.h"
#include "Plugins/KRVerify/VerifyHost.h"
#include "Plugins/KRVerify/VerifyToolbarsWx.h"

#include "Client/SliderButton.h"

#include <boost/make_shared.hpp>

#include <mutex>

namespace krverify {

// Registered in this order, so moving a row moves its button.
ToolBarButtonSpec const verifyToolBarButtons[11] = {
    {"verifyStop", "Verify Operations", "Stop", "updateVerifyStop"},
    {"verifyRewind", "Verify Operations", "Rewind", "updateVerifyRewind"},
    {"verifyStepBack", "Verify Operations", "Step Back", "updateVerifyStepBack"},
    {"verifyPlay", "Verify Operations", "Play", "updateVerifyPlay"},
    {"verifySpeed", "Verify Operations", "Speed", "updateVerifySpeed"},
    {"verifyStepForward", "Verify Operations", "Step Forward", "updateVerifyStepForward"},
    {"verifyFastForward", "Verify Operations", "Fast Forward", "updateVerifyFastForward"},
    {"verifyDisplayMode", "Verify Operations", "Verification Display Mode", "updateVerifyDisplayMode"},
    {"verifyDeletePiece", "Verify Operations", "Delete Fragment", "updateVerifyDeletePiece"},
    {"verifyCompare", "Verify Operations", "Compare", "updateVerifyCompare"},
    {"verifyExport", "Verify Operations", "In-Process Material", "updateVerifyExport"},
};

// verifyDisplayStyle compares these command names as text. A name changed only here would no
// longer match there and would give style 2.
ToolBarButtonSpec const displayModeToolBarButtons[3] = {
    {"verifyDisplayModeShadedWithEdges", "Shaded with Edges", "Display verified model shaded with edges mode",
     "updateVerifyDisplayMode"},
    {"verifyDisplayModeShaded", "Shaded", "Display verified model in shaded mode", "updateVerifyDisplayMode"},
    {"verifyDisplayModeWireframe", "Wireframe", "Display verifed mode in wireframe mode", "updateVerifyDisplayMode"},
};

namespace {

char const* const contextPath = "Verify|204";
char const* const remainingStockPath = "Debug|1000|MachineWorks Remaining Stock verification|304";
char const* const remainingStockHelp =
    "Choose a stock, choose a file with CL-records, output the result. The result of the milling operation may be "
    "reimported later to verify.";

// The verification toolbar: pictures 1002/1003, asks for id 3, shown.
class RegisterToolBarVerifyHelper : public plugin::RegisterToolBarHelper {
public:
    RegisterToolBarVerifyHelper()
    {
        m_bitmapId = 1002;
        m_disabledBitmapId = 1003;
        m_toolBarId = 3;
        m_visible = true;
    }
    void customize(plugin::DynamicToolBar* toolBar) override { customizeVerifyToolBar(toolBar); }
    void serializeEnd(plugin::DynamicToolBar*, plugin::ToolBarStateArchive& ar) override
    {
        // A state saved while playing must not bring back the pause image.
        if (ar.isLoading())
            applyPlayStopImage(true, true);
    }
};

// The display-mode toolbar: pictures 1009/1008, any id, hidden; its
// commands feed the verification toolbar's display-mode button.
class RegisterToolBarDisplayModeHelper : public plugin::RegisterToolBarHelper {
public:
    RegisterToolBarDisplayModeHelper()
    {
        m_bitmapId = 1009;
        m_disabledBitmapId = 1008;
        m_toolBarId = -1;
        m_visible = false;
    }
    void customize(plugin::DynamicToolBar* toolBar) override { customizeDisplayModeToolBar(toolBar); }
};

// The lock guards every other member. It is not recursive, so code that holds it must not call the
// accessors below.
struct ToolBarValues {
    std::mutex lock;
    boost::shared_ptr<mfcutil::CSliderButton> speedSlider;
    bool haveDisplayModeButton = false;
    std::string displayModeCommand;
    int verifyBarId = -1, displayBarId = -1;
};

// Constructed on first use, which the language makes safe even when two threads arrive together.
ToolBarValues& values()
{
    static ToolBarValues v;
    return v;
}

}  // namespace

void registerVerifyCommands(plugin::CustomPluginInterface* rec, bool kernelStarted, bool debug)
{
    // Without a kernel nothing of the run can work: no toolbars, no
    // commands, no context entry.
    if (kernelStarted) {
        // The host writes the toolbar's identifier here, and the commands need it, so the toolbar
        // has to be added before its buttons.
        int verifyBar = -1;
        rec->addToolBar(rec, boost::make_shared<RegisterToolBarVerifyHelper>(), &verifyBar);
        for (ToolBarButtonSpec const& b : verifyToolBarButtons)
            rec->addToolBarCommand(rec, verifyBar, b.proc, b.toolTip, b.help, b.update);
        rec->addContextMenuCommand(rec, "verifyPlay", contextPath, "Play", "verifyPlayFilter");

        int displayBar = -1;
        rec->addToolBar(rec, boost::make_shared<RegisterToolBarDisplayModeHelper>(), &displayBar);
        for (ToolBarButtonSpec const& b : displayModeToolBarButtons)
            rec->addToolBarCommand(rec, displayBar, b.proc, b.toolTip, b.help, b.update);

        // Taken only after the host calls, so that toolbar code run during registration could take
        // the lock itself.
        std::lock_guard<std::mutex> guard(values().lock);
        values().verifyBarId = verifyBar;
        values().displayBarId = displayBar;
    }
    // Outside the kernel test, so the debug command is offered even when the kernel did not start.
    if (debug)
        rec->addMenuCommand(rec, "verifyMWRemainingStock", remainingStockPath, remainingStockHelp, nullptr);
}

int verifyToolBarId()
{
    std::lock_guard<std::mutex> guard(values().lock);
    return values().verifyBarId;
}

int displayModeToolBarId()
{
    std::lock_guard<std::mutex> guard(values().lock);
    return values().displayBarId;
}

// Does nothing while no playStopImage hook is set.
void postPlayStopImage(bool play, bool fastForward)
{
    if (verifyHostHooks().playStopImage)
        verifyHostHooks().playStopImage(play, fastForward);
}

void setVerifySpeedSlider(boost::shared_ptr<mfcutil::CSliderButton> slider)
{
    std::lock_guard<std::mutex> guard(values().lock);
    values().speedSlider = std::move(slider);
}

double playStepDelay()
{
    // The pointer is copied under the lock and used outside it: the copy keeps the slider alive
    // even if the toolbar replaces it meanwhile.
    boost::shared_ptr<mfcutil::CSliderButton> slider;
    {
        std::lock_guard<std::mutex> guard(values().lock);
        slider = values().speedSlider;
    }
    if (!slider)
        return 0.0;
    // Position 100 gives no wait, 50 gives 0.05 seconds and 0 gives 0.1 seconds.
    return (100 - slider->getValue()) / 100.0 * 0.1;
}

void setVerifyDisplayModeCommand(std::string const& proc)
{
    {
        // The inner block ends the lock before the frame is requested, since preparing or drawing
        // a frame may ask for the display style and so need the same lock.
        std::lock_guard<std::mutex> guard(values().lock);
        values().haveDisplayModeButton = true;
        values().displayModeCommand = proc;
    }
    // A paused run draws only on request.
    if (verificationActive)
        postVerifyCommand(RenderFrame);
}

int verifyDisplayStyle(bool forceShaded)
{
    std::lock_guard<std::mutex> guard(values().lock);
    // Tested before forceShaded, so without the button the style is 5 even when plain shading is
    // asked for.
    if (!values().haveDisplayModeButton)
        return 5;
    if (forceShaded)
        return 4;
    // The reference is into the shared values and is valid only because the guard is held until
    // the function returns.
    std::string const& proc = values().displayModeCommand;
    if (proc == "verifyDisplayModeShadedWithEdges")
        return 5;
    if (proc == "verifyDisplayModeShaded")
        return 4;
    if (proc == "verifyDisplayModeWireframe")
        return 3;
    // Reached for a command that is none of the three, an empty one included.
    return 2;
}

}  // namespace krverify
