#include "Plugins/ShapeBridge/ShapeImport.h"

#include "Common/Util/ParamNames.h"
#include "Component/UnitSystem.h"
#include "Plugins/ShapeBridge/KernelCurves.h"
#include "Plugins/ShapeBridge/ShapeHandle.h"

#include <BOPTools_AlgoTools3D.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Builder.hxx>
#include <BinTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Poly_Triangulation.hxx>
#include <Quantity_Color.hxx>
#include <ShapeFix_Shape.hxx>
#include <ShapeFix_Wireframe.hxx>
#include <TDF_ChildIterator.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/device/back_inserter.hpp>
#include <boost/iostreams/stream.hpp>
#include <boost/make_shared.hpp>
#include <boost/serialization/string.hpp>

#include <malloc.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_set>

namespace shapebridge {

namespace {

constexpr double kPi = 3.14159265358979323846;

bool colourOf(Handle(XCAFDoc_ColorTool) const& colours, TopoDS_Shape const& shape, XCAFDoc_ColorType type,
              Colour* colour)
{
    Quantity_Color q;
    if (colours.IsNull() || !colours->GetColor(shape, type, q))
        return false;
    // Files give sRGB; Open CASCADE keeps linear RGB.
    q.Values(colour->red, colour->green, colour->blue, Quantity_TOC_sRGB);
    return true;
}

// A shape's own colour: its surface colour, else its generic colour.
Colour shapeColour(Handle(XCAFDoc_ColorTool) const& colours, TopoDS_Shape const& shape)
{
    Colour c;
    if (!colourOf(colours, shape, XCAFDoc_ColorSurf, &c))
        colourOf(colours, shape, XCAFDoc_ColorGen, &c);
    return c;
}

// The angular deflection that keeps a face's chords within the tolerance
// relative to the face's size: 5 to 15 degrees.
double automaticAngle(TopoDS_Face const& face, double toleranceMM)
{
    Bnd_Box box;
    BRepBndLib::Add(face, box, Standard_True);
    double radius = 0;
    if (!box.IsVoid()) {
        double x0, y0, z0, x1, y1, z1;
        box.Get(x0, y0, z0, x1, y1, z1);
        double const gap = box.GetGap();
        double const s = (x1 - x0 + gap) * (x1 - x0 + gap) + (y1 - y0 + gap) * (y1 - y0 + gap)
                         + (z1 - z0 + gap) * (z1 - z0 + gap);
        if (s >= 1e-8)
            radius = 0.5 * std::sqrt(s);
    }
    double const e = radius > 0 ? 1.0 - toleranceMM / radius : -1.0;
    double const angle = 2.0 * std::acos(e < -0.99999999 ? -1.0 : std::min(1.0, e));
    return std::min(kPi / 12.0, std::max(kPi / 36.0, angle));
}

// A plane bounded by a few edges: its mesh is little more than its
// boundary, made in microseconds.
bool isPlainFace(TopoDS_Face const& face)
{
    if (BRepAdaptor_Surface(face, Standard_False).GetType() != GeomAbs_Plane)
        return false;
    int edges = 0;
    for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next())
        if (++edges > 8)
            return false;
    return true;
}

// The face has no triangulation, or one more than 10 % coarser than asked.
bool needsMesh(TopoDS_Face const& face, double toleranceMM)
{
    TopLoc_Location location;
    Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(face, location);
    return tri.IsNull() || tri->Deflection() > 1.1 * toleranceMM;
}

}  // namespace

int colourParameter(Colour const& c)
{
    // Truncated, but a full channel that the sRGB conversion gives as
    // 0.99999... stays 255.
    auto channel = [](double v) { return std::min(255, std::max(0, int(std::floor(255.0 * v + 1e-4)))); };
    return channel(c.red) * 65536 + channel(c.green) * 256 + channel(c.blue);
}

geom::Transform placementOf(TopLoc_Location const& location, double lengthFactor)
{
    gp_Trsf const t = location.Transformation();
    geom::Transform m;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m(r, c) = t.Value(r + 1, c + 1);
        m(r, 3) = t.Value(r + 1, 4) / lengthFactor;
    }
    return m;
}

