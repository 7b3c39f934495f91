// The helical entries of a finished 2-axis or 3-axis job, returned beside its
// pre-drilled holes: where each helix went down and, when it did not use a
// pre-drilled point, the engine result code that says why.
#pragma once

#include <cstdint>
#include <deque>

namespace exchange {

struct CorvaneHelix {
    double x = 0.0;
    double y = 0.0;
    // 0: nothing to report; otherwise an engine result code (see
    // EngineResultMessages.h) giving the reason no pre-drilled point was used.
    std::int32_t reason = 0;
};

struct CorvaneHelixes {
    std::deque<CorvaneHelix> Helixes;
};

}  // namespace exchange
