// An ordered chain of curve components with one flag word per member, a
// closed flag, a name and a chaining tolerance. The chain holds identifiers
// only; the project owns the curves. Deleting a member deletes the chain.
#pragma once

#include "Component/Component.h"
#include "GeomImpl/Point.h"

#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>

#include <string>
#include <vector>

namespace graphics {
class GMesh;
}

namespace component {

class CurveChainComponent : public Component {
public:
    // Bits of a member's flag word.
    enum MemberFlag {
        Reversed = 0x1,  // run from the curve's parameter 1 end to its 0 end
        DashedJoined = 0x2  // drawn dashed, joined with touching dashed members
    };

    CurveChainComponent();
    CurveChainComponent(CurveChainComponent const& other);
    CurveChainComponent& operator=(CurveChainComponent const& other);
    ~CurveChainComponent() override;

    LOKI_DEFINE_VISITABLE()

    void getParents(std::set<ComponentId>* parents) const override;
    // 2 when a member was deleted; otherwise drops the nodes (they are
    // rebuilt from the changed members) and answers 0.
    int accept(std::set<ComponentId> const& modifiedIds, std::set<ComponentId> const& deletedIds, int) override;
    // Members in yellow with thick lines, dashed members joined end to end,
    // a green cone at the start and, for an open chain of two or more
    // members, a red cone at the end.
    void buildModelGNode() override;
    // The chain's drawing whatever its "Hidden" says, for a look at a
    // hidden boundary that must not count as an edit.
    void buildShownModelGNode();

    std::string const& getName() const { return m_name; }
    void setName(std::string const& name);
    bool isClosed() const { return m_isClosed; }
    void setClosed(bool closed);
    double getChainTol() const { return m_chainTol; }
    void setChainTol(double tol);
    std::vector<ComponentId> const& getCurveIds() const { return m_curveIds; }
    std::vector<ComponentId>& getCurveIdsForWrite();
    std::vector<int> const& getFlags() const { return m_flags; }
    std::vector<int>& getFlagsForWrite();

    // A cone of length 0.04 and base radius 0.02 (units the view keeps
    // constant on screen) from base along the unit direction; flags 24.
    static boost::shared_ptr<graphics::GMesh> createArrowGNode(geom::PointNd<3> const& base,
                                                               geom::VecNd<3> const& direction);

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    void buildGNode(bool hidden);
    // The member's flag word; 0 past the end of a short flag list (damaged
    // files can hold lists of different lengths).
    int flagOf(std::size_t member) const;
    boost::shared_ptr<graphics::GMesh> buildEndCone(std::size_t member, bool atStart) const;

    std::vector<ComponentId> m_curveIds;
    std::vector<int> m_flags;
    bool m_isClosed;
    std::string m_name;
    double m_chainTol;
};

}  // namespace component

BOOST_CLASS_VERSION(component::CurveChainComponent, 1)
BOOST_CLASS_EXPORT_KEY2(component::CurveChainComponent, "component::CurveChainComponent")
