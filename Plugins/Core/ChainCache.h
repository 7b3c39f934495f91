// Chaining of curve components into boundary chains. The state between two
// picks lives in a component of its own so that every step of a chain
// selection is an ordinary, undoable transaction: the cache is snapshotted
// together with the chains it changes.
#pragma once

#include "Component/Component.h"
#include "GeomImpl/Point.h"

#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace component {
class CurveChainComponent;
class Project;
}  // namespace component

namespace krxcore {

// Bits of a chain member's flag word as chaining writes them.
enum ChainFlag {
    ChainReversed = 0x1,  // traversed from the curve's parameter 1 end
    ChainMaterial = 0x2   // a material boundary, not a part boundary
};

class ChainInformationCache : public component::Component {
public:
    typedef std::pair<geom::PointNd<3>, component::ComponentId> PointIdPair;

    ChainInformationCache();
    ~ChainInformationCache() override;

    LOKI_DEFINE_VISITABLE()

    void getParents(std::set<component::ComponentId>* parents) const override;
    // 1 whenever no chain was deleted (a changed chain changes the cache);
    // with deletions, forgets the deleted chains and unhides their curves.
    int accept(std::set<component::ComponentId> const& modifiedIds,
               std::set<component::ComponentId> const& deletedIds, int) override;

    // Snapshots the cache into the open transaction before it changes.
    void touch() { preTouch(); }

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

    // Both end points of every curve, sorted by x, y, z, then id.
    std::vector<PointIdPair> m_pointIdPairs;
    // The chains of this selection in creation order; the last is current.
    std::vector<component::ComponentId> chainIds;
    // Continuations offered at a branch of the current chain.
    std::vector<component::ComponentId> m_branchIds;
    double m_chainTol;
};

// Maps a model point to window coordinates (y upwards, z 0).
typedef std::function<geom::PointNd<3>(geom::PointNd<3> const&)> WorldToScreen;

void buildPointIdPairs(ChainInformationCache& cache, component::Project& project);
// Adds the next, empty, open chain named "Chain <id>".
component::ComponentId startNewChain(ChainInformationCache& cache, component::Project& project);
// Puts the first curve into the current chain; the end nearer the click
// (compared on screen) becomes the chain's start.
void beginChainWithCurve(ChainInformationCache& cache, component::Project& project, component::ComponentId curveId,
                         bool material, geom::PointNd<3> const& click, WorldToScreen const& toScreen);
// Extends the current chain from its end; answers how many branch
// candidates wait in m_branchIds (0 or at least 2).
int continueChain(ChainInformationCache& cache, component::Project& project, component::ComponentId lastCurveId,
                  int lastFlag, component::ComponentId pickedId, bool material, bool planar);
// Start and end meet within the chain's tolerance, never below 0.001.
bool isChainClosed(component::CurveChainComponent const& chain, component::Project const& project);
bool tangentAndCurvature(geom::VecNd<3> const& d1, geom::VecNd<3> const& d2, geom::VecNd<3>* tangent,
                         geom::VecNd<3>* curvature);

// "Remove chain": deletes the selected chains, their curves stay; no undo
// step when no chain is selected. Returns how many were removed.
int removeSelectedChains(boost::shared_ptr<component::Project> const& project);
// Offered for exactly one selected chain.
bool isSingleChainSelection(std::vector<boost::shared_ptr<component::Component>> const& selected);

// The chaining dialog's progress line.
std::string chainingProgressText(std::size_t chainCount, std::size_t branchCount);

}  // namespace krxcore

BOOST_CLASS_VERSION(krxcore::ChainInformationCache, 0)
BOOST_CLASS_EXPORT_KEY2(krxcore::ChainInformationCache, "krxcore::ChainInformationCache")
