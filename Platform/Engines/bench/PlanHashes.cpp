// plan-hashes: one line per job of a corpus of real drawings, with a hash of
// the moves it makes, for telling that a change to the planners left every
// path as it was (bench/plan-identity.sh keeps and compares the lines).
//   plan-hashes [THREADS] [DIR|FILE.dxf ...]
// Each drawing's closed loops are scaled to a size the case's tool fits a
// few times over and cut as a pocket (inner loops as islands); every other
// drawing also as open stock (a material loop inside its outline, the inner
// loops as bosses). Tools run from 3 to 16, stepovers from 8 to 40 % of the
// tool, smoothing from 0 to 0.45 of it, the three entries, both strategies,
// one and two planning threads, all drawn from a fixed table by the case's
// number. The benchmark's own pockets come first, at their own settings.
// THREADS: jobs run side by side (the hashes do not depend on it).
// PLAN_LIMIT: seconds a job may take (default 600) before it is cancelled
// and its line says so. PLAN_EVERY=n runs only every n-th job (names and settings as in the full
// run), for a quick look between steps; PLAN_ONLY=text only the jobs whose
// names hold it; PLAN_LIST set only names the jobs.
#include "Platform/Engines/PocketClearing.h"
#include "Platform/Engines/bench/BenchPockets.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

using namespace engine2d;
using namespace engine2d::bench;

namespace {

struct Case {
    std::string name;
    std::vector<BoundaryLoop> loops;
    util::Parameterized params;
    ClearingStrategy strategy = ClearingStrategy::EngagementControlled;
};

std::uint64_t fnv(std::uint64_t h, void const* data, std::size_t n)
{
    auto const* b = static_cast<unsigned char const*>(data);
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

std::uint64_t hashMoves(MoveList const& moves)
{
    std::uint64_t h = 1469598103934665603ull;
    for (Move const& m : moves) {
        int k = m.kind;
        h = fnv(h, &k, sizeof k);
        for (int i = 0; i < 3; ++i) {
            double v = m.end[i];
            h = fnv(h, &v, sizeof v);
        }
        h = fnv(h, &m.radius, sizeof m.radius);
        h = fnv(h, &m.value, sizeof m.value);
        h = fnv(h, m.text.data(), m.text.size());
    }
    return h;
}

double loopArea(BoundaryLoop const& l)
{
    double a = 0;
    for (std::size_t i = 0, n = l.points.size(); i < n; ++i) {
        P const& p = l.points[i];
        P const& q = l.points[(i + 1) % n];
        a += p[0] * q[1] - q[0] * p[1];
    }
    return 0.5 * a;
}

// The case's settings, from its number k.
void settings(std::size_t k, double* tool, double* stepoverShare, double* smoothShare, int* plunge, int* threads)
{
    static double const tools[] = {6, 3, 10, 16, 8, 4.5, 12};
    static double const stepovers[] = {0.15, 0.08, 0.25, 0.4, 0.1, 0.32, 0.2, 0.12, 0.3};
    static double const smooths[] = {0.1, 0, 0.45, 0.25, 0.05, 0.35, 0.2, 0.15};
    *tool = tools[k % 7];
    *stepoverShare = stepovers[k % 9];
    *smoothShare = smooths[k % 8];
    *plunge = static_cast<int>(k / 3 % 3);
    *threads = k % 5 == 4 ? 2 : 1;
}

// The drawing's closed loops as cases: a pocket, and open stock on every
// other drawing; a contour-parallel pocket on every third.
void drawingCases(std::string const& path, std::size_t* counter, std::vector<Case>* cases)
{
    std::vector<BoundaryLoop> all = dxfLoops(path, 0.01), loops;
    for (BoundaryLoop const& l : all)
        if (l.closed && l.points.size() >= 3 && std::fabs(loopArea(l)) > 0)
            loops.push_back(l);
    if (loops.empty())
        return;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (BoundaryLoop const& l : loops)
        for (P const& p : l.points) {
            x0 = std::min(x0, p[0]);
            y0 = std::min(y0, p[1]);
            x1 = std::max(x1, p[0]);
            y1 = std::max(y1, p[1]);
        }
    double size = std::max(x1 - x0, y1 - y0);
    if (!(size > 0))
        return;
    std::size_t outer = 0;
    for (std::size_t i = 1; i < loops.size(); ++i)
        if (std::fabs(loopArea(loops[i])) > std::fabs(loopArea(loops[outer])))
            outer = i;
    std::string base = boost::filesystem::path(path).parent_path().filename().string() + "/" +
                       boost::filesystem::path(path).filename().string();
    std::size_t d = (*counter)++;
    int const variants = d % 3 == 0 ? 3 : d % 2 == 0 ? 2 : 1;
    for (int v = 0; v < variants; ++v) {
        std::size_t k = d * 3 + v;
        double tool, so, smooth;
        int plunge, threads;
        settings(k, &tool, &so, &smooth, &plunge, &threads);
        // 12 to 30 tool diameters across: the tool fits, the job stays short.
        double scale = tool * (12 + 6 * (k % 4)) / size;
        auto place = [&](BoundaryLoop l) {
            for (P& p : l.points)
                p = P((p[0] - x0) * scale, (p[1] - y0) * scale);
            return l;
        };
        Case c;
        c.params = mmParams(tool, so * tool);
        c.params.setParam("Smoothing Radius", smooth * tool);
        c.params.setParam("XY Stock to Leave", 0.02 * tool);
        c.params.setParam("Plunge Type", plunge);
        if (plunge == 2)
            c.params.setParam("Drill Diameter", 1.3 * tool);
        c.params.setParam(util::paramNames::NumberOfConcurrentThreads, threads);
        char tag[96];
        std::snprintf(tag, sizeof tag, " t%g so%g sm%g p%d th%d", tool, so, smooth, plunge, threads);
        if (v == 1) {
            // Open stock: a material loop a tenth inside the outline's box,
            // the inner loops standing as bosses.
            double w = (x1 - x0) * scale, hgt = (y1 - y0) * scale;
            c.loops.push_back(rect(0.1 * w, 0.1 * hgt, 0.9 * w, 0.9 * hgt, kMaterialLoop));
            for (std::size_t i = 0; i < loops.size(); ++i)
                if (i != outer)
                    c.loops.push_back(place(loops[i]));
            c.name = base + " open" + tag;
        } else {
            for (BoundaryLoop const& l : loops)
                c.loops.push_back(place(l));
            c.name = base + (v == 2 ? " offsets" : " pocket") + tag;
            if (v == 2)
                c.strategy = ClearingStrategy::ContourParallel;
        }
        cases->push_back(c);
    }
}

// PLAN_LIMIT, else 600: seconds a job may run before it is cancelled.
double timeLimit()
{
    char const* v = std::getenv("PLAN_LIMIT");
    double s = v ? std::atof(v) : 0;
    return s > 0 ? s : 600;
}

std::string runCase(Case const& c)
{
    PocketParams p = readPocketParams(c.params);
    p.strategy = c.strategy;
    // A job past the limit is cancelled and says so: its line then reads
    // the same on both sides whatever it would have made.
    std::atomic<bool> cancel{false};
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    std::thread watch([&] {
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, std::chrono::duration<double>(timeLimit()), [&] { return finished; }))
            cancel = true;
    });
    JobControl control;
    control.cancel = &cancel;
    auto t0 = std::chrono::steady_clock::now();
    // The job's own thread's processor time: on a busy machine a steadier
    // figure than the clock (jobs on one planning thread do all their work
    // there).
    timespec c0{}, c1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
    PocketResult r = generatePocket2d(c.loops, p, control);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
    {
        std::lock_guard<std::mutex> lock(m);
        finished = true;
    }
    cv.notify_one();
    watch.join();
    double const cpu = double(c1.tv_sec - c0.tv_sec) + 1e-9 * double(c1.tv_nsec - c0.tv_nsec);
    char line[64];
    std::snprintf(line, sizeof line, " code=%d moves=%zu hash=%016" PRIx64, r.code, r.moves.size(),
                  hashMoves(r.moves));
    if (cancel)
        std::snprintf(line, sizeof line, " over the time limit");
    // Each line with its time on stderr as soon as it is done: a job that
    // runs long does not hide the others.
    std::fprintf(stderr, "%.2f s (thread %.2f s)  %s%s\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), cpu, c.name.c_str(),
                 line);
    return c.name + line;
}

}  // namespace

