// A host with no view for the verification core: status texts, messages
// and play images captured, a counting clock, and cutters that note the
// records they are given. The worker runs on the test's own thread and
// stops when it finds its queue empty.
#pragma once

#include "Plugins/KRVerify/MWVerifyState.h"
#include "Plugins/KRVerify/SimulationScene.h"
#include "Plugins/KRVerify/VerifyCutters.h"
#include "Plugins/KRVerify/VerifyHost.h"
#include "Plugins/KRVerify/VerifyToolbars.h"
#include "Plugins/KRVerify/VerifyWorker.h"

#include "Component/TriMeshComponent.h"
#include "Component/tests/OperationTestSupport.h"
#include "GeomImpl/StockMeshes.h"

#include <boost/make_shared.hpp>

#include <functional>
#include <string>
#include <vector>

namespace krverify {
namespace test {

// One host call as the lambdas below capture it; entries stay in call order, so a test can check
// sequence as well as content.
struct Shown {
    std::string what;  // "status0", "status1", "message", "clear"
    std::string text;
    // Stays 0 for "message" and "clear", which carry no colour.
    unsigned colour = 0;
};

// Notes the index of every record applied (by position in the current
// operation's records, found by address) and lets a test act on one.
class NotingCutter : public RecordCutter {
public:
    // The list is borrowed, not owned, and must outlive the cutter. The callback is the cutter's
    // own copy.
    NotingCutter(std::vector<int>* applied, std::function<void(int)> onApply)
        : m_applied(applied), m_onApply(std::move(onApply))
    {
    }
    void apply(exchange::ToolpathRecord const& record) override
    {
        // Held for the whole search, so the list the addresses point into can't be freed
        // meanwhile.
        boost::shared_ptr<exchange::ToolpathRecords const> records = getCurrentRecords();
        // Stays -1 when there is no current list, or when the record is a copy rather than an
        // element of it.
        int index = -1;
        // Compares addresses, not values, since two equal records, such as the same feed given
        // twice, must still get different indices.
        for (std::size_t i = 0; records && i < records->Records.size(); ++i)
            if (&records->Records[i] == &record)
                index = static_cast<int>(i);
        // Noted before the callback runs, so the callback finds its own record already counted in
        // the list, and a callback that throws still leaves its index behind.
        m_applied->push_back(index);
        // Calling an empty std::function would throw, so a test without a callback is passed over
        // here.
        if (m_onApply)
            m_onApply(index);
    }

private:
    std::vector<int>* m_applied;
    std::function<void(int)> m_onApply;
};

class VerifyTestHost {
public:
    VerifyTestHost()
    {
        // Queue, state and hooks are shared by the whole process, so leftovers of an earlier test
        // go before new hooks are set.
        clearVerifyCommands();
        dropMWVerifyState();
        VerifyHostHooks& h = verifyHostHooks();
        // The hooks capture this host's address, so the host must stay where it was built until
        // its destructor resets them.
        h.statusText = [this](std::string const& text, int pane, unsigned colour) {
            shown.push_back({"status" + std::to_string(pane), text, colour});
        };
        h.clearStatus = [this] { shown.push_back({"clear", "", 0}); };
        h.message = [this](std::string const& caption, std::string const& text) {
            shown.push_back({"message", caption + ": " + text, 0});
        };
        h.playStopImage = [this](bool play, bool fastForward) { images.push_back({play, fastForward}); };
        h.enableCommands = [this] { ++commandsEnabled; };
        h.restoreViewRendering = [this] { ++viewRestored; };

        VerifyWorkerHooks& p = verifyWorkerHooks();
        p.buildScene = [this](MWVerifyState&, int, double, double) { ++scenesBuilt; };
        // Both kinds of cutter write to the same list, so a test sees one order whichever is used.
        // The callback is copied when the cutter is made; setting onApply later doesn't reach that
        // cutter.
        p.makeVisicut = [this] { return std::unique_ptr<RecordCutter>(new NotingCutter(&applied, onApply)); };
        p.makeSamplecut = [this] { return std::unique_ptr<RecordCutter>(new NotingCutter(&applied, onApply)); };
        // Each reading is a second later than the last, starting at 1000, so time passes without
        // any real waiting.
        p.clockMs = [this] { return clock += 1000; };
        // Ends the run once nothing is left to do. Tests that replace this hook post Stop
        // themselves when finished.
        p.idle = [] { postVerifyCommand(Stop); };
        setVerifySpeedSlider(nullptr);
    }
    ~VerifyTestHost()
    {
        clearVerifyCommands();
        dropMWVerifyState();
        // The hooks point into this object and must not outlive it.
        resetVerifyHostHooks();
        resetVerifyWorkerHooks();
        setVerifySpeedSlider(nullptr);
    }

