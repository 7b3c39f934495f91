/*
 * Answers questions about a toolpath by scanning its records, and estimates how long it takes to
 * run. The position and feed queries search backwards from an index, because a record holds only
 * its own end point or feed and the rest of the state comes from earlier records. The estimate
 * instead runs forwards once: CycleTimeEstimate carries the position and the feed in force from
 * record to record, so records must be added in toolpath order. Its sums are kept in minutes, as
 * the feeds are per minute, and become seconds only in the result.
 */
#include "Plugins/PathKit/RecordQueries.h"

#include "Common/Util/ParamNames.h"
#include "Common/Util/Params.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

namespace pathkit {

namespace {

// Marks a position not yet set. It must stay below the -1e29 that CycleTimeEstimate::known()
// compares x with.
const double unknown = -1e30;

int recordCount(Toolpath const& toolpath) { return int(toolpath.Records.size()); }

exchange::ToolpathRecord const& recordAt(Toolpath const& toolpath, int index)
{
    return toolpath.Records[std::size_t(index)];
}

// The end point of the last move at or before index, and its index.
bool lastMoveAtOrBefore(Toolpath const& toolpath, int index, geom::PointNd<3>* point, int* moveIndex)
{
    // An index past the end starts at the last record, and a negative one skips the loop and gives
    // false, so describeRecord may pass index - 1 for record 0.
    for (int i = std::min(index, recordCount(toolpath) - 1); i >= 0; --i)
        if (exchange::recordEndPoint(recordAt(toolpath, i), point)) {
            *moveIndex = i;
            return true;
        }
    return false;
}

bool isFeedRate(Toolpath const& toolpath, int index) { return recordAt(toolpath, index).which() == exchange::kFeedRate; }

// The XY length of the arc from a to b about the centre of the shorter arc;
// false when its swept angle comes out within 1e-8 of nothing.
bool arcLength(geom::PointNd<3> const& a, geom::PointNd<3> const& b, double radius, bool clockwise, double* length)
{
    // On failure *length is left alone. A radius of -5 with a sweep of half a turn gives 5 *
    // 3.14159, about 15.7.
    double sweep = 0;
    if (!exchange::arcSweepAngle(a, b, radius, clockwise, &sweep))
        return false;
    // A negative radius names the same arc.
    *length = std::fabs(radius) * std::fabs(sweep);
    return true;
}

// Looks in the map itself so that a rate stored as an integer counts too: 200 reads as 200.0. A
// missing name or a value of another type gives 0, which ratesOf takes as not set.
double numberParam(util::Parameterized const& params, std::string const& name)
{
    util::Parameterized::ParamMap::const_iterator it = params.getParams().find(name);
    if (it == params.getParams().end())
        return 0;
    if (double const* d = boost::get<double>(&it->second))
        return *d;
    if (int const* i = boost::get<int>(&it->second))
        return *i;
    return 0;
}

CycleTimeRates ratesOf(util::Parameterized const& params, double feed, double highFeed)
{
    CycleTimeRates rates;
    rates.feedRate = feed;
    rates.highFeedRate = highFeed;
    double const xy = numberParam(params, util::paramNames::XYRapidFeedRate);
    double const z = numberParam(params, util::paramNames::ZRapidFeedRate);
    // One missing axis rate is enough to drop both. With a high feed of 100 and no Z rate, rapids
    // are timed at 200 along the move.
    rates.rapid = xy > 0 && z > 0 ? RapidRate::perAxis(xy, z) : RapidRate::alongTheMove(2 * highFeed);
    return rates;
}

}  // namespace

bool firstMoveEndPoint(Toolpath const& toolpath, geom::PointNd<3>* point)
{
    for (exchange::ToolpathRecord const& record : toolpath.Records)
        if (exchange::recordEndPoint(record, point))
            return true;
    return false;
}

bool feedRateAt(Toolpath const& toolpath, int index, double* feed)
{
    for (int i = std::min(index, recordCount(toolpath) - 1); i >= 0; --i)
        if (isFeedRate(toolpath, i)) {
            *feed = boost::get<exchange::FeedRate>(recordAt(toolpath, i)).feedrate;
            return true;
        }
    return false;
}

bool findToolPosition(Toolpath const& toolpath, int index, geom::PointNd<3>* point, geom::VecNd<3>* axis)
{
    // Searched into locals, so that the caller's point and axis stay as they were when no move is
    // found.
    geom::PointNd<3> p;
    int k = -1;
    if (!lastMoveAtOrBefore(toolpath, index, &p, &k))
        return false;
    *point = p;
    // Only the record just before the move is looked at; a tool axis with a feed-rate record
    // between it and the move is not reported.
    if (k > 0 && recordAt(toolpath, k - 1).which() == exchange::kToolAxis)
        *axis = boost::get<exchange::ToolAxis>(recordAt(toolpath, k - 1)).axis;
    return true;
}

void skipFeedRatesForward(Toolpath const& toolpath, int* position)
{
    int const n = recordCount(toolpath);
    // The position counts drawn records, so the last one drawn is position - 1. With the records
    // feed, feed, move, a start at 0 goes to 1, 2 and then 3, where the last drawn record is the
    // move. Testing for 0 first keeps the index from becoming -1.
    while (*position < n && (*position == 0 || isFeedRate(toolpath, *position - 1)))
        ++*position;
}

void skipFeedRatesBackward(Toolpath const& toolpath, int* position)
{
    // A position beyond the record count is left unchanged, as there is no record before it to
    // test.
    while (*position > 0 && *position <= recordCount(toolpath) && isFeedRate(toolpath, *position - 1))
        --*position;
}

std::string describeRecord(Toolpath const& toolpath, int index)
{
    if (index < 0 || index >= recordCount(toolpath))
        return std::string();
    // The zeros stand when no move is found, so a toolpath that opens with a cut describes it as
    // coming from (0, 0, 0).
    geom::PointNd<3> end(0, 0, 0), start(0, 0, 0);
    int k = -1;
    lastMoveAtOrBefore(toolpath, index, &end, &k);
    lastMoveAtOrBefore(toolpath, index - 1, &start, &k);
    double feed = 0;
    feedRateAt(toolpath, index, &feed);
    // Z levels 1 and 0.5 make an arc a helix; a difference of 1e-4 or less still reads as a flat
    // arc.
    bool const helix = std::fabs(start[2] - end[2]) > 1e-4;

    std::ostringstream out;
    // Keeps the decimal point a point whatever the global locale is.
    out.imbue(std::locale::classic());
    auto point = [&out](geom::PointNd<3> const& p) { out << "(" << p[0] << ", " << p[1] << ", " << p[2] << ")"; };
    exchange::ToolpathRecord const& record = recordAt(toolpath, index);
    int const kind = record.which();
    bool const isArc = kind == exchange::kArcCW || kind == exchange::kArcCCW;
    bool const isCut = kind == exchange::kLinearMove || isArc;

    out << "Record# " << index << ": ";
    switch (kind) {
    case exchange::kRapidMove:
        out << "Rapid move ";
        break;
    case exchange::kLinearMove:
        out << "Linear move ";
        break;
    case exchange::kArcCCW:
        out << (helix ? "CCW helix " : "CCW arc ");
        break;
    case exchange::kArcCW:
        out << (helix ? "CW helix " : "CW arc ");
        break;
    case exchange::kToolAxis: {
        geom::VecNd<3> const& a = boost::get<exchange::ToolAxis>(record).axis;
        out << "Tool axis vector (" << a[0] << ", " << a[1] << ", " << a[2] << ")";
        break;
    }
    case exchange::kCustomRecord:
        out << "Custom record " << boost::get<exchange::CustomRecord>(record).string;
        break;
    case exchange::kFeedRate:
        out << "Feed rate change to " << boost::get<exchange::FeedRate>(record).feedrate;
        break;
    default:
        break;
    }
    if (isCut) {
        out << "from ";
        point(start);
        out << " ";
    }
    // Relies on the numeric order of the kinds: those up to kArcCCW are written with an end point.
    // A new kind numbered below it would get one too.
    if (kind <= exchange::kArcCCW) {
        out << "to ";
        point(end);
    }
    if (kind == exchange::kArcCW)
        out << " radius " << boost::get<exchange::ArcCW>(record).radius;
    if (kind == exchange::kArcCCW)
        out << " radius " << boost::get<exchange::ArcCCW>(record).radius;
    if (isCut)
        out << " feed " << feed;
    return out.str();
}

// Leaves both axis rates at 0, which is how isPerAxis() tells the two modes apart.
RapidRate RapidRate::alongTheMove(double rate)
{
    RapidRate r;
    r.along = rate;
    return r;
}

RapidRate RapidRate::perAxis(double xy, double z)
{
    RapidRate r;
    r.xy = xy;
    r.z = z;
    return r;
}

double RapidRate::minutes(double dx, double dy, double dz, double length) const
{
    // The axes move at the same time, so the slowest decides: distances 100, 50 and 10 at rates
    // 200 and 50 take 0.5, 0.25 and 0.2, giving 0.5 minutes.
    if (isPerAxis())
        return std::max({std::fabs(dx) / xy, std::fabs(dy) / xy, std::fabs(dz) / z});
    return along != 0 ? length / along : 0;
}

CycleTimeEstimate::CycleTimeEstimate(double feedRate, double highFeedRate, RapidRate rapid)
    : m_position(unknown, unknown, unknown), m_feedRate(feedRate), m_highFeedRate(highFeedRate), m_rapid(rapid)
{
}

void CycleTimeEstimate::cut(double length)
{
    // Equal rates put a cut under high feed, so when the two rates start out the same, cuts before
    // any feed change count there. A feed of 0 adds length but no time.
    bool const high = m_feedRate == m_highFeedRate;
    if (m_feedRate != 0)
        (high ? m_minutes.highFeedTime : m_minutes.feedTime) += length / m_feedRate;
    (high ? m_minutes.highFeedLength : m_minutes.feedLength) += length;
}

void CycleTimeEstimate::add(exchange::ToolpathRecord const& record)
{
    switch (record.which()) {
    case exchange::kRapidMove: {
        geom::PointNd<3> const& e = boost::get<exchange::RapidMove>(record).endPt;
        // The first move has no known start, so it only sets the position.
        if (known()) {
            double const dx = e[0] - m_position[0], dy = e[1] - m_position[1], dz = e[2] - m_position[2];
            double const d = std::sqrt(dx * dx + dy * dy + dz * dz);
            m_minutes.rapidLength += d;
            m_minutes.rapidTime += m_rapid.minutes(dx, dy, dz, d);
        }
        m_position = e;
        break;
    }
    case exchange::kLinearMove: {
        geom::PointNd<3> const& e = boost::get<exchange::LinearMove>(record).endPt;
        if (known())
            cut(std::sqrt((e[0] - m_position[0]) * (e[0] - m_position[0]) +
                          (e[1] - m_position[1]) * (e[1] - m_position[1]) +
                          (e[2] - m_position[2]) * (e[2] - m_position[2])));
        m_position = e;
        break;
    }
    case exchange::kArcCW:
    case exchange::kArcCCW: {
        bool const clockwise = record.which() == exchange::kArcCW;
        geom::PointNd<3> const& e =
            clockwise ? boost::get<exchange::ArcCW>(record).endPt : boost::get<exchange::ArcCCW>(record).endPt;
        double const radius =
            clockwise ? boost::get<exchange::ArcCW>(record).radius : boost::get<exchange::ArcCCW>(record).radius;
        if (!known()) {
            m_position = e;
            break;
        }
        double length = 0;
        // An arc that arcLength rejects adds nothing and leaves the position unchanged.
        if (arcLength(m_position, e, radius, clockwise, &length)) {
            cut(length);
            m_position = e;
        }
        break;
    }
    case exchange::kFeedRate:
        // Applies to the cuts that follow; rapids ignore it.
        m_feedRate = boost::get<exchange::FeedRate>(record).feedrate;
        break;
    default:
        break;
    }
}

CycleTimes CycleTimeEstimate::result() const
{
    // Converts a copy, so the running sums stay in minutes and more records can be added after a
    // call.
    CycleTimes r = m_minutes;
    r.feedTime *= 60;
    r.highFeedTime *= 60;
    r.rapidTime *= 60;
    return r;
}

CycleTimes computeCycleTimes(Toolpath const& toolpath, double feedRate, double highFeedRate, RapidRate rapid)
{
    CycleTimeEstimate estimate(feedRate, highFeedRate, rapid);
    for (exchange::ToolpathRecord const& record : toolpath.Records)
        estimate.add(record);
    return estimate.result();
}

CycleTimeRates backplotCycleTimeRates(util::Parameterized const& params)
{
    double feed = 0, high = 0;
    params.getParam(util::paramNames::Feedrate, &feed);
    params.getParam(util::paramNames::HighFeedrate, &high);
    // A feed of 100 with a high feed of 50 gives 100 for both, and cuts at 100 then count as high
    // feed.
    return ratesOf(params, feed, std::max(feed, high));
}

CycleTimeRates dumpCycleTimeRates(util::Parameterized const& params)
{
    double feed = 0;
    params.getParam(util::paramNames::Feedrate, &feed);
    // Preset for the case that the parameter is absent; a stored high feed below the feed is kept.
    double high = feed;
    params.getParam(util::paramNames::HighFeedrate, &high);
    return ratesOf(params, feed, high);
}

std::string formatCycleTime(double seconds)
{
    double s = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    // Kept as a double, since a huge number of seconds could give more hours than an int holds.
    double const hours = std::floor(s / 3600);
    s -= 3600 * hours;
    int const minutes = int(s / 60);
    s -= 60 * minutes;
    int const whole = int(s);
    // 3725.678 seconds leave 125.678 after 1 hour and 5.678 after 2 minutes, so the text is
    // 1:02:05.67.
    int const hundredths = int((s - whole) * 100);
    char text[80];
    std::snprintf(text, sizeof text, "%.0f:%02d:%02d.%02d", hours, minutes, whole, hundredths);
    return text;
}

}  // namespace pathkit
