// The plug-in's work on B-rep shapes (import, shape text, the modelling
// kernel, sweeps, offsets, the revolved floor) lives in a module of its own,
// Plugins/ShapeBridge/ShapeBridgeKernel.so, which alone links Open CASCADE.
// The plug-in loads it the first time an export needs it, so starting the
// program does not pay for loading some twenty Open CASCADE libraries.
// This header is free of Open CASCADE.
#pragma once

#include "Component/Project.h"
#include "Component/ShellComponent.h"
#include "Plugins/ShapeBridge/ImportRun.h"
#include "Exchange/PluginRequests.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace shapebridge {

// The module's entry points, behind the exports of the same names. Each one
// does what the export did when it was one module: Open CASCADE failures of
// an import are reported inside and give 1; the rest throw as before.
struct KernelEntries {
    unsigned size;  // sizeof(KernelEntries) of the module's build
    int (*importCadFile)(boost::shared_ptr<component::Project> const& project, std::string const& fileName,
                         CadKind kind, IgesImportDialog const& options);
    int (*saveShapeToText)(component::ShellComponent::SerializationHelper& helper);
    int (*loadShapeFromText)(component::ShellComponent::SerializationHelper& helper);
    void (*faceIdsToFaces)(component::Project const& project, FaceIdsToFacesData& request);
    void (*createModelingKernel)(boost::shared_ptr<component::Project> const& project,
                                 ModelingKernelInterfaceOCCData& request);
    int (*sweepFace)(component::Project const& project, SweepHelper const& request);
    void (*createOffsetShell)(component::Project& project, OffsetShellData const& request);
    void (*createFloorMapping)(boost::shared_ptr<component::Project> const& project,
                               Corvane5xFloorMappingData& request);
    // The STEP and IGES readers started ahead of an import (startReaderAhead).
    void (*startReadersAhead)();
};

// The module's one export, found by name.
#define SHAPEBRIDGE_KERNEL_ENTRY "shapeBridgeKernelEntries"
typedef KernelEntries const* (*KernelEntriesProcedure)();

// Where the plug-in looks for the module: beside itself.
constexpr char kernelModuleRelativePath[] = "ShapeBridge/ShapeBridgeKernel.so";

// The table of the objects it is linked with (the module's, or a test's).
KernelEntries const& kernelEntries();

// How a missing module is reported: every time (a command the user gave:
// an import, offsets), or once per process (calls that come many at a time,
// as when a project with many shells is opened), or never (work done ahead
// of a command: the command itself reports).
enum class KernelReport { EveryTime, Once, Never };

// The plug-in's table: the module is loaded by the first call, once for the
// process whichever threads call. Null when it cannot be loaded; the reason
// then goes to the message sink as report says.
KernelEntries const* loadedKernel(KernelReport report);

}  // namespace shapebridge
