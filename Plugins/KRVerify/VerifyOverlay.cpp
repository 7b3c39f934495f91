/*
 * Computes what the toolpath overlay needs without touching GL: the window of records behind the
 * cursor, the move colours and a matrix inverse. The functions keep no state and don't call one
 * another; drawToolpathOverlay combines their results for each picture.
 */
#include "Plugins/KRVerify/VerifyOverlay.h"

#include "Common/Util/OptionKeys.h"
#include "Common/Util/ParamNumbers.h"

#include <cmath>

namespace krverify {

// With 1000 records, cursor 250 gives records 50 to 249 and cursor 120 gives 0 to 119. Null
// records count as an empty list.
OverlayRange overlayRange(exchange::ToolpathRecords const* records, int cursor)
{
    OverlayRange r;
    int const count = records ? int(records->Records.size()) : 0;
    r.first = cursor - kOverlayRecords > 0 ? cursor - kOverlayRecords : 0;
    r.end = cursor < count ? cursor : count;
    // Keeps the range empty rather than reversed. Cursor 1300 with 1000 records gives first 1100
    // and end 1000, so end is raised to 1100; a negative cursor ends as 0 to 0.
    if (r.end < r.first)
        r.end = r.first;
    // Walks back until a record yields an end point, skipping indexes past the list. The point
    // goes into a local first, so start keeps its -1e30 marker unless the search succeeds.
    for (int i = r.first; i >= 0; --i) {
        if (i >= count)
            continue;
        geom::PointNd<3> end;
        if (exchange::recordEndPoint(records->Records[std::size_t(i)], &end)) {
            r.start = end;
            break;
        }
    }
    return r;
}

OverlayColours overlayColours(util::Parameterized const& options)
{
    namespace keys = util::optionKeys;
    // Red sits in the lowest byte. 0x32F9 splits into 249, 50 and 0, about (0.98, 0.20, 0); 0xBF00
    // gives (0, 0.75, 0).
    auto rgb = [](unsigned c, double* out) {
        for (int k = 0; k < 3; ++k)
            out[k] = double((c >> (8 * k)) & 0xFF) / 255.0;
    };
    OverlayColours c;
    rgb(unsigned(util::readNumberParam(options, keys::ToolpathRapidColor, 0x32F9)), c.rapid);
    rgb(unsigned(util::readNumberParam(options, keys::ToolpathFeedColor, 0xBF00)), c.feed);
    // Only red is overwritten to mark a hidden kind; green and blue keep their values, so test red
    // before using the colour.
    if (util::readNumberParam(options, keys::ShowRapidMoves, 1) == 0)
        c.rapid[0] = -1;
    if (util::readNumberParam(options, keys::ShowFeedMoves, 1) == 0)
        c.feed[0] = -1;
    return c;
}

// The result is built in a local array, so b may be the same array as a. Row or column storage
// makes no difference, because the inverse of a transposed matrix is the transposed inverse.
bool invertMatrix4(double const a[16], double b[16])
{
    // The adjugate: every cofactor, transposed; the determinant by the
    // first row.
    double inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Elements 0, 4, 8 and 12 of the adjugate are the cofactors of a[0] to a[3], so the
    // determinant costs only four more products.
    double const det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // The limit is absolute, not relative to the matrix's size: a uniform scaling by 0.00005 has
    // determinant 1.25e-13 and is treated as singular.
    if (std::fabs(det) < 1e-12)
        return false;
    for (int i = 0; i < 16; ++i)
        b[i] = inv[i] / det;
    return true;
}

}  // namespace krverify
