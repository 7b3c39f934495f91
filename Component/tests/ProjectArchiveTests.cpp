// The project file's body: the guarded component map, the extra load data,
// whole projects through the archive, and the upgrade of older projects.
#include "Component/CurveChainComponent.h"
#include "Component/CurveComponent.h"
#include "Component/ExtraProjectSerializationData.h"
#include "Component/FaceComponent.h"
#include "Component/LayerComponent.h"
#include "Component/LoadOrphans.h"
#include "Component/NewDocument.h"
#include "Component/OperationSetupComponent.h"
#include "Component/PlaneCurveComponent.h"
#include "Component/PluginCall.h"
#include "Component/ProjectUpgrade.h"
#include "Component/ShellComponent.h"
#include "Component/TriGridMeshComponent.h"
#include "Component/TriMeshComponent.h"
#include "Component/ViewerComponent.h"
#include "Component/tests/GeomComponentTestSupport.h"
#include "Component/tests/OperationTestSupport.h"
#include "Component/tests/TestComponent.h"
#include "Exchange/CorvaneDrillHoles.h"
#include "Exchange/ToolpathRecords.h"
#include "GeomImpl/CurveImpl.h"

#include <boost/serialization/shared_ptr_132.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace component {
namespace test {
namespace {

typedef std::vector<ComponentId> Ids;

// ------------------------------------------------------------ component map

TEST(ComponentMapArchive, EmptyMapLoadsEmpty)
{
    boost::shared_ptr<Project> empty = boost::make_shared<Project>();
    for (archivetest::Kind kind : archivetest::allKinds) {
        boost::shared_ptr<Project> loaded = loadProject(kind, saveProject(kind, empty));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(0, loaded->getNumComponents());
        EXPECT_EQ(0u, loaded->getNumDroppedComponents());
    }
}

// A kind no class is registered for (a plug-in that is not loaded): the
// entry is dropped, the earlier ones stay, and the loss is counted so the
// document can warn before a save makes it permanent.
TEST(ComponentMapArchive, UnknownExportKeyDropsTheEntryAndCountsIt)
{
    boost::shared_ptr<Project> project = boost::make_shared<Project>();
    for (int i = 0; i < 3; ++i)
        project->addComponent(boost::make_shared<LayerComponent>());
    project->addComponent(boost::make_shared<TestComponent>("payload"));
    for (bool portable : {false, true}) {
        SCOPED_TRACE(portable ? "portable" : "polymorphic binary");
        std::string data = portable ? saveProjectPortable(project) : saveProject(archivetest::PolyBinary, project);
        data = replaceOnce(data, "component::test::TestComponent", "component::test::UnknownKind__");

        boost::shared_ptr<Project> loaded;
        ASSERT_NO_THROW(loaded = portable ? loadProjectPortable(data) : loadProject(archivetest::PolyBinary, data));
        EXPECT_EQ(3, loaded->getNumComponents());
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(boost::dynamic_pointer_cast<LayerComponent>(loaded->getComponent(i))) << i;
        EXPECT_EQ(1u, loaded->getNumDroppedComponents());
    }
    boost::shared_ptr<Project> loaded;

    // A whole load counts afresh.
    loaded = loadProject(archivetest::PolyBinary, saveProject(archivetest::PolyBinary, project));
    EXPECT_EQ(0u, loaded->getNumDroppedComponents());
}

TEST(ComponentMapArchive, TruncatedStreamStopsCountingThroughTheRest)
{
    boost::shared_ptr<Project> project = boost::make_shared<Project>();
    for (int i = 0; i < 50; ++i)
        project->addComponent(boost::make_shared<TestComponent>(std::string(100, 'x')));
    std::string data = saveProject(archivetest::PolyBinary, project);
    // The map is cut inside its third entry: the load fails as a whole with
    // an archive error, not silently.
    data.resize(data.find("xxxx", data.find("xxxx") + 300));
    LoadOrphanScope orphans;
    EXPECT_THROW(loadProject(archivetest::PolyBinary, data), boost::archive::archive_exception);
}

// The archive library abandons the object a failing record was read into,
// and the project around it when the whole read fails: a scope around the
// read frees them, and with them everything they hold.
TEST(ComponentMapArchive, ObjectsOfFailedRecordsAreFreed)
{
    boost::shared_ptr<Project> project = boost::make_shared<Project>();
    for (int i = 0; i < 20; ++i)
        project->addComponent(boost::make_shared<TestComponent>(std::string(1000, 'x')));
    std::string const data = saveProject(archivetest::PolyBinary, project);
    int const live = TestComponent::liveCount();
    for (std::size_t cut : {data.size() / 2, data.size() - 12}) {
        SCOPED_TRACE(cut);
        {
            LoadOrphanScope orphans;
            EXPECT_THROW(loadProject(archivetest::PolyBinary, data.substr(0, cut)),
                         boost::archive::archive_exception);
        }
        EXPECT_EQ(TestComponent::liveCount(), live);
    }
    // What a read keeps stays.
    boost::shared_ptr<Project> loaded;
    {
        LoadOrphanScope orphans;
        loaded = loadProject(archivetest::PolyBinary, data);
    }
    EXPECT_EQ(TestComponent::liveCount(), live + 20);
    EXPECT_EQ(20, loaded->getNumComponents());
}

// ---------------------------------------------------------- extra load data

TEST(ExtraLoadData, SlotsAreMadeOnDemandAndScopesEmptyTheTable)
{
    {
        ExtraProjectSerializationDataScope scope;
        EXPECT_FALSE(getExtraProjectSerializationData(3, 5));
        EXPECT_EQ(1u, getExtraProjectSerializationDataSize());
        getExtraProjectSerializationData(3, 5) = boost::make_shared<int>(1);
        getExtraProjectSerializationData(3, 6) = boost::make_shared<int>(2);
        EXPECT_EQ(1, *boost::static_pointer_cast<int>(getExtraProjectSerializationData(3, 5)));
        EXPECT_EQ(2u, getExtraProjectSerializationDataSize());
        ExtraProjectSerializationDataScope nested;
        EXPECT_EQ(0u, getExtraProjectSerializationDataSize());
        getExtraProjectSerializationData(4, 5) = boost::make_shared<int>(3);
    }
    EXPECT_EQ(0u, getExtraProjectSerializationDataSize());
}

// ----------------------------------------------------------- whole project

// Every component kind of the model in one project, a grid shared by two
// components among them.
struct FullProject : StructuredProject {
    FullProject()
    {
        project = boost::make_shared<Project>();
        initNewDocumentProject(project);
        projectComponent = getProjectComponent(project);
        geometry = as<GeomGroupComponent>(project, project->getActiveGeomGroupId());

        project->beginTransaction("fill");
        boost::shared_ptr<CurveComponent> curve = boost::make_shared<CurveComponent>();
        curve->getCurveForWrite() = geom::createLine<3>(geom::PointNd<3>(0, 0, 0), geom::PointNd<3>(1, 2, 3));
        ComponentId curveId = project->addComponent(curve);
        boost::shared_ptr<CurveChainComponent> chain = boost::make_shared<CurveChainComponent>();
        chain->getCurveIdsForWrite().push_back(curveId);
        chain->getFlagsForWrite().push_back(1);
        geometry->getGeomIdsForWrite(4).push_back(project->addComponent(chain));

        boost::shared_ptr<TriMeshComponent> mesh = boost::make_shared<TriMeshComponent>();
        mesh->getMeshForWrite() = boost::make_shared<TriMeshComponent::Mesh>();
        mesh->getMeshForWrite()->vertices.push_back(geom::PointNd<3>(1, 2, 3));
        geometry->getGeomIdsForWrite(1).push_back(project->addComponent(mesh));

        grid = boost::make_shared<TriGridMeshComponent::Grid>();
        grid->numX = 2;
        grid->numY = 1;
        grid->deltaX = 0.5;
        grid->z.assign(1, std::vector<float>{1.5f, 2.5f});
        for (int i = 0; i < 2; ++i) {
            boost::shared_ptr<TriGridMeshComponent> gridComponent = boost::make_shared<TriGridMeshComponent>();
            gridComponent->getMeshForWrite() = grid;
            gridIds.push_back(project->addComponent(gridComponent));
        }

        boost::shared_ptr<ShellComponent> shell = boost::make_shared<ShellComponent>();
        shell->getModelForWrite() = boost::make_shared<std::string>("solid");
        ComponentId shellId = project->addComponent(shell);
        boost::shared_ptr<FaceComponent> face = boost::make_shared<FaceComponent>();
        face->setShellId(shellId);
        shell->getFaceIdsForWrite().push_back(project->addComponent(face));

        boost::shared_ptr<PlaneCurveComponent> planeCurve = boost::make_shared<PlaneCurveComponent>();
        planeCurve->setCurve(geom::createLine<2>(geom::PointNd<2>(0, 0), geom::PointNd<2>(1, 0)));
        project->addComponent(planeCurve);

        boost::shared_ptr<OperationSetupComponent> setup = boost::make_shared<OperationSetupComponent>();
        project->addComponent(setup);
        boost::shared_ptr<OperationComponent> op = addOperation();
        setup->getOpIdsForWrite().push_back(op->getId());
        boost::shared_ptr<exchange::ToolpathRecords> records = boost::make_shared<exchange::ToolpathRecords>();
        records->Records.push_back(exchange::FeedRate{100});
        op->updateToolpathRecords(records);
        op->getPreDrilledHolesForWrite()->Holes.resize(2);
        project->endTransaction();
    }

