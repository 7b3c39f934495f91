/*
 * Lets the import options window open only where wx can show one; elsewhere the caller gets false
 * and an untouched record.
 */
#include "Plugins/ShapeBridge/WxImportDialog.h"

#include "Plugins/ShapeBridge/WxImportDialogWindow.h"

#include <wx/app.h>
#include <wx/thread.h>

namespace shapebridge {

bool showImportOptionsDialog(IgesImportDialog& options)
{
    if (!wxTheApp || !wxTheApp->IsGUI() || !wxThread::IsMain())
        return false;
    // The top window may be null, which gives a dialog without a parent.
    WxImportDialog dialog(wxTheApp->GetTopWindow(), options);
    dialog.ShowModal();
    return true;
}

}  // namespace shapebridge
