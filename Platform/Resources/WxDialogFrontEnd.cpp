// The wx dialogs behind the library's calls (see wxDialogFrontEnd in
// ProgressDialogs.h).
#include "Platform/Resources/ProgressDialogs.h"
#include "Platform/Resources/WxChipControlDialog.h"
#include "Platform/Resources/WxProgressDialog.h"

#include <wx/app.h>
#include <wx/thread.h>

#include <iostream>
#include <memory>

namespace CorvaneResources {

namespace {

// Windows open only on the wx main thread of a running GUI application.
bool onUiThread() { return wxTheApp && wxTheApp->IsGUI() && wxThread::IsMain(); }

wxWindow* dialogParent() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

std::int64_t showProgress(boost::shared_ptr<exchange::ProgressData>& progress, bool multiStage)
{
    if (!onUiThread())
        return waitForProgress(*progress, std::cerr);
    std::unique_ptr<ProgressPage> page(multiStage ? new MultiProgressPage(progress) : new ProgressPage(progress));
    WxProgressDialog dialog(dialogParent(), *page, multiStage);
    return dialog.run();
}

int showChipControl(util::Parameterized& params, bool isMetric)
{
    if (!onUiThread())
        return 0;
    ChipControlPage page(params, isMetric);
    WxChipControlDialog dialog(dialogParent(), page);
    if (dialog.ShowModal() != wxID_OK)
        return 0;
    return page.accept(params);
}

}  // namespace

DialogFrontEnd wxDialogFrontEnd()
{
    DialogFrontEnd frontEnd;
    frontEnd.progress = showProgress;
    frontEnd.chipControl = showChipControl;
    return frontEnd;
}

}  // namespace CorvaneResources
