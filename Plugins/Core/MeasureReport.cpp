/*
 * Keeps up to two picks and writes their labels and report text. Picks are stored in project
 * coordinates and converted only while a text is being written, so a change of active axes shows
 * up in the next report without picking again. One pick leads to the curve's figures or the
 * point's coordinates, two picks to the distance between their points. Curve lengths are summed
 * along a tessellation.
 */
#include "Plugins/Core/MeasureReport.h"

#include "Client/Calculator.h"
#include "Common/Util/MathConstants.h"
#include "Component/AxesComponent.h"
#include "Component/CurveComponent.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "GeomImpl/Tessellate.h"
#include "GeomImpl/Transform.h"
#include "Plugins/Core/OptionsModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace krxcore {

using component::ComponentId;
using geom::PointNd;

namespace {

// Goes from the project component to its active axes and takes their transform. That transform
// maps active coordinates to project ones, so fromActiveCS applies it directly and toActiveCS has
// to invert it. On false *trf is left untouched, and both callers hand the point back unchanged.
bool activeTransform(component::Project const& project, geom::Transform* trf)
{
    auto pc = boost::dynamic_pointer_cast<component::ProjectComponent>(
        project.getComponent(project.getProjectComponentId()));
    if (!pc)
        return false;
    auto axes = boost::dynamic_pointer_cast<component::AxesComponent>(project.getComponent(pc->getActiveAxesId()));
    if (!axes)
        return false;
    *trf = axes->getTransform();
    return true;
}

std::string line(char const* label, double value)
{
    return std::string(label) + ": " + mfcutil::formatNumber(value) + "\r\n";
}

}  // namespace

// A kind of 0 marks an empty slot, so a pick must carry a nonzero kind to count. After picks A, B
// and C the first slot holds C and the second is empty.
void MeasureState::addPick(ComponentId id, PointNd<3> const& point, int kind)
{
    MeasureItem item;
    item.id = id;
    item.point = point;
    item.kind = kind;
    if (m_first.kind == 0) {
        m_first = item;
    } else if (m_second.kind == 0) {
        m_second = item;
    } else {
        m_first = item;
        m_second = MeasureItem();
    }
}

void MeasureState::resetPicks()
{
    m_first = MeasureItem();
    m_second = MeasureItem();
}

std::vector<std::string> MeasureState::labels(component::Project const& project) const
{
    std::vector<std::string> result;
    if (m_first.kind != 0)
        result.push_back(measureItemLabel(project, m_first.id));
    if (m_first.kind != 0 && m_second.kind != 0)
        result.push_back(measureItemLabel(project, m_second.id));
    // Text order, not pick or number order: "Curve <10>" comes before "Curve <9>".
    std::sort(result.begin(), result.end());
    return result;
}

std::string MeasureState::report(component::Project const& project, util::Parameterized const& options) const
{
    if (m_first.kind == 0)
        return std::string();
    // With two picks only the points matter; ids and kinds no longer affect the report.
    if (m_second.kind != 0)
        return twoPickReport(project, m_first.point, m_second.point);
    return singlePickReport(project, m_first.id, m_first.point, m_first.kind, options);
}

PointNd<3> toActiveCS(component::Project const& project, PointNd<3> const& p)
{
    geom::Transform trf;
    if (!activeTransform(project, &trf))
        return p;
    // A singular system keeps its own transform, as invert leaves it.
    trf.invert();
    return trf.transformPoint(p);
}

PointNd<3> fromActiveCS(component::Project const& project, PointNd<3> const& p)
{
    geom::Transform trf;
    return activeTransform(project, &trf) ? trf.transformPoint(p) : p;
}

std::string measureItemLabel(component::Project const& project, ComponentId id)
{
    if (boost::dynamic_pointer_cast<component::CurveComponent>(project.getComponent(id))) {
        char text[48];
        std::snprintf(text, sizeof text, "%s <%d>", "Curve", int(id));
        return text;
    }
    return "Vertex";
}

