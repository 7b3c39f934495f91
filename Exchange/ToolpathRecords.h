// A toolpath as the engine library produces it and every consumer reads it:
// an ordered list of records, each one of eight kinds. The order of the kinds
// is archived ("which") and shared with the engine library: never reorder.
#pragma once

#include "GeomImpl/Point.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/mpl/at.hpp>
#include <boost/serialization/deque.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/serialization.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/throw_exception.hpp>
#include <boost/serialization/variant.hpp>
#include <boost/variant.hpp>

#include <cmath>
#include <cstdint>
#include <deque>
#include <string>

namespace exchange {

// Rapid positioning in a straight line to endPt.
struct RapidMove {
    geom::PointNd<3> endPt;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/)
    {
        ar& boost::serialization::make_nvp("endPt", endPt);
    }
};

// Cutting move in a straight line to endPt.
struct LinearMove {
    geom::PointNd<3> endPt;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/)
    {
        ar& boost::serialization::make_nvp("endPt", endPt);
    }
};

// Circular cutting move to endPt, clockwise seen from +Z when Clockwise is 1.
// The centre follows from the chord and the radius (see arcCenter); Z changes
// linearly with the swept angle.
template <int Clockwise>
struct Arc {
    static constexpr bool clockwise = Clockwise != 0;

    geom::PointNd<3> endPt;
    double radius = 0.0;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/)
    {
        ar& boost::serialization::make_nvp("endPt", endPt);
        ar& boost::serialization::make_nvp("radius", radius);
    }
};

typedef Arc<1> ArcCW;
typedef Arc<0> ArcCCW;

// Feed rate of the cutting moves that follow.
struct FeedRate {
    double feedrate = 0.0;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/)
    {
        ar& boost::serialization::make_nvp("feedrate", feedrate);
    }
};

// An integer, unlike the feed rate: a double here changes the archived bytes.
struct SpindleSpeed {
    std::int32_t speed = 0;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/)
    {
        ar& boost::serialization::make_nvp("speed", speed);
    }
};

// An event tag ("<rapid>"), a value element ("<predrilledholecenterx>1.5<..."),
// drawing data ("$DRAW" + Base64) or any other text, carried unchanged. See
// CustomRecordText.h for reading them.
struct CustomRecord {
    std::string string;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/)
    {
        ar& boost::serialization::make_nvp("string", string);
    }
};

// Tool axis direction of the moves that follow.
struct ToolAxis {
    geom::VecNd<3> axis;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/)
    {
        ar& boost::serialization::make_nvp("axis", axis);
    }
};

// "which": 0 rapid, 1 linear, 2 clockwise arc, 3 counter-clockwise arc,
// 4 feed rate, 5 spindle speed, 6 custom text, 7 tool axis.
typedef boost::variant<RapidMove, LinearMove, Arc<1>, Arc<0>, FeedRate, SpindleSpeed, CustomRecord, ToolAxis>
    ToolpathRecord;

enum ToolpathRecordKind {
    kRapidMove = 0,
    kLinearMove = 1,
    kArcCW = 2,
    kArcCCW = 3,
    kFeedRate = 4,
    kSpindleSpeed = 5,
    kCustomRecord = 6,
    kToolAxis = 7,
};

// The end point of a move (rapid, linear, arc); false for other records.
inline bool recordEndPoint(ToolpathRecord const& record, geom::PointNd<3>* point)
{
    switch (record.which()) {
    case kRapidMove:
        *point = boost::get<RapidMove>(record).endPt;
        return true;
    case kLinearMove:
        *point = boost::get<LinearMove>(record).endPt;
        return true;
    case kArcCW:
        *point = boost::get<Arc<1>>(record).endPt;
        return true;
    case kArcCCW:
        *point = boost::get<Arc<0>>(record).endPt;
        return true;
    default:
        return false;
    }
}

struct ToolpathRecords {
    std::deque<ToolpathRecord> Records;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/)
    {
        ar& boost::serialization::make_nvp("Records", Records);
    }
};

