/*
 * Resolves face components to the B-rep faces of their shell's model, then builds new geometry
 * from them: a solid of revolution written as a STEP file, or offset faces meshed back into the
 * project. Both operations start from findModelFaces, which skips ids it cannot resolve, so each
 * works on the faces that remain. Sweeping reports failure by its return code and leaves the
 * project untouched. Offsetting adds its results inside one transaction and reports a failed face
 * without giving up the rest.
 */
#include "Plugins/ShapeBridge/ShapeOperations.h"

#include "Component/FaceComponent.h"
#include "Component/ProfileSettings.h"
#include "Component/ShellComponent.h"
#include "Component/UnitSystem.h"
#include "Plugins/ShapeBridge/ShapeHandle.h"
#include "Plugins/ShapeBridge/ShapeImport.h"

#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Writer.hxx>
#include <ShapeExtend_Status.hxx>
#include <ShapeUpgrade_ShapeDivideContinuity.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <filesystem>
#include <map>
#include <system_error>

namespace shapebridge {

const char* const createOffsetsTransactionName = "Create offsets";

namespace {

// The face at position tag among the faces of the shape; null past the end.
TopoDS_Face faceAt(TopoDS_Shape const& shape, int tag)
{
    // The tag is a position in explorer order, so it is valid only while the shell's shape lists
    // its faces in the order they were numbered in. A negative tag matches nothing and gives the
    // null face.
    int i = 0;
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next(), ++i)
        if (i == tag)
            return TopoDS::Face(ex.Current());
    return TopoDS_Face();
}

// Expects millimetres; failures leave as std::runtime_error or Standard_Failure, and
// createOffsetShell catches both per face.
TopoDS_Shape offsetOf(TopoDS_Shape const& shape, double distanceMM)
{
    BRepOffsetAPI_MakeOffsetShape offset;
    offset.PerformByJoin(shape, distanceMM, 1e-5, BRepOffset_Skin, Standard_False, Standard_False, GeomAbs_Arc);
    if (!offset.IsDone())
        throw std::runtime_error("The offset of a face could not be made.");
    return offset.Shape();
}

}  // namespace

std::vector<std::pair<component::ComponentId, TopoDS_Face>> findModelFaces(
    component::Project const& project, std::vector<component::ComponentId> const& faceIds)
{
    // Can be shorter than faceIds, hence the id kept beside each face; an id given twice is found
    // twice.
    std::vector<std::pair<component::ComponentId, TopoDS_Face>> found;
    // Each shell's shape is read once.
    std::map<component::ComponentId, TopoDS_Shape> shapes;
    for (component::ComponentId id : faceIds) {
        auto face = boost::dynamic_pointer_cast<component::FaceComponent>(project.getComponent(id));
        // A shell id of -1 marks a face that belongs to no shell, so there is no model to look in.
        if (!face || face->getShellId() == -1)
            continue;
        auto it = shapes.find(face->getShellId());
        if (it == shapes.end()) {
            auto shell =
                boost::dynamic_pointer_cast<component::ShellComponent>(project.getComponent(face->getShellId()));
            if (!shell || !shell->getModel())
                continue;
            it = shapes.emplace(face->getShellId(), shapeOf(shell->getModel())).first;
        }
        TopoDS_Face f = faceAt(it->second, face->getTag());
        if (!f.IsNull())
            found.emplace_back(id, f);
    }
    return found;
}

std::string sweepFilePath()
{
    return (std::filesystem::path(ProfileSettings::getProductCacheFolder(ProfileSettings::getDefaultRoots()))
            / "sweep.step")
        .string();
}

int sweepFace(component::Project const& project, SweepHelper const& request, std::string const& path)
{
    std::vector<std::pair<component::ComponentId, TopoDS_Face>> faces = findModelFaces(project, {request.faceId});
    if (faces.empty())
        return 1;
    try {
        // gp_Dir throws on a zero vector, which is why the axis is built inside the try block.
        gp_Ax1 const axis(gp_Pnt(request.axisPoint[0], request.axisPoint[1], request.axisPoint[2]),
                          gp_Dir(request.axisDirection[0], request.axisDirection[1], request.axisDirection[2]));
        // The angle is in radians. Standard_False lets the solid share the face's geometry instead
        // of copying it.
        BRepPrimAPI_MakeRevol revolution(faces[0].second, axis, request.angle, Standard_False);
        if (!revolution.IsDone())
            return 1;
        // With an error code the call does not throw; a folder that could not be made shows up as
        // a failed write below.
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
        STEPControl_Controller::Init();
        STEPControl_Writer writer;
        if (writer.Transfer(revolution.Shape(), STEPControl_AsIs, Standard_True) != IFSelect_RetDone)
            return 1;
        return writer.Write(path.c_str()) == IFSelect_RetDone ? 0 : 1;
    } catch (Standard_Failure const&) {
        // A zero axis or angle: no solid.
        return 1;
    }
}

void createOffsetShell(component::Project& project, OffsetShellData const& request,
                       std::function<void(std::string const&)> const& report)
{
    std::vector<std::pair<component::ComponentId, TopoDS_Face>> faces = findModelFaces(project, request.faceIds);
    // Model lengths are in millimetres: with inch units a distance of 0.5 becomes 12.7 and the
    // tolerance 0.001 becomes 0.0254.
    double const f = component::isMetricUnits() ? 1.0 : 25.4;
    double const distance = request.distance * f;
    double const tolerance = 0.001 * f;
    Colour colour;
    colour.red = 0;
    colour.green = 0.5;
    colour.blue = 0.5;
    project.beginTransaction(createOffsetsTransactionName);
    try {
        for (auto const& entry : faces) {
            try {
                // Offsetting needs a smooth surface, so a face with breaks in continuity is first
                // split into smooth pieces. ShapeExtend_OK means nothing had to be split and the
                // face is offset whole; otherwise each piece is offset by itself. If one piece
                // throws, the pieces already added stay and the remaining ones are skipped.
                ShapeUpgrade_ShapeDivideContinuity divide(entry.second);
                divide.Perform();
                if (divide.Status(ShapeExtend_OK)) {
                    importShapeFaces(project, offsetOf(entry.second, distance), colour, tolerance);
                } else if (divide.Status(ShapeExtend_DONE1) || divide.Status(ShapeExtend_DONE2)) {
                    TopoDS_Shape const pieces = divide.Result();
                    for (TopExp_Explorer ex(pieces, TopAbs_FACE); ex.More(); ex.Next())
                        importShapeFaces(project, offsetOf(ex.Current(), distance), colour, tolerance);
                }
            } catch (Standard_Failure const& e) {
                report(e.GetMessageString());
            } catch (std::runtime_error const& e) {
                report(e.what());
            }
        }
    } catch (...) {
        // Reached by exceptions the inner handlers do not take, including one thrown by report
        // itself; everything added so far is then rolled back.
        project.abortTransaction();
        throw;
    }
    project.endTransaction();
}

}  // namespace shapebridge
