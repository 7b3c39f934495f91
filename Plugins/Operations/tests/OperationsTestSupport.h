// Shared set-up of the operations plug-in's tests: a new document's project
// with helpers for curve chains and 2-axis operations, and a message sink
// that records what the user would have seen and answers questions as told.
#pragma once

#include "Client/MessageSink.h"
#include "Component/CurveChainComponent.h"
#include "Component/CurveComponent.h"
#include "Component/GeomGroupComponent.h"
#include "Component/ProfileSettings.h"
#include "Component/TriMeshComponent.h"
#include "Component/tests/OperationTestSupport.h"
#include "GeomImpl/CurveImpl.h"
#include "Platform/Engines/tests/MeshFixtures.h"
#include "Plugins/Operations/Corvane2xOperation.h"
#include "Plugins/Operations/Corvane3xOperation.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace operations {
namespace test {

class RecordingSink : public MessageSink {
public:
    struct Message {
        Kind kind;
        std::string text;
        bool question;
    };

    RecordingSink() : m_previous(setMessageSink(this)) {}
    ~RecordingSink() override { setMessageSink(m_previous); }

    void showMessage(Kind kind, std::string const&, std::string const& text) override
    {
        messages.push_back({kind, text, false});
    }
    bool askYesNo(std::string const&, std::string const& text) override
    {
        messages.push_back({Warning, text, true});
        return answer;
    }

    std::vector<Message> messages;
    bool answer = true;

private:
    MessageSink* m_previous;
};

struct OperationsProject : component::test::StructuredProject {
    component::ComponentId addLine(geom::PointNd<3> a, geom::PointNd<3> b)
    {
        boost::shared_ptr<component::CurveComponent> curve = boost::make_shared<component::CurveComponent>();
        curve->getCurveForWrite() = geom::createLine<3>(a, b);
        return project->addComponent(curve);
    }

    component::ComponentId addCurve(boost::shared_ptr<geom::ParametricCurve<3>> const& c)
    {
        boost::shared_ptr<component::CurveComponent> curve = boost::make_shared<component::CurveComponent>();
        curve->getCurveForWrite() = c;
        return project->addComponent(curve);
    }

    component::ComponentId addChain(std::vector<component::ComponentId> members, std::vector<int> flags = {},
                                    double chainTol = 0.001)
    {
        boost::shared_ptr<component::CurveChainComponent> chain = boost::make_shared<component::CurveChainComponent>();
        if (flags.empty())
            flags.assign(members.size(), 0);
        chain->getCurveIdsForWrite() = members;
        chain->getFlagsForWrite() = flags;
        chain->setChainTol(chainTol);
        chain->setClosed(true);
        return project->addComponent(chain);
    }

    // A closed axis-parallel rectangle at height z as a chain of four lines.
    component::ComponentId addRectangle(double x0, double y0, double x1, double y1, double z = 0.0)
    {
        return addChain({addLine({x0, y0, z}, {x1, y0, z}), addLine({x1, y0, z}, {x1, y1, z}),
                         addLine({x1, y1, z}, {x0, y1, z}), addLine({x0, y1, z}, {x0, y0, z})});
    }

    // A 2-axis operation with its defaults in the active group.
    boost::shared_ptr<Corvane2xOperation> add2x()
    {
        boost::shared_ptr<Corvane2xOperation> op = boost::make_shared<Corvane2xOperation>();
        setDefault2xParameters(op->getParamsForWrite());
        project->addComponent(op);
        return op;
    }
};

// The components of a kind, in id order.
template <class T>
std::vector<boost::shared_ptr<T>> componentsOf(boost::shared_ptr<component::Project> const& project)
{
    std::vector<boost::shared_ptr<T>> out;
    for (auto it = project->getComponentBegin(); it != project->getComponentEnd(); ++it)
        if (boost::shared_ptr<T> c = boost::dynamic_pointer_cast<T>(it->second))
            out.push_back(c);
    return out;
}

// 2-axis defaults for a 6 mm tool, 2 mm deep below 0, for pockets some tens
// of millimetres big.
inline util::Parameterized mm2xParams()
{
    util::Parameterized p;
    setDefault2xParameters(p);
    p.setParam("Tool Diameter", 6.0);
    p.setParam("Side-mill Stepover", 1.5);
    p.setParam("Smoothing Radius", 0.5);
    p.setParam("Top Material Z", 0.0);
    p.setParam("Depth of Cut", 2.0);
    p.setParam("Bottom Material Z", -2.0);
    p.setParam("Rapid Plane Z", 5.0);
    return p;
}

// 3-axis defaults for a 10 mm tool and parts some tens of millimetres big.
inline util::Parameterized mm3xParams()
{
    util::Parameterized p;
    setDefault3xParameters(p);
    p.setParam("Tool Diameter", 10.0);
    p.setParam("Side-mill Stepover", 3.0);
    p.setParam("Depth of Cut", 12.5);
    p.setParam("Slot Depth of Cut", 12.5);
    p.setParam("XY Stock to Leave", 0.5);
    p.setParam("Z Stock to Leave", 0.5);
    p.setParam("Smoothing Radius", 1.0);
    p.setParam("Rapid Plane Z", 30.0);
    p.setParam("Feedrate", 1000.0);
    return p;
}

// A fixture with a folder of its own for the files a test writes, removed
// afterwards.
class ScratchFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path() /
                   ("operations-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string path(char const* name) const { return (m_folder / name).string(); }
    std::string writeText(char const* name, std::string const& text) const
    {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }

    std::filesystem::path m_folder;
};

// A scratch folder with a profile of its own in it, in place of the user's
// for the test's length.
class ScratchProfileTest : public ScratchFolderTest {
protected:
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        ProfileSettings::Roots roots;
        roots.userConfig = (m_folder / "config").string();
        roots.machineConfig = (m_folder / "machine").string();
        roots.cache = (m_folder / "cache").string();
        m_settings = boost::make_shared<ProfileSettings>(roots);
        m_settings->setProfile("Default");
        m_previousSettings = getProfileSettings();
        setProfileSettings(m_settings);
    }
    void TearDown() override
    {
        setProfileSettings(m_previousSettings);
        ScratchFolderTest::TearDown();
    }

