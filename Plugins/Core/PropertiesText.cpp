/*
 * Turns one component into the strings of the properties window. The active axes are looked up
 * first, giving the coordinate system's name and an inverted transform; the component is then
 * tried as a curve, a mesh and an operation in turn, and the first match fills kind and text. Only
 * curve points go through the transform. The project pointer is used unchecked, so callers must
 * pass a valid one.
 */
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
#include <iomanip>
#include <locale>
#include <sstream>

namespace krxcore {

namespace {

// "%lf" of the C library in the "C" locale: six decimals, '.' whatever
// the process locale.
std::string fixed(double value)
{
    // The classic locale is set before the number is written; otherwise a global locale with a
    // decimal comma could turn 2.5 into "2,500000" instead of "2.500000".
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(6) << value;
    return text.str();
}

std::string point(geom::PointNd<3> const& p)
{
    return "(" + fixed(p[0]) + " " + fixed(p[1]) + " " + fixed(p[2]) + ")";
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
            // Axes map their own coordinates to the world, so the inverse is needed to express
            // world points in them. With axes moved by 10 in x, a world x of 12 prints as
            // 2.000000. A transform that cannot be inverted is replaced by the identity, leaving
            // points as they are.
            if (!display.invert())
                display.setIdentity();
        }
    }
    auto c = project->getComponent(id);
    if (!c)
        return out;

    if (auto curveComponent = boost::dynamic_pointer_cast<component::CurveComponent>(c)) {
        auto curve = curveComponent->getCurve();
        // Leaves before kind is set, so a curve component without a curve yields only the
        // coordinate system.
        if (!curve)
            return out;
        geom::PointNd<3> a, b;
        // The parameters 0 and 1 are taken as the two ends of the curve.
        curve->evaluate(0.0, a, 0, nullptr);
        curve->evaluate(1.0, b, 0, nullptr);
        a = display.transformPoint(a);
        b = display.transformPoint(b);
        out.kind = "Curve";
        out.text = "Start point: " + point(a) + "\r\nEnd point: " + point(b) + "\r\n";
        if (auto plane = boost::dynamic_pointer_cast<geom::PlaneCurve3d>(curve))
            if (auto arc = boost::dynamic_pointer_cast<geom::Arc<2>>(plane->getPlaneCurve())) {
                geom::PointNd<3> centre(arc->getCenter()[0], arc->getCenter()[1], 0.0);
                // The centre is stored in the arc's plane, so it is lifted with z 0, placed by the
                // plane's transform and only then taken into the active system. Swapping the two
                // transforms would give a wrong point.
                centre = display.transformPoint(plane->getTransform().transformPoint(centre));
                // Radians to degrees: a range from 0 to pi/2 prints as 90.000000. The difference
                // keeps its sign.
                const double angle =
                    (arc->getAngleRange().second - arc->getAngleRange().first) * 180.0 / util::pi;
                out.text += "Center point: " + point(centre) + "\r\nRadius: " + fixed(arc->getRadius())
                            + " \tAngle: " + fixed(angle);
            }
    } else if (auto mesh = boost::dynamic_pointer_cast<component::TriMeshComponent>(c)) {
        const int vertices = mesh->getMesh() ? int(mesh->getMesh()->vertices.size()) : 0;
        const int faces = mesh->getMesh() ? int(mesh->getMesh()->faces.size()) : 0;
        out.kind = "Triangular Mesh";
        out.text = "Number of vertices: " + std::to_string(vertices) + "\r\nNumber of faces: " + std::to_string(faces);
    } else if (auto operation = boost::dynamic_pointer_cast<component::OperationComponent>(c)) {
        auto records = operation->getToolpathRecords();
        out.kind = "Operation";
        out.text = "Number of records: " + std::to_string(records ? records->Records.size() : 0)
                   + "\r\nNumber of pre-drilled holes: " + std::to_string(operation->getNumberOfPreDrilledHoles())
                   + "\r\n";
    }
    return out;
}

}  // namespace krxcore