void addImportedShapes(component::Project& project, std::vector<ImportedShape> const& shapes)
{
    for (ImportedShape const& s : shapes) {
        component::ComponentId shellId = -1;
        if (s.shell)
            shellId = project.addComponent(s.shell);
        for (ImportedFace const& f : s.faces) {
            component::ComponentId const meshId = project.addComponent(f.mesh);
            component::ComponentId const faceId = project.addComponent(f.face);
            f.face->setSurfaceId(meshId);
            f.mesh->setOwningFaceId(faceId);
            if (s.shell) {
                f.face->setShellId(shellId);
                s.shell->getFaceIdsForWrite().push_back(faceId);
            }
        }
        for (boost::shared_ptr<component::CurveComponent> const& c : s.curves) {
            component::ComponentId const curveId = project.addComponent(c);
            if (s.shell) {
                s.shell->getEdgeIdsForWrite().push_back(curveId);
                c->setOwningEdgeId(shellId);
            }
        }
    }
}

namespace {

template <class T>
boost::shared_ptr<T> loadComponent(boost::archive::binary_iarchive& in)
{
    component::Component* raw = nullptr;
    in >> raw;
    boost::shared_ptr<component::Component> loaded(raw);
    boost::shared_ptr<T> typed = boost::dynamic_pointer_cast<T>(loaded);
    if (!typed)
        throw std::runtime_error("the reader handed back a component of another kind");
    return typed;
}

}  // namespace

namespace {

// The shell's shape as Open CASCADE's binary B-rep (without triangles, as
// in the project file's text): doubles go over as they are, and making and
// reading it is several times quicker than the text.
std::string shapeBytes(boost::shared_ptr<void> const& model)
{
    std::ostringstream out(std::ios::binary);
    try {
        BinTools::Write(shapeOf(model), out, Standard_False, Standard_False, BinTools_FormatVersion_VERSION_3);
    } catch (Standard_Failure const& e) {
        throw std::runtime_error(std::string("The shape cannot be written: ") + e.GetMessageString());
    }
    return std::move(out).str();
}

boost::shared_ptr<void> shapeFromBytes(std::string const& bytes)
{
    boost::shared_ptr<TopoDS_Shape> shape = boost::make_shared<TopoDS_Shape>();
    try {
        boost::iostreams::stream<boost::iostreams::array_source> in(bytes.data(), bytes.size());
        BinTools::Read(*shape, in);
    } catch (Standard_Failure const&) {
        shape->Nullify();
    }
    if (shape->IsNull())
        throw std::runtime_error("the reader's shape cannot be read back");
    return shape;
}

// The record ends with a hash of all before it: bytes damaged or cut short
// on the way are refused before anything reads them (the shape reader
// trusts its counts). Both ends are the same binary, so the hash is too.
using Seal = std::uint64_t;

Seal sealOf(char const* data, std::size_t size)
{
    return Seal(std::hash<std::string_view>()(std::string_view(data, size)));
}

}  // namespace

std::string packImportedShapes(std::vector<ImportedShape> const& shapes)
{
    // Written straight into the string that is sent: no second copy of a
    // record that can be hundreds of megabytes.
    std::string packed;
    {
        boost::iostreams::stream<boost::iostreams::back_insert_device<std::string>> bytes(packed);
        boost::archive::binary_oarchive out(bytes);
        std::uint64_t const count = shapes.size();
        out << count;
        for (ImportedShape const& s : shapes) {
            bool const hasShell = bool(s.shell);
            out << hasShell;
            if (hasShell) {
                std::string const shape = s.shell->getModel() ? shapeBytes(s.shell->getModel()) : std::string();
                out << shape << s.shell->getTransform();
            }
            std::uint64_t const faces = s.faces.size(), curves = s.curves.size();
            out << faces;
            for (ImportedFace const& f : s.faces) {
                component::Component const* face = f.face.get();
                component::Component const* mesh = f.mesh.get();
                out << face << mesh;
            }
            out << curves;
            for (boost::shared_ptr<component::CurveComponent> const& c : s.curves) {
                component::Component const* curve = c.get();
                out << curve;
            }
        }
    }
    Seal const seal = sealOf(packed.data(), packed.size());
    packed.append(reinterpret_cast<char const*>(&seal), sizeof seal);
    return packed;
}

