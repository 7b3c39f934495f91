/*
 * Tests the 2-axis operation inside small projects: where its boundaries come from, its ties to
 * other operations, regeneration through the engine with its undo steps and stored results, and
 * the reading of pre-drilled holes. PocketProject supplies a job that can be cut, while an
 * operation added to a bare project fails with -1002. A RecordingSink catches the messages and
 * answers the questions, so it has to exist before the code that reports runs. After a transaction
 * or an undo the operation is fetched again by its id, because the project may then hold another
 * object than the one the test started with.
 */
#include "Plugins/Operations/OperationServices.h"
#include "Plugins/Operations/tests/OperationsTestSupport.h"

#include "Exchange/CorvaneDrillHoles.h"
#include "Exchange/CorvaneHelixes.h"
#include "Exchange/EngineResultMessages.h"
#include "Exchange/JobBoundaries.h"
#include "Exchange/ToolpathRecords.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

using component::ComponentId;
using operations::test::OperationsProject;
using operations::test::RecordingSink;

namespace {

// A project with a 4 x 4 pocket chain in the "Geometry" group and a 2-axis
// operation that machines it 0.25 deep.
struct PocketProject : OperationsProject {
    PocketProject()
    {
        chain = addRectangle(0, 0, 4, 4);
        // The chain is filed under geometry type 4, one of the two types that
        // getGoverningGeomTypes reports further down.
        geometry->getGeomIdsForWrite(4).push_back(chain);
        op = add2x();
        util::Parameterized& p = op->getParamsForWrite();
        // From 0 down to -0.25 at 0.25 a cut is a single pass, which keeps the engine runs short.
        p.setParam("Top Material Z", 0.0);
        p.setParam("Bottom Material Z", -0.25);
        p.setParam("Depth of Cut", 0.25);
    }

    ComponentId chain;
    boost::shared_ptr<Corvane2xOperation> op;
};

// Counts both kinds together, so 0 means that no boundary of either kind was found. The pocket's
// rectangle gives 4.
std::size_t boundaryCount(Corvane2xOperation const& op)
{
    exchange::Corvane2dBoundaries out;
    op.getBoundaryChains(&out);
    return out.partBoundaries.size() + out.materialBoundaries.size();
}

}  // namespace

TEST(Corvane2xOperation, BoundariesFollowTheRestChainAndStopAtALoop)
{
    PocketProject p;
    boost::shared_ptr<Corvane2xOperation> b = p.add2x();
    boost::shared_ptr<Corvane2xOperation> c = p.add2x();
    // Stock setting 1 marks a rest operation. c refers to b and b to the pocket operation, so c
    // has to follow two links to reach the four sides.
    b->setStockSetting(1);
    b->setPreviousOperationId(p.op->getId());
    c->setStockSetting(1);
    c->setPreviousOperationId(b->getId());
    EXPECT_EQ(4u, boundaryCount(*p.op));
    EXPECT_EQ(4u, boundaryCount(*c));

    // Two rest operations naming each other: no boundaries, no hang.
    b->setPreviousOperationId(c->getId());
    // Both are asked, because each enters the loop at a different place.
    EXPECT_EQ(0u, boundaryCount(*c));
    EXPECT_EQ(0u, boundaryCount(*b));
    // A rest operation naming itself.
    c->setPreviousOperationId(c->getId());
    EXPECT_EQ(0u, boundaryCount(*c));
    // A previous operation that does not exist.
    c->setPreviousOperationId(12345);
    EXPECT_EQ(0u, boundaryCount(*c));
}

