/*
 * Answers topology, geometry and meshing queries on Open CASCADE shapes for the exchange
 * interface. Opaque handles are turned back into shapes or shells, and results leave as new
 * handles, converted curves, points or meshes. Each query takes the process-wide mutex first and
 * then calls local helpers that rely on it being held. Lengths are divided by the unit scale on
 * the way out and multiplied by it on the way in. A non-zero return means failure.
 */
#include "Plugins/ShapeBridge/ModelingKernelOCC.h"

#include "Common/Util/Assert.h"
#include "Component/ShellComponent.h"
#include "Component/UnitSystem.h"
#include "GeomImpl/CurveImpl.h"
#include "Plugins/ShapeBridge/KernelCurves.h"
#include "Plugins/ShapeBridge/ShapeHandle.h"

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Poly_Triangulation.hxx>
#include <ShapeUpgrade_ShapeDivideContinuity.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>

#include <boost/make_shared.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>

#include <climits>

namespace shapebridge {

namespace {

// A function-local static, so the mutex exists before its first user whatever the order of static
// initialisation. It is not recursive: a query holding it must not call another public query, or
// the thread waits for itself.
boost::mutex& kernelMutex()
{
    static boost::mutex mutex;
    return mutex;
}

typedef boost::lock_guard<boost::mutex> KernelLock;

// The cast is unchecked, so the handle must have been made from a ShellComponent pointer, as
// offsetFace does. A null handle gives null, which outputMatrix takes as no placement.
component::ShellComponent* shellOf(exchange::ModelingKernelInterface::Handle const& handle)
{
    return static_cast<component::ShellComponent*>(handle.get());
}

// Maps the whole context for one lookup, so the cost grows with the context. The shape must occur
// in it, because FindFromKey raises an exception for an unknown key. Keys ignore orientation, so
// either use of a shared edge finds the same faces.
void appendAncestors(TopoDS_Shape const& context, TopoDS_Shape const& shape, TopAbs_ShapeEnum kind,
                     TopAbs_ShapeEnum ancestorKind, exchange::ModelingKernelInterface::HandleList* out)
{
    TopTools_IndexedDataMapOfShapeListOfShape map;
    // Each ancestor once, however often it meets the shape.
    TopExp::MapShapesAndUniqueAncestors(context, kind, ancestorKind, map);
    for (TopoDS_Shape const& ancestor : map.FindFromKey(shape))
        out->push_back(makeShapeHandle(ancestor));
}

// The explorer visits a sub-shape once per use: a closed wire of four edges gives eight vertices,
// two for each edge. Handles are added after whatever the list already holds.
void appendExplored(TopoDS_Shape const& shape, TopAbs_ShapeEnum kind,
                    exchange::ModelingKernelInterface::HandleList* out)
{
    for (TopExp_Explorer ex(shape, kind); ex.More(); ex.Next())
        out->push_back(makeShapeHandle(ex.Current()));
}

// The parameter box of the face from 100 samples of each edge's parameter
// curve; false when an edge has none.
bool faceUVBounds(TopoDS_Face const& face, geom::PointNd<2>* min, geom::PointNd<2>* max)
{
    // Inverted start values let the first sample set all four limits. The outputs are written
    // after the last edge, so a failure leaves them untouched.
    geom::PointNd<2> lo(1e30, 1e30), hi(-1e30, -1e30);
    for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next()) {
        double first = 0, last = 0;
        Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(TopoDS::Edge(ex.Current()), face, first, last);
        if (pcurve.IsNull())
            return false;
        for (int i = 0; i < 100; ++i) {
            // Dividing by 99 puts the first and last of the 100 samples on the ends of the edge:
            // over a range of 0 to 9.9, i = 99 lands on 9.9.
            gp_Pnt2d const p = pcurve->Value(first + (last - first) * i / 99.0);
            lo[0] = std::min(lo[0], p.X());
            lo[1] = std::min(lo[1], p.Y());
            hi[0] = std::max(hi[0], p.X());
            hi[1] = std::max(hi[1], p.Y());
        }
    }
    *min = lo;
    *max = hi;
    return true;
}

}  // namespace

