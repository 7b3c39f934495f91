// The ways the engagement-controlled planner moves the tool, as its parts
// ask for them (Ways gives them); not installed.
#pragma once

#include "Platform/Engines/ClipperUtil.h"
#include "Platform/Engines/Engine2dTypes.h"

namespace engine2d {
namespace adaptive {

class ToolWays {
public:
    // To q at the cutting level, straight or by a route through cut area,
    // else from above; false (nothing added) without a way.
    virtual bool goTo(P2 const& q) = 0;
    // goTo, but from above rather than by a route far longer than the way.
    virtual bool goToOrDrop(P2 const& q) = 0;
    // The place nearest to p (within reach of it) where the tool disc
    // holds no stock and the centre is in the area; inLine: a straight cut
    // from there to p stays in the area (or in `area`).
    virtual bool clearBeside(P2 const& p, P2* q, bool inLine = false, IPaths const* area = nullptr) const = 0;

protected:
    ~ToolWays() = default;
};

}  // namespace adaptive
}  // namespace engine2d