int main(int argc, char** argv)
{
    int jobs = 3;
    int first = 1;
    if (argc > 1 && std::strspn(argv[1], "0123456789") == std::strlen(argv[1])) {
        jobs = std::max(1, std::atoi(argv[1]));
        first = 2;
    }
    std::vector<Case> cases;
    for (Pocket const& pk : allPockets())
        for (int s = 0; s < 2; ++s) {
            Case c{pk.name + (s ? " offsets" : " pocket"), pk.loops, pk.params,
                   s ? ClearingStrategy::ContourParallel : ClearingStrategy::EngagementControlled};
            cases.push_back(c);
        }
    std::vector<std::string> files;
    for (int a = first; a < argc; ++a) {
        boost::filesystem::path p(argv[a]);
        if (boost::filesystem::is_directory(p)) {
            for (auto const& e : boost::filesystem::recursive_directory_iterator(p))
                if (e.path().extension() == ".dxf" || e.path().extension() == ".DXF")
                    files.push_back(e.path().string());
        } else {
            files.push_back(p.string());
        }
    }
    std::sort(files.begin(), files.end());
    std::size_t counter = 0;
    for (std::string const& f : files)
        drawingCases(f, &counter, &cases);
    if (char const* v = std::getenv("PLAN_EVERY")) {
        std::size_t every = std::max(1, std::atoi(v)), k = 0;
        cases.erase(std::remove_if(cases.begin(), cases.end(), [&](Case const&) { return k++ % every != 0; }),
                    cases.end());
    }
    if (char const* v = std::getenv("PLAN_ONLY"))
        cases.erase(std::remove_if(cases.begin(), cases.end(),
                                   [&](Case const& c) { return c.name.find(v) == std::string::npos; }),
                    cases.end());
    if (std::getenv("PLAN_LIST")) {
        for (Case const& c : cases)
            std::printf("%s\n", c.name.c_str());
        return 0;
    }
    std::vector<std::string> out(cases.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < jobs; ++t)
        pool.emplace_back([&] {
            for (std::size_t i; (i = next++) < cases.size();)
                out[i] = runCase(cases[i]);
        });
    for (std::thread& t : pool)
        t.join();
    for (std::string const& l : out)
        std::printf("%s\n", l.c_str());
    return 0;
}
