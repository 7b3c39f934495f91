// The record line of the status bar's second pane: "Record #<n> " and the
// description of a motion record, from where it starts, with the feed and,
// when the removal rate is watched, the rate of the move.
#pragma once

#include "Exchange/ToolpathRecords.h"

#include <string>

namespace krverify {

// The description of a rapid, linear or arc record ("" for other kinds);
// mrr above 0 adds "  MRR ...".
std::string describeMotionRecord(exchange::ToolpathRecord const& record, geom::PointNd<3> const& start, double feed,
                                 double mrr);
// Into the second pane on white, queued: "Record #" recordNumber " " text.
void showRecordLine(int recordNumber, std::string const& description);

}  // namespace krverify