std::vector<ImportedShape> unpackImportedShapes(std::string const& bytes)
{
    Seal seal = 0;
    if (bytes.size() < sizeof seal)
        throw std::runtime_error("the reader's result is cut short");
    std::size_t const size = bytes.size() - sizeof seal;
    std::memcpy(&seal, bytes.data() + size, sizeof seal);
    if (seal != sealOf(bytes.data(), size))
        throw std::runtime_error("the reader's result is damaged");
    std::vector<ImportedShape> shapes;
    try {
        boost::iostreams::stream<boost::iostreams::array_source> text(bytes.data(), size);
        boost::archive::binary_iarchive in(text);
        std::uint64_t count = 0;
        in >> count;
        for (std::uint64_t i = 0; i < count; ++i) {
            ImportedShape s;
            bool hasShell = false;
            in >> hasShell;
            if (hasShell) {
                std::string shape;
                s.shell = boost::make_shared<component::ShellComponent>();
                in >> shape >> s.shell->getTransformForWrite();
                if (!shape.empty())
                    s.shell->getModelForWrite() = shapeFromBytes(shape);
            }
            std::uint64_t faces = 0, curves = 0;
            in >> faces;
            for (std::uint64_t k = 0; k < faces; ++k) {
                ImportedFace f;
                f.face = loadComponent<component::FaceComponent>(in);
                f.mesh = loadComponent<component::TriMeshComponent>(in);
                s.faces.push_back(f);
            }
            in >> curves;
            for (std::uint64_t k = 0; k < curves; ++k)
                s.curves.push_back(loadComponent<component::CurveComponent>(in));
            shapes.push_back(std::move(s));
        }
    } catch (boost::archive::archive_exception const& e) {
        throw std::runtime_error(std::string("the reader's result cannot be read back (") + e.what() + ")");
    }
    return shapes;
}

RecursiveImporter::RecursiveImporter(IgesImportDialog const& options, bool metric, ImportMonitor* monitor)
    : m_options(options),
      m_lengthFactor(metric ? 1.0 : 25.4),
      m_monitor(monitor),
      m_sewer(1e-6, Standard_True, Standard_True, Standard_True, Standard_False)
{
}

void RecursiveImporter::importLabel(TDF_Label const& label, TopLoc_Location const& placement, bool underReference,
                                    int pass)
{
    TopoDS_Shape labelShape;
    bool const hasShape = XCAFDoc_ShapeTool::GetShape(label, labelShape);
    int hash = 0;
    TopLoc_Location p = placement;
    if (hasShape) {
        hash = labelShape.HashCode(INT_MAX);
        p = placement * labelShape.Location();
    }
    TDF_Label referred;
    if (XCAFDoc_ShapeTool::IsReference(label) && XCAFDoc_ShapeTool::GetReferredShape(label, referred))
        importLabel(referred, p, true, pass);
    if (!underReference && hasShape && m_referredShapes.count(hash))
        return;
    if (underReference && hasShape)
        m_referredShapes.insert(hash);
    if (XCAFDoc_ShapeTool::IsSimpleShape(label) && (underReference || XCAFDoc_ShapeTool::IsFree(label))) {
        // The shape keeps its own location, so it is placed by what lies
        // above it only.
        Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(label);
        if (!m_options.m_sewAfterImport || pass == 1) {
            importShape(labelShape, placement, colours, pass);
        } else {
            // Each instance is sewn where the assembly puts it.
            for (TopExp_Explorer ex(labelShape, TopAbs_FACE); ex.More(); ex.Next()) {
                m_sewer.Add(ex.Current().Moved(placement));
                m_sewnAny = true;
            }
        }
        return;
    }
    for (TDF_ChildIterator it(label); it.More(); it.Next())
        importLabel(it.Value(), p, underReference, pass);
}

