/*
 * Maps between a flat floor and a surface of revolution, so that work laid out on the plane can be
 * wrapped round an axis. createFloorMapping finds a profile curve, from a curve component or from
 * the face behind a mesh, brings it, the axis and the material into one frame, and builds an
 * OCCRevolvedFloor. The constructor extends the profile, turns it to the material and sweeps its
 * samples into a triangle mesh with floor coordinates at the vertices. Going to space evaluates
 * the profile directly, while going back to the floor finds the nearest triangle and interpolates
 * those coordinates. The profile polyline, sample radii and mesh are filled in the constructor and
 * shared by both directions.
 */
#include "Plugins/ShapeBridge/RevolvedFloor.h"

#include "Common/Util/Assert.h"
#include "Component/AxesComponent.h"
#include "Component/CurveComponent.h"
#include "Component/FaceComponent.h"
#include "Component/ShellComponent.h"
#include "Component/TriMeshComponent.h"
#include "Plugins/ShapeBridge/KernelCurves.h"
#include "Plugins/ShapeBridge/ModelingKernelOCC.h"
#include "Exchange/PluginRequests.h"
#include "Plugins/ShapeBridge/ShapeHandle.h"
#include "Plugins/ShapeBridge/ShapeOperations.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>

namespace shapebridge {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The product acts from right to left: the axis point goes to the origin, the turn happens there,
// and the last step takes it back.
geom::Transform rotationAbout(geom::PointNd<3> const& origin, geom::VecNd<3> const& direction, double angle)
{
    geom::Transform toOrigin, back, rotation;
    toOrigin.setTranslation(geom::VecNd<3>(-origin[0], -origin[1], -origin[2]));
    back.setTranslation(geom::VecNd<3>(origin[0], origin[1], origin[2]));
    rotation.setRotation(direction, angle);
    return back * rotation * toOrigin;
}

// Carries a profile by a transform: its control points, or the placement of
// a plane curve.
void transformProfile(geom::ParametricCurve<3>& curve, geom::Transform const& t)
{
    // The curve is changed in place, so callers pass a clone or a curve they own, never one that
    // belongs to the project.
    if (auto* cp = dynamic_cast<geom::ControlPointCurveBase<3>*>(&curve)) {
        for (int i = 0; i < cp->getNumControlPoints(); ++i)
            cp->setControlPoint(i, t.transformPoint(cp->getControlPoint(i)));
    } else if (auto* plane = dynamic_cast<geom::PlaneCurve3d*>(&curve)) {
        geom::Transform placement = plane->getTransform();
        placement.preMultiply(t);
        plane->setTransform(placement);
    } else {
        util::assertionFailed("Unknown curve type", CORVANE_ASSERTION_TEXT(0), __LINE__);
    }
}

// Clears the outputs first because the constructor samples twice into the same vectors. Sampling
// at a tenth of the tolerance leaves most of the tolerance to other errors.
void sampleProfile(geom::ParametricCurve<3> const& profile, double tolerance, std::vector<double>* params,
                   std::vector<geom::PointNd<3>>* points, std::vector<geom::VecNd<3>>* tangents)
{
    params->clear();
    points->clear();
    tangents->clear();
    sampleCurve(profile, 0, 1, tolerance / 10, 0.05, 1, params, points, tangents);
}

}  // namespace

