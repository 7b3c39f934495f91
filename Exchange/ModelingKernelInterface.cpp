/*
 * Gives each operation of the interface a body that does nothing but answer -1, so a kernel class
 * overrides just the operations it supports and the rest still have a defined answer. The output
 * arguments stay as the caller left them. A caller must therefore set them beforehand or test the
 * result before reading them.
 */
#include "Exchange/ModelingKernelInterface.h"

namespace exchange {

ModelingKernelInterface::~ModelingKernelInterface() = default;

// Nothing is appended, so an empty list alone does not tell a shape without entities from an
// unsupported query; the result code does.
int ModelingKernelInterface::getShellFaces(Handle const&, HandleList*) { return -1; }
int ModelingKernelInterface::getFaceWires(Handle const&, Handle const&, HandleList*) { return -1; }
int ModelingKernelInterface::getWireEdges(Handle const&, Handle const&, HandleList*) { return -1; }
int ModelingKernelInterface::getShapeVertices(Handle const&, Handle const&, HandleList*) { return -1; }
int ModelingKernelInterface::getEdgeFaces(Handle const&, Handle const&, HandleList*) { return -1; }
int ModelingKernelInterface::getVertexFaces(Handle const&, Handle const&, HandleList*) { return -1; }
int ModelingKernelInterface::getVertexEdges(Handle const&, Handle const&, HandleList*) { return -1; }
// The flag is not written: MKIFaceEvaluator sets its own to false beforehand and so treats the
// face as not reversed.
int ModelingKernelInterface::isFaceReversed(Handle const&, Handle const&, bool*) { return -1; }
int ModelingKernelInterface::getShapeHash(Handle const&, int*) { return -1; }
int ModelingKernelInterface::isSameShape(Handle const&, Handle const&, bool*) { return -1; }
int ModelingKernelInterface::getFaceUVBounds(Handle const&, Handle const&, geom::PointNd<2>*, geom::PointNd<2>*)
{
    return -1;
}
int ModelingKernelInterface::getIsoCurve(Handle const&, Handle const&, bool, double, double, Curve3dPtr*,
                                         Curve2dPtr*)
{
    return -1;
}
int ModelingKernelInterface::offsetFace(Handle const&, Handle const&, double, double, Handle*) { return -1; }
int ModelingKernelInterface::getVertexPoint(Handle const&, Handle const&, geom::PointNd<3>*) { return -1; }
// Holds position 15: without it evaluateFace and the operations after it would each move up one
// place in the virtual table.
int ModelingKernelInterface::reserved15() { return -1; }
int ModelingKernelInterface::evaluateFace(Handle const&, Handle const&, geom::PointNd<2> const&, geom::PointNd<3>*,
                                          int, std::vector<geom::VecNd<3>>*)
{
    return -1;
}
int ModelingKernelInterface::projectPointOnFace(Handle const&, Handle const&, geom::PointNd<3> const&,
                                                geom::PointNd<2>*)
{
    return -1;
}
int ModelingKernelInterface::triangulateFace(Handle const&, Handle const&, double, double, MeshPtr*,
                                             std::vector<geom::PointNd<2>>*)
{
    return -1;
}
int ModelingKernelInterface::getEdgeCurve(Handle const&, Handle const&, double, Curve3dPtr*) { return -1; }
int ModelingKernelInterface::getEdgePCurve(Handle const&, Handle const&, Handle const&, double, Curve2dPtr*)
{
    return -1;
}
int ModelingKernelInterface::reserved21() { return -1; }

}  // namespace exchange
