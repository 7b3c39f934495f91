// The modelling-kernel interface on Open CASCADE. Points come out in the
// kernel frame: p = T^-1 . S . (p_model / unitScale), S the shell's
// placement and T the frame the kernel was made with; face parameters and
// parameter-space curves are never transformed. One process-wide mutex
// serialises every operation of every kernel, whichever thread calls.
#pragma once

#include "Component/Project.h"
#include "Exchange/ModelingKernelInterface.h"
#include "GeomImpl/Transform.h"

#include <boost/shared_ptr.hpp>

namespace shapebridge {

struct ModelingKernelInterfaceOCC : exchange::ModelingKernelInterface {
    // The unit scale is read once, here.
    ModelingKernelInterfaceOCC(boost::shared_ptr<component::Project> project, geom::Transform const& transform);
    ~ModelingKernelInterfaceOCC() override;

    int getShellFaces(Handle const& shell, HandleList* faces) override;
    int getFaceWires(Handle const& shell, Handle const& face, HandleList* wires) override;
    int getWireEdges(Handle const& shell, Handle const& wire, HandleList* edges) override;
    int getShapeVertices(Handle const& shell, Handle const& shape, HandleList* vertices) override;
    int getEdgeFaces(Handle const& context, Handle const& edge, HandleList* faces) override;
    int getVertexFaces(Handle const& context, Handle const& vertex, HandleList* faces) override;
    int getVertexEdges(Handle const& context, Handle const& vertex, HandleList* edges) override;
    int isFaceReversed(Handle const& shell, Handle const& face, bool* reversed) override;
    int getShapeHash(Handle const& shape, int* hash) override;
    int isSameShape(Handle const& a, Handle const& b, bool* same) override;
    int getFaceUVBounds(Handle const& shell, Handle const& face, geom::PointNd<2>* min,
                        geom::PointNd<2>* max) override;
    int getIsoCurve(Handle const& shell, Handle const& face, bool uIso, double parameter, double unused,
                    Curve3dPtr* curve3d, Curve2dPtr* curve2d) override;
    int offsetFace(Handle const& shell, Handle const& shape, double distance, double unused,
                   Handle* result) override;
    int getVertexPoint(Handle const& shell, Handle const& vertex, geom::PointNd<3>* point) override;
    int evaluateFace(Handle const& shell, Handle const& face, geom::PointNd<2> const& uv, geom::PointNd<3>* point,
                     int numDerivs, std::vector<geom::VecNd<3>>* derivs) override;
    int projectPointOnFace(Handle const& shell, Handle const& face, geom::PointNd<3> const& point,
                           geom::PointNd<2>* uv) override;
    int triangulateFace(Handle const& shell, Handle const& face, double deflection, double angle, MeshPtr* mesh,
                        std::vector<geom::PointNd<2>>* uvs) override;
    int getEdgeCurve(Handle const& shell, Handle const& edge, double unused, Curve3dPtr* curve) override;
    int getEdgePCurve(Handle const& shell, Handle const& edge, Handle const& face, double unused,
                      Curve2dPtr* curve) override;

    boost::shared_ptr<component::Project> m_project;
    geom::Transform m_transform;
    geom::Transform m_inverseTransform;
    double m_unitScale;

private:
    // T^-1 . S for the shell handle (S the identity without a shell).
    geom::Transform outputMatrix(Handle const& shell) const;
};

}  // namespace shapebridge
