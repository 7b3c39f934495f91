// Helpers shared by the curve test files.
#pragma once

#include "Common/Util/Assert.h"
#include "GeomImpl/CurveImpl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace curvetest {

// Takes the common base class, so points and vectors both fit. The result is not a plain bool, so
// that a failed EXPECT_TRUE prints both coordinate lists.
template <int N>
::testing::AssertionResult near(geom::CoordNd<N> const& actual, geom::CoordNd<N> const& expected, double tol = 1e-9)
{
    for (int i = 0; i < N; ++i) {
        // Written as a negated <= because comparisons with NaN are false: a NaN coordinate fails
        // here, whereas a test with > would let it pass.
        if (!(std::fabs(actual[i] - expected[i]) <= tol)) {
            std::string a, e;
            for (int j = 0; j < N; ++j) {
                a += (j ? ", " : "") + std::to_string(actual[j]);
                e += (j ? ", " : "") + std::to_string(expected[j]);
            }
            return ::testing::AssertionFailure() << "(" << a << ") is not (" << e << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Records what reaches the assertion handler while it is alive.
class RecordingHandler : public util::AssertionHandler {
public:
    struct Report {
        std::string text;
        bool fatal;
    };
    // Returns normally for fatal reports too; the exception that tests expect is not thrown here.
    void report(std::string const&, const char* text, unsigned, bool fatal) override
    {
        reports.push_back(Report{text, fatal});
    }
    std::vector<Report> reports;
};

// Installs a recorder for its lifetime. The destructor sets a null handler, not the previous one,
// so scopes have to follow one another and not nest.
class HandlerScope {
public:
    HandlerScope() : m_handler(new RecordingHandler) { util::setAssertionHandler(m_handler); }
    ~HandlerScope() { util::setAssertionHandler(nullptr); }
    std::vector<RecordingHandler::Report> const& reports() const { return m_handler->reports; }

private:
    boost::shared_ptr<RecordingHandler> m_handler;
};

// Returned as the base class so that tables can mix curve kinds. An end angle below the start
// gives a clockwise arc.
inline boost::shared_ptr<geom::ParametricCurve<2>> arc(double cx, double cy, double r, double a0, double a1)
{
    return boost::shared_ptr<geom::ParametricCurve<2>>(new geom::Arc2Impl(geom::PointNd<2>(cx, cy), r, a0, a1));
}

template <int N>
boost::shared_ptr<geom::ParametricCurve<N>> polyline(std::vector<geom::PointNd<N>> const& pts)
{
    return boost::shared_ptr<geom::ParametricCurve<N>>(new geom::PolylineImpl<N>(pts));
}

template <int N>
boost::shared_ptr<geom::ParametricCurve<N>> bspline(std::vector<geom::PointNd<N>> const& pts,
                                                   std::vector<double> const& knots)
{
    return boost::shared_ptr<geom::ParametricCurve<N>>(new geom::BSplineCurveImpl<N>(pts, knots));
}

// The matrix is given row by row, with the shift in the last column.
inline geom::Transform translation(double x, double y, double z)
{
    const double m[16] = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
    return geom::Transform(m);
}

}  // namespace curvetest
