// One chain selection: the user builds boundary chains by clicking curves,
// every step an entry of a child history on the caller's open transaction,
// folded into that transaction at the end. The editor and the chaining
// dialog drive it; the rules live here, free of the toolkit.
#pragma once

#include "Component/ComponentId.h"
#include "Plugins/Core/ChainCache.h"

#include <boost/shared_ptr.hpp>

#include <set>
#include <string>
#include <vector>

namespace component {
class Project;
}
namespace util {
class Parameterized;
}

namespace krxcore {

extern char const* const selectBranchMessage;
extern char const* const notOnContinuationMessage;
extern char const* const discardOpenChainMessage;

// The chaining dialog's settings, read at every click.
struct ChainingMode {
    bool planar = true;
    bool material = false;
};

enum class ChainClick {
    Ignored,            // nothing picked, or a finished chain: no undo entry
    Changed,            // one "LeftButton" entry
    NotABranch,         // branches wait and the pick is none of them
    NotOnContinuation   // the pick does not lie on the unbranched way on
};

// "Chaining Tolerance" of the options in their units.
double chainingTolerance(util::Parameterized const& options);

class ChainSelection {
public:
    ChainSelection(boost::shared_ptr<component::Project> project, std::vector<component::ComponentId> initialIds);

    // The "Init" step; the caller's transaction must be open.
    void start(double chainTol);
    // picked: the candidates under the click; preHighlighted: the one the
    // view offers first; click: the click in window coordinates.
    ChainClick click(std::set<component::ComponentId> const& picked, component::ComponentId preHighlighted,
                     geom::PointNd<3> const& click, WorldToScreen const& toScreen, ChainingMode mode);
    // "Reverse Direction": the current chain, or the one finished last while
    // the current one is empty. False when there is none with curves.
    bool reverse();
    // "Back Up 1 Step"; never below "Init".
    bool canBackUp() const;
    bool backUp();
    bool currentChainHasCurves() const;
    std::string progressText() const;
    // The "Cleanup" step, the child history merged into the caller's
    // transaction; *ids: the starting chains and the closed ones. False
    // when already finished.
    bool finish(std::vector<component::ComponentId>* ids);

    boost::shared_ptr<ChainInformationCache> getCache() const;
    component::ComponentId getCacheId() const { return m_cacheId; }
    boost::shared_ptr<component::Project> const& getProject() const { return m_pProject; }

private:
    boost::shared_ptr<component::Project> m_pProject;
    std::vector<component::ComponentId> m_initialIds;
    component::ComponentId m_cacheId = -1;
};

}  // namespace krxcore