TEST(Corvane2xOperation, ParentsGoverningTypesAndAccept)
{
    PocketProject p;
    boost::shared_ptr<Corvane2xOperation> rest = p.add2x();
    rest->setStockSetting(1);
    rest->setPreviousOperationId(p.op->getId());
    std::set<ComponentId> parents;
    rest->getParents(&parents);
    EXPECT_TRUE(parents.count(p.op->getId()));
    std::vector<int> types;
    rest->getGoverningGeomTypes(&types);
    EXPECT_EQ((std::vector<int>{0, 4}), types);

    p.project->beginTransaction("delete");
    p.project->deleteComponent(p.op->getId());
    p.project->endTransaction(true);
    boost::shared_ptr<Corvane2xOperation> after = component::test::as<Corvane2xOperation>(p.project, rest->getId());
    ASSERT_TRUE(after);
    // -1 stands for no previous operation. The deletion has to clear the reference, as the old id
    // would name nothing, and to mark the toolpath as out of date, as it depended on the deleted
    // operation.
    EXPECT_EQ(-1, after->getPreviousOperationId());
    EXPECT_TRUE(after->needsRegen());
}

TEST(Corvane2xOperation, RegeneratesThroughTheEngineInOneUndoStep)
{
    RecordingSink sink;
    PocketProject p;
    // With detection off the stored holes go to the engine; the last part of this test turns it on
    // for contrast.
    p.op->getParamsForWrite().setParam("Detect Optimal Pre-Drill Points", 0);
    exchange::CorvaneDrillHoles& holes = *p.op->getPreDrilledHolesForWrite();
    holes.Holes.resize(2);
    holes.Holes[0].center = geom::PointNd<2>(1, 1);
    holes.Holes[1].center = geom::PointNd<2>(3, 3);
    // A negative start value makes the later check for depths of at least 0 meaningful: it passes
    // only if the run has filled them in.
    holes.Holes[0].usableDepth = holes.Holes[1].usableDepth = -1;

    std::size_t const steps = p.project->getUndoStack().size();
    int const r = p.op->regenerate();
    // A positive result is the number of toolpath records, which is compared with the stored list
    // below.
    ASSERT_GT(r, 0) << exchange::engineResultMessage(r);
    // No transaction is open here, so regenerate has to make its own, and toolpath and hole depths
    // together have to form one step.
    EXPECT_EQ(steps + 1, p.project->getUndoStack().size());
    std::string name;
    p.project->getUndoName(&name);
    EXPECT_EQ(operations::texts::regenerateCorvane2x, name);

    boost::shared_ptr<Corvane2xOperation> op = component::test::as<Corvane2xOperation>(p.project, p.op->getId());
    ASSERT_TRUE(op->getToolpathRecords());
    EXPECT_EQ(std::size_t(r), op->getToolpathRecords()->Records.size());
    EXPECT_FALSE(op->needsRegen());
    ASSERT_TRUE(op->getPreDrilledHoles());
    ASSERT_EQ(2u, op->getPreDrilledHoles()->Holes.size());
    for (exchange::CorvaneDrillHole const& hole : op->getPreDrilledHoles()->Holes)
        EXPECT_GE(hole.usableDepth, 0.0);
    // Warnings and notes are allowed, errors are not.
    for (RecordingSink::Message const& m : sink.messages)
        EXPECT_NE(MessageSink::Error, m.kind) << m.text;

    // One undo takes the toolpath away again.
    p.project->undo();
    op = component::test::as<Corvane2xOperation>(p.project, p.op->getId());
    // No list at all and an empty list both count as having no toolpath.
    EXPECT_TRUE(!op->getToolpathRecords() || op->getToolpathRecords()->Records.empty());

    // Optimal pre-drill points: the stored holes are not sent and the job's
    // holes (none for helical entries) replace them.
    op->getParamsForWrite().setParam("Detect Optimal Pre-Drill Points", 1);
    ASSERT_GT(op->regenerate(), 0);
    op = component::test::as<Corvane2xOperation>(p.project, p.op->getId());
    ASSERT_TRUE(op->getPreDrilledHoles());
    EXPECT_TRUE(op->getPreDrilledHoles()->Holes.empty());
}