    PluginFolderScope plugins;  // the stand-in CAD plug-in converts shells
    boost::shared_ptr<TriGridMeshComponent::Grid> grid;
    Ids gridIds;
};

TEST(ProjectArchive, WholeProjectSavesLoadsAndSavesToTheSameBytes)
{
    FullProject full;
    const std::string first = saveProject(archivetest::PolyBinary, full.project);
    boost::shared_ptr<Project> loaded;
    {
        ExtraProjectSerializationDataScope scope;
        loaded = loadProject(archivetest::PolyBinary, first);
        upgradeProjectToCurrentVersion(loaded);  // current version: nothing to do
    }
    ASSERT_TRUE(loaded);
    EXPECT_EQ(full.project->getNumComponents(), loaded->getNumComponents());
    EXPECT_EQ(0u, loaded->getNumDroppedComponents());
    EXPECT_EQ(first, saveProject(archivetest::PolyBinary, loaded));

    // The shared grid is written once and shared again.
    boost::shared_ptr<TriGridMeshComponent> a = as<TriGridMeshComponent>(loaded, full.gridIds[0]);
    boost::shared_ptr<TriGridMeshComponent> b = as<TriGridMeshComponent>(loaded, full.gridIds[1]);
    ASSERT_TRUE(a && b && a->getMesh());
    EXPECT_EQ(a->getMesh(), b->getMesh());
    EXPECT_NE(full.grid, a->getMesh());
    EXPECT_EQ(2.5f, a->getMesh()->z[0][1]);

    // The XML form round-trips as well, and holds the grid once.
    const std::string xml = saveProject(archivetest::Xml, full.project);
    EXPECT_EQ(xml, saveProject(archivetest::Xml, loadProject(archivetest::Xml, xml)));
    EXPECT_EQ(xml.find("<numX>"), xml.rfind("<numX>"));
}

TEST(ProjectArchive, WholeProjectThroughThePortableArchive)
{
    FullProject full;
    const std::string first = saveProjectPortable(full.project);
    boost::shared_ptr<Project> loaded;
    {
        ExtraProjectSerializationDataScope scope;
        loaded = loadProjectPortable(first);
    }
    ASSERT_TRUE(loaded);
    EXPECT_EQ(full.project->getNumComponents(), loaded->getNumComponents());
    EXPECT_EQ(first, saveProjectPortable(loaded));
    EXPECT_EQ(as<TriGridMeshComponent>(loaded, full.gridIds[0])->getMesh(),
              as<TriGridMeshComponent>(loaded, full.gridIds[1])->getMesh());
}

// A project body whose components are held in the oldest shared-pointer
// layout of the library: "px", then the count record "pn".
struct OldestPointerMap {
    std::vector<std::pair<const ComponentId, boost_132::shared_ptr<Component>>> items;

