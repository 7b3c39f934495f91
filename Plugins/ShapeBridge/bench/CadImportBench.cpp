// STEP and IGES import, ours beside Open CASCADE's own read and mesh of the
// same file at the same tolerances, one file per process so that an outside
// timer sees each side's time and peak memory whole:
//   CadImportBench ours FILE [tolerance] [threads]
//       the program's import (child reader, meshing, hand-over, components
//       added in one transaction), default options of a metric project,
//       faces meshed on that many threads (default: the program's choice);
//       the first import of a session: its reading process starts cold;
//   CadImportBench next FILE [tolerance] [threads]
//       the same, timed on a session's next import: one import first (not
//       timed), a pause while the reading process it left waiting warms
//       up, then the import that is timed, into a new project;
//   CadImportBench first FILE [tolerance] [threads] [dialog ms]
//       a session's first import as the file dialog gives it: the reader
//       is started ahead as the dialog opens, the user takes that long to
//       choose the file (default 500 ms; the clock does not run), then the
//       import that is timed;
//   CadImportBench occt FILE [tolerance] [angle degrees]
//       Open CASCADE's reader (STEPControl_Reader / IGESControl_Reader),
//       TransferRoots, OneShape, then one BRepMesh_IncrementalMesh over the
//       whole shape at that deflection and angle (by default our tolerance
//       0.02 mm and 5 degrees, the finest angle our automatic rule gives);
//   CadImportBench tostep IN.brep OUT.step
//       writes a B-rep file as STEP, so that both sides can read it.
// Each run prints one line: seconds, faces, triangles, nodes. Run it with
// LD_BIND_NOW=1 (cad-table.sh does): the program loads its Open CASCADE
// module with RTLD_NOW, so its reading child finds every symbol bound,
// while this binary, linked directly, would bind them in the child.
#include "Component/Project.h"
#include "Component/TriMeshComponent.h"
#include "Component/UnitSystem.h"
#include "Plugins/ShapeBridge/IgesImportDialog.h"
#include "Plugins/ShapeBridge/ImportRun.h"

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <IGESControl_Reader.hxx>
#include <Interface_Static.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shape.hxx>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool isStep(std::string name)
{
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return name.size() > 4 && (name.substr(name.size() - 4) == ".stp" || name.substr(name.size() - 5) == ".step");
}

enum class Session { First, Ahead, Next };

int ours(std::string const& file, double tolerance, int threads, Session session, int dialogMs)
{
    shapebridge::CadKind const kind = isStep(file) ? shapebridge::CadKind::Step : shapebridge::CadKind::Iges;
    auto wait = [](boost::shared_ptr<exchange::ProgressData>& progress) {
        while (progress->getProgress() >= 0)
            // Polled often: the poll's wait is no part of either side's work.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    shapebridge::IgesImportDialog options(true);
    options.m_meshTolerance = tolerance;
    if (session == Session::Ahead) {
        shapebridge::startReaderAhead(kind);
        std::this_thread::sleep_for(std::chrono::milliseconds(dialogMs));
    }
    if (session == Session::Next) {
        auto first = boost::make_shared<component::Project>();
        if (shapebridge::importCadFile(first, file, kind, options, wait, threads)) {
            std::fprintf(stderr, "%s: not imported\n", file.c_str());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    auto project = boost::make_shared<component::Project>();
    auto start = std::chrono::steady_clock::now();
    const int failed = shapebridge::importCadFile(project, file, kind, options, wait, threads);
    const double time = seconds(start);
    if (failed) {
        std::fprintf(stderr, "%s: not imported\n", file.c_str());
        return 1;
    }
    std::size_t faces = 0, triangles = 0, nodes = 0;
    for (auto it = project->getComponentBegin(); it != project->getComponentEnd(); ++it)
        if (auto mesh = boost::dynamic_pointer_cast<component::TriMeshComponent>(it->second)) {
            ++faces;
            triangles += mesh->getMesh()->faces.size();
            nodes += mesh->getMesh()->vertices.size();
        }
    std::printf("ours %.4f s faces %zu triangles %zu nodes %zu\n", time, faces, triangles, nodes);
    return 0;
}

int occt(std::string const& file, double tolerance, double angleDegrees)
{
    auto start = std::chrono::steady_clock::now();
    TopoDS_Shape shape;
    if (isStep(file)) {
        STEPControl_Reader reader;
        if (reader.ReadFile(file.c_str()) != IFSelect_RetDone)
            return 1;
        reader.TransferRoots();
        shape = reader.OneShape();
    } else {
        IGESControl_Reader reader;
        if (reader.ReadFile(file.c_str()) != IFSelect_RetDone)
            return 1;
        reader.TransferRoots();
        shape = reader.OneShape();
    }
    BRepMesh_IncrementalMesh(shape, tolerance, Standard_False, angleDegrees * M_PI / 180.0, Standard_False);
    const double time = seconds(start);
    std::size_t faces = 0, triangles = 0, nodes = 0;
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
        TopLoc_Location location;
        Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(TopoDS::Face(ex.Current()), location);
        if (tri.IsNull())
            continue;
        ++faces;
        triangles += std::size_t(tri->NbTriangles());
        nodes += std::size_t(tri->NbNodes());
    }
    std::printf("occt %.4f s faces %zu triangles %zu nodes %zu\n", time, faces, triangles, nodes);
    return 0;
}

int toStep(std::string const& in, std::string const& out)
{
    TopoDS_Shape shape;
    BRep_Builder builder;
    if (!BRepTools::Read(shape, in.c_str(), builder) || shape.IsNull())
        return 1;
    Interface_Static::SetCVal("write.step.unit", "MM");
    STEPControl_Writer writer;
    if (writer.Transfer(shape, STEPControl_AsIs) != IFSelect_RetDone)
        return 1;
    return writer.Write(out.c_str()) == IFSelect_RetDone ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && (std::strcmp(argv[1], "ours") == 0 || std::strcmp(argv[1], "next") == 0
                      || std::strcmp(argv[1], "first") == 0))
        return ours(argv[2], argc > 3 ? std::atof(argv[3]) : 0.02, argc > 4 ? std::atoi(argv[4]) : 0,
                    argv[1][0] == 'n' ? Session::Next : argv[1][0] == 'f' ? Session::Ahead : Session::First,
                    argc > 5 ? std::atoi(argv[5]) : 500);
    if (argc >= 3 && std::strcmp(argv[1], "occt") == 0)
        return occt(argv[2], argc > 3 ? std::atof(argv[3]) : 0.02, argc > 4 ? std::atof(argv[4]) : 5.0);
    if (argc == 4 && std::strcmp(argv[1], "tostep") == 0)
        return toStep(argv[2], argv[3]);
    std::fprintf(stderr, "usage: CadImportBench ours|next FILE [tolerance [threads]] | first FILE [tolerance [threads [dialog ms]]] | occt FILE [tolerance [angle]]"
                         " | tostep IN.brep OUT.step\n");
    return 2;
}