// The scale is model units per user unit: 1 in a metric session, 25.4 millimetres to the inch
// otherwise.
ModelingKernelInterfaceOCC::ModelingKernelInterfaceOCC(boost::shared_ptr<component::Project> project,
                                                       geom::Transform const& transform)
    : m_project(std::move(project)),
      m_transform(transform),
      m_inverseTransform(transform),
      m_unitScale(component::isMetricUnits() ? 1.0 : 25.4)
{
    m_inverseTransform.invert();
}

ModelingKernelInterfaceOCC::~ModelingKernelInterfaceOCC() = default;

// The shell's placement acts first and the inverse frame second, hence the pre-multiplication. It
// takes no lock, so queries can call it while holding the mutex.
geom::Transform ModelingKernelInterfaceOCC::outputMatrix(Handle const& shell) const
{
    geom::Transform m;
    if (component::ShellComponent* s = shellOf(shell))
        m = s->getTransform();
    m.preMultiply(m_inverseTransform);
    return m;
}

int ModelingKernelInterfaceOCC::getShellFaces(Handle const& shell, HandleList* faces)
{
    KernelLock lock(kernelMutex());
    component::ShellComponent* pShell = shellOf(shell);
    KRX_ASSERT(pShell);
    appendExplored(shapeOf(pShell->getModel()), TopAbs_FACE, faces);
    return 0;
}

int ModelingKernelInterfaceOCC::getFaceWires(Handle const&, Handle const& face, HandleList* wires)
{
    KernelLock lock(kernelMutex());
    // Taken forward, the face hands out its wires as they lie on the surface; a reversed face
    // would flip them. Callers learn of the flip from isFaceReversed.
    appendExplored(TopoDS::Face(shapeOf(face)).Oriented(TopAbs_FORWARD), TopAbs_WIRE, wires);
    return 0;
}

int ModelingKernelInterfaceOCC::getWireEdges(Handle const&, Handle const& wire, HandleList* edges)
{
    KernelLock lock(kernelMutex());
    // This explorer follows the edges in the order they connect, where a plain one gives storage
    // order. It stops where the connection breaks.
    for (BRepTools_WireExplorer ex(TopoDS::Wire(shapeOf(wire))); ex.More(); ex.Next())
        edges->push_back(makeShapeHandle(ex.Current()));
    return 0;
}

int ModelingKernelInterfaceOCC::getShapeVertices(Handle const&, Handle const& shape, HandleList* vertices)
{
    KernelLock lock(kernelMutex());
    appendExplored(shapeOf(shape), TopAbs_VERTEX, vertices);
    return 0;
}

// The context is a shape handle here, not a shell component: it goes straight to shapeOf.
int ModelingKernelInterfaceOCC::getEdgeFaces(Handle const& context, Handle const& edge, HandleList* faces)
{
    KernelLock lock(kernelMutex());
    appendAncestors(shapeOf(context), TopoDS::Edge(shapeOf(edge)), TopAbs_EDGE, TopAbs_FACE, faces);
    return 0;
}

int ModelingKernelInterfaceOCC::getVertexFaces(Handle const& context, Handle const& vertex, HandleList* faces)
{
    KernelLock lock(kernelMutex());
    appendAncestors(shapeOf(context), TopoDS::Vertex(shapeOf(vertex)), TopAbs_VERTEX, TopAbs_FACE, faces);
    return 0;
}

int ModelingKernelInterfaceOCC::getVertexEdges(Handle const& context, Handle const& vertex, HandleList* edges)
{
    KernelLock lock(kernelMutex());
    appendAncestors(shapeOf(context), TopoDS::Vertex(shapeOf(vertex)), TopAbs_VERTEX, TopAbs_EDGE, edges);
    return 0;
}