std::string singlePickReport(component::Project const& project, ComponentId id, PointNd<3> const& point, int kind,
                             util::Parameterized const& options)
{
    std::string report;
    bool isArc = false;
    auto curve = boost::dynamic_pointer_cast<component::CurveComponent>(project.getComponent(id));
    if (curve && curve->getCurve()) {
        // These values stand unless the options overwrite them. The units are read first because
        // they choose both the fallback tolerance and the name of the tolerance option.
        int units = 0;
        options.getParam<int>("Units", &units);
        double tolerance = units != 0 ? 0.002 : 0.0001;
        options.getParam<double>(unitsParameterName("Measuring Tolerance", units), &tolerance);
        char text[96];
        // Printed with six fixed decimals, not through formatNumber like the other figures: 12.5
        // gives "Length: 12.500000".
        std::snprintf(text, sizeof text, "%s: %lf\r\n", "Length", tessellatedLength(*curve->getCurve(), tolerance));
        report += text;

        auto plane = boost::dynamic_pointer_cast<geom::PlaneCurve3d>(curve->getCurve());
        // Only a plane curve that holds an Arc<2> gets the radius, angle and centre lines; other
        // curves report their length alone here.
        auto arc = plane ? boost::dynamic_pointer_cast<geom::Arc<2>>(plane->getPlaneCurve()) : nullptr;
        if (arc) {
            isArc = true;
            double r = arc->getRadius();
            std::pair<double, double> range = arc->getAngleRange();
            report += line("Radius", r);
            report += line("Diameter", 2 * r);
            // The range is in radians and may run either way: from pi/2 to 0 still reports 90.
            report += line("Angle", std::abs(range.second - range.first) * 180.0 / util::pi);
            // The centre is known in the arc's own plane, so it is lifted to space at z = 0 by the
            // plane's transform before it goes to the active system.
            PointNd<3> c = toActiveCS(
                project, plane->getTransform().transformPoint(PointNd<3>(arc->getCenter().x(), arc->getCenter().y(), 0)));
            report += line("X Center", c.x());
            report += line("Y Center", c.y());
            report += line("Z Center", c.z());
        }
    }
    // Exactly one of these values must match; 0 or a sum such as 3 yields no coordinates. An arc
    // skips them too, since its centre is already reported.
    bool snapped = kind == 1 || kind == 2 || kind == 4 || kind == 8 || kind == 16 || kind == 32 || kind == 64;
    if (!isArc && snapped) {
        PointNd<3> p = toActiveCS(project, point);
        report += line("X", p.x());
        report += line("Y", p.y());
        report += line("Z", p.z());
    }
    return report;
}

std::string twoPickReport(component::Project const& project, PointNd<3> const& p1, PointNd<3> const& p2)
{
    // Both points are converted before subtracting, so the deltas run along the active axes. (1,
    // 2, 3) and (4, 6, 3) give deltas 3, 4, 0 and distance 5, in either pick order.
    PointNd<3> a = toActiveCS(project, p1), b = toActiveCS(project, p2);
    double dx = std::abs(a.x() - b.x()), dy = std::abs(a.y() - b.y()), dz = std::abs(a.z() - b.z());
    double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    return line("Distance", d) + line("Delta X", dx) + line("Delta Y", dy) + line("Delta Z", dz);
}

double tessellatedLength(geom::ParametricCurve<3> const& curve, double tolerance)
{
    // Written as a negation so that NaN is replaced too, along with zero, negative and tiny
    // tolerances.
    if (!(tolerance >= 1e-8))
        tolerance = 1e-4;
    std::vector<PointNd<3>> points;
    geom::tessellate(curve, tolerance, &points);
    // Sums the chords between neighbouring points; fewer than two points leave the length 0.
    double length = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        length += geom::distance(points[i - 1], points[i]);
    return length;
}

}  // namespace krxcore