TEST(Corvane2xOperation, FailedRegenerationOutcomes)
{
    // The text is taken from the message table, so the checks below cover where it appears and not
    // its wording. It must not be empty, or comparing with it would prove little.
    std::string const reason = exchange::engineResultMessage(-1002);
    ASSERT_FALSE(reason.empty());

    // An existing operation: the message alone; the transaction is the
    // caller's.
    {
        RecordingSink sink;
        OperationsProject p;
        // Added before the transaction begins, so it counts as an existing operation. In the next
        // block the order is reversed, and that makes the operation a new one.
        boost::shared_ptr<Corvane2xOperation> op = p.add2x();
        p.project->beginTransaction("caller");
        EXPECT_EQ(-1002, op->regenerate());
        EXPECT_TRUE(p.project->isTransactionOpen());
        ASSERT_EQ(1u, sink.messages.size());
        EXPECT_EQ(MessageSink::Error, sink.messages[0].kind);
        EXPECT_EQ(reason, sink.messages[0].text);
        p.project->endTransaction(true);
    }
    // A new operation: the question; No removes it, Yes keeps it.
    for (bool keep : {false, true}) {
        RecordingSink sink;
        sink.answer = keep;
        OperationsProject p;
        std::size_t const steps = p.project->getUndoStack().size();
        p.project->beginTransaction("create");
        boost::shared_ptr<Corvane2xOperation> op = p.add2x();
        EXPECT_EQ(-1002, op->regenerate());
        // Either answer ends the transaction the operation was created in, unlike the case above,
        // where it stays open for the caller.
        EXPECT_FALSE(p.project->isTransactionOpen());
        ASSERT_EQ(1u, sink.messages.size());
        EXPECT_TRUE(sink.messages[0].question);
        EXPECT_EQ(reason + ". Would you like to keep this operation?", sink.messages[0].text);
        EXPECT_EQ(keep, bool(p.project->getComponent(op->getId())));
        // Yes commits the creation as one undo step; No rolls it back, so the stack is as long as
        // before.
        EXPECT_EQ(keep ? steps + 1 : steps, p.project->getUndoStack().size());
    }
    // During a regression run nothing is asked and the caller's transaction
    // stays open; the error is still reported.
    {
        RecordingSink sink;
        OperationsProject p;
        // Regression mode lasts as long as this object, so it needs a name: an unnamed temporary
        // would be gone before the next statement.
        operations::RegressionRunScope run;
        p.project->beginTransaction("regression");
        boost::shared_ptr<Corvane2xOperation> op = p.add2x();
        EXPECT_EQ(-1002, op->regenerate());
        EXPECT_TRUE(p.project->isTransactionOpen());
        EXPECT_TRUE(p.project->getComponent(op->getId()));
        ASSERT_EQ(1u, sink.messages.size());
        EXPECT_FALSE(sink.messages[0].question);
        EXPECT_EQ(MessageSink::Error, sink.messages[0].kind);
        p.project->endTransaction(true);
    }
    // No toolpath at all: the one message, saying why; nothing stored.
    {
        RecordingSink sink;
        OperationsProject p;
        boost::shared_ptr<Corvane2xOperation> op = p.add2x();
        // Called directly with 0, the result that stands for no toolpath. The operation keeps its
        // default heights, where top and bottom of the material are equal, and that is the reason
        // the message has to give.
        operations::reportFailedRegeneration(*op, 0);
        ASSERT_EQ(1u, sink.messages.size());
        // Position 0 means that the message has to begin with this text; more may follow it.
        EXPECT_EQ(0u, sink.messages[0].text.find("No toolpath was generated.\n\nTop of Material equals Bottom of "
                                                 "Material: nothing to cut."))
            << sink.messages[0].text;
    }
}