    // One operation whose records are given, as the run's only operation.
    boost::shared_ptr<MWVerifyState> runOf(std::vector<exchange::ToolpathRecord> const& list)
    {
        boost::shared_ptr<component::OperationComponent> op = project.addOperation();
        boost::shared_ptr<exchange::ToolpathRecords> records = boost::make_shared<exchange::ToolpathRecords>();
        records->Records.assign(list.begin(), list.end());
        project.project->beginTransaction("set up");
        op->getParamsForWrite().setParam("Feedrate", 100.0);
        op->updateToolpathRecords(records);
        project.project->endTransaction(true);
        boost::shared_ptr<MWVerifyState> state = getMWVerifyState();
        state->project = project.project;
        // Replaces the list, so a second call runs only its new operation, though the project
        // keeps the earlier one too.
        state->operationIds = {op->getId()};
        return state;
    }

    std::vector<std::string> texts(std::string const& what) const
    {
        std::vector<std::string> t;
        for (Shown const& s : shown)
            if (s.what == what)
                t.push_back(s.text);
        return t;
    }

    component::test::StructuredProject project;
    std::vector<Shown> shown;
    std::vector<std::pair<bool, bool>> images;
    std::vector<int> applied;
    std::function<void(int)> onApply;
    int commandsEnabled = 0, viewRestored = 0, scenesBuilt = 0;
    long long clock = 0;
};

// The worker on the kernel's scene and cutters, as the plug-in installs it.
inline void useKernelCutters()
{
    // Call it after the host is constructed, whose constructor would overwrite these hooks.
    // Afterwards applied, onApply and scenesBuilt no longer follow the run, while the clock and
    // idle hooks stay the host's.
    VerifyWorkerHooks& parts = verifyWorkerHooks();
    parts.buildScene = [](MWVerifyState& s, int mode, double tt, double ct) { buildSimulationScene(s, mode, tt, ct); };
    parts.makeVisicut = [] { return makeVisicutCutter(); };
    parts.makeSamplecut = [] { return makeSamplecutCutter(); };
}

// A 40 x 40 x 10 block and one D6 operation (15 mm of flutes, shank above)
// with the given records; no stock when `withStock` is false.
inline boost::shared_ptr<component::OperationComponent> blockJob(component::test::StructuredProject& p,
                                                                 std::vector<exchange::ToolpathRecord> records,
                                                                 bool withStock = true)
{
    if (withStock) {
        auto stock = boost::make_shared<component::TriMeshComponent>();
        stock->getMeshForWrite() = boost::make_shared<topo::mesh::TriMesh3>();
        topo::mesh::makeBoxMesh(geom::PointNd<3>(0, 0, 0), geom::PointNd<3>(40, 40, 10), *stock->getMeshForWrite());
        p.project->addComponent(stock);
        // List 2 of the geometry group takes the stock; no part is added.
        p.geometry->getGeomIdsForWrite(2).push_back(stock->getId());
    }
    auto op = p.addOperation();
    util::Parameterized& params = op->getParamsForWrite();
    params.setParam("Stepover", 2.0);
    params.setParam("Depth of Cut", 1.0);
    params.setParam("Top Material Z", 10.0);
    params.setParam("Tool Diameter", 6.0);
    params.setParam("Tool Corner Radius", 0.0);
    // With 15 of flutes, a tip below z -5 brings the shank under the block's top at z 10.
    params.setParam("Tool Length of Cut", 15.0);
    params.setParam("Tool Overall Length", 40.0);
    params.setParam("Feedrate", 100.0);
    op->buildModelGNode();
    auto recs = boost::make_shared<exchange::ToolpathRecords>();
    recs->Records.assign(records.begin(), records.end());
    p.project->beginTransaction("records");
    op->updateToolpathRecords(recs);
    p.project->endTransaction(true);
    return op;
}

inline exchange::ToolpathRecord rapid(double x, double y, double z)
{
    return exchange::RapidMove{geom::PointNd<3>(x, y, z)};
}

// Holds the end point only; the start is wherever the records before it left the tool.
inline exchange::ToolpathRecord linear(double x, double y, double z)
{
    return exchange::LinearMove{geom::PointNd<3>(x, y, z)};
}

// A feed is a record of its own and takes up an index: in rapid, feed, linear the cut has index 2.
inline exchange::ToolpathRecord feed(double f)
{
    exchange::FeedRate r;
    r.feedrate = f;
    return r;
}

}  // namespace test
}  // namespace krverify