int ModelingKernelInterfaceOCC::isFaceReversed(Handle const&, Handle const& face, bool* reversed)
{
    KernelLock lock(kernelMutex());
    *reversed = TopoDS::Face(shapeOf(face)).Orientation() == TopAbs_REVERSED;
    return 0;
}

// Agrees with isSameShape: both go by the underlying shape and its location and ignore
// orientation. Different shapes may share a hash, so isSameShape has to settle equality.
int ModelingKernelInterfaceOCC::getShapeHash(Handle const& shape, int* hash)
{
    KernelLock lock(kernelMutex());
    *hash = shapeOf(shape).HashCode(INT_MAX);
    return 0;
}

int ModelingKernelInterfaceOCC::isSameShape(Handle const& a, Handle const& b, bool* same)
{
    KernelLock lock(kernelMutex());
    *same = shapeOf(a).IsSame(shapeOf(b));
    return 0;
}

int ModelingKernelInterfaceOCC::getFaceUVBounds(Handle const&, Handle const& face, geom::PointNd<2>* min,
                                                geom::PointNd<2>* max)
{
    KernelLock lock(kernelMutex());
    return faceUVBounds(TopoDS::Face(shapeOf(face)), min, max) ? 0 : 1;
}

int ModelingKernelInterfaceOCC::getIsoCurve(Handle const& shell, Handle const& face, bool uIso, double parameter,
                                            double, Curve3dPtr* curve3d, Curve2dPtr* curve2d)
{
    KernelLock lock(kernelMutex());
    TopoDS_Face const& f = TopoDS::Face(shapeOf(face));
    // The located surface: the curve lies where the face is.
    Handle(Geom_Surface) surface = BRep_Tool::Surface(f);
    Handle(Geom_Curve) iso = uIso ? surface->UIso(parameter) : surface->VIso(parameter);
    geom::PointNd<2> min(0, 0), max(0, 0);
    faceUVBounds(f, &min, &max);
    // Holding u fixed lets v vary, so the limits come from component 1 of the box, and the other
    // way round. They are cut to the curve's own range: with u = 2, v from 0 to 5 and a curve
    // ending at 4, the segment runs from (2, 0) to (2, 4).
    int const along = uIso ? 1 : 0;
    double const lo = std::max(min[along], iso->FirstParameter());
    double const hi = std::min(max[along], iso->LastParameter());
    boost::shared_ptr<geom::LineImpl<2>> line = boost::make_shared<geom::LineImpl<2>>();
    line->setControlPoint(0, uIso ? geom::PointNd<2>(parameter, lo) : geom::PointNd<2>(lo, parameter));
    line->setControlPoint(1, uIso ? geom::PointNd<2>(parameter, hi) : geom::PointNd<2>(hi, parameter));
    *curve2d = line;
    return convertCurve3d(iso, lo, hi, outputMatrix(shell), m_unitScale, curve3d);
}

int ModelingKernelInterfaceOCC::offsetFace(Handle const& shell, Handle const& shape, double distance, double,
                                           Handle* result)
{
    KernelLock lock(kernelMutex());
    try {
        // Offsetting needs surfaces with a continuous tangent, so the shape is first split where
        // continuity breaks.
        ShapeUpgrade_ShapeDivideContinuity divide(shapeOf(shape));
        divide.Perform();
        BRepOffsetAPI_MakeOffsetShape offset;
        // The distance goes over in model units: 0.1 inch becomes 2.54.
        offset.PerformByJoin(divide.Result(), distance * m_unitScale, 1e-5, BRepOffset_Skin, Standard_False,
                             Standard_False, GeomAbs_Arc);
        if (!offset.IsDone())
            return 1;
        boost::shared_ptr<component::ShellComponent> s = boost::make_shared<component::ShellComponent>();
        // The offset shape is still in the source's model coordinates, so the new shell needs the
        // same placement to line up with it.
        if (component::ShellComponent* from = shellOf(shell))
            s->getTransformForWrite() = from->getTransform();
        s->getModelForWrite() = makeShapeHandle(offset.Shape());
        *result = s;
        return 0;
    } catch (Standard_Failure const& e) {
        // Open CASCADE signals bad geometry by exception; here it becomes a return code, with the
        // result untouched and the lock released by its guard.
        util::assertionWarning(e.GetMessageString(), CORVANE_ASSERTION_TEXT(0), __LINE__);
        return 1;
    }
}