// Lengthens a curve by x at both ends along its end tangents. A spline is replaced by a new curve,
// which is why the pointer comes by reference; a line is edited in place. Other kinds keep their
// length. The spline must run over the parameters 0 to 1.
void extendCurveEnds(boost::shared_ptr<geom::ParametricCurve<3>>& curve, double x)
{
    if (auto spline = boost::dynamic_pointer_cast<geom::BSplineCurve<3>>(curve)) {
        int const p = spline->getDegree();
        int const n = spline->getNumControlPoints();
        std::vector<geom::VecNd<3>> d(1);
        geom::PointNd<3> p0, p1;
        spline->evaluate(0, p0, 1, &d);
        geom::VecNd<3> const d0 = d[0];
        spline->evaluate(1, p1, 1, &d);
        geom::VecNd<3> const d1 = d[0];
        double const l0 = std::sqrt(geom::dot(d0, d0));
        double const l1 = std::sqrt(geom::dot(d1, d1));
        // Without an end tangent there is no direction to extend in, and the divisions below would
        // fail; the curve stays as it was.
        if (l0 <= 0 || l1 <= 0)
            return;
        geom::PointNd<3> const e0 = p0 - d0 * (x / l0);
        geom::PointNd<3> const e1 = p1 + d1 * (x / l1);
        // An end piece of length x gets a parameter length of x / l0, so it is traversed at the
        // speed the curve has there. Each end gains p knots and p control points, which keeps the
        // two counts in step.
        std::vector<double> knots;
        for (int i = 0; i < p; ++i)
            knots.push_back(-x / l0);
        for (int i = 0; i < spline->getNumKnots(); ++i)
            knots.push_back(spline->getKnot(i));
        for (int i = 0; i < p; ++i)
            knots.push_back(1 + x / l1);
        double const k0 = knots.front(), kl = knots.back();
        // Brings the range back to 0 to 1, with the end knots set exactly rather than by rounding.
        // With x = 1 and both speeds 10 the knots span -0.1 to 1.1, and the old start moves to 0.1
        // / 1.2, about 0.083.
        for (std::size_t i = 0; i < knots.size(); ++i)
            knots[i] = i < std::size_t(p) ? 0.0 : i >= knots.size() - p ? 1.0 : (knots[i] - k0) / (kl - k0);
        std::vector<geom::PointNd<3>> points;
        // Evenly spaced points from e0 towards p0 make the piece straight; for degree 3 they lie
        // at 0, 1/3 and 2/3 of the way. p0 itself is left out, since the curve's own first control
        // point closes the piece.
        for (int i = 0; i < p; ++i)
            points.push_back(geom::combine(e0, 1.0 - double(i) / p, p0, double(i) / p));
        for (int i = 0; i < n; ++i)
            points.push_back(spline->getControlPoint(i));
        // The mirror case at the far end: the first point lies 1/p of the way from p1 to e1 and
        // the last, where e is 0, is e1 itself.
        for (int i = n + p; i < n + 2 * p; ++i) {
            double const e = double(n + 2 * p - i - 1) / p;
            points.push_back(geom::combine(e1, 1.0 - e, p1, e));
        }
        curve = boost::make_shared<geom::BSplineCurveImpl<3>>(points, knots);
    } else if (auto line = boost::dynamic_pointer_cast<geom::Line<3>>(curve)) {
        geom::PointNd<3> const s = line->getControlPoint(0);
        geom::PointNd<3> const e = line->getControlPoint(1);
        geom::VecNd<3> const d = normalised(e - s);
        line->setControlPoint(0, s - d * x);
        line->setControlPoint(1, e + d * x);
    }
}

