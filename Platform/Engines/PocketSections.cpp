#include "Platform/Engines/PocketSections.h"

#include <cmath>

namespace engine2d {
namespace pocket {

void PlanSections::cutSection(AdaptiveSection const& s)
{
    m_checkCancel();
    double z = m_z;
    switch (s.kind) {
    case AdaptiveSection::Helix: {
        P2 c = s.pts[0];
        if (m_p.plungeType == PlungeType::PreDrilled)
            m_entries.helixCut(c);
        P2 start(c[0] + s.radius, c[1]);
        m_out.reposition(start, m_zTop + m_p.plungeClearance);
        m_out.feed(m_p.rampFeedrate);
        m_out.tag(tags::plunge);
        m_out.line(P3(start[0], start[1], m_zTop));
        m_out.tag(tags::plungeEnd);
        if (m_p.plungeType == PlungeType::Ramp) {
            m_cuts.cutRampEntry(c, s.radius, m_zTop, z);
            break;
        }
        // The plan goes on from the helix's start.
        m_cuts.cutHelix(c, s.radius, m_zTop, z, true);
        break;
    }
    case AdaptiveSection::Hole: {
        int id = static_cast<int>(s.radius);
        m_out.plungeInHole(s.pts[0], m_zTop, z);
        m_entries.usedKept(id, z);
        break;
    }
    case AdaptiveSection::Drop:
        m_out.dropTo(s.pts[0], z);
        break;
    case AdaptiveSection::Link:
        if (!m_p.freewayLinking) {
            // Up to the reposition clearance, across, and down into
            // the cut area at the end.
            m_out.dropTo(s.pts.back(), z);
            break;
        }
        m_out.tag(tags::link);
        m_out.feed(m_p.highFeedrate);
        for (std::size_t i = 1; i < s.pts.size(); ++i) {
            double rho = i < s.arcs.size() ? s.arcs[i] : 0.0;
            if (rho != 0)
                m_out.arc(P3(s.pts[i][0], s.pts[i][1], z), std::fabs(rho), rho > 0);
            else
                m_out.line(P3(s.pts[i][0], s.pts[i][1], z));
        }
        m_out.tag(tags::linkEnd);
        break;
    case AdaptiveSection::Cut:
    case AdaptiveSection::Wall:
        m_out.tag(tags::pass);
        m_out.feed(m_p.feedrate);
        m_out.edgedPolyline(s.pts, z, m_passFit);
        m_out.tag(tags::passEnd);
        break;
    case AdaptiveSection::Slot:
        m_out.cutSlot(s.pts, s.lines, m_zTop, m_z);
        break;
    }
}

}  // namespace pocket
}  // namespace engine2d
