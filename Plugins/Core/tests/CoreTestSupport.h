// Shared by the core plug-in's tests: a new document's project, scratch
// files, a message sink that records, and hand-made STL files.
#pragma once

#include "Client/MessageSink.h"
#include "Component/AxesComponent.h"
#include "Component/CurveComponent.h"
#include "Component/FaceComponent.h"
#include "Component/NewDocument.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Component/TriMeshComponent.h"
#include "Exchange/tests/StlTestFiles.h"
#include "GeomImpl/CurveImpl.h"
#include "GeomImpl/TriMesh.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace coretest {

inline boost::shared_ptr<component::Project> newProject()
{
    auto project = boost::make_shared<component::Project>();
    component::initNewDocumentProject(project);
    return project;
}

// A curve component holding curve, added to the project.
inline component::ComponentId addCurveComponent(boost::shared_ptr<component::Project> const& project,
                                       boost::shared_ptr<geom::ParametricCurve<3>> const& curve)
{
    auto component = boost::make_shared<component::CurveComponent>();
    component::ComponentId id = project->addComponent(component);
    component->getCurveForWrite() = curve;
    return id;
}

inline component::ComponentId addLineComponent(boost::shared_ptr<component::Project> const& project,
                                      geom::PointNd<3> const& a, geom::PointNd<3> const& b)
{
    auto line = boost::make_shared<geom::LineImpl<3>>();
    line->setControlPoint(0, a);
    line->setControlPoint(1, b);
    return addCurveComponent(project, line);
}

class RecordingSink : public MessageSink {
public:
    RecordingSink() : m_pPrevious(setMessageSink(this)) {}
    ~RecordingSink() override { setMessageSink(m_pPrevious); }
    void showMessage(Kind kind, std::string const& caption, std::string const& text) override
    {
        m_kinds.push_back(kind);
        m_texts.push_back(caption + ": " + text);
    }
    std::vector<Kind> m_kinds;
    std::vector<std::string> m_texts;

private:
    MessageSink* m_pPrevious;
};

// A scratch folder removed with the object.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "krxcore-XXXXXX").string();
        m_path = ::mkdtemp(&pattern[0]);
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string file(std::string const& name, std::string const& content = std::string()) const
    {
        std::string path = (m_path / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

using stltest::asciiStl;
using stltest::binaryStl;
using stltest::cubeFacets;
using stltest::Tri;

// A new coordinate system turned by angle about Z, then moved to origin,
// made the active one in one undo step.
inline component::ComponentId activateTurnedSystem(boost::shared_ptr<component::Project> const& project,
                                                   double angle, geom::VecNd<3> const& origin)
{
    project->beginTransaction("CS");
    auto axes = boost::make_shared<component::AxesComponent>();
    component::ComponentId id = project->addComponent(axes);
    geom::Transform& t = axes->getTransformForWrite();
    t.setRotation(geom::VecNd<3>(0, 0, 1), angle);
    // setTranslation would start again from the identity.
    for (int i = 0; i < 3; ++i)
        t(i, 3) = origin[i];
    boost::dynamic_pointer_cast<component::ProjectComponent>(project->getComponent(project->getProjectComponentId()))
        ->setActiveAxesId(id);
    project->endTransaction();
    return id;
}

// A unit square with its normal tilted the given degrees away from
// horizontal (0: a vertical wall, 90: a floor), from the origin.
inline component::TriMeshComponent::Mesh tiltedSquare(double degrees)
{
    double a = degrees * 3.14159265358979323846 / 180;
    geom::VecNd<3> u(1, 0, 0), v(0, std::sin(a), std::cos(a));
    component::TriMeshComponent::Mesh m;
    geom::PointNd<3> o(0, 0, 0);
    m.vertices = {o, o + u, o + u + v, o + v};
    topo::mesh::TriMeshFacet f1, f2;
    f1.idx[0] = 0, f1.idx[1] = 1, f1.idx[2] = 2;
    f2.idx[0] = 0, f2.idx[1] = 2, f2.idx[2] = 3;
    m.faces = {f1, f2};
    return m;
}

// A face of the solid with the mesh as its surface, as one undo step;
// returns the surface's id.
inline component::ComponentId addFaceSurface(boost::shared_ptr<component::Project> const& project,
                                             component::TriMeshComponent::Mesh const& mesh, component::ComponentId solid)
{
    project->beginTransaction("face");
    auto surface = boost::make_shared<component::TriMeshComponent>();
    surface->getMeshForWrite() = boost::make_shared<component::TriMeshComponent::Mesh>(mesh);
    component::ComponentId id = project->addComponent(surface);
    auto face = boost::make_shared<component::FaceComponent>();
    project->addComponent(face);
    face->setSurfaceId(id);
    face->setShellId(solid);
    project->endTransaction();
    return id;
}

}  // namespace coretest