// Works on a clone of the profile, since extending, turning and reversing all change it. The axis
// direction must be of unit length, because radii and heights are taken straight from its
// products. If sampling gives fewer than two points the polyline stays null, and the mappings to
// space then return false.
OCCRevolvedFloor::OCCRevolvedFloor(boost::shared_ptr<topo::mesh::TriMesh3> const& mesh,
                                   boost::shared_ptr<geom::ParametricCurve<3>> const& profile, double extension,
                                   double tolerance, geom::PointNd<3> const& axisOrigin,
                                   geom::VecNd<3> const& axisDirection)
    : m_profile(profile->clone()),
      m_tolerance(tolerance),
      m_axisOrigin(axisOrigin),
      m_axisDirection(axisDirection),
      m_mesh(boost::make_shared<topo::mesh::TriMesh3>())
{
    extendCurveEnds(m_profile, extension);
    referencePair(m_axisDirection, &m_axisX, &m_axisY);

    std::vector<geom::PointNd<3>> const material(mesh->vertices.begin(), mesh->vertices.end());
    double const meshAngle = middleAngle(material);

    std::vector<double> params;
    std::vector<geom::PointNd<3>> points;
    std::vector<geom::VecNd<3>> tangents;
    sampleProfile(*m_profile, m_tolerance, &params, &points, &tangents);
    if (points.size() <= 1)
        return;
    // The profile goes to the middle of the material, so the mesh's seam
    // lies opposite it.
    transformProfile(*m_profile, rotationAbout(m_axisOrigin, m_axisDirection, meshAngle - middleAngle(points)));
    // The first samples belong to the profile's old position, so they are taken again after the
    // turn.
    sampleProfile(*m_profile, m_tolerance, &params, &points, &tangents);
    // The profile has to run along the axis, not against it: the normals come from the ring
    // direction crossed with the profile direction, and on a cylinder this order makes them point
    // outwards. Points and tangents are reversed along with the curve to stay matched to it.
    if (geom::dot(points.back() - points.front(), m_axisDirection) < 0) {
        m_profile->reverse();
        std::reverse(points.begin(), points.end());
        std::reverse(tangents.begin(), tangents.end());
        for (geom::VecNd<3>& t : tangents)
            t = -t;
    }
    m_profilePolyline = boost::make_shared<geom::PolylineImpl<3>>(points);
    for (std::size_t j = 1; j < points.size(); ++j)
        m_profileLength += geom::distance(points[j - 1], points[j]);

    double maxRadius = 0;
    for (geom::PointNd<3> const& p : points)
        maxRadius = std::max(maxRadius, std::sqrt(geom::dot(geom::cross(p - m_axisOrigin, m_axisDirection),
                                                            geom::cross(p - m_axisOrigin, m_axisDirection))));
    // Rings close enough that a chord at the largest radius stays within a
    // tenth of the tolerance; at most 4096 however small the tolerance.
    double const a = maxRadius > 0 ? 1.0 - (m_tolerance / 10) / maxRadius : 0.0;
    // A chord over the angle step leaves its circle by r (1 - cos(step / 2)), solved here for the
    // step. With radius 1 and tolerance 0.0005, a is 0.99995 and the step about 0.02, which gives
    // 315 divisions, made even as 316. A radius within a tenth of the tolerance falls back to half
    // turns.
    double const step = a <= 0 ? kPi : 2.0 * std::acos(a);
    int m = step > 2 * kPi / 4096 ? int(std::ceil(2 * kPi / step)) : 4096;
    // An even count puts a vertex at offset zero, k = m / 2, so each ring has a vertex on the
    // profile itself.
    m = std::max(2, m + (m % 2));

    int const n = int(points.size());
    std::vector<double> const& polylineParams = m_profilePolyline->getParams();
    geom::VecNd<3> const& dir = m_axisDirection;
    for (int j = 0; j < n; ++j) {
        geom::VecNd<3> const d = points[j] - m_axisOrigin;
        // Taken for each sample, because the profile need not lie in one plane with the axis.
        double const alpha = angleOf(points[j]);
        double const h = geom::dot(d, dir);
        // Despite its name this vector points round the axis; its length is the distance from the
        // axis.
        geom::VecNd<3> const radial = geom::cross(dir, d);
        double const radius = std::sqrt(geom::dot(radial, radial));
        m_radii.push_back(radius);
        // The tangent is split into a part along the axis, s, and a part away from it, rho.
        // Crossing both tangent and offset with the axis turns them by the same quarter, so their
        // product still measures the radial part.
        double const s = geom::dot(tangents[j], dir);
        // A sample on the axis has no radial direction.
        double const rho = radius > 1e-12 ? geom::dot(geom::cross(dir, tangents[j]), radial) / radius : 0.0;
        for (int k = 0; k < m; ++k) {
            // Runs from -pi up to one step short of pi, so the ring starts at the seam and does
            // not repeat its first vertex.
            double const offset = (2.0 * k - m) * kPi / m;
            double const theta = alpha + offset;
            geom::VecNd<3> const ring = m_axisX * std::cos(theta) + m_axisY * std::sin(theta);
            m_mesh->vertices.push_back(m_axisOrigin + ring * radius + dir * h);
            geom::VecNd<3> const dTheta = (m_axisX * -std::sin(theta) + m_axisY * std::cos(theta)) * radius;
            geom::VecNd<3> const dS = dir * s + ring * rho;
            m_normals.push_back(normalised(geom::cross(dTheta, dS)));
            // Across the floor goes arc length at this radius, along it the distance on the
            // profile: a quarter turn at radius 2 lies at about 3.14. The third entry holds the
            // radius, not a height, and mapToFloor does not read it.
            m_floorCoordinates.emplace_back(offset * radius, polylineParams[j] * m_profileLength, radius);
        }
    }
    // Vertex k of ring j has index j * m + k, the order in which they were added above; the modulo
    // closes each ring. Both triangles are wound so that their normals agree with the vertex
    // normals, which gives mapToFloor the sign of its height.
    for (int j = 0; j + 1 < n; ++j)
        for (int k = 0; k < m; ++k) {
            int const k1 = (k + 1) % m;
            topo::mesh::TriMeshFacet f;
            f.idx[0] = j * m + k;
            f.idx[1] = j * m + k1;
            f.idx[2] = (j + 1) * m + k;
            m_mesh->faces.push_back(f);
            f.idx[0] = j * m + k1;
            f.idx[1] = (j + 1) * m + k1;
            f.idx[2] = (j + 1) * m + k;
            m_mesh->faces.push_back(f);
        }
    for (int i = 0; i < int(m_mesh->faces.size()); ++i)
        m_triangleTree.addTriangle(*m_mesh, i);
    // Built after the last triangle is in. The tree hands back face indices, so the faces must
    // keep their order from here on.
    m_triangleTree.build();
}

