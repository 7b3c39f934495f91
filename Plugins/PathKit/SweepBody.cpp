/*
 * Turns a picked face, an angle and a coordinate system into a sweep request, hands it to a
 * plug-in function found by name, and words the answer. Nothing is kept between calls.
 * makeSweepRequest does not check the angle, so sweepAngleProblem has to accept it first; the
 * number from runSweep then goes to sweepResultText.
 */
#include "Plugins/PathKit/SweepBody.h"

#include "Common/Util/MathConstants.h"
#include "Component/PluginCall.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Component/TriMeshComponent.h"
#include "Plugins/PathKit/StockBodies.h"

#include <boost/make_shared.hpp>

#include <cmath>

namespace pathkit {

char const* const sweepModuleName = "ShapeBridge.dll";
char const* const sweepExportName = "createSweepFromFace";
char const* const selectFacePrompt = "Select";
double const defaultSweepAngle = 180.0;

using component::ComponentId;

bool CreateSweepFaceFilter::matches(boost::shared_ptr<component::Component> const& component) const
{
    // A null component or one of another type casts to null and is refused.
    auto mesh = dynamic_cast<component::TriMeshComponent const*>(component.get());
    return mesh && mesh->getOwningFaceId().isValid();
}

std::vector<component::ListedAxes> sweepAxesChoices(component::Project const& project)
{
    return component::listCoordinateSystems(project);
}

int initialSweepAxesIndex(boost::shared_ptr<component::Project> const& project,
                          std::vector<component::ListedAxes> const& choices)
{
    boost::shared_ptr<component::ProjectComponent> root = component::getProjectComponent(project);
    ComponentId const active = root ? root->getActiveAxesId() : ComponentId();
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].id == active)
            return int(i);
    // Also reached when choices is empty, so the caller must check for an entry before using the
    // index.
    return 0;
}

std::string sweepAngleProblem(double degrees)
{
    // NaN compares false with both limits, so only isfinite stops it. Exactly 360 and -360 are
    // accepted.
    if (!std::isfinite(degrees) || degrees == 0 || std::fabs(degrees) > 360)
        return "The angle must be a number of degrees from -360 to 360, not 0.";
    return std::string();
}

SweepHelper makeSweepRequest(boost::shared_ptr<component::Project> const& project, ComponentId faceMeshId,
                             double degrees, ComponentId axesId)
{
    SweepHelper request;
    if (auto mesh = boost::dynamic_pointer_cast<component::TriMeshComponent>(project->getComponent(faceMeshId)))
        request.faceId = mesh->getOwningFaceId();
    request.angle = degrees * util::pi / 180;
    if (auto axes = boost::dynamic_pointer_cast<component::AxesComponent>(project->getComponent(axesId))) {
        // The origin is transformed as a point and so takes the translation; Z is transformed as a
        // vector, which takes only the direction.
        geom::PointNd<3> const origin = axes->getTransform().transformPoint(geom::PointNd<3>(0, 0, 0));
        geom::VecNd<3> const z = axes->getTransform().transformVector(geom::VecNd<3>(0, 0, 1));
        for (int i = 0; i < 3; ++i) {
            request.axisPoint[i] = origin[i];
            request.axisDirection[i] = z[i];
        }
    }
    return request;
}

int runSweep(boost::shared_ptr<component::Project> const& project, SweepHelper const& request)
{
    boost::shared_ptr<component::Project> projectArgument = project;
    // The request is copied to the heap, so the caller's const one is not what the call receives.
    // Both arguments go by address and must live until the call returns, hence the named locals.
    boost::shared_ptr<void> requestArgument = boost::make_shared<SweepHelper>(request);
    // The plug-in adds nothing today; whatever it adds is one undo step.
    project->beginTransaction(createRectangularBodyTransaction);
    int result = -2;
    try {
        result = callPluginFunction2(sweepModuleName, sweepExportName, &projectArgument, &requestArgument);
    } catch (...) {
        // Without this an exception would leave the transaction open. A nonzero answer is no
        // exception: it still ends the transaction normally below.
        project->abortTransaction();
        throw;
    }
    project->endTransaction(true);
    return result;
}

std::string sweepResultText(int result)
{
    if (result == 0)
        return std::string();
    if (result == -2)
        return "Sweep Body needs the CAD plug-in: " + plugin::getLastPluginCallError();
    return "The face could not be swept: pick a face of an imported model and an axis it can turn about.";
}

}  // namespace pathkit