int ModelingKernelInterfaceOCC::getVertexPoint(Handle const& shell, Handle const& vertex, geom::PointNd<3>* point)
{
    KernelLock lock(kernelMutex());
    // Scaling comes before the matrix because the matrix works in user units: in an inch session
    // 50.8 becomes 2 and is then moved.
    gp_Pnt const p = BRep_Tool::Pnt(TopoDS::Vertex(shapeOf(vertex)));
    *point = outputMatrix(shell).transformPoint(
        geom::PointNd<3>(p.X() / m_unitScale, p.Y() / m_unitScale, p.Z() / m_unitScale));
    return 0;
}

int ModelingKernelInterfaceOCC::evaluateFace(Handle const& shell, Handle const& face, geom::PointNd<2> const& uv,
                                             geom::PointNd<3>* point, int numDerivs,
                                             std::vector<geom::VecNd<3>>* derivs)
{
    KernelLock lock(kernelMutex());
    Handle(Geom_Surface) surface = BRep_Tool::Surface(TopoDS::Face(shapeOf(face)));
    gp_Pnt p;
    gp_Vec du, dv;
    surface->D1(uv[0], uv[1], p, du, dv);
    geom::Transform const m = outputMatrix(shell);
    double const s = m_unitScale;
    *point = m.transformPoint(geom::PointNd<3>(p.X() / s, p.Y() / s, p.Z() / s));
    // Any positive numDerivs gives the two first derivatives, du then dv. As vectors they take no
    // translation, but they are scaled like the point because the parameters are not.
    if (numDerivs > 0 && derivs) {
        derivs->resize(2);
        (*derivs)[0] = m.transformVector(geom::VecNd<3>(du.X() / s, du.Y() / s, du.Z() / s));
        (*derivs)[1] = m.transformVector(geom::VecNd<3>(dv.X() / s, dv.Y() / s, dv.Z() / s));
    }
    return 0;
}

int ModelingKernelInterfaceOCC::projectPointOnFace(Handle const& shell, Handle const& face,
                                                   geom::PointNd<3> const& point, geom::PointNd<2>* uv)
{
    KernelLock lock(kernelMutex());
    Handle(Geom_Surface) surface = BRep_Tool::Surface(TopoDS::Face(shapeOf(face)));
    // Runs the output formula backwards: the frame T, then the inverse placement, then the unit
    // scale.
    geom::PointNd<3> q = m_transform.transformPoint(point);
    if (component::ShellComponent* s = shellOf(shell)) {
        geom::Transform inverse = s->getTransform();
        inverse.invert();
        q = inverse.transformPoint(q);
    }
    // The surface is untrimmed, so uv may fall outside the face's wires. Of several perpendicular
    // feet the nearest is taken.
    GeomAPI_ProjectPointOnSurf projection(gp_Pnt(q[0] * m_unitScale, q[1] * m_unitScale, q[2] * m_unitScale),
                                          surface);
    if (projection.NbPoints() < 1)
        return 1;
    double u = 0, v = 0;
    projection.LowerDistanceParameters(u, v);
    *uv = geom::PointNd<2>(u, v);
    return 0;
}

