// The import options and their dialog's page logic, without a display.
#include "Plugins/ShapeBridge/IgesImportDialog.h"
#include "Plugins/ShapeBridge/tests/ShapeBridgeTestSupport.h"

using shapebridge::IgesImportDialog;

// Drives the import options as plain fields and functions of the dialog object, without showing
// it. The mesh tolerance is kept in project units beside its value in millimetres, and the
// defaults depend on the unit system: 0.001 inch is 0.001 x 25.4 = 0.0254 mm.
TEST(ImportOptions, DefaultsFollowTheUnitSystem)
{
    IgesImportDialog metric(true), inch(false);
    EXPECT_DOUBLE_EQ(0.02, metric.m_meshTolerance);
    EXPECT_DOUBLE_EQ(0.02, metric.m_meshToleranceMM);
    EXPECT_DOUBLE_EQ(0.001, inch.m_meshTolerance);
    EXPECT_DOUBLE_EQ(0.0254, inch.m_meshToleranceMM);
    EXPECT_EQ(1, metric.m_importCurves);
    EXPECT_EQ(1, metric.m_importSurfaces);
    EXPECT_EQ(0, metric.m_sewAfterImport);
    EXPECT_EQ(1, metric.m_automaticAngle);
    EXPECT_DOUBLE_EQ(15.0, metric.m_angularTolerance);

    // A tolerance of 0 or below meshes at 0.00001 project units.
    metric.m_meshTolerance = -1;
    // Assigning the field does not touch the millimetre value, which has to be recomputed after an
    // edit.
    metric.recomputeMeshToleranceMM();
    EXPECT_DOUBLE_EQ(0.00001, metric.m_meshToleranceMM);
}

TEST(ImportOptions, ASwitchOfUnitsResetsTheEditedTolerance)
{
    IgesImportDialog options(true);
    options.m_meshTolerance = 0.5;
    // Naming the system already in use keeps the edited 0.5; only a real change brings back the
    // default.
    options.followUnitSystem(true);
    EXPECT_DOUBLE_EQ(0.5, options.m_meshTolerance);
    options.followUnitSystem(false);
    EXPECT_DOUBLE_EQ(0.001, options.m_meshTolerance);
    EXPECT_DOUBLE_EQ(0.0254, options.m_meshToleranceMM);
    EXPECT_FALSE(options.m_unitsMetric);
}

TEST(ImportOptions, AngularToleranceIsCheckedAndClamped)
{
    IgesImportDialog options(true);
    EXPECT_FALSE(options.isAngularToleranceEnabled());
    options.m_automaticAngle = 0;
    EXPECT_TRUE(options.isAngularToleranceEnabled());
    // Both ends of 3 to 30 are accepted. Outside them the check gives a message and the nearer end
    // is used: 2.9 becomes 3, and 90 becomes 30.
    struct Case {
        double entered, used;
        bool accepted;
    } const cases[] = {{3, 3, true}, {30, 30, true}, {12.5, 12.5, true}, {2.9, 3, false}, {0, 3, false},
                       {-5, 3, false}, {30.1, 30, false}, {90, 30, false}};
    for (Case c : cases) {
        options.m_angularTolerance = c.entered;
        EXPECT_EQ(c.accepted, options.checkAngularTolerance().empty()) << c.entered;
        EXPECT_DOUBLE_EQ(c.used, options.getUsedAngularTolerance()) << c.entered;
        // The entered value stays in the record.
        EXPECT_DOUBLE_EQ(c.entered, options.m_angularTolerance);
    }
    options.m_angularTolerance = 2;
    EXPECT_EQ("Invalid angular tolerance. It should be 3..30 degrees.", options.checkAngularTolerance());
}
