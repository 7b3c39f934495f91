#include "Plugins/Core/PropertiesText.h"

#include "Common/Util/MathConstants.h"
#include "Common/Util/ParamNames.h"
#include "Component/AxesComponent.h"
#include "Component/CurveComponent.h"
#include "Component/OperationComponent.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Component/TriMeshComponent.h"
#include "Exchange/ToolpathRecords.h"
#include "GeomImpl/Curve.h"
#include "GeomImpl/Transform.h"

#include <cmath>
#include <cstdio>

namespace krxcore {

namespace {

// printf-style with "%lf" and "%d", whatever the locale.
template <class... Args>
std::string format(char const* pattern, Args... args)
{
    // snprintf follows LC_NUMERIC, which the program keeps at "C".
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

}  // namespace

PropertiesText describeComponent(boost::shared_ptr<component::Project> const& project, component::ComponentId id)
{
    PropertiesText out;
    geom::Transform display;
    auto pc = boost::dynamic_pointer_cast<component::ProjectComponent>(
        project->getComponent(project->getProjectComponentId()));
    if (pc) {
        if (auto axes = boost::dynamic_pointer_cast<component::AxesComponent>(
                project->getComponent(pc->getActiveAxesId()))) {
            axes->getParams().getParam(util::paramNames::Name, &out.coordinateSystem);
            display = axes->getTransform();
            if (!display.invert())
                display.setIdentity();
        }
    }
    auto c = project->getComponent(id);
    if (!c)
        return out;

    if (auto curveComponent = boost::dynamic_pointer_cast<component::CurveComponent>(c)) {
        auto curve = curveComponent->getCurve();
        if (!curve)
            return out;
        geom::PointNd<3> a, b;
        curve->evaluate(0.0, a, 0, nullptr);
        curve->evaluate(1.0, b, 0, nullptr);
        a = display.transformPoint(a);
        b = display.transformPoint(b);
        out.kind = "Curve";
        out.text = format("Start point: (%lf %lf %lf)\r\nEnd point: (%lf %lf %lf)\r\n", a[0], a[1], a[2], b[0], b[1],
                          b[2]);
        if (auto plane = boost::dynamic_pointer_cast<geom::PlaneCurve3d>(curve))
            if (auto arc = boost::dynamic_pointer_cast<geom::Arc<2>>(plane->getPlaneCurve())) {
                geom::PointNd<3> centre(arc->getCenter()[0], arc->getCenter()[1], 0.0);
                centre = display.transformPoint(plane->getTransform().transformPoint(centre));
                const double angle =
                    (arc->getAngleRange().second - arc->getAngleRange().first) * 180.0 / util::pi;
                out.text += format("Center point: (%lf %lf %lf)\r\nRadius: %lf \tAngle: %lf", centre[0], centre[1],
                                   centre[2], arc->getRadius(), angle);
            }
    } else if (auto mesh = boost::dynamic_pointer_cast<component::TriMeshComponent>(c)) {
        const int vertices = mesh->getMesh() ? int(mesh->getMesh()->vertices.size()) : 0;
        const int faces = mesh->getMesh() ? int(mesh->getMesh()->faces.size()) : 0;
        out.kind = "Triangular Mesh";
        out.text = format("Number of vertices: %d\r\nNumber of faces: %d", vertices, faces);
    } else if (auto operation = boost::dynamic_pointer_cast<component::OperationComponent>(c)) {
        auto records = operation->getToolpathRecords();
        out.kind = "Operation";
        out.text = format("Number of records: %d\r\nNumber of pre-drilled holes: %d\r\n",
                          records ? int(records->Records.size()) : 0, operation->getNumberOfPreDrilledHoles());
    }
    return out;
}

}  // namespace krxcore