// Centre of an arc from start to end in XY: on the perpendicular bisector of
// the chord, sqrt(max(r^2 - L^2/4, 0)) from its midpoint, left of the chord
// for a counter-clockwise arc and right of it for a clockwise one. So an arc
// never sweeps more than half a turn, and a radius shorter than half the
// chord puts the centre at the chord's midpoint (as does a zero chord).
inline geom::PointNd<2> arcCenter(geom::PointNd<3> const& start, geom::PointNd<3> const& end, double radius,
                                  bool clockwise)
{
    double dx = end[0] - start[0];
    double dy = end[1] - start[1];
    geom::PointNd<2> mid(0.5 * (start[0] + end[0]), 0.5 * (start[1] + end[1]));
    double chord2 = dx * dx + dy * dy;
    if (!(chord2 > 0.0))
        return mid;
    double h2 = radius * radius - 0.25 * chord2;
    if (!(h2 > 0.0))
        return mid;
    double scale = std::sqrt(h2 / chord2);  // distance h along the unit left normal
    if (clockwise)
        scale = -scale;
    return geom::PointNd<2>(mid[0] - dy * scale, mid[1] + dx * scale);
}

template <int Clockwise>
geom::PointNd<2> arcCenter(geom::PointNd<3> const& start, Arc<Clockwise> const& arc)
{
    return arcCenter(start, arc.endPt, arc.radius, Arc<Clockwise>::clockwise);
}

// The angle in radians an arc from start to end sweeps about its centre
// (arcCenter) in its sense: positive counter-clockwise, negative clockwise,
// the long way round when the end lies "behind" the start. False, *sweep
// untouched, when the angle comes out within 1e-8 of nothing before or after
// going round (start and end at the same angle: no arc).
inline bool arcSweepAngle(geom::PointNd<3> const& start, geom::PointNd<3> const& end, double radius, bool clockwise,
                          double* sweep)
{
    geom::PointNd<2> const centre = arcCenter(start, end, radius, clockwise);
    double const from = std::atan2(start[1] - centre[1], start[0] - centre[0]);
    double to = std::atan2(end[1] - centre[1], end[0] - centre[0]);
    if (std::fabs(to - from) <= 1e-8)
        return false;
    double const turn = 2 * 3.14159265358979323846;
    if (!clockwise && from > to)
        to += turn;
    if (clockwise && from < to)
        to -= turn;
    if (std::fabs(to - from) <= 1e-8)
        return false;
    *sweep = to - from;
    return true;
}

// The record variant in the library's variant form ("which", "value"), with
// one difference: a stored "which" outside 0..7 fails the load. The library's
// own reader refuses only values above the last kind; a negative one would
// silently leave the record unread and the archive misaligned.
namespace recordarchive {

template <class Archive, int I>
struct LoadAlternative {
    static void run(Archive& ar, int which, ToolpathRecord& record)
    {
        if (which == I) {
            typedef typename boost::mpl::at_c<ToolpathRecord::types, I>::type Alt;
            Alt value;
            ar >> boost::serialization::make_nvp("value", value);
            record = value;
            ar.reset_object_address(&boost::get<Alt>(record), &value);
            return;
        }
        LoadAlternative<Archive, I + 1>::run(ar, which, record);
    }
};

template <class Archive>
struct LoadAlternative<Archive, 8> {
    static void run(Archive&, int, ToolpathRecord&) {}
};

template <class Archive>
struct SaveVisitor : boost::static_visitor<void> {
    explicit SaveVisitor(Archive& ar) : m_ar(ar) {}
    template <class Alt>
    void operator()(Alt const& value) const
    {
        m_ar << boost::serialization::make_nvp("value", value);
    }
    Archive& m_ar;
};

template <class Archive>
void saveRecord(Archive& ar, ToolpathRecord const& record)
{
    int which = record.which();
    ar << boost::serialization::make_nvp("which", which);
    boost::apply_visitor(SaveVisitor<Archive>(ar), record);
}

template <class Archive>
void loadRecord(Archive& ar, ToolpathRecord& record)
{
    int which = 0;
    ar >> boost::serialization::make_nvp("which", which);
    if (which < 0 || which >= boost::mpl::size<ToolpathRecord::types>::value)
        boost::serialization::throw_exception(
            boost::archive::archive_exception(boost::archive::archive_exception::unsupported_version));
    LoadAlternative<Archive, 0>::run(ar, which, record);
}

template <class Archive>
void serializeRecord(Archive& ar, ToolpathRecord& record, boost::mpl::true_ /*saving*/)
{
    saveRecord(ar, record);
}
template <class Archive>
void serializeRecord(Archive& ar, ToolpathRecord& record, boost::mpl::false_ /*saving*/)
{
    loadRecord(ar, record);
}

}  // namespace recordarchive

// Found by argument-dependent lookup (the alternatives live here) and more
// specialised than the library's template for every variant.
template <class Archive>
void serialize(Archive& ar, ToolpathRecord& record, const unsigned int /*version*/)
{
    recordarchive::serializeRecord(ar, record, typename Archive::is_saving());
}

}  // namespace exchange