TEST(Corvane2xOperation, HelixReport)
{
    boost::shared_ptr<exchange::CorvaneHelixes> helixes = boost::make_shared<exchange::CorvaneHelixes>();
    helixes->Helixes.resize(2);
    helixes->Helixes[0].x = 1.5;
    helixes->Helixes[0].y = -2;
    // Only the first helix gets a reason. The report counts both helixes but lists just the one
    // with a reason, its coordinates printed with four decimals: 1.5 becomes 1.5000.
    helixes->Helixes[0].reason = -1028;
    {
        RecordingSink sink;
        operations::reportHelixesWithoutPreDrilledPoints(helixes);
        ASSERT_EQ(1u, sink.messages.size());
        EXPECT_EQ("There are 2 helixes not using pre-drilled points.\n\nReasons:\n  - (1.5000,-2.0000) - " +
                      exchange::engineResultMessage(-1028) + "\n",
                  sink.messages[0].text);
    }
    {
        RecordingSink sink;
        operations::RegressionRunScope run;
        operations::reportHelixesWithoutPreDrilledPoints(helixes);
        // The same helixes gave a message above, so the silence is due to the regression run
        // alone.
        EXPECT_TRUE(sink.messages.empty());
    }
    // There are still two helixes, but none has a reason left, and then nothing is reported.
    helixes->Helixes[0].reason = 0;
    RecordingSink sink;
    operations::reportHelixesWithoutPreDrilledPoints(helixes);
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Corvane2xOperation, HolesFromXml)
{
    std::string const path = testing::TempDir() + "ops_holes.xml";
    {
        std::ofstream out(path);
        // Written by hand in the layout of a Boost XML archive. The attributes class_id,
        // tracking_level and version stand only where a class first appears, so the second
        // drillHole has none. The count in front has to match the number of drillHole elements.
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
               "<!DOCTYPE boost_serialization>\n"
               "<boost_serialization signature=\"serialization::archive\" version=\"17\">\n"
               "<number_of_holes>2</number_of_holes>\n"
               "<drillHole class_id=\"0\" tracking_level=\"0\" version=\"1\">\n"
               "<center class_id=\"1\" tracking_level=\"0\" version=\"0\"><coord><count>2</count>"
               "<item>1</item><item>2</item></coord></center>\n"
               "<usableDepth>0.5</usableDepth><through>1</through></drillHole>\n"
               "<drillHole><center><coord><count>2</count><item>3</item><item>4</item></coord></center>\n"
               "<usableDepth>0</usableDepth><through>0</through></drillHole>\n"
               "</boost_serialization>\n";
    }
    exchange::CorvaneDrillHoles holes;
    operations::loadPreDrilledHolesFromXML(path, &holes);
    ASSERT_EQ(2u, holes.Holes.size());
    EXPECT_DOUBLE_EQ(2.0, holes.Holes[0].center[1]);
    EXPECT_TRUE(holes.Holes[0].through);
    EXPECT_DOUBLE_EQ(3.0, holes.Holes[1].center[0]);

    // A file that cannot be read: a clear error, the holes as they were.
    EXPECT_THROW(operations::loadPreDrilledHolesFromXML(path + ".missing", &holes), std::exception);
    EXPECT_EQ(2u, holes.Holes.size());

    // Asked for during regeneration: an unreadable file is reported and the
    // job runs without it.
    RecordingSink sink;
    PocketProject p;
    p.op->getParamsForWrite().setParam("Detect Optimal Pre-Drill Points", 0);
    // This variable makes regenerate ask for a holes file. It holds for the whole process, so it
    // has to be removed again before other tests run.
    setenv("CORVANE_LOAD_PREDRILLED_HOLES", "", 1);
    // Plays a user who confirms a file that does not exist: true means that a path was chosen.
    operations::setXmlFileAsker([&path](std::string* chosen) {
        *chosen = path + ".missing";
        return true;
    });
    int const r = p.op->regenerate();
    // An empty asker takes the lambda out again, as it refers to the local path and must not
    // outlive this test. This and the unsetenv come before the checks, because a failing ASSERT
    // returns at once and would skip them.
    operations::setXmlFileAsker(operations::XmlFileAsker());
    unsetenv("CORVANE_LOAD_PREDRILLED_HOLES");
    // The unreadable file must not stop the job: a toolpath is still made.
    EXPECT_GT(r, 0);
    ASSERT_FALSE(sink.messages.empty());
    EXPECT_EQ(MessageSink::Error, sink.messages[0].kind);
    EXPECT_NE(std::string::npos, sink.messages[0].text.find("Cannot read the pre-drilled holes file"));
    std::remove(path.c_str());
}