double OCCRevolvedFloor::angleOf(geom::PointNd<3> const& p) const
{
    geom::VecNd<3> const d = p - m_axisOrigin;
    return std::atan2(geom::dot(m_axisY, d), geom::dot(m_axisX, d));
}

// Measures angles from the first point, so that a set lying across the jump at pi is not torn
// apart: 170 and -170 degrees become 0 and 20, and the middle is 180 instead of 0. This holds
// while the points lie within half a turn of the first.
double OCCRevolvedFloor::middleAngle(std::vector<geom::PointNd<3>> const& points) const
{
    if (points.empty())
        return 0;
    double const a0 = angleOf(points.front());
    geom::Transform turn;
    turn.setRotation(m_axisDirection, a0);
    geom::VecNd<3> const x = turn.transformVector(m_axisX);
    geom::VecNd<3> const y = turn.transformVector(m_axisY);
    double lo = 0, hi = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        geom::VecNd<3> const d = points[i] - m_axisOrigin;
        double const a = std::atan2(geom::dot(y, d), geom::dot(x, d));
        lo = std::min(lo, a);
        hi = std::max(hi, a);
    }
    return a0 + 0.5 * (lo + hi);
}

// Takes a floor point to space and gives the local frame there: c round the axis, n the surface
// normal. Callers must make sure the polyline exists. The return tells whether the point lies
// within half a turn of the profile; the outputs are set either way.
bool OCCRevolvedFloor::map(geom::PointNd<3> const& floorPt, geom::PointNd<3>* point, geom::VecNd<3>* c,
                           geom::VecNd<3>* n) const
{
    double const s = m_profileLength > 0 ? floorPt[1] / m_profileLength : 0.0;
    std::vector<double> const& p = m_profilePolyline->getParams();
    int const j = m_profilePolyline->getSegmentIndex(s);
    double const span = p[j + 1] - p[j];
    double const t = span > 0 ? (s - p[j]) / span : 0.0;
    // The radius is interpolated between the samples on either side, and turns the distance across
    // the floor into an angle: 3.14 at radius 2 is a quarter turn. On the axis the angle is taken
    // as zero to avoid the division.
    double const r = (1 - t) * m_radii[j] + t * m_radii[j + 1];

    geom::PointNd<3> at;
    std::vector<geom::VecNd<3>> d(1);
    m_profile->evaluate(s, at, 1, &d);
    double const alpha = angleOf(at);
    double const h = geom::dot(at - m_axisOrigin, m_axisDirection);
    double const beta = r > 0 ? floorPt[0] / r : 0.0;
    *point = m_axisOrigin + m_axisX * (r * std::cos(alpha + beta)) + m_axisY * (r * std::sin(alpha + beta))
             + m_axisDirection * h;

    geom::Transform q;
    geom::VecNd<3> const zCross = geom::cross(geom::VecNd<3>(0, 0, 1), m_axisDirection);
    if (std::sqrt(geom::dot(zCross, zCross)) > 1e-8)
        q.setRotation(normalised(zCross), std::acos(std::max(-1.0, std::min(1.0, m_axisDirection[2]))));
    geom::Transform rb;
    rb.setRotation(m_axisDirection, beta);
    *c = rb.transformVector(q.transformVector(geom::VecNd<3>(-std::sin(alpha), std::cos(alpha), 0)));
    // The profile's tangent is turned by the same angle as the point, so that c and the tangent
    // meet at the mapped place and their product is its normal. The height can be added only after
    // that.
    geom::VecNd<3> const tp = rb.transformVector(normalised(d[0]));
    *n = normalised(geom::cross(*c, tp));
    *point = *point + *n * floorPt[2];
    return std::fabs(beta) <= kPi;
}

