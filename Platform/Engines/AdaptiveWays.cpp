// The ways the tool goes between the places the planner's parts ask for.
#include "Platform/Engines/AdaptiveWays.h"
#include "Platform/Engines/DeadEndSlots.h"

#include <algorithm>
#include <utility>

namespace engine2d {
namespace adaptive {

bool Ways::goTo(P2 const& q)
{
    if (linkTo(q))
        return true;
    // The places gone to are chosen off the ridges an earlier plan left
    // where any serves (clearBeside): here the tool goes down on them
    // rather than not at all.
    if (!m_removal->dropClear(q, false))
        return false;
    m_links->add(AdaptiveSection::Drop, std::vector<P2>{q});
    return true;
}

bool Ways::linkTo(P2 const& q, bool local, bool straightCut)
{
    if (m_links->hasPos() && dist(m_links->pos(), q) < 1e-12)
        return true;
    if (!m_links->hasPos())
        return false;
    std::vector<P2> route;
    bool found = m_links->sweepClear(m_links->pos(), q);
    if (found) {
        route = {m_links->pos(), q};
    } else {
        m_links->setSlack(0);
        m_strict = true;
        // A strict route's every link was swept clear as it was found.
        found = findRoute(m_links->pos(), q, &route, local);
        m_strict = false;
        m_links->setSlack(m_set.linkSlack);
    }
    if (found) {
        m_links->startLink(route);
        return true;
    }
    // Every way cuts: a short one whose cut stays light is taken as a cut.
    if (straightCut && segmentInCentre(m_links->pos(), q) && m_links->cutWayLight({m_links->pos(), q})) {
        m_links->add(AdaptiveSection::Cut, std::vector<P2>{m_links->pos(), q});
        return true;
    }
    for (double slack : {m_set.fineSlack, m_set.linkSlack}) {
        m_links->setSlack(slack);
        route.clear();
        if (m_links->straightLinkClear(m_links->pos(), q))
            route = {m_links->pos(), q};
        else if (!findRoute(m_links->pos(), q, &route, local))
            continue;
        m_links->setSlack(m_set.linkSlack);
        if (!m_links->cutWayLight(route))
            return false;
        m_links->add(AdaptiveSection::Cut, route);
        return true;
    }
    m_links->setSlack(m_set.linkSlack);
    return false;
}

bool Ways::findRoute(P2 const& a, P2 const& b, std::vector<P2>* route, bool local)
{
    auto clear = [&](P2 const& x, P2 const& y) { return m_strict ? m_links->sweepClear(x, y) : m_links->straightLinkClear(x, y); };
    return m_routes.find(a, b, m_links->slack(), m_strict, local, clear, route);
}

bool Ways::goToOrDrop(P2 const& q)
{
    // A route round the whole cleared band costs more than going up and
    // over: from above where the disc there holds no stock.
    if (m_links->hasPos() && dist(m_links->pos(), q) > 1e-12 && !m_links->sweepClear(m_links->pos(), q) && m_removal->dropClear(q)) {
        std::vector<P2> route;
        m_links->setSlack(0);
        m_strict = true;
        bool found = findRoute(m_links->pos(), q, &route);
        m_strict = false;
        m_links->setSlack(m_set.linkSlack);
        double way = 0;
        for (std::size_t k = 1; found && k < route.size(); ++k)
            way += dist(route[k - 1], route[k]);
        if (found && way <= 2 * dist(m_links->pos(), q) + 4 * m_set.r) {
            m_links->startLink(route);
        } else {
            m_links->add(AdaptiveSection::Drop, std::vector<P2>{q});
        }
        return true;
    }
    return goTo(q);
}

double Ways::tripLength(P2 const& a, P2 const& b)
{
    std::vector<P2> route;
    if (m_links->sweepClear(a, b) || !findRoute(a, b, &route))
        return dist(a, b);
    double len = 0;
    for (std::size_t k = 1; k < route.size(); ++k)
        len += dist(route[k - 1], route[k]);
    return len;
}

bool Ways::segmentInCentre(P2 const& a, P2 const& b) const
{
    return polylineInArea(std::vector<P2>{a, b}, m_job->centre, m_scale);
}

bool Ways::clearBeside(P2 const& p, P2* q, bool inLine, IPaths const* area) const
{
    std::vector<std::pair<double, std::size_t>> cand;
    m_grid.disc(p[0], p[1], m_set.r + m_set.s, [&](std::size_t c) {
        if (m_removal->inside()[c])
            cand.emplace_back(dist(m_grid.centre(c), p), c);
    });
    std::sort(cand.begin(), cand.end());
    // Off the ridges an earlier plan left where a place serves, else on
    // them rather than nowhere.
    for (bool offRidges : {true, false}) {
        if (!offRidges && !m_removal->dropsKeptOff())
            break;
        for (auto const& cd : cand)
            if (m_removal->dropClear(m_grid.centre(cd.second), offRidges) &&
                m_links->straightLinkClear(m_grid.centre(cd.second), m_grid.centre(cd.second)) &&
                (!inLine || polylineInArea(std::vector<P2>{m_grid.centre(cd.second), p}, area ? *area : m_job->centre, m_scale))) {
                *q = m_grid.centre(cd.second);
                return true;
            }
    }
    return false;
}

}  // namespace adaptive
}  // namespace engine2d
