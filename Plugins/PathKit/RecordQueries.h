// Small read-only questions about one toolpath that the backplot bar, the
// verify bar and the toolpath dump share: where the tool stands after a
// record, which feed is in force, how stepping passes over feed-rate
// records, the one-line text of a record, and the cycle-time estimate.
#pragma once

#include "Exchange/ToolpathRecords.h"
#include "GeomImpl/Point.h"

#include <string>

namespace util {
class Parameterized;
}

namespace pathkit {

typedef exchange::ToolpathRecords Toolpath;

// The end point of the first move, searching upwards from record 0.
bool firstMoveEndPoint(Toolpath const& toolpath, geom::PointNd<3>* point);
// The value of the last feed-rate record at or before index; false, *feed
// unchanged, when there is none.
bool feedRateAt(Toolpath const& toolpath, int index, double* feed);
// The end point of the last move at or before index, and the axis of a
// tool-axis record directly before that move (else *axis is left alone).
// False, outs unchanged, when no move lies at or before index.
bool findToolPosition(Toolpath const& toolpath, int index, geom::PointNd<3>* point, geom::VecNd<3>* axis);
// A playback position (records drawn) moved past feed-rate records, so the
// last record drawn is one only when the toolpath ends with it; forward
// never passes the record count, and leaves 0 for at least 1.
void skipFeedRatesForward(Toolpath const& toolpath, int* position);
void skipFeedRatesBackward(Toolpath const& toolpath, int* position);
// "Record# 12: CW helix from (0, 0, 1) to (10, 0, 0.5) radius 5 feed 100";
// empty for an index outside the records.
std::string describeRecord(Toolpath const& toolpath, int index);

// How rapid moves are timed. A machine moves each axis at most at its own
// rapid rate, so with both per-axis rates a rapid takes the longest of
// |dx| / xy, |dy| / xy and |dz| / z. Without them the move's length is
// taken at one rate along the move (0: rapids take no time).
struct RapidRate {
    double along = 0;
    double xy = 0;
    double z = 0;

    static RapidRate alongTheMove(double rate);
    static RapidRate perAxis(double xy, double z);
    bool isPerAxis() const { return xy > 0 && z > 0; }
    // Minutes for a rapid of these axis distances and length.
    double minutes(double dx, double dy, double dz, double length) const;
};

// Times in seconds, lengths in the toolpath's units.
struct CycleTimes {
    double feedTime = 0;
    double highFeedTime = 0;
    double rapidTime = 0;
    double feedLength = 0;
    double highFeedLength = 0;
    double rapidLength = 0;

    double totalTime() const { return feedTime + highFeedTime + rapidTime; }
    double totalLength() const { return feedLength + highFeedLength + rapidLength; }
};

// One pass over the records, in order. A cutting move counts as high feed
// when the feed in force equals the high feed rate exactly; arcs count
// their XY length (a helix's climb does not count). Nothing is counted
// before the first move sets a position.
class CycleTimeEstimate {
public:
    CycleTimeEstimate(double feedRate, double highFeedRate, RapidRate rapid);
    void add(exchange::ToolpathRecord const& record);
    CycleTimes result() const;

private:
    void cut(double length);
    bool known() const { return m_position[0] > -1e29; }

    geom::PointNd<3> m_position;
    double m_feedRate;
    double m_highFeedRate;
    RapidRate m_rapid;
    CycleTimes m_minutes;  // times in minutes while accumulating
};

CycleTimes computeCycleTimes(Toolpath const& toolpath, double feedRate, double highFeedRate, RapidRate rapid);

// The rates an operation's parameters give the estimate. The bar raises a
// high feed below the feed to the feed ("High Feedrate" absent counts 0);
// the dump takes "High Feedrate" as it is (the feed when absent). Rapids go
// at "XY Rapid Feed Rate" and "Z Rapid Feed Rate" when both are set above
// 0, else at twice the high feed along the move.
struct CycleTimeRates {
    double feedRate = 0;
    double highFeedRate = 0;
    RapidRate rapid;
};
CycleTimeRates backplotCycleTimeRates(util::Parameterized const& params);
CycleTimeRates dumpCycleTimeRates(util::Parameterized const& params);

// "h:mm:ss.hh", seconds and hundredths truncated; a value that is not a
// finite number of seconds at or above 0 reads as 0.
std::string formatCycleTime(double seconds);

}  // namespace pathkit
