// Parts for the 5-axis job's tests and benchmark, made with Open CASCADE: an
// impeller-like hub of revolution with six twisted, leaning blades trimmed
// by a shroud of revolution, and a pocket with one undercut (sloped) wall.
// Each comes with what the operation would hand the engine: meshes, wall
// faces through a small modelling-kernel interface, and a floor mapping.
#pragma once

#include "Exchange/Corvane5xFloor.h"
#include "Exchange/CorvaneEngines.h"
#include "Exchange/ModelingKernelInterface.h"
#include "Platform/Engines/Corvane5xJob.h"
#include "Platform/SimKit/Simulation.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>

#include <boost/make_shared.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace parts5x {

typedef topo::mesh::TriMesh3 Mesh;
typedef boost::shared_ptr<Mesh> MeshPtr;
constexpr double kPi = 3.14159265358979323846;

// The triangles of a shape's faces, outward (reversed faces flipped).
inline void appendShape(TopoDS_Shape const& shape, double deflection, Mesh* out)
{
    BRepMesh_IncrementalMesh(shape, deflection, false, 0.3);
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
        TopoDS_Face const face = TopoDS::Face(ex.Current());
        TopLoc_Location loc;
        Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(face, loc);
        if (tri.IsNull())
            continue;
        std::int32_t base = static_cast<std::int32_t>(out->vertices.size());
        for (int i = 1; i <= tri->NbNodes(); ++i) {
            gp_Pnt p = tri->Node(i).Transformed(loc.Transformation());
            out->vertices.emplace_back(p.X(), p.Y(), p.Z());
        }
        bool reversed = face.Orientation() == TopAbs_REVERSED;
        for (int i = 1; i <= tri->NbTriangles(); ++i) {
            int a, b, c;
            tri->Triangle(i).Get(a, b, c);
            topo::mesh::TriMeshFacet f;
            f.idx[0] = base + a - 1;
            f.idx[1] = base + (reversed ? c : b) - 1;
            f.idx[2] = base + (reversed ? b : c) - 1;
            out->faces.push_back(f);
        }
    }
}

inline MeshPtr meshOf(TopoDS_Shape const& shape, double deflection)
{
    MeshPtr m = boost::make_shared<Mesh>();
    appendShape(shape, deflection, m.get());
    return m;
}

inline double volumeOf(TopoDS_Shape const& shape)
{
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return props.Mass();
}

// Faces handed out as kernel handles: the handle owns a TopoDS_Face.
struct FaceKernel : exchange::ModelingKernelInterface {
    static TopoDS_Face const& face(Handle const& h) { return *static_cast<TopoDS_Face const*>(h.get()); }
    int isFaceReversed(Handle const&, Handle const& f, bool* reversed) override
    {
        *reversed = face(f).Orientation() == TopAbs_REVERSED;
        return 0;
    }
    int getFaceUVBounds(Handle const&, Handle const& f, geom::PointNd<2>* lo, geom::PointNd<2>* hi) override
    {
        double u0, u1, v0, v1;
        BRepTools::UVBounds(face(f), u0, u1, v0, v1);
        *lo = geom::PointNd<2>(u0, v0);
        *hi = geom::PointNd<2>(u1, v1);
        return 0;
    }
    int evaluateFace(Handle const&, Handle const& f, geom::PointNd<2> const& uv, geom::PointNd<3>* point,
                     int numDerivs, std::vector<geom::VecNd<3>>* derivs) override
    {
        BRepAdaptor_Surface s(face(f));
        gp_Pnt p;
        gp_Vec du, dv;
        s.D1(uv[0], uv[1], p, du, dv);
        *point = geom::PointNd<3>(p.X(), p.Y(), p.Z());
        if (numDerivs > 0) {
            derivs->resize(2);
            (*derivs)[0] = geom::VecNd<3>(du.X(), du.Y(), du.Z());
            (*derivs)[1] = geom::VecNd<3>(dv.X(), dv.Y(), dv.Z());
        }
        return 0;
    }
    static Handle handle(TopoDS_Face const& f) { return boost::make_shared<TopoDS_Face>(f); }
};