    template <class Archive>
    void save(Archive& ar, const unsigned int) const
    {
        boost::serialization::collection_size_type count(items.size());
        ar << boost::serialization::make_nvp("count", count);
        for (auto const& item : items)
            ar << boost::serialization::make_nvp("item", item);
    }
    template <class Archive>
    void load(Archive&, const unsigned int)
    {
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

struct OldestPointerProject {
    virtual ~OldestPointerProject() = default;
    OldestPointerMap map;
    ComponentId nextId = 0;

    template <class Archive>
    void save(Archive& ar, const unsigned int) const
    {
        ComponentId projectComponentId = -1;
        ar << boost::serialization::make_nvp("componentMap", map);
        ar << boost::serialization::make_nvp("nextId", nextId);
        ar << boost::serialization::make_nvp("projectComponentId", projectComponentId);
    }
    template <class Archive>
    void load(Archive&, const unsigned int)
    {
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

}  // namespace
}  // namespace test
}  // namespace component

BOOST_CLASS_VERSION(component::test::OldestPointerProject, 10)

namespace component {
namespace test {
namespace {

TEST(ProjectArchive, ComponentsInTheOldestPointerLayoutLoadAsInTheCurrentOne)
{
    // The same components in the current layout and in the oldest one.
    boost::shared_ptr<Project> project = boost::make_shared<Project>();
    boost::shared_ptr<OldestPointerProject> oldest = boost::make_shared<OldestPointerProject>();
    // Hands out the ids of the copies; the oldest pointers own them.
    boost::shared_ptr<Project> ids = boost::make_shared<Project>();
    for (int copy = 0; copy < 2; ++copy) {
        std::vector<Component*> made;
        for (const char* name : {"First", "Second"}) {
            LayerComponent* layer = new LayerComponent;
            layer->setName(name);
            made.push_back(layer);
        }
        made.push_back(new TestComponent("payload"));
        for (std::size_t i = 0; i < made.size(); ++i) {
            if (copy == 0) {
                project->addComponent(boost::shared_ptr<Component>(made[i]));
            } else {
                ComponentId id = ids->addComponent(boost::shared_ptr<Component>(made[i], [](Component*) {}));
                oldest->map.items.emplace_back(id, boost_132::shared_ptr<Component>(made[i]));
            }
        }
    }
    oldest->nextId = project->getNextId();

    std::ostringstream os;
    {
        eos::polymorphic_portable_oarchive pa(os);
        boost::archive::polymorphic_oarchive& ar = pa;
        ar << boost::serialization::make_nvp("m_pProject", oldest);
    }
    boost::shared_ptr<Project> loaded;
    {
        ExtraProjectSerializationDataScope scope;
        loaded = loadProjectPortable(os.str());
    }
    ASSERT_TRUE(loaded);
    EXPECT_EQ(0u, loaded->getNumDroppedComponents());
    ASSERT_EQ(3, loaded->getNumComponents());
    EXPECT_EQ("Second", as<LayerComponent>(loaded, 1)->getName());
    // Written again in the current layout, as if it had been read from one.
    EXPECT_EQ(saveProjectPortable(project), saveProjectPortable(loaded));
}

// ----------------------------------------------------------------- upgrade

int combineCalls()
{
    return callPluginFunction1(operationsModuleName, "combineCallCount", nullptr);
}

// Class numbers follow the order in which the writer met the classes,
// including the target class of a null pointer, which is never written. When
// the elements of a class are removed, the later numbers move down.
std::string shiftClassIdsAbove(std::string const& xml, int above, int by)
{
    std::string out;
    std::size_t pos = 0;
    for (std::size_t at = xml.find("class_id"); at != std::string::npos; at = xml.find("class_id", pos)) {
        std::size_t begin = xml.find('"', at) + 1, end = xml.find('"', begin);
        int number = std::stoi(xml.substr(begin, end - begin));
        out += xml.substr(pos, begin - pos) + std::to_string(number > above ? number - by : number);
        pos = end;
    }
    return out + xml.substr(pos);
}

// Writes the project as one of the given class version would have been
// (the caller builds the content an old project had) and loads it inside
// the document's scope, upgrade included. Operations take operationVersion;
// those of version 2 name the operation's coordinate system.
struct OldProjectLoader {
    int version = 10;
    int operationVersion = 4;
    std::map<ComponentId, ComponentId> operationAxes;

