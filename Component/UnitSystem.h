// Whether the options' unit system is metric, as the model sees it. The
// settings store installs its answer; until then (and in tests) the model is
// told directly. Inch when nobody said otherwise.
#pragma once

#include <boost/function.hpp>

namespace component {

bool isMetricUnits();
// An empty query restores the fixed answer of setMetricUnits.
void setMetricUnitsQuery(boost::function<bool()> const& query);
void setMetricUnits(bool metric);

}  // namespace component