// The hub's floor: a cylinder about Z; u is the arc length round it at its
// radius, v the height, w the distance out from it.
class CylinderFloor : public exchange::Corvane5xFloor {
public:
    CylinderFloor(double radius, double z0, double z1) : m_r(radius), m_mesh(boost::make_shared<Mesh>())
    {
        int const n = 720, m = 40;
        for (int j = 0; j <= m; ++j)
            for (int i = 0; i < n; ++i) {
                double t = 2 * kPi * i / n, z = z0 + (z1 - z0) * j / m;
                m_mesh->vertices.emplace_back(m_r * std::cos(t), m_r * std::sin(t), z);
                m_normals.emplace_back(std::cos(t), std::sin(t), 0.0);
            }
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < n; ++i) {
                int a = j * n + i, b = j * n + (i + 1) % n;
                topo::mesh::TriMeshFacet f;
                f.idx[0] = a; f.idx[1] = b; f.idx[2] = a + n;
                m_mesh->faces.push_back(f);
                f.idx[0] = b; f.idx[1] = b + n; f.idx[2] = a + n;
                m_mesh->faces.push_back(f);
            }
    }
    bool mapToSpaceWithDirection(geom::PointNd<3> const& f, geom::VecNd<3> const& d, geom::PointNd<3>& p,
                                 geom::VecNd<3>& dir) const override
    {
        mapToSpace(f, p);
        double t = f[0] / m_r;
        geom::VecNd<3> c(-std::sin(t), std::cos(t), 0), b(0, 0, 1), n(std::cos(t), std::sin(t), 0);
        dir = c * d[0] + b * d[1] + n * d[2];
        return std::fabs(t) <= kPi;
    }
    bool mapToSpace(geom::PointNd<3> const& f, geom::PointNd<3>& p) const override
    {
        double t = f[0] / m_r, r = m_r + f[2];
        p = geom::PointNd<3>(r * std::cos(t), r * std::sin(t), f[1]);
        return true;
    }
    bool mapToFloor(geom::PointNd<3> const& p, geom::PointNd<3>& f) const override
    {
        f = geom::PointNd<3>(m_r * std::atan2(p[1], p[0]), p[2], std::hypot(p[0], p[1]) - m_r);
        return true;
    }
    boost::shared_ptr<Mesh> getMesh() const override { return m_mesh; }
    std::vector<geom::VecNd<3>> const& getVertexNormals() const override { return m_normals; }

private:
    double m_r;
    MeshPtr m_mesh;
    std::vector<geom::VecNd<3>> m_normals;
};

// A closed 3-D polygon wire.
inline TopoDS_Wire polygon(std::vector<gp_Pnt> const& pts)
{
    BRepBuilderAPI_MakePolygon poly;
    for (gp_Pnt const& p : pts)
        poly.Add(p);
    poly.Close();
    return poly.Wire();
}

struct Part5x {
    std::string name;
    MeshPtr part, stock, check;       // what the job gets
    TopoDS_Shape target, simStock;    // what the simulation cuts and compares with
    std::vector<TopoDS_Face> walls;   // for the flank constraints
    boost::shared_ptr<exchange::Corvane5xFloor> floor;
    util::Parameterized params;
    simkit::ToolSpec tool;
    double targetInStock = 0;  // volume of the target inside the simulation's stock
};

// A 6 mm end mill, 40 long in its holder, with the settings both parts share.
inline void setTool(Part5x* p, double cornerRadius, double lengthOfCut, double depthOfCut)
{
    util::Parameterized& q = p->params;
    q.setParam("Tool Diameter", 6.0);
    q.setParam("Tool Corner Radius", cornerRadius);
    q.setParam("Tool Length of Cut", lengthOfCut);
    q.setParam("Tool Overall Length", 40.0);
    q.setParam("Side-mill Stepover", 1.8);
    q.setParam("Stepover", 1.8);
    q.setParam("Depth of Cut", depthOfCut);
    q.setParam("Slot Depth of Cut", depthOfCut);
    q.setParam("XY Stock to Leave", 0.3);
    q.setParam("Z Stock to Leave", 0.3);
    q.setParam("Cut Tolerance", 0.05);
    q.setParam("Smoothing Radius", 0.5);
    q.setParam("Ramp Angle", 5.0);
    q.setParam("Plunge Clearance", 1.0);
    q.setParam("Reposition Clearance", 1.0);
    q.setParam("Repositioning Radius", 1.0);
    q.setParam("Feedrate", 1000.0);
    q.setParam("High Feedrate", 3000.0);
    p->tool.diameter = 6;
    p->tool.cornerRadius = cornerRadius;
    p->tool.lengthOfCut = lengthOfCut;
    p->tool.overallLength = 40;
    p->tool.holderOutline = {{9, 40}, {14, 48}, {14, 90}, {0, 90}};
}

