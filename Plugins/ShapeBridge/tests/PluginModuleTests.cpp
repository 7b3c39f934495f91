// The shipped module as the host loads it: its importers, run on a file.
#include "Client/PluginManager.h"
#include "Component/FaceComponent.h"
#include "Component/ShellComponent.h"
#include "Plugins/ShapeBridge/tests/ShapeBridgeTestSupport.h"

using namespace shapebridge::test;

TEST(PluginModule, RegistersTheTwoImportersAndImportsThroughThem)
{
    UnitScope metric(true);
    plugin::PluginManager host;
    host.loadPluginFiles({std::string(CORVANE_BIN_DIR) + "/Plugins/ShapeBridge.so"});
    ASSERT_EQ(2u, host.getImporters().size());
    EXPECT_EQ("IGES files (*.IGS;*.IGES)|*.IGS;*.IGES|", host.getImporters()[0].m_filter);
    EXPECT_EQ("STEP files (*.STP, *.STEP)|*.STP;*.STEP|", host.getImporters()[1].m_filter);
    for (auto const& importer : host.getImporters()) {
        EXPECT_EQ(3, importer.m_flags);
        EXPECT_NE(nullptr, importer.m_optionsProcedure);
    }
    // Without a display the options show nothing and change nothing.
    host.showImportOptions(1);

    auto project = boost::make_shared<component::Project>();
    boost::shared_ptr<plugin::ExchangeCustomData> data(new plugin::ExchangeCustomData);
    data->m_fileName = occtData("step/screw.step");
    host.runImporter(1, project, data);
    EXPECT_EQ(1u, componentsOf<component::ShellComponent>(*project).size());
    EXPECT_EQ(10u, componentsOf<component::FaceComponent>(*project).size());
}
