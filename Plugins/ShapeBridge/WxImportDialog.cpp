#include "Plugins/ShapeBridge/WxImportDialog.h"

#include "Plugins/ShapeBridge/IgesImportDialog.h"

namespace shapebridge {

bool showImportOptionsDialog(IgesImportDialog&)
{
    return false;
}

}  // namespace shapebridge