// Six blades from r 18 (in the hub) to the shroud at r 40, each a ruled loft
// between two rectangles turned against each other (twist) and shifted
// round the axis at the tip (lean), on a hub of radius 20 made by revolving
// its profile; z from 0 to 30. The engine's stock is one pitch of the ring
// and the lean; the simulation's stock is the whole ring.
inline Part5x impeller(int bladesToCut)
{
    Part5x p;
    p.name = "impeller";
    double const rHub = 20, rShroud = 40, h = 30, t = 3;
    int const blades = 6;
    auto section = [&](double r, double shift, double twistDeg) {
        double a = twistDeg * kPi / 180;
        std::vector<gp_Pnt> pts;
        for (auto c : {std::make_pair(-1, -1), std::make_pair(1, -1), std::make_pair(1, 1), std::make_pair(-1, 1)}) {
            double y = 0.5 * t * c.first, z = 0.5 * (h - 2) * c.second;
            pts.emplace_back(r, shift + y * std::cos(a) - z * std::sin(a), 0.5 * h + y * std::sin(a) + z * std::cos(a));
        }
        return polygon(pts);
    };
    BRepOffsetAPI_ThruSections loft(true, true);
    loft.AddWire(section(18, 0, -8));
    loft.AddWire(section(42, 6, 14));
    loft.Build();
    TopoDS_Shape shroud = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -5), gp_Dir(0, 0, 1)), rShroud, h + 10).Shape();
    TopoDS_Shape blade0 = BRepAlgoAPI_Common(loft.Shape(), shroud).Shape();
    // The hub: its profile (a rectangle in the XZ plane) revolved.
    TopoDS_Face profile = BRepBuilderAPI_MakeFace(
        polygon({gp_Pnt(0, 0, -5), gp_Pnt(rHub, 0, -5), gp_Pnt(rHub, 0, h + 5), gp_Pnt(0, 0, h + 5)}));
    TopoDS_Shape hub = BRepPrimAPI_MakeRevol(profile, gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 2 * kPi).Shape();
    p.part = boost::make_shared<Mesh>();
    TopoDS_Shape target = hub;
    for (int b = 0; b < blades; ++b) {
        gp_Trsf turn;
        turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 2 * kPi * b / blades);
        TopoDS_Shape blade = BRepBuilderAPI_Transform(blade0, turn, true).Shape();
        appendShape(blade, 0.01, p.part.get());
        target = BRepAlgoAPI_Fuse(target, blade).Shape();
        if (b < 2)
            for (TopExp_Explorer ex(blade, TopAbs_FACE); ex.More(); ex.Next()) {
                // The blade's sides face round the axis.
                TopoDS_Face f = TopoDS::Face(ex.Current());
                BRepAdaptor_Surface s(f);
                double u0, u1, v0, v1;
                BRepTools::UVBounds(f, u0, u1, v0, v1);
                gp_Pnt q;
                gp_Vec du, dv;
                s.D1(0.5 * (u0 + u1), 0.5 * (v0 + v1), q, du, dv);
                gp_Vec n = du.Crossed(dv);
                gp_Vec round(-q.Y(), q.X(), 0);
                if (n.Magnitude() > 0 && round.Magnitude() > 0 &&
                    std::fabs(n.Normalized().Dot(round.Normalized())) > 0.5)
                    p.walls.push_back(f);
            }
    }
    p.target = target;
    auto ring = [&](double fromDeg, double spanDeg) {
        TopoDS_Face f = BRepBuilderAPI_MakeFace(
            polygon({gp_Pnt(rHub, 0, 0), gp_Pnt(rShroud, 0, 0), gp_Pnt(rShroud, 0, h), gp_Pnt(rHub, 0, h)}));
        gp_Trsf turn;
        turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), fromDeg * kPi / 180);
        TopoDS_Shape face = BRepBuilderAPI_Transform(f, turn, true).Shape();
        return BRepPrimAPI_MakeRevol(face, gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), spanDeg * kPi / 180).Shape();
    };
    // From the middle of one blade's root past the next blade's leaning tip.
    p.stock = meshOf(ring(0, 70), 0.01);
    p.simStock = bladesToCut >= blades ? ring(0, 360) : ring(0, 60.0 * bladesToCut + 10);
    p.targetInStock = volumeOf(BRepAlgoAPI_Common(p.simStock, p.target).Shape());
    p.floor = boost::make_shared<CylinderFloor>(rHub, -6, h + 6);

    setTool(&p, 0.0, 24.0, 4.0);
    p.params.setParam("Rapid Plane Z", 0.0);
    p.params.setParam("5X Rotary Mode", 1);
    p.params.setParam("5X Rotary Total Number of Blades", blades);
    p.params.setParam("5X Rotary Number of Blades to Cut", bladesToCut);
    return p;
}