    boost::shared_ptr<ProfileSettings> m_settings;
    boost::shared_ptr<ProfileSettings> m_previousSettings;
};

// A rotor for rotary 5-axis work in group: six blades round a hub whose
// profile runs 20 from the Z axis, each blade twisted and leaning 10 degrees
// about its middle (27, 0, 10) so that no face lies along the sweep; all
// blades are the part, the first one swept to the next is the stock.
inline void addBladedRotor(component::Project& project, component::GeomGroupComponent& group)
{
    auto hub = boost::make_shared<component::CurveComponent>();
    hub->getCurveForWrite() = geom::createLine<3>(geom::PointNd<3>(20, 0, -6), geom::PointNd<3>(20, 0, 26));
    std::vector<component::ComponentId> blades;
    double const pi = 3.14159265358979323846, t = 10 * pi / 180;
    for (int b = 0; b < 6; ++b) {
        engine3d::fixtures::Mesh m = engine3d::fixtures::box(-9, -1.5, -10, 9, 1.5, 10);
        double const a = b * pi / 3;
        for (geom::PointNd<3>& v : m->vertices) {
            geom::PointNd<3> w(v[0], v[1] * std::cos(t) - v[2] * std::sin(t), v[1] * std::sin(t) + v[2] * std::cos(t));
            w = geom::PointNd<3>(27 + w[0] * std::cos(t) - w[1] * std::sin(t), w[0] * std::sin(t) + w[1] * std::cos(t),
                                 10 + w[2]);
            v = geom::PointNd<3>(w[0] * std::cos(a) - w[1] * std::sin(a), w[0] * std::sin(a) + w[1] * std::cos(a),
                                 w[2]);
        }
        auto blade = boost::make_shared<component::TriMeshComponent>();
        blade->getMeshForWrite() = m;
        blades.push_back(project.addComponent(blade));
    }
    group.getGeomIdsForWrite(7) = {project.addComponent(hub)};
    group.getGeomIdsForWrite(9) = {blades[0]};
    group.getGeomIdsForWrite(1) = blades;
}

// The settings of a rotary rough of that rotor, one passage of six.
inline void setRotorRoughingParams(util::Parameterized& q)
{
    for (auto const& v : std::vector<std::pair<char const*, double>>{
             {"Tool Diameter", 6.0}, {"Tool Length of Cut", 24.0}, {"Tool Overall Length", 40.0},
             {"Stepover", 2.4}, {"Side-mill Stepover", 2.4}, {"Depth of Cut", 6.0}, {"Slot Depth of Cut", 6.0},
             {"XY Stock to Leave", 0.3}, {"Z Stock to Leave", 0.3}, {"Cut Tolerance", 0.1},
             {"Smoothing Radius", 0.5}, {"Plunge Clearance", 1.0}, {"Reposition Clearance", 1.0},
             {"Repositioning Radius", 1.0}, {"Rapid Plane Z", 0.0}})
        q.setParam(v.first, v.second);
    q.setParam("5X Rotary Mode", 1);
    q.setParam("5X Rotary Total Number of Blades", 6);
    q.setParam("5X Rotary Number of Blades to Cut", 1);
}

}  // namespace test
}  // namespace operations
