// Turning an XCAF document's shapes into components: the label walk with
// the assembly placements, one shell per shape, a meshed face per B-rep
// face and a curve per edge. The components are made but not added: the
// import's worker makes them, and the UI thread adds them afterwards
// (addImportedShapes), because the project has no lock.
#pragma once

#include "Component/CurveComponent.h"
#include "Component/FaceComponent.h"
#include "Component/Project.h"
#include "Component/ShellComponent.h"
#include "Component/TriMeshComponent.h"
#include "GeomImpl/Transform.h"
#include "Plugins/ShapeBridge/IgesImportDialog.h"

#include <BRepBuilderAPI_Sewing.hxx>
#include <TDF_Label.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFDoc_ColorTool.hxx>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace shapebridge {

struct Colour {
    double red = 0.375;
    double green = 0.375;
    double blue = 0.375;
};

// "Color" of a mesh: each channel truncated to 0..255, red highest.
int colourParameter(Colour const& c);

// The 4 x 4 placement of an Open CASCADE location, its translation divided
// by the length factor (1 metric, 25.4 inch).
geom::Transform placementOf(TopLoc_Location const& location, double lengthFactor);

struct ImportedFace {
    boost::shared_ptr<component::FaceComponent> face;
    boost::shared_ptr<component::TriMeshComponent> mesh;
};

// One imported shape; the shell is empty for faces that belong to no shell.
struct ImportedShape {
    boost::shared_ptr<component::ShellComponent> shell;
    std::vector<ImportedFace> faces;
    std::vector<boost::shared_ptr<component::CurveComponent>> curves;
};

// Adds the components and links them (meshes to faces, faces and curves to
// their shell); the caller holds the transaction.
void addImportedShapes(component::Project& project, std::vector<ImportedShape> const& shapes);

// The shapes as bytes and back, for the reading process to hand them to the
// program: the shells' shapes as B-rep text, the other components archived.
// Unpacking throws std::runtime_error on bytes it cannot read.
std::string packImportedShapes(std::vector<ImportedShape> const& shapes);
std::vector<ImportedShape> unpackImportedShapes(std::string const& bytes);

// What the walk reports to the import that runs it, from the worker.
class ImportMonitor {
public:
    virtual ~ImportMonitor() = default;
    virtual bool isCancelled() const = 0;
    virtual void setPercent(int percent) = 0;
};

class RecursiveImporter {
public:
    // monitor may be null (no progress, never cancelled).
    RecursiveImporter(IgesImportDialog const& options, bool metric, ImportMonitor* monitor);

    // Pass 1 counts faces, pass 0 makes the components.
    void importLabel(TDF_Label const& label, TopLoc_Location const& placement, bool underReference, int pass);
    void importShape(TopoDS_Shape const& shape, TopLoc_Location const& placement,
                     Handle(XCAFDoc_ColorTool) const& colours, int pass);
    // After both walks with sewing on: the collected faces, sewn and healed,
    // become one shape.
    void sewAndImport(TDF_Label const& mainLabel);

    // Faces are meshed on this many threads (1 by default). The meshes are
    // the same whatever the count: each face is meshed on a copy of its own
    // edges, as it would be alone.
    void setMeshThreads(int threads) { m_meshThreads = std::max(1, threads); }
    // Meshes the faces that have no triangulation fine enough, on the mesh
    // threads, and attaches each mesh to its face.
    void meshFaces(std::vector<TopoDS_Face> const& faces);

    // A meshed face placed by p; empty when the face cannot be triangulated.
    ImportedFace importFace(TopoDS_Face const& face, geom::Transform const& p, int index, Colour const& colour);
    // The edge's curve placed by p; empty when the edge has none.
    boost::shared_ptr<component::CurveComponent> importEdge(TopoDS_Edge const& edge, geom::Transform const& p);

    std::vector<ImportedShape>& getShapes() { return m_shapes; }
    int getTotalFaces() const { return m_totalFaces; }
    bool isCancelled() const { return m_monitor && m_monitor->isCancelled(); }

private:
    // The angular deflection a face is meshed at.
    double meshAngle(TopoDS_Face const& face) const;
    // To the monitor, when it is more than it was told.
    void reportPercent(int percent);

    IgesImportDialog m_options;
    double m_lengthFactor;
    ImportMonitor* m_monitor;
    std::set<int> m_referredShapes;
    int m_totalFaces = 0;
    int m_facesDone = 0;
    int m_meshThreads = 1;
    int m_percent = -1;
    BRepBuilderAPI_Sewing m_sewer;
    bool m_sewnAny = false;
    std::vector<ImportedShape> m_shapes;
};

// Meshes every face of the shape into faces of no shell (offset shells);
// tolerance in millimetres. Adds them to the project in the caller's
// transaction.
void importShapeFaces(component::Project& project, TopoDS_Shape const& shape, Colour const& colour,
                      double toleranceMM);

}  // namespace shapebridge