// A block 60 x 40 x 20 with a pocket 12 deep whose wall at +x leans over the
// floor by 15 degrees (undercut); the floor at z 8 mapped by projection.
inline Part5x slopedWall()
{
    Part5x p;
    p.name = "sloped wall";
    double const floorZ = 8, topZ = 20, lean = 15 * kPi / 180;
    double const xTop = 18, xBottom = xTop + (topZ + 2 - floorZ) * std::tan(lean);
    TopoDS_Shape block = BRepPrimAPI_MakeBox(gp_Pnt(-30, -20, 0), gp_Pnt(30, 20, topZ)).Shape();
    // The pocket: a prism of the outline in XZ swept along y, as a loft of two ends.
    auto end = [&](double y) {
        return polygon({gp_Pnt(-20, y, floorZ), gp_Pnt(xBottom, y, floorZ), gp_Pnt(xTop, y, topZ + 1e-3 + 2),
                        gp_Pnt(-20, y, topZ + 2)});
    };
    BRepOffsetAPI_ThruSections loft(true, true);
    loft.AddWire(end(-12));
    loft.AddWire(end(12));
    loft.Build();
    TopoDS_Shape part = BRepAlgoAPI_Cut(block, loft.Shape()).Shape();
    p.target = part;
    p.part = meshOf(part, 0.01);
    p.simStock = block;
    p.stock = meshOf(block, 0.01);
    p.targetInStock = volumeOf(part);
    TopoDS_Face floorFace;
    for (TopExp_Explorer ex(part, TopAbs_FACE); ex.More(); ex.Next()) {
        TopoDS_Face f = TopoDS::Face(ex.Current());
        BRepAdaptor_Surface s(f);
        if (s.GetType() != GeomAbs_Plane)
            continue;
        gp_Pln pl = s.Plane();
        gp_Dir n = pl.Axis().Direction();
        if (f.Orientation() == TopAbs_REVERSED)
            n.Reverse();
        double z = pl.Location().Z();
        if (std::fabs(n.Z() - 1) < 1e-9 && std::fabs(z - floorZ) < 1e-9)
            floorFace = f;
        else if (std::fabs(n.Z()) < 0.9 && pl.Location().Z() >= -1e-9 && std::fabs(n.Z()) < 0.5) {
            // Pocket walls only: their middle lies inside the block's outline.
            double u0, u1, v0, v1;
            BRepTools::UVBounds(f, u0, u1, v0, v1);
            gp_Pnt m = s.Value(0.5 * (u0 + u1), 0.5 * (v0 + v1));
            if (std::fabs(m.X()) < 29.9 && std::fabs(m.Y()) < 19.9)
                p.walls.push_back(f);
        }
    }
    // The floor through the engine's projective helper, from the face's triangles.
    MeshPtr fm = meshOf(floorFace, 0.001);
    std::vector<geom::VecNd<3>> normals(fm->vertices.size(), geom::VecNd<3>(0, 0, 1));
    std::vector<geom::PointNd<2>> uvs(fm->vertices.size());
    boost::shared_ptr<exchange::Corvane5xFloor> floor;
    exchange::createCorvane5xFloorProjective(nullptr, fm, uvs, normals, floor);
    p.floor = floor;

    setTool(&p, 1.0, 18.0, 3.0);
    p.params.setParam("Rapid Plane Z", 25.0);
    return p;
}

// The job's input for a part: its walls' chains through the engine's helper.
inline engine5x::Roughing5xInput jobInput(Part5x const& p, int threads)
{
    engine5x::Roughing5xInput in;
    in.part = p.part;
    in.stock = p.stock;
    in.floor = p.floor;
    in.params = p.params;
    in.params.setParam("Number of Concurrent Threads", threads);
    auto kernel = boost::make_shared<FaceKernel>();
    std::vector<boost::shared_ptr<void>> faces;
    for (TopoDS_Face const& f : p.walls)
        faces.push_back(FaceKernel::handle(f));
    auto shell = boost::make_shared<int>(0);
    double d = p.params.getParam<double>("Tool Diameter");
    int rotary = 0;
    p.params.getParam("5X Rotary Mode", &rotary);
    if (p.floor && rotary)
        exchange::createCorvane5xFlankConstraintChainsRotary(kernel, shell, faces, false, d, 0.05, p.floor->getMesh(),
                                                             in.chains);
    else
        exchange::createCorvane5xFlankConstraintChains(kernel, shell, faces, false, d, 0.05, in.chains);
    return in;
}

