// The 5-axis job on the parts of its tests (the impeller cut in rotary mode,
// the pocket with an undercut wall), at 1 and 8 threads: one row per part
// with the generation time, the records (and before collinear steps were
// merged), the positions dropped, the
// material the simulation kernel finds left of what was to go, and the
// largest axis change (per position and per mm of feed).
#include "Platform/Engines/tests/fivex/Parts5x.h"

#include <chrono>
#include <cstdio>

using namespace parts5x;

int main()
{
    std::printf("%-12s %8s %9s %9s %9s %8s %9s %9s %10s %12s\n", "part", "threads", "time s", "records", "unmerged",
                "dropped", "levels", "left %", "turn deg", "deg per mm");
    for (int which = 0; which < 2; ++which) {
        Part5x part = which == 0 ? impeller(6) : slopedWall();
        for (int threads : {1, 8}) {
            engine5x::Roughing5xInput in = jobInput(part, threads);
            auto t0 = std::chrono::steady_clock::now();
            engine5x::Roughing5xResult r = engine5x::generateRoughing5x(in, engine2d::JobControl());
            double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (r.code != 0) {
                std::printf("%-12s %8d failed %d: %s\n", part.name.c_str(), threads, r.code, r.message.c_str());
                continue;
            }
            // The material left is the same for either thread count: cut once.
            static SimReport rep;
            if (threads == 1)
                rep = simulate(part, r.records, 0.25, 0.1);
            std::printf("%-12s %8d %9.2f %9zu %9zu %8zu %9zu %9.2f %10.2f %12.3f\n", part.name.c_str(), threads,
                        secs, r.records.Records.size(), r.unmergedRecords, r.dropped, r.levels, 100 * rep.shareLeft, r.largestTurn,
                        rep.largestTurnPerLength);
        }
    }
    return 0;
}