    boost::shared_ptr<Project> load(boost::shared_ptr<Project> const& project) const
    {
        std::string xml = saveProject(archivetest::Xml, project);
        xml = replaceOnce(xml, "tracking_level=\"1\" version=\"10\"",
                          "tracking_level=\"1\" version=\"" + std::to_string(version) + "\"");
        if (operationVersion != 4)
            xml = olderOperations(xml);
        ExtraProjectSerializationDataScope scope;
        boost::shared_ptr<Project> loaded = loadProject(archivetest::Xml, xml);
        upgradeProjectToCurrentVersion(loaded);
        return loaded;
    }

    std::string olderOperations(std::string xml) const
    {
        xml = replaceOnce(xml, "class_name=\"component::OperationComponent\" tracking_level=\"1\" version=\"4\"",
                          "class_name=\"component::OperationComponent\" tracking_level=\"1\" version=\"" +
                              std::to_string(operationVersion) + "\"");
        // The holes pointer and its target class go.
        std::size_t first = xml.find("<pPreDrilledHoles class_id=\"") + 28;
        const int holesClass = std::stoi(xml.substr(first));
        for (std::size_t at = xml.find("<pPreDrilledHoles"); at != std::string::npos; at = xml.find("<pPreDrilledHoles")) {
            std::size_t end = xml.find('>', at);
            if (xml[end - 1] != '/')
                end = xml.find("</pPreDrilledHoles>", at) + 18;
            xml.erase(at, end + 1 - at);
        }
        if (operationVersion == 0)
            for (std::size_t at = xml.find("<setupId>"); at != std::string::npos; at = xml.find("<setupId>"))
                xml.erase(at, xml.find("</setupId>", at) + 10 - at);
        if (operationVersion == 2)
            for (auto const& entry : operationAxes) {
                // The operation's own record: its identifier, then its setupId.
                std::size_t at = xml.find("<id>" + std::to_string(entry.first) + "</id>");
                at = xml.find("</setupId>", at);
                xml.insert(at + 10, "<axesId><id>" + std::to_string(entry.second) + "</id></axesId>");
            }
        return shiftClassIdsAbove(xml, holesClass + 1, 2);
    }
};

// A project as version 4 stored it: a world system, layers and setups with
// their operations, no group tree.
struct Version4Project {
    Version4Project()
    {
        project = boost::make_shared<Project>();
        projectComponent = boost::make_shared<ProjectComponent>();
        project->setProjectComponentId(project->addComponent(projectComponent));
        world = boost::make_shared<AxesComponent>();
        world->setWorldCS(true);
        worldId = project->addComponent(world);
        projectComponent->setWorldAxesId(worldId);
        projectComponent->setActiveAxesId(worldId);
        machining = boost::make_shared<AxesComponent>();
        machiningId = project->addComponent(machining);
        layerId = project->addComponent(boost::make_shared<LayerComponent>());
        projectComponent->getLayerIdsForWrite().push_back(layerId);
        stockId = project->addComponent(boost::make_shared<TriMeshComponent>());
        project->getComponent(stockId)->setLayerId(layerId);
    }