// The program cut by the simulation kernel.
struct SimReport {
    std::size_t collisions = 0, gouges = 0;
    double deepestGouge = 0;
    double shareLeft = 1;  // of the material that was to go
    double largestTurnPerLength = 0;  // degrees per unit of feed travel
    std::vector<simkit::Collision> firstCollisions;
};

inline SimReport simulate(Part5x const& p, exchange::ToolpathRecords const& records, double cell, double gougeTol)
{
    simkit::SimulationSettings settings;
    settings.gougeTolerance = gougeTol;
    settings.historyCap = 0;
    simkit::Simulation sim(cell, *meshOf(p.simStock, 0.01), nullptr, settings);
    sim.setTarget(*meshOf(p.target, 0.01));
    sim.selectTool(sim.addTool(p.tool));
    double const before = sim.volume();
    SimReport rep;
    simkit::V3 axis{0, 0, 1};
    bool placed = false;
    simkit::V3 last{0, 0, 0};
    simkit::V3 lastAxis = axis;
    for (exchange::ToolpathRecord const& r : records.Records) {
        if (r.which() == exchange::kToolAxis) {
            geom::VecNd<3> a = boost::get<exchange::ToolAxis>(r).axis;
            axis = simkit::V3{a[0], a[1], a[2]};
            continue;
        }
        geom::PointNd<3> e;
        if (!exchange::recordEndPoint(r, &e))
            continue;
        simkit::V3 tip{e[0], e[1], e[2]};
        if (!placed) {
            sim.setPose(tip, axis);
            placed = true;
        } else {
            bool rapid = r.which() == exchange::kRapidMove;
            simkit::MoveResult m =
                sim.moveLinear(tip, axis, rapid ? simkit::Interaction::CollideOnly : simkit::Interaction::Cut, 0);
            for (simkit::Collision const& c : m.collisions)
                if (rep.firstCollisions.size() < 5)
                    rep.firstCollisions.push_back(c);
            rep.collisions += m.collisions.size();
            rep.gouges += m.gouges.size();
            for (simkit::Gouge const& g : m.gouges)
                rep.deepestGouge = std::max(rep.deepestGouge, g.depth);
            double d = std::sqrt((tip.x - last.x) * (tip.x - last.x) + (tip.y - last.y) * (tip.y - last.y) +
                                 (tip.z - last.z) * (tip.z - last.z));
            double dot = axis.x * lastAxis.x + axis.y * lastAxis.y + axis.z * lastAxis.z;
            double turn = std::acos(std::max(-1.0, std::min(1.0, dot))) * 180 / kPi;
            // Below 1e-4 degrees is the rounding of acos near 1.
            if (!rapid && turn > 1e-4)
                rep.largestTurnPerLength = std::max(rep.largestTurnPerLength, d > 1e-9 ? turn / d : 1e9);
        }
        last = tip;
        lastAxis = axis;
    }
    if (char const* dump = std::getenv("ENGINES_5X_DUMP")) {
        // For looking at a run: the stock left and the positions with their axes.
        sim.writeStl(std::string(dump) + "-" + p.name + ".stl");
        std::FILE* f = std::fopen((std::string(dump) + "-" + p.name + ".csv").c_str(), "w");
        if (f) {
            geom::VecNd<3> a(0, 0, 1);
            for (exchange::ToolpathRecord const& r : records.Records) {
                if (r.which() == exchange::kToolAxis)
                    a = boost::get<exchange::ToolAxis>(r).axis;
                geom::PointNd<3> e;
                if (exchange::recordEndPoint(r, &e))
                    std::fprintf(f, "%d,%g,%g,%g,%g,%g,%g\n", int(r.which()), e[0], e[1], e[2], a[0], a[1], a[2]);
            }
            std::fclose(f);
        }
    }
    double const toGo = before - p.targetInStock;
    rep.shareLeft = toGo > 0 ? (sim.volume() - p.targetInStock) / toGo : 0;
    return rep;
}

}  // namespace parts5x
