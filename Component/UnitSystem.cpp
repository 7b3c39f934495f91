/*
 * Tells whether units are metric: an installed query decides, otherwise a stored flag that starts
 * as false.
 */
#include "Component/UnitSystem.h"

namespace component {

namespace {
boost::function<bool()> g_query;
bool g_metric = false;
}  // namespace

bool isMetricUnits() { return g_query ? g_query() : g_metric; }

void setMetricUnitsQuery(boost::function<bool()> const& query) { g_query = query; }

void setMetricUnits(bool metric)
{
    // An installed query would otherwise go on hiding the flag.
    g_query.clear();
    g_metric = metric;
}

}  // namespace component
