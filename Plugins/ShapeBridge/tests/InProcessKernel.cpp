// The tests link the Open CASCADE objects into their own executable: the
// exports reach them directly instead of loading the module.
#include "Plugins/ShapeBridge/KernelModule.h"

namespace shapebridge {

KernelEntries const* loadedKernel(KernelReport)
{
    return &kernelEntries();
}

}  // namespace shapebridge
