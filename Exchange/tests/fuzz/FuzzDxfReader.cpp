// Fuzz entry point: a DXF text through the checked reading into curves,
// block references expanded, each curve evaluated and tessellated as the
// jobs do. Errors of damaged files are expected; anything else is a fault.
#include "Exchange/DXFInput.h"
#include "Exchange/DXFReader3d.h"
#include "GeomImpl/Tessellate.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string const text(reinterpret_cast<const char*>(data), size);
    exchange::DXFReader3d::CurveList curves;
    exchange::DXFReader3d reader(&curves, true);
    try {
        exchange::readDXFText(text, "fuzz.dxf", reader);
        reader.finish();
    } catch (std::runtime_error const&) {
        return 0;
    }
    // A spline whose knots span nothing refuses evaluation with an error,
    // which the jobs report.
    for (auto const& curve : curves) {
        try {
            geom::PointNd<3> p;
            curve->evaluate(0.5, p, 0, nullptr);
            std::vector<geom::PointNd<3>> pts;
            geom::tessellate(*curve, 0.01, &pts);
        } catch (std::runtime_error const&) {
        }
    }
    return 0;
}