bool OCCRevolvedFloor::mapToSpace(geom::PointNd<3> const& floorPt, geom::PointNd<3>& spacePt) const
{
    // Null when the constructor found too few samples. The half-turn test of map is not passed on
    // here; mapToSpaceWithDirection does return it.
    if (!m_profilePolyline)
        return false;
    geom::VecNd<3> c, n;
    map(floorPt, &spacePt, &c, &n);
    return true;
}

bool OCCRevolvedFloor::mapToSpaceWithDirection(geom::PointNd<3> const& floorPt, geom::VecNd<3> const& floorDir,
                                               geom::PointNd<3>& spacePt, geom::VecNd<3>& spaceDir) const
{
    if (!m_profilePolyline)
        return false;
    geom::VecNd<3> c, n;
    bool const within = map(floorPt, &spacePt, &c, &n);
    // Completes a right-handed frame, with b running along the profile. The direction is therefore
    // rotated without being stretched.
    geom::VecNd<3> const b = geom::cross(n, c);
    spaceDir = c * floorDir[0] + b * floorDir[1] + n * floorDir[2];
    return within;
}

bool OCCRevolvedFloor::mapToFloor(geom::PointNd<3> const& q, geom::PointNd<3>& floorPt) const
{
    topo::mesh::TriMesh3 const& mesh = *m_mesh;
    auto corner = [&](int triangle, int k) -> geom::PointNd<3> const& {
        return mesh.vertices[mesh.faces[triangle].idx[k]];
    };
    // The exact distance from q to one triangle: to its plane when the foot falls inside,
    // otherwise to the edge that the classification names.
    auto distance = [&](int triangle) {
        geom::PointNd<3> const &v0 = corner(triangle, 0), &v1 = corner(triangle, 1), &v2 = corner(triangle, 2);
        geom::PointNd<3> foot;
        switch (classifyPointInTriangle(q, v0, v1, v2, 1e-8)) {
        case 0:
            return std::fabs(geom::dot(q - v0, normalised(geom::cross(v1 - v0, v2 - v0))));
        case 1:
            closestPointOnSegment(v0, v1, q, 0, &foot);
            break;
        case 2:
            closestPointOnSegment(v0, v2, q, 0, &foot);
            break;
        default:
            closestPointOnSegment(v1, v2, q, 0, &foot);
            break;
        }
        return geom::distance(q, foot);
    };
    double best = 0;
    int triangle = -1;
    if (!m_triangleTree.findNearest(q, distance, &best, &triangle) || best > 1e29)
        return false;
    // Edges and offset are written in a 2D basis of the triangle's plane and the corner weights
    // solved from two equations. With edges (2, 0) and (0, 1) and offset (1, 0.25), det is 2 and
    // the weights are l1 = 0.5, l2 = 0.25, l0 = 0.25.
    geom::PointNd<3> const &v0 = corner(triangle, 0), &v1 = corner(triangle, 1), &v2 = corner(triangle, 2);
    geom::VecNd<3> const n = normalised(geom::cross(v1 - v0, v2 - v0));
    geom::VecNd<3> x, y;
    referencePair(n, &x, &y);
    geom::VecNd<3> const e1 = v1 - v0, e2 = v2 - v0, d = q - v0;
    double const a = geom::dot(e1, x), b = geom::dot(e2, x), c = geom::dot(e1, y), e = geom::dot(e2, y);
    double const det = a * e - b * c;
    double l1 = 0, l2 = 0;
    // A triangle collapsed to a line, as on a ring of radius zero, has no solution; the weights
    // then stay at the first corner.
    if (std::fabs(det) > 1e-300) {
        l1 = (geom::dot(d, x) * e - b * geom::dot(d, y)) / det;
        l2 = (a * geom::dot(d, y) - c * geom::dot(d, x)) / det;
    }
    double const l0 = 1 - l1 - l2;
    int const i0 = mesh.faces[triangle].idx[0], i1 = mesh.faces[triangle].idx[1], i2 = mesh.faces[triangle].idx[2];
    // The height is the signed distance from the flat triangle, positive on the side its normal
    // faces.
    floorPt = geom::PointNd<3>(
        l0 * m_floorCoordinates[i0][0] + l1 * m_floorCoordinates[i1][0] + l2 * m_floorCoordinates[i2][0],
        l0 * m_floorCoordinates[i0][1] + l1 * m_floorCoordinates[i1][1] + l2 * m_floorCoordinates[i2][1],
        geom::dot(d, n));
    return true;
}