    ComponentId addSetup(std::string const& name, std::vector<ComponentId> const& opIds, ComponentId axes)
    {
        boost::shared_ptr<OperationSetupComponent> setup = boost::make_shared<OperationSetupComponent>();
        if (!name.empty())
            setup->getParamsForWrite().setParam("Name", name);
        ComponentId id = project->addComponent(setup);
        setup->setMachiningAxesId(axes);
        setup->getOpIdsForWrite() = opIds;
        setup->getStockIdsForWrite().push_back(stockId);
        for (ComponentId op : opIds)
            if (boost::shared_ptr<OperationComponent> operation = as<OperationComponent>(project, op))
                operation->setSetupId(id);
        return id;
    }

    ComponentId addOperation()
    {
        boost::shared_ptr<OperationComponent> op = boost::make_shared<OperationComponent>();
        ComponentId id = project->addComponent(op);
        op->setLayerId(layerId);  // older projects put operations on layers
        return id;
    }

    boost::shared_ptr<Project> project;
    boost::shared_ptr<ProjectComponent> projectComponent;
    boost::shared_ptr<AxesComponent> world, machining;
    ComponentId worldId, machiningId, layerId, stockId;
};

std::string nameOf(boost::shared_ptr<Component> const& component)
{
    std::string name;
    component->getParams().getParam("Name", &name);
    return name;
}

struct UpgradeTest : ::testing::Test {
    UpgradeTest() {}
};

TEST_F(UpgradeTest, CurrentVersionRunsNoStep)
{
    PluginFolderScope plugins;
    StructuredProject fresh;
    int calls = combineCalls();
    OldProjectLoader loader;
    boost::shared_ptr<Project> loaded = loader.load(fresh.project);
    EXPECT_EQ(fresh.project->getNumComponents(), loaded->getNumComponents());
    EXPECT_EQ(calls, combineCalls());
    EXPECT_EQ(Ids{fresh.world->getId()}, as<GeomGroupComponent>(loaded, 3)->getGeomIds(0));
}

// Setups become groups; without the operations plug-in each operation ends
// in its own "Geometry" group below its setup's group below the new root.
TEST_F(UpgradeTest, Version4SetupsBecomeGroupsWithoutThePlugin)
{
    PluginFolderScope noPlugins(false);
    Version4Project old;
    ComponentId op1 = old.addOperation(), op2 = old.addOperation(), op3 = old.addOperation();
    ComponentId roughing = old.addSetup("Roughing", {op1, op2}, old.machiningId);
    old.addSetup("", {}, old.worldId);
    ComponentId finishing = old.addSetup("Finishing", {op3, old.stockId}, -1);  // lists a mesh too
    old.projectComponent->setActiveOperationSetupId(roughing);
    const int before = old.project->getNumComponents();

    OldProjectLoader loader;
    loader.version = 4;
    loader.operationVersion = 2;
    loader.operationAxes = {{op1, old.machiningId}, {op2, -1}};
    loader.operationAxes[op3] = old.worldId;
    boost::shared_ptr<Project> project = loader.load(old.project);

    boost::shared_ptr<ProjectComponent> pc = getProjectComponent(project);
    boost::shared_ptr<GeomGroupComponent> root = as<GeomGroupComponent>(project, pc->getRootGeomGroupId());
    ASSERT_TRUE(root);
    EXPECT_EQ(-1, root->getParentId());
    EXPECT_TRUE(root->getGeomIds(0).empty());  // steps 8 and 10
    ASSERT_EQ(3u, root->getGeomIds(6).size());
    std::vector<boost::shared_ptr<GeomGroupComponent>> setups;
    for (ComponentId id : root->getGeomIds(6))
        setups.push_back(as<GeomGroupComponent>(project, id));
    EXPECT_EQ("Roughing", nameOf(setups[0]));
    EXPECT_EQ("Setup", nameOf(setups[1]));
    EXPECT_EQ("Finishing", nameOf(setups[2]));
    EXPECT_EQ(Ids{old.machiningId}, setups[0]->getGeomIds(0));
    EXPECT_TRUE(setups[1]->getGeomIds(0).empty());  // the world system is named by nobody
    EXPECT_TRUE(setups[2]->getGeomIds(0).empty());
    EXPECT_EQ(Ids{old.stockId}, setups[0]->getGeomIds(2));
    EXPECT_TRUE(setups[1]->getGeomIds(6).empty());
    EXPECT_EQ(setups[0]->getId(), project->getActiveGeomGroupId());

    // Each operation in its own "Geometry" group holding what it stored.
    std::map<ComponentId, Ids> expectedAxes{{op1, {old.machiningId}}, {op2, {}}, {op3, {}}};
    for (ComponentId opId : {op1, op2, op3}) {
        SCOPED_TRACE(opId);
        boost::shared_ptr<OperationComponent> op = as<OperationComponent>(project, opId);
        boost::shared_ptr<GeomGroupComponent> own = as<GeomGroupComponent>(project, op->getSetupId());
        ASSERT_TRUE(own);
        EXPECT_EQ("Geometry", nameOf(own));
        EXPECT_EQ(Ids{opId}, own->getGeomIds(6));
        EXPECT_EQ(expectedAxes[opId], own->getGeomIds(0));
        EXPECT_EQ(opId == op3 ? setups[2]->getId() : setups[0]->getId(), own->getParentId());
        EXPECT_EQ(-1, op->getLayerId());  // step 7
        EXPECT_EQ(-1, own->getLayerId());
    }
    EXPECT_EQ(Ids({as<OperationComponent>(project, op1)->getSetupId(), as<OperationComponent>(project, op2)->getSetupId()}),
              setups[0]->getGeomIds(6));
    // The mesh a setup listed as an operation stays a mesh on its layer.
    EXPECT_EQ(old.layerId, project->getComponent(old.stockId)->getLayerId());
    EXPECT_FALSE(project->getComponent(finishing));
    EXPECT_FALSE(project->getComponent(roughing));
    EXPECT_EQ(-1, project->getComponent(old.layerId)->getLayerId());
    // Three setups out; a root, three setup groups and three operation groups in.
    EXPECT_EQ(before - 3 + 7, project->getNumComponents());
    EXPECT_EQ(0u, getExtraProjectSerializationDataSize());
}

// With the plug-in, a root whose only child is one setup's group of groups
// loses that middle level; what the middle group gave by inheritance stays.
TEST_F(UpgradeTest, Version4SingleSetupIsCombinedByThePlugin)
{
    PluginFolderScope plugins;
    Version4Project old;
    ComponentId op1 = old.addOperation(), op2 = old.addOperation();
    ComponentId setup = old.addSetup("Only", {op1, op2}, old.machiningId);
    old.projectComponent->setActiveOperationSetupId(setup);

    int calls = combineCalls();
    OldProjectLoader loader;
    loader.version = 4;
    loader.operationVersion = 3;  // no groups stored: empty ones are made
    boost::shared_ptr<Project> project = loader.load(old.project);
    EXPECT_EQ(calls + 1, combineCalls());

    boost::shared_ptr<GeomGroupComponent> root =
        as<GeomGroupComponent>(project, getProjectComponent(project)->getRootGeomGroupId());
    ASSERT_EQ(2u, root->getGeomIds(6).size());
    for (ComponentId opId : {op1, op2}) {
        boost::shared_ptr<OperationComponent> op = as<OperationComponent>(project, opId);
        EXPECT_EQ(root->getGeomIds(6)[opId == op1 ? 0 : 1], op->getSetupId());
        boost::shared_ptr<GeomGroupComponent> own = as<GeomGroupComponent>(project, op->getSetupId());
        EXPECT_EQ(root->getId(), own->getParentId());
        EXPECT_EQ(old.machiningId, op->getAxesId());
        EXPECT_EQ(Ids{old.stockId}, op->getGeomIds(2));
    }
    // The middle group is gone from the map, and is not the active group.
    EXPECT_EQ(1 /*project component*/ + 2 /*axes*/ + 1 /*layer*/ + 1 /*stock*/ + 1 /*root*/ +
                  2 /*geometry groups*/ + 2 /*operations*/,
              project->getNumComponents());
    EXPECT_EQ(root->getId(), project->getActiveGeomGroupId());
}

// The merge leaves a tree alone unless the root's only child holds groups
// and nothing else.
TEST_F(UpgradeTest, CombineNeedsAGroupOfGroupsBelowTheRoot)
{
    PluginFolderScope plugins;
    StructuredProject fresh;  // root -> "Geometry"
    boost::shared_ptr<GeomGroupComponent> inner = fresh.addGroup();
    fresh.addOperation();  // beside inner, below "Geometry"
    auto combine = [&] {
        boost::shared_ptr<std::vector<ComponentId>> discarded = boost::make_shared<std::vector<ComponentId>>();
        boost::shared_ptr<void> request = discarded;
        EXPECT_EQ(0, callPluginFunction2(operationsModuleName, combineGeomGroupsExport, &fresh.project, &request));
        return *discarded;
    };
    EXPECT_EQ(Ids(), combine());
    EXPECT_EQ(Ids{fresh.geometry->getId()}, fresh.root->getGeomIds(6));

    // Only groups below "Geometry": they move up and inherit its system.
    fresh.geometry->getGeomIdsForWrite(6).pop_back();
    EXPECT_EQ(Ids{fresh.geometry->getId()}, combine());
    EXPECT_EQ(Ids{inner->getId()}, fresh.root->getGeomIds(6));
    EXPECT_EQ(fresh.root->getId(), inner->getParentId());
    EXPECT_EQ(Ids{fresh.world->getId()}, inner->getGeomIds(0));
    EXPECT_EQ(fresh.root->getId(), fresh.project->getActiveGeomGroupId());
}

// Version 3 predates layers in number: 255 come in, and the steps from 4 on.
TEST_F(UpgradeTest, Version3GetsLayersAndTheGroupTree)
{
    PluginFolderScope plugins;
    Version4Project old;
    const std::size_t layersBefore = old.projectComponent->getLayerIds().size();
    OldProjectLoader loader;
    loader.version = 3;
    boost::shared_ptr<Project> project = loader.load(old.project);
    boost::shared_ptr<ProjectComponent> pc = getProjectComponent(project);
    ASSERT_EQ(layersBefore + 255, pc->getLayerIds().size());
    for (ComponentId id : pc->getLayerIds()) {
        boost::shared_ptr<LayerComponent> layer = as<LayerComponent>(project, id);
        ASSERT_TRUE(layer);
        EXPECT_TRUE(layer->isVisible());
        EXPECT_EQ(-1, layer->getLayerId());
    }
    EXPECT_EQ(old.worldId, pc->getWorldAxesId());  // no second world
    EXPECT_TRUE(as<GeomGroupComponent>(project, pc->getRootGeomGroupId()));
    EXPECT_EQ(-1, project->getActiveGeomGroupId());  // no setup: the root takes new groups
}

// Version 0 without a project component: only the plane curves change, and
// the plug-in is still asked.
TEST_F(UpgradeTest, Version0WithoutProjectComponentOnlyReplacesPlaneCurves)
{
    PluginFolderScope plugins;
    boost::shared_ptr<Project> old = boost::make_shared<Project>();
    ComponentId opId = old->addComponent(boost::make_shared<OperationComponent>());
    boost::shared_ptr<PlaneCurveComponent> planeCurve = boost::make_shared<PlaneCurveComponent>();
    planeCurve->setCurve(geom::createLine<2>(geom::PointNd<2>(0, 0), geom::PointNd<2>(1, 0)));
    planeCurve->setTransform(translation(0, 0, 5));
    ComponentId curveId = old->addComponent(planeCurve);
    ComponentId layerId = old->addComponent(boost::make_shared<LayerComponent>());
    old->getComponent(opId)->setLayerId(layerId);

    int calls = combineCalls();
    OldProjectLoader loader;
    loader.version = 0;
    loader.operationVersion = 0;
    boost::shared_ptr<Project> project = loader.load(old);
    EXPECT_EQ(calls + 1, combineCalls());
    EXPECT_EQ(3, project->getNumComponents());
    EXPECT_EQ(layerId, project->getComponent(opId)->getLayerId());
    EXPECT_EQ(-1, as<OperationComponent>(project, opId)->getSetupId());
    boost::shared_ptr<CurveComponent> curve = as<CurveComponent>(project, curveId);
    ASSERT_TRUE(curve);
    EXPECT_EQ(curveId, curve->getId());
    EXPECT_EQ(project, curve->getProject());
    geom::PointNd<3> start, end;
    curve->getCurve()->evaluate(0, start, 0, nullptr);
    curve->getCurve()->evaluate(1, end, 0, nullptr);
    EXPECT_EQ(geom::PointNd<3>(0, 0, 5), start);
    EXPECT_EQ(geom::PointNd<3>(1, 0, 5), end);
}

// Version 0 with a project component runs every step: one setup for all
// operations, the world system, the layers and the group tree.
TEST_F(UpgradeTest, Version0RunsEveryStep)
{
    PluginFolderScope noPlugins(false);
    boost::shared_ptr<Project> old = boost::make_shared<Project>();
    boost::shared_ptr<ProjectComponent> oldPc = boost::make_shared<ProjectComponent>();
    old->setProjectComponentId(old->addComponent(oldPc));
    ComponentId op1 = old->addComponent(boost::make_shared<OperationComponent>());
    ComponentId op2 = old->addComponent(boost::make_shared<OperationComponent>());

    OldProjectLoader loader;
    loader.version = 0;
    loader.operationVersion = 0;
    boost::shared_ptr<Project> project = loader.load(old);
    boost::shared_ptr<ProjectComponent> pc = getProjectComponent(project);
    boost::shared_ptr<AxesComponent> world = as<AxesComponent>(project, pc->getWorldAxesId());
    ASSERT_TRUE(world);
    EXPECT_TRUE(world->isWorldCS());
    EXPECT_EQ("World", nameOf(world));
    EXPECT_EQ(pc->getWorldAxesId(), pc->getActiveAxesId());
    EXPECT_EQ(255u, pc->getLayerIds().size());
    boost::shared_ptr<GeomGroupComponent> root = as<GeomGroupComponent>(project, pc->getRootGeomGroupId());
    ASSERT_EQ(1u, root->getGeomIds(6).size());
    boost::shared_ptr<GeomGroupComponent> setupGroup = as<GeomGroupComponent>(project, root->getGeomIds(6)[0]);
    EXPECT_EQ("Setup", nameOf(setupGroup));
    ASSERT_EQ(2u, setupGroup->getGeomIds(6).size());
    EXPECT_EQ(setupGroup->getGeomIds(6)[0], as<OperationComponent>(project, op1)->getSetupId());
    EXPECT_EQ(setupGroup->getGeomIds(6)[1], as<OperationComponent>(project, op2)->getSetupId());
    // Step 1's setup was added before step 3 made the world: it had no
    // machining system, so its group names none.
    EXPECT_TRUE(setupGroup->getGeomIds(0).empty());
    // No setup was active: the last setup walked had operations.
    EXPECT_EQ(setupGroup->getId(), project->getActiveGeomGroupId());
    for (auto it = project->getComponentBegin(); it != project->getComponentEnd(); ++it) {
        EXPECT_FALSE(boost::dynamic_pointer_cast<OperationSetupComponent>(it->second));
        EXPECT_EQ(-1, it->second->getLayerId());
    }
    // Identifiers stay unique and above every key.
    EXPECT_GT(project->getNextId(), project->getComponentEnd() == project->getComponentBegin()
                                        ? ComponentId(0)
                                        : std::prev(project->getComponentEnd())->first);
}

}  // namespace
}  // namespace test
}  // namespace component
