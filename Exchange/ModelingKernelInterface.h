// How the 5-axis operations and the engine library query and evaluate the
// B-rep faces of imported solids without knowing the modelling kernel. The
// CAD plug-in holds the only implementation. The engine library calls the
// operations through the virtual table by position, so their order and
// arguments never change.
//
// Every B-rep entity is a boost::shared_ptr<void>: a shell handle points at
// a component::ShellComponent, any other handle owns a kernel shape. Output
// lists are appended to, never cleared. Every operation answers 0 for
// success, 1 for its failures, and -1 when it is not supported (the base
// bodies).
#pragma once

#include "GeomImpl/Curve.h"
#include "GeomImpl/Point.h"
#include "GeomImpl/TriMesh.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace exchange {

struct ModelingKernelInterface {
    typedef boost::shared_ptr<void> Handle;
    typedef std::vector<Handle> HandleList;
    typedef boost::shared_ptr<geom::ParametricCurve<3>> Curve3dPtr;
    typedef boost::shared_ptr<geom::ParametricCurve<2>> Curve2dPtr;
    typedef boost::shared_ptr<topo::mesh::TriMeshFacets<geom::PointNd<3>>> MeshPtr;

    virtual ~ModelingKernelInterface();
    // 1
    virtual int getShellFaces(Handle const& shell, HandleList* faces);
    // 2
    virtual int getFaceWires(Handle const& shell, Handle const& face, HandleList* wires);
    // 3
    virtual int getWireEdges(Handle const& shell, Handle const& wire, HandleList* edges);
    // 4
    virtual int getShapeVertices(Handle const& shell, Handle const& shape, HandleList* vertices);
    // 5..7: the context is a shape handle, searched for the entity's ancestors.
    virtual int getEdgeFaces(Handle const& context, Handle const& edge, HandleList* faces);
    virtual int getVertexFaces(Handle const& context, Handle const& vertex, HandleList* faces);
    virtual int getVertexEdges(Handle const& context, Handle const& vertex, HandleList* edges);
    // 8
    virtual int isFaceReversed(Handle const& shell, Handle const& face, bool* reversed);
    // 9, 10: shapes are identified by hash and compared by sameness, never
    // by handle.
    virtual int getShapeHash(Handle const& shape, int* hash);
    virtual int isSameShape(Handle const& a, Handle const& b, bool* same);
    // 11
    virtual int getFaceUVBounds(Handle const& shell, Handle const& face, geom::PointNd<2>* min,
                                geom::PointNd<2>* max);
    // 12: uIso true gives the curve of constant u.
    virtual int getIsoCurve(Handle const& shell, Handle const& face, bool uIso, double parameter, double unused,
                            Curve3dPtr* curve3d, Curve2dPtr* curve2d);
    // 13: the result is a shell handle of a shell component in no project.
    virtual int offsetFace(Handle const& shell, Handle const& shape, double distance, double unused, Handle* result);
    // 14
    virtual int getVertexPoint(Handle const& shell, Handle const& vertex, geom::PointNd<3>* point);
    // 15
    virtual int reserved15();
    // 16: with numDerivs above 0 the derivatives are resized to the u- and
    // v-derivatives.
    virtual int evaluateFace(Handle const& shell, Handle const& face, geom::PointNd<2> const& uv,
                             geom::PointNd<3>* point, int numDerivs, std::vector<geom::VecNd<3>>* derivs);
    // 17
    virtual int projectPointOnFace(Handle const& shell, Handle const& face, geom::PointNd<3> const& point,
                                   geom::PointNd<2>* uv);
    // 18
    virtual int triangulateFace(Handle const& shell, Handle const& face, double deflection, double angle,
                                MeshPtr* mesh, std::vector<geom::PointNd<2>>* uvs);
    // 19
    virtual int getEdgeCurve(Handle const& shell, Handle const& edge, double unused, Curve3dPtr* curve);
    // 20
    virtual int getEdgePCurve(Handle const& shell, Handle const& edge, Handle const& face, double unused,
                              Curve2dPtr* curve);
    // 21
    virtual int reserved21();
};

}  // namespace exchange