int ModelingKernelInterfaceOCC::triangulateFace(Handle const& shell, Handle const& face, double deflection,
                                                double angle, MeshPtr* mesh, std::vector<geom::PointNd<2>>* uvs)
{
    KernelLock lock(kernelMutex());
    TopoDS_Face const& f = TopoDS::Face(shapeOf(face));
    // The mesher may keep an existing triangulation that is fine enough, so the old one is removed
    // to make the new deflection and angle count. This changes the shared shape itself, not a
    // copy.
    BRepTools::Clean(f);
    // The constructor does the meshing. The first false makes the deflection an absolute length,
    // hence the scaling; the second keeps the work on this thread.
    BRepMesh_IncrementalMesh(f, deflection * m_unitScale, Standard_False, angle, Standard_False);
    TopLoc_Location location;
    Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(f, location);
    // Without a triangulation the outputs stay untouched although the return is 0, so callers must
    // test the mesh pointer.
    if (tri.IsNull())
        return 0;
    bool const reversed = f.Orientation() == TopAbs_REVERSED;
    MeshPtr result = boost::make_shared<MeshPtr::element_type>();
    result->faces.resize(tri->NbTriangles());
    for (int i = 1; i <= tri->NbTriangles(); ++i) {
        int n[3];
        tri->Triangle(i).Get(n[0], n[1], n[2]);
        topo::mesh::TriMeshFacet& facet = result->faces[i - 1];
        // Nodes count from 1, mesh vertices from 0. A reversed face swaps the last two corners so
        // that facet normals follow the face: nodes 4, 7, 9 become 3, 8, 6.
        facet.idx[0] = n[0] - 1;
        facet.idx[1] = (reversed ? n[2] : n[1]) - 1;
        facet.idx[2] = (reversed ? n[1] : n[2]) - 1;
    }
    geom::Transform const m = outputMatrix(shell);
    gp_Trsf const carry = location.Transformation();
    result->vertices.resize(tri->NbNodes());
    uvs->resize(tri->NbNodes());
    for (int i = 1; i <= tri->NbNodes(); ++i) {
        // Nodes are stored relative to the face's location and are carried there first; uv nodes
        // need no such step.
        gp_Pnt const p = tri->Node(i).Transformed(carry);
        result->vertices[i - 1] =
            m.transformPoint(geom::PointNd<3>(p.X() / m_unitScale, p.Y() / m_unitScale, p.Z() / m_unitScale));
        if (tri->HasUVNodes())
            (*uvs)[i - 1] = geom::PointNd<2>(tri->UVNode(i).X(), tri->UVNode(i).Y());
    }
    *mesh = result;
    return 0;
}

int ModelingKernelInterfaceOCC::getEdgeCurve(Handle const& shell, Handle const& edge, double, Curve3dPtr* curve)
{
    KernelLock lock(kernelMutex());
    TopoDS_Edge const& e = TopoDS::Edge(shapeOf(edge));
    double first = 0, last = 0;
    Handle(Geom_Curve) c = BRep_Tool::Curve(e, first, last);
    // A degenerated edge, such as the one at a sphere's pole, has no 3D curve.
    if (c.IsNull())
        return 1;
    Curve3dPtr converted;
    int const result = convertCurve3d(c, first, last, outputMatrix(shell), m_unitScale, &converted);
    if (result == 0) {
        // The converted curve follows the stored geometry; reversing it makes it run as the edge
        // does in its wire.
        if (e.Orientation() == TopAbs_REVERSED)
            converted->reverse();
        *curve = converted;
    }
    return result;
}

int ModelingKernelInterfaceOCC::getEdgePCurve(Handle const&, Handle const& edge, Handle const& face, double,
                                              Curve2dPtr* curve)
{
    KernelLock lock(kernelMutex());
    TopoDS_Edge const& e = TopoDS::Edge(shapeOf(edge));
    double first = 0, last = 0;
    // A seam edge has two parameter curves on its face and the edge's orientation picks one, so
    // the handle must keep its orientation.
    Handle(Geom2d_Curve) c = BRep_Tool::CurveOnSurface(e, TopoDS::Face(shapeOf(face)), first, last);
    if (c.IsNull())
        return 1;
    Curve2dPtr converted;
    int const result = convertCurve2d(c, first, last, &converted);
    if (result == 0) {
        if (e.Orientation() == TopAbs_REVERSED)
            converted->reverse();
        *curve = converted;
    }
    return result;
}

}  // namespace shapebridge