void RecursiveImporter::importShape(TopoDS_Shape const& shape, TopLoc_Location const& placement,
                                    Handle(XCAFDoc_ColorTool) const& colours, int pass)
{
    Colour const own = shapeColour(colours, shape);
    geom::Transform const p = placementOf(placement, m_lengthFactor);
    ImportedShape* imported = nullptr;
    if (pass == 0) {
        m_shapes.emplace_back();
        imported = &m_shapes.back();
        imported->shell = boost::make_shared<component::ShellComponent>();
        imported->shell->getModelForWrite() = makeShapeHandle(shape);
        imported->shell->getTransformForWrite() = p;
    }
    if (m_options.m_importSurfaces) {
        if (pass == 0 && m_meshThreads > 1) {
            std::vector<TopoDS_Face> faces;
            for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next())
                faces.push_back(TopoDS::Face(ex.Current()));
            meshFaces(faces);
        }
        int index = 0;
        for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next(), ++index) {
            if (isCancelled())
                return;
            TopoDS_Face const& face = TopoDS::Face(ex.Current());
            if (pass == 1) {
                ++m_totalFaces;
                continue;
            }
            // A face without a colour of its own takes the shape's.
            Colour c = own;
            colourOf(colours, face, XCAFDoc_ColorSurf, &c);
            ImportedFace f = importFace(face, p, index, c);
            if (f.face)
                imported->faces.push_back(f);
        }
    }
    if (m_options.m_importCurves) {
        if (isCancelled())
            return;
        for (TopExp_Explorer ex(shape, TopAbs_EDGE); ex.More(); ex.Next()) {
            if (isCancelled())
                return;
            TopoDS_Edge const& edge = TopoDS::Edge(ex.Current());
            if (pass == 1)
                continue;
            boost::shared_ptr<component::CurveComponent> curve = importEdge(edge, p);
            if (curve)
                imported->curves.push_back(curve);
        }
    }
}

void RecursiveImporter::sewAndImport(TDF_Label const& mainLabel)
{
    if (!m_sewnAny)
        return;
    double const tolerance = m_options.m_meshToleranceMM;
    m_sewer.SetTolerance(tolerance);
    m_sewer.Perform();
    TopoDS_Shape sewn = m_sewer.SewedShape();
    if (sewn.IsNull())
        return;
    ShapeFix_Wireframe wireframe(sewn);
    wireframe.SetMaxTolerance(tolerance);
    wireframe.ModeDropSmallEdges() = Standard_True;
    wireframe.FixSmallEdges();
    wireframe.FixWireGaps();
    ShapeFix_Shape fix(wireframe.Shape());
    fix.SetMaxTolerance(tolerance);
    fix.Perform();
    importShape(fix.Shape(), TopLoc_Location(), XCAFDoc_DocumentTool::ColorTool(mainLabel), 0);
}

void RecursiveImporter::reportPercent(int percent)
{
    // Faces meshed ahead on the threads are counted again when imported.
    percent = std::min(100, percent);
    if (m_monitor && percent > m_percent)
        m_monitor->setPercent(percent);
    m_percent = std::max(m_percent, percent);
}

double RecursiveImporter::meshAngle(TopoDS_Face const& face) const
{
    return m_options.m_automaticAngle ? automaticAngle(face, m_options.m_meshToleranceMM)
                                      : m_options.getUsedAngularTolerance() * kPi / 180.0;
}

