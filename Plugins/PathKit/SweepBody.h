// The debug "Sweep Body" command without a toolkit: the face meshes that
// may be picked, the coordinate systems offered as the axis, the request
// handed to the CAD plug-in and what its answer means to the user.
#pragma once

#include "Component/AxesComponent.h"
#include "Component/ComponentFilter.h"
#include "Component/ComponentId.h"
#include "Exchange/PluginRequests.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace component {
class Project;
}

namespace pathkit {

extern char const* const sweepModuleName;   // "ShapeBridge.dll"
extern char const* const sweepExportName;   // "createSweepFromFace"
extern char const* const selectFacePrompt;  // "Select"
extern double const defaultSweepAngle;      // 180 degrees

// Triangle meshes made from a B-rep face: only those can be revolved.
class CreateSweepFaceFilter : public component::ComponentFilter {
public:
    bool matches(boost::shared_ptr<component::Component> const& component) const override;
};

// The axis choices in id order, and the one shown first: the active
// coordinate system, else the first.
std::vector<component::ListedAxes> sweepAxesChoices(component::Project const& project);
int initialSweepAxesIndex(boost::shared_ptr<component::Project> const& project,
                          std::vector<component::ListedAxes> const& choices);

// Why the angle (degrees) is refused; empty when a face can turn by it.
std::string sweepAngleProblem(double degrees);

// The face of the picked mesh (-1 without one), the angle in radians and
// the Z axis of the coordinate system in world (the world Z without one).
SweepHelper makeSweepRequest(boost::shared_ptr<component::Project> const& project, component::ComponentId faceMeshId,
                             double degrees, component::ComponentId axesId);

// OK: hands the request to the CAD plug-in by name inside one transaction;
// the plug-in's answer (-2 when it or its export is missing).
int runSweep(boost::shared_ptr<component::Project> const& project, SweepHelper const& request);

// What to tell the user of that answer; empty when the solid was made.
std::string sweepResultText(int result);

}  // namespace pathkit