// The first id names the curve or mesh and the last the axes, so at least two are needed. An early
// return leaves the request's result as it was.
void createFloorMapping(boost::shared_ptr<component::Project> const& project, Corvane5xFloorMappingData& request)
{
    int rotaryMode = 0;
    double cutTolerance = 0.001, toolDiameter = 0.5;
    if (request.parameters) {
        request.parameters->getParam("5X Rotary Mode", &rotaryMode);
        request.parameters->getParam("Cut Tolerance", &cutTolerance);
        request.parameters->getParam("Tool Diameter", &toolDiameter);
    }
    double const tolerance = 0.5 * cutTolerance;
    if (request.ids.empty() || !project)
        return;
    auto axes = boost::dynamic_pointer_cast<component::AxesComponent>(project->getComponent(request.ids.back()));
    auto meshComponent =
        boost::dynamic_pointer_cast<component::TriMeshComponent>(project->getComponent(request.ids.front()));
    auto curveComponent =
        boost::dynamic_pointer_cast<component::CurveComponent>(project->getComponent(request.ids.front()));
    geom::Transform inverse = request.transform;
    inverse.invert();

    boost::shared_ptr<geom::ParametricCurve<3>> profile;
    // Cloned because the profile is transformed below and the project's curve must not move.
    if (curveComponent && curveComponent->getCurve())
        profile = curveComponent->getCurve()->clone();
    if (meshComponent && meshComponent->getOwningFaceId() != -1) {
        std::vector<std::pair<component::ComponentId, TopoDS_Face>> faces =
            findModelFaces(*project, {meshComponent->getOwningFaceId()});
        auto face = boost::dynamic_pointer_cast<component::FaceComponent>(
            project->getComponent(meshComponent->getOwningFaceId()));
        boost::shared_ptr<component::ShellComponent> shell;
        if (face)
            shell = boost::dynamic_pointer_cast<component::ShellComponent>(project->getComponent(face->getShellId()));
        if (!faces.empty() && shell) {
            if (rotaryMode == 0)
                util::assertionFailed("Shouldn't be here anymore", CORVANE_ASSERTION_TEXT(0), __LINE__);
            // Made with the request's transform, so its curves come out in the floor's frame.
            ModelingKernelInterfaceOCC kernel(project, request.transform);
            boost::shared_ptr<void> const faceHandle = makeShapeHandle(faces[0].second);
            boost::shared_ptr<void> const shellHandle = shell;
            geom::PointNd<2> lo, hi;
            kernel.getFaceUVBounds(shellHandle, faceHandle, &lo, &hi);
            exchange::ModelingKernelInterface::Curve3dPtr isoU, isoV;
            exchange::ModelingKernelInterface::Curve2dPtr uv;
            bool const haveU = kernel.getIsoCurve(shellHandle, faceHandle, true, lo[0], tolerance, &isoU, &uv) == 0;
            bool const haveV = kernel.getIsoCurve(shellHandle, faceHandle, false, hi[0], tolerance, &isoV, &uv) == 0;
            geom::VecNd<3> axis(0, 0, 1);
            if (axes)
                axis = axes->getTransform().transformVector(axis);
            // The iso curves are in the floor's frame, so the axis has to be there too before they
            // are compared.
            axis = inverse.transformVector(axis);
            // How closely a curve's start follows the axis, whichever way it runs. On a cylinder
            // about this axis a straight line gives 1 and a circle 0, so the larger value picks
            // the line as profile.
            auto cosine = [&](exchange::ModelingKernelInterface::Curve3dPtr const& c) {
                geom::PointNd<3> p;
                std::vector<geom::VecNd<3>> d(1);
                c->evaluate(0, p, 1, &d);
                return std::fabs(geom::dot(normalised(d[0]), normalised(axis)));
            };
            // No iso curve, no floor.
            if (haveU && haveV)
                profile = cosine(isoV) < cosine(isoU) ? isoU : isoV;
            else
                profile = haveU ? isoU : isoV;
            // Back to the project frame, whatever the curve's kind, so that
            // the step below puts every profile in the floor's frame once.
            if (profile)
                transformProfile(*profile, request.transform);
        }
    }
    if (!profile || request.ids.size() < 2)
        return;
    geom::PointNd<3> origin(0, 0, 0);
    geom::VecNd<3> direction(0, 0, 1);
    if (axes) {
        origin = axes->getTransform().transformPoint(origin);
        direction = axes->getTransform().transformVector(direction);
    }
    origin = inverse.transformPoint(origin);
    // Normalised because the floor's constructor counts on a unit direction and the transforms may
    // carry a scale.
    direction = normalised(inverse.transformVector(direction));
    transformProfile(*profile, inverse);
    // A copy, so that moving the vertices leaves the request's mesh alone.
    auto mesh = boost::make_shared<topo::mesh::TriMesh3>();
    if (request.mesh) {
        *mesh = *request.mesh;
        for (geom::PointNd<3>& v : mesh->vertices)
            v = inverse.transformPoint(v);
    }
    if (mesh->vertices.empty())
        mesh->vertices.push_back(origin + direction);
    // The profile grows by three tool diameters at each end, 1.5 for a diameter of 0.5, so floor
    // points that far beyond it still have surface under them.
    request.result =
        boost::make_shared<OCCRevolvedFloor>(mesh, profile, 3 * toolDiameter, tolerance, origin, direction);
}

}  // namespace shapebridge
