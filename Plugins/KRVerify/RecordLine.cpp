/*
 * Turns one motion record and the point it starts from into a line of text, and puts such a line
 * in the status bar. The describing half only formats what it is given, so the caller must supply
 * the start point, the feed and the removal rate. Both arc directions share one template.
 */
#include "Plugins/KRVerify/RecordLine.h"

#include "Plugins/KRVerify/VerifyHost.h"

#include <cstdio>

namespace krverify {

namespace {

template <int Clockwise>
std::string describeArc(exchange::Arc<Clockwise> const& arc, geom::PointNd<3> const& s, double feed, double mrr)
{
    // Every snprintf here is given the buffer's size, so an oversized coordinate shortens the text
    // instead of overrunning the buffer.
    char buffer[1000];
    char const* sense = Clockwise ? "CW" : "CCW";
    geom::PointNd<3> const& e = arc.endPt;
    if (mrr > 0)
        std::snprintf(buffer, sizeof buffer,
                      "%s ARC from %.4lf %.4lf %.4lf to %.4lf %.4lf %.4lf RADIUS %.4lf  FEED %.2lf  MRR %.2lf", sense,
                      s[0], s[1], s[2], e[0], e[1], e[2], arc.radius, feed, mrr);
    else
        std::snprintf(buffer, sizeof buffer, "%s ARC from %.4lf %.4lf %.4lf to %.4lf %.4lf %.4lf RADIUS %.4lf  FEED %.2lf",
                      sense, s[0], s[1], s[2], e[0], e[1], e[2], arc.radius, feed);
    return buffer;
}

}  // namespace

// The case constants must agree with the order of the variant's alternatives: boost::get throws
// boost::bad_get when the type asked for is not the one held.
std::string describeMotionRecord(exchange::ToolpathRecord const& record, geom::PointNd<3> const& s, double feed,
                                 double mrr)
{
    char buffer[1000];
    switch (record.which()) {
    case exchange::kRapidMove: {
        geom::PointNd<3> const& e = boost::get<exchange::RapidMove>(record).endPt;
        // A rapid names only its end point; start, feed and removal rate are ignored for it.
        std::snprintf(buffer, sizeof buffer, "RAPID to %.4lf %.4lf %.4lf", e[0], e[1], e[2]);
        return buffer;
    }
    case exchange::kLinearMove: {
        geom::PointNd<3> const& e = boost::get<exchange::LinearMove>(record).endPt;
        if (mrr > 0)
            std::snprintf(buffer, sizeof buffer,
                          "LINEAR from %.4lf %.4lf %.4lf to %.4lf %.4lf %.4lf  FEED %.2lf  MRR %.2lf", s[0], s[1], s[2],
                          e[0], e[1], e[2], feed, mrr);
        else
            std::snprintf(buffer, sizeof buffer, "LINEAR from %.4lf %.4lf %.4lf to %.4lf %.4lf %.4lf  FEED %.2lf", s[0],
                          s[1], s[2], e[0], e[1], e[2], feed);
        return buffer;
    }
    case exchange::kArcCW:
        return describeArc(boost::get<exchange::ArcCW>(record), s, feed, mrr);
    case exchange::kArcCCW:
        return describeArc(boost::get<exchange::ArcCCW>(record), s, feed, mrr);
    default:
        return std::string();
    }
}

void showRecordLine(int recordNumber, std::string const& description)
{
    // Record 12 with "RAPID to 1.0000 2.0000 3.0000" reads "Record #12 RAPID to 1.0000 2.0000
    // 3.0000".
    showStatusText(verifyString(kStringRecord) + std::to_string(recordNumber) + " " + description, 1,
                   kStatusRecordColour);
}

}  // namespace krverify
