// Writes the project fuzz target's seed files into the folder given: a new
// document's project, and one with curves of every kind, an operation with
// parameters of every type and a toolpath of every record kind.
#include "Client/ProjectFile.h"
#include "Component/CurveComponent.h"
#include "Component/NewDocument.h"
#include "Component/OperationComponent.h"
#include "Component/Project.h"
#include "Exchange/ToolpathRecords.h"
#include "GeomImpl/CurveFactories.h"
#include "GeomImpl/CurveImpl.h"

#include <boost/make_shared.hpp>

#include <fstream>
#include <iostream>
#include <string>

namespace {

// Builds two projects in memory and writes each through ProjectFile::write, the same writer the
// application code offers, so the seeds follow the current file format. The first project is left
// as initNewDocumentProject makes it and gets an empty thumbnail; the second is filled with
// components inside one transaction and gets a small one. The target folder must already exist,
// since opening a file does not create it.
void writeSeed(std::string const& path, boost::shared_ptr<component::Project> const& project, int thumbnail)
{
    client::ProjectFileThumbnail thumb;
    thumb.size = thumbnail;
    // Three bytes per pixel: size 4 gives 48 bytes and size 0 an empty buffer. The cast makes the
    // product a size_t.
    thumb.pixels.assign(std::size_t(thumbnail) * thumbnail * 3, 0x40);
    std::ofstream out(path, std::ios::binary);
    client::ProjectFile::write(out, project, thumb);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: MakeProjectSeeds folder\n";
        return 2;
    }
    std::string const folder = argv[1];

    auto empty = boost::make_shared<component::Project>();
    component::initNewDocumentProject(empty);
    writeSeed(folder + "/new-document.krxc", empty, 0);

    auto project = boost::make_shared<component::Project>();
    component::initNewDocumentProject(project);
    // All components are added between this call and endTransaction, and the file is written only
    // after the transaction has closed.
    project->beginTransaction("seed");
    auto addCurve = [&](component::CurveComponent::CurvePtr const& c) {
        auto component = boost::make_shared<component::CurveComponent>();
        component->getCurveForWrite() = c;
        project->addComponent(component);
    };
    addCurve(geom::createLine<3>(geom::PointNd<3>(0, 0, 0), geom::PointNd<3>(10, 0, 0)));
    // Arc and circle are built from 2D points, so createPlaneCurve3d turns them into the 3D curve
    // type that addCurve takes, as the line already is.
    addCurve(geom::createPlaneCurve3d(geom::createArc(geom::PointNd<2>(5, 5), 5, 0, 3)));
    addCurve(geom::createPlaneCurve3d(geom::createCircle(geom::PointNd<2>(1, 1), 2)));
    auto operation = boost::make_shared<component::OperationComponent>();
    // The C++ type of the value selects the parameter type: 6.0 is a double, 2 an int, and the
    // text is wrapped in std::string so that it is not passed as a char pointer.
    operation->getParamsForWrite().setParam("Tool Diameter", 6.0);
    operation->getParamsForWrite().setParam("Tool Number", 2);
    operation->getParamsForWrite().setParam("Name", std::string("Seed"));
    auto records = boost::make_shared<exchange::ToolpathRecords>();
    exchange::SpindleSpeed speed;
    speed.speed = 1000;
    records->Records.push_back(speed);
    exchange::RapidMove rapid;
    rapid.endPt = geom::PointNd<3>(0, 0, 5);
    records->Records.push_back(rapid);
    exchange::FeedRate feed;
    feed.feedrate = 200;
    records->Records.push_back(feed);
    exchange::LinearMove line;
    line.endPt = geom::PointNd<3>(10, 0, -1);
    records->Records.push_back(line);
    exchange::Arc<1> arc;
    arc.endPt = geom::PointNd<3>(20, 0, -1);
    arc.radius = 5;
    records->Records.push_back(arc);
    exchange::CustomRecord custom;
    custom.string = "<slot>";
    records->Records.push_back(custom);
    project->addComponent(operation);
    operation->updateToolpathRecords(records);
    project->endTransaction(true);
    writeSeed(folder + "/curves-and-operation.krxc", project, 4);
    return 0;
}