void RecursiveImporter::meshFaces(std::vector<TopoDS_Face> const& faces)
{
    double const tolerance = m_options.m_meshToleranceMM;
    // Each face once, however often the shape uses it.
    std::vector<TopoDS_Face> todo;
    std::unordered_set<TopoDS_TShape const*> seen;
    for (TopoDS_Face const& face : faces)
        if (seen.insert(face.TShape().get()).second && needsMesh(face, tolerance))
            todo.push_back(face);
    std::vector<Handle(Poly_Triangulation)> meshes(todo.size());
    std::vector<double> angles(todo.size());
    std::vector<std::size_t> order(todo.size());
    for (std::size_t i = 0; i < todo.size(); ++i) {
        angles[i] = meshAngle(todo[i]);
        order[i] = i;
    }
    // Neighbouring faces share their edges, where the mesher keeps each
    // face's polygon: a face is meshed on a copy with edges of its own
    // (sharing the geometry, which the mesher only reads), so threads never
    // write to one edge, and the mesh is the one the face gets alone.
    std::vector<std::exception_ptr> failures(todo.size());
    auto meshOne = [&](std::size_t i) {
        try {
            TopoDS_Face const copy = TopoDS::Face(BRepBuilderAPI_Copy(todo[i], Standard_False, Standard_False).Shape());
            BRepMesh_IncrementalMesh(copy, tolerance, Standard_False, angles[i], Standard_False);
            TopLoc_Location location;
            meshes[i] = BRep_Tool::Triangulation(copy, location);
            // The mesher's work space for a large face is many times its
            // mesh, and each thread's heap would keep its own largest:
            // given back, the threads peak near one heap.
            if (!meshes[i].IsNull() && meshes[i]->NbTriangles() >= 10000)
                malloc_trim(0);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    // A thread costs more to start (and its heap to fill) than a plain
    // face takes to mesh: the threads take the other faces from the front,
    // this thread the plain ones from the back, and a part of plain faces
    // (or of one other) starts no thread at all.
    std::size_t const others = std::size_t(
        std::stable_partition(order.begin(), order.end(), [&](std::size_t i) { return !isPlainFace(todo[i]); })
        - order.begin());
    std::mutex lock;
    std::condition_variable changed;
    std::size_t next = 0, last = order.size(), meshed = 0;
    int const threads = others >= 2 ? int(std::min<std::size_t>(std::size_t(m_meshThreads), others)) : 0;
    int running = 0;
    auto work = [&] {
        std::unique_lock<std::mutex> hold(lock);
        while (next < last) {
            std::size_t const i = order[next++];
            hold.unlock();
            meshOne(i);
            hold.lock();
            ++meshed;
            changed.notify_all();
        }
        --running;
        changed.notify_all();
    };
    std::vector<std::thread> pool;
    try {
        for (int t = threads; t > 0; --t) {
            std::lock_guard<std::mutex> hold(lock);
            pool.emplace_back(work);
            ++running;
        }
    } catch (std::system_error const&) {
        // The threads that started and this one mesh the rest.
    }
    {
        // This thread reports the progress: the monitor takes one caller.
        auto report = [&](std::size_t done) {
            if (m_totalFaces > 0)
                reportPercent(int((m_facesDone + done) * 50.0 / m_totalFaces + 50.0));
        };
        std::unique_lock<std::mutex> hold(lock);
        while (next < last) {
            std::size_t const i = order[--last];
            hold.unlock();
            meshOne(i);
            hold.lock();
            std::size_t const done = ++meshed;
            hold.unlock();
            report(done);
            hold.lock();
        }
        while (running > 0) {
            changed.wait(hold);
            std::size_t const done = meshed;
            hold.unlock();
            report(done);
            hold.lock();
        }
    }
    for (std::thread& t : pool)
        t.join();
    // A failure ends the import as it would have without the threads.
    for (std::exception_ptr const& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    BRep_Builder builder;
    for (std::size_t i = 0; i < todo.size(); ++i)
        if (!meshes[i].IsNull())
            builder.UpdateFace(todo[i], meshes[i]);
}

ImportedFace RecursiveImporter::importFace(TopoDS_Face const& face, geom::Transform const& p, int index,
                                           Colour const& colour)
{
    // Meshing fills the second half of the progress; with no faces counted
    // (faces imported without a walk) there is nothing to show.
    if (m_totalFaces > 0)
        reportPercent(int(m_facesDone * 50.0 / m_totalFaces + 50.0));
    ++m_facesDone;

    double const tolerance = m_options.m_meshToleranceMM;
    TopLoc_Location location;
    // A triangulation at most 10 % coarser than asked is kept.
    if (needsMesh(face, tolerance))
        BRepMesh_IncrementalMesh(face, tolerance, Standard_False, meshAngle(face), Standard_False);
    Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(face, location);
    if (tri.IsNull() || tri->NbTriangles() == 0)
        return ImportedFace();

    // The same triangulation gives the same facets whatever its triangle order.
    int const numTriangles = tri->NbTriangles();
    bool const hasUV = tri->HasUVNodes();
    std::vector<std::tuple<double, double, int>> order;
    order.reserve(numTriangles);
    for (int t = 1; t <= numTriangles; ++t) {
        double u = 0, v = 0;
        if (hasUV) {
            int n[3];
            tri->Triangle(t).Get(n[0], n[1], n[2]);
            u = std::min({tri->UVNode(n[0]).X(), tri->UVNode(n[1]).X(), tri->UVNode(n[2]).X()});
            v = std::min({tri->UVNode(n[0]).Y(), tri->UVNode(n[1]).Y(), tri->UVNode(n[2]).Y()});
        }
        order.emplace_back(u, v, t);
    }
    std::sort(order.begin(), order.end());

    bool const reversed = face.Orientation() == TopAbs_REVERSED;
    boost::shared_ptr<component::TriMeshComponent::Mesh> mesh = boost::make_shared<component::TriMeshComponent::Mesh>();
    mesh->faces.resize(numTriangles);
    for (int h = 0; h < numTriangles; ++h) {
        int n[3];
        tri->Triangle(std::get<2>(order[h])).Get(n[0], n[1], n[2]);
        topo::mesh::TriMeshFacet& facet = mesh->faces[h];
        facet.idx[0] = n[0] - 1;
        facet.idx[1] = (reversed ? n[2] : n[1]) - 1;
        facet.idx[2] = (reversed ? n[1] : n[2]) - 1;
    }
    int const numNodes = tri->NbNodes();
    std::vector<geom::VecNd<3>> normals(numNodes);
    mesh->vertices.resize(numNodes);
    gp_Trsf const carry = location.Transformation();
    // The located surface: its normals are already where the nodes are.
    Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    for (int k = 1; k <= numNodes; ++k) {
        gp_Pnt const node = tri->Node(k).Transformed(carry);
        mesh->vertices[k - 1] = p.transformPoint(
            geom::PointNd<3>(node.X() / m_lengthFactor, node.Y() / m_lengthFactor, node.Z() / m_lengthFactor));
        gp_Dir d(1, 0, 0);
        if (!(hasUV && !surface.IsNull()
              && BOPTools_AlgoTools3D::GetNormalToSurface(surface, tri->UVNode(k).X(), tri->UVNode(k).Y(), d)))
            d = gp_Dir(1, 0, 0);
        if (reversed)
            d.Reverse();
        normals[k - 1] = p.transformVector(geom::VecNd<3>(d.X(), d.Y(), d.Z()));
    }

    ImportedFace result;
    result.mesh = boost::make_shared<component::TriMeshComponent>();
    result.mesh->getMeshForWrite() = mesh;
    result.mesh->getNormalsForWrite() = std::move(normals);
    result.mesh->getParamsForWrite().setParam(util::paramNames::Color, colourParameter(colour));
    result.face = boost::make_shared<component::FaceComponent>();
    result.face->setTag(index);
    return result;
}

boost::shared_ptr<component::CurveComponent> RecursiveImporter::importEdge(TopoDS_Edge const& edge,
                                                                         geom::Transform const& p)
{
    double first = 0, last = 0;
    Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    boost::shared_ptr<geom::ParametricCurve<3>> converted;
    if (curve.IsNull() || convertCurve3d(curve, first, last, p, m_lengthFactor, &converted) != 0)
        return boost::shared_ptr<component::CurveComponent>();
    boost::shared_ptr<component::CurveComponent> result = boost::make_shared<component::CurveComponent>();
    result->getCurveForWrite() = converted;
    return result;
}

void importShapeFaces(component::Project& project, TopoDS_Shape const& shape, Colour const& colour,
                      double toleranceMM)
{
    bool const metric = component::isMetricUnits();
    IgesImportDialog options(metric);
    options.m_meshToleranceMM = toleranceMM;
    RecursiveImporter importer(options, metric, nullptr);
    std::vector<ImportedShape> shapes(1);
    int index = 0;
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next(), ++index) {
        ImportedFace f = importer.importFace(TopoDS::Face(ex.Current()), geom::Transform(), index, colour);
        if (f.face)
            shapes[0].faces.push_back(f);
    }
    addImportedShapes(project, shapes);
}

}  // namespace shapebridge
