/*
 * Draws a measurement as one group of nodes in the project's model and replaces that group on
 * demand. Two points give steps along the active axes plus the direct line, each labelled; a
 * single point gives a table of its coordinates. Labels are offset in window space through the
 * MeasureView, so they fit only the view they were built for, and MeasureViewWatch reports when
 * its matrix has moved. showMeasureOverlay ties this together: remove the old group, build,
 * append, then signal the change.
 */
#include "Plugins/Core/MeasureOverlay.h"

#include "Client/Calculator.h"
#include "Component/Graphics/GNode.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Plugins/Core/MeasureReport.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>
#include <string>

namespace krxcore {

using geom::PointNd;

namespace {

// Lengths up to this count as zero, both for the whole distance and for each axis step.
const double tiny = 1e-8;
const int leaderFlags = graphics::OnTop | graphics::Annotation;
const int segmentFlags = graphics::OnTop | graphics::Annotation | graphics::Thick;

// Polylines take 0x00RRGGBB, table cells 0x00BBGGRR.
int swapRedBlue(int c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

boost::shared_ptr<graphics::GPolyline> polyline(PointNd<3> const& a, PointNd<3> const& b, int rgb, int flags)
{
    auto line = boost::make_shared<graphics::GPolyline>();
    line->m_points = {a, b};
    line->m_params.setParam("Color", rgb);
    line->setFlags(flags);
    return line;
}

// The marker is a small white box framed in black, centred on the point.
boost::shared_ptr<graphics::GTable> marker(PointNd<3> const& p)
{
    auto box = boost::make_shared<graphics::GTable>(p, 1, 1);
    box->load(0, 0, graphics::GTableCell{15, 0, 0xFFFFFF, 0, " "});
    box->setPositionType(graphics::PositionCentered);
    box->setFlags(segmentFlags);
    return box;
}

PointNd<3> mid(PointNd<3> const& a, PointNd<3> const& b)
{
    return PointNd<3>((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2);
}

double distance(PointNd<3> const& a, PointNd<3> const& b)
{
    double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Of two labels, the higher on screen goes above; on a tie the first below.
void abovePair(std::vector<int>& flags, std::vector<PointNd<3>> const& w, std::size_t i, std::size_t j)
{
    bool iHigher = w[i][1] > w[j][1];
    bool jHigher = w[j][1] > w[i][1];
    // Bit 4 puts a label above and 8 below, and the pair always gets one of each: heights 20 and
    // 10 give 4 and 8, while 10 and 20, or equal heights, give 8 and 4.
    flags[i] |= iHigher ? 4 : 8;
    flags[j] |= jHigher || !iHigher ? 4 : 8;
}

}  // namespace

// Spreads up to four labels around their midpoints: the two leftmost go left (2), the others right
// (1), and within each side one goes above and one below. For midpoints (30, 5), (10, 40), (20,
// 15) the order by x is 1, 2, 0 and the result is {9, 6, 10}.
std::vector<int> measureLabelFlags(std::vector<PointNd<3>> const& w)
{
    std::vector<std::size_t> order(w.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable, so that labels with equal x keep the caller's order. A measurement along one axis
    // relies on it: the step and the direct line share a midpoint and get 10 and 6, on opposite
    // sides.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return w[a][0] < w[b][0]; });
    std::vector<int> flags(w.size(), 0);
    for (std::size_t k = 0; k < order.size(); ++k)
        flags[order[k]] = k < 2 ? 2 : 1;
    if (order.size() == 1)
        flags[order[0]] |= 8;
    if (order.size() >= 2)
        abovePair(flags, w, order[0], order[1]);
    if (order.size() == 3)
        flags[order[2]] |= 8;
    if (order.size() == 4)
        abovePair(flags, w, order[2], order[3]);
    return flags;
}

void buildMeasureOverlay(component::Project const& project, MeasureState const& state, MeasureView const& view,
                         graphics::GNodeVec& group)
{
    auto& out = group.m_children;
    MeasureItem const& first = state.first();
    MeasureItem const& second = state.second();
    if (first.kind != 0 && second.kind != 0) {
        double d = distance(first.point, second.point);
        // Coinciding points get no lines or tables, only the markers at the end.
        if (d > tiny) {
            // The steps follow the active coordinate system, going a, bx, bxy, b. With a at (0, 0,
            // 0) and b at (3, 4, 0) there, dX is 3, dY is 4, dZ is dropped as zero and dist is 5.
            PointNd<3> a = toActiveCS(project, first.point), b = toActiveCS(project, second.point);
            PointNd<3> bx(b[0], a[1], a[2]), bxy(b[0], b[1], a[2]);
            struct Segment {
                PointNd<3> from, to;
                double value;
                char const* label;
                int colour;  // 0x00BBGGRR
            };
            Segment all[4] = {{a, bx, std::fabs(a[0] - b[0]), "dX:", 0x0000FF},
                              {bx, bxy, std::fabs(a[1] - b[1]), "dY:", 0x00FF00},
                              {bxy, b, std::fabs(a[2] - b[2]), "dZ:", 0xFF0000},
                              {a, b, d, "dist:", 0x000000}};
            std::vector<Segment> shown;
            std::vector<PointNd<3>> windowMids;
            for (auto& s : all) {
                if (s.value <= tiny)
                    continue;
                // Back to project coordinates, in which the nodes are drawn and the view converts.
                s.from = fromActiveCS(project, s.from);
                s.to = fromActiveCS(project, s.to);
                shown.push_back(s);
                // Filled together with shown, so one index serves shown, windowMids, flags and
                // anchors alike.
                windowMids.push_back(view.toWindow(mid(s.from, s.to)));
            }
            std::vector<int> flags = measureLabelFlags(windowMids);
            std::vector<PointNd<3>> anchors;
            for (std::size_t i = 0; i < shown.size(); ++i) {
                PointNd<3> w = windowMids[i];
                // The offset side comes from the same bits that later become the table's position
                // type, so the two must stay in agreement.
                w[0] += (flags[i] & 1) ? measureLabelOffset : -measureLabelOffset;
                w[1] += (flags[i] & 4) ? measureLabelOffset : -measureLabelOffset;
                // At the midpoint's own depth: a label on the near plane is
                // clipped away and never drawn.
                anchors.push_back(view.fromWindow(w));
                // The table takes the colour as stored while the line needs it swapped: 0x0000FF
                // for dX becomes 0xFF0000.
                int rgb = swapRedBlue(shown[i].colour);
                out.push_back(polyline(mid(shown[i].from, shown[i].to), anchors[i], rgb, leaderFlags));
                out.push_back(polyline(shown[i].from, shown[i].to, rgb, segmentFlags));
            }
            for (auto const& s : shown)
                out.push_back(marker(mid(s.from, s.to)));
            for (std::size_t i = 0; i < shown.size(); ++i) {
                auto table = boost::make_shared<graphics::GTable>(anchors[i], 2, 1);
                table->load(0, 0, graphics::GTableCell{15, 0xFFFFFF, shown[i].colour, 0, shown[i].label});
                table->load(1, 0, graphics::GTableCell{14, 0, 0xFFFFFF, 0, mfcutil::formatNumber(shown[i].value)});
                table->setPositionType(flags[i]);
                table->setFlags(leaderFlags);
                out.push_back(table);
            }
        }
    } else if (first.kind != 0) {
        PointNd<3> w = view.toWindow(first.point);
        // Window y grows upwards, so a point in the upper half gets its table below it, towards
        // the middle: at height 600, y 450 goes below and y 100 above.
        bool below = w[1] > double(view.viewportHeight / 2);
        PointNd<3> anchorWindow(w[0] + measureLabelOffset, below ? w[1] - measureLabelOffset : w[1] + measureLabelOffset,
                                w[2]);
        PointNd<3> anchor = view.fromWindow(anchorWindow);
        out.push_back(polyline(first.point, anchor, 0, leaderFlags));
        auto table = boost::make_shared<graphics::GTable>(anchor, 2, 3);
        // The figures shown are in the active coordinate system, though the table itself is
        // anchored in project coordinates.
        PointNd<3> local = toActiveCS(project, first.point);
        char const* names[3] = {"X", "Y", "Z"};
        int nameBorders[3] = {7, 3, 11}, valueBorders[3] = {14, 10, 10};
        for (int r = 0; r < 3; ++r) {
            table->load(0, r, graphics::GTableCell{nameBorders[r], 0, 0xA0A0A0, 0, names[r]});
            table->load(1, r, graphics::GTableCell{valueBorders[r], 0, 0xFFFFFF, 0, mfcutil::formatNumber(local[r])});
        }
        // 11 contains the below bit 8 and 7 the above bit 4, matching the side chosen for the
        // anchor.
        table->setPositionType(below ? 11 : 7);
        table->setFlags(leaderFlags);
        out.push_back(table);
    }
    if (second.kind != 0)
        out.push_back(marker(second.point));
    if (first.kind != 0)
        out.push_back(marker(first.point));
}

// The first call only takes the snapshot and returns false, there being nothing to compare with.
bool MeasureViewWatch::viewChanged(double const (&matrix)[16])
{
    bool changed = false;
    for (int i = 0; i < 16 && m_hasSnapshot && !changed; ++i)
        changed = std::fabs(matrix[i] - m_matrix[i]) > 1e-5;
    bool wasTaken = m_hasSnapshot;
    // The snapshot is replaced only on a reported change, so slow drift adds up: steps of 0.000004
    // in one element are reported on the third.
    if (changed || !wasTaken)
        std::copy(matrix, matrix + 16, m_matrix);
    m_hasSnapshot = true;
    return changed;
}

namespace {

// Null when the project component is missing or its model node is not a GNodeVec.
boost::shared_ptr<graphics::GNodeVec> projectModelNode(component::Project const& project)
{
    auto pc = project.getComponent(project.getProjectComponentId());
    return pc ? boost::dynamic_pointer_cast<graphics::GNodeVec>(pc->getModelGNode())
              : boost::shared_ptr<graphics::GNodeVec>();
}

}  // namespace

// Sends no modification signal; a caller that only removes the overlay must see to the redraw.
void removeMeasureOverlay(component::Project const& project, boost::shared_ptr<graphics::GNodeVec>* overlay)
{
    if (!*overlay)
        return;
    if (auto model = projectModelNode(project)) {
        auto& children = model->m_children;
        // Searches from the end, where showMeasureOverlay appends the group.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (*it == *overlay) {
                // A reverse iterator's base() points one element further on, so next comes first:
                // for the last of three, it.base() is the end while next(it).base() is index 2.
                // The loop must stop here, since erase invalidates its iterators.
                children.erase(std::next(it).base());
                break;
            }
        }
    }
    // Reset even if the group was not found in the model, so the caller never keeps a stale one.
    overlay->reset();
}

bool showMeasureOverlay(boost::shared_ptr<component::Project> const& project, MeasureState const& state,
                        MeasureView const& view, boost::shared_ptr<graphics::GNodeVec>* overlay)
{
    // Removal comes before the check for a model, so a false return leaves the caller's overlay
    // empty.
    removeMeasureOverlay(*project, overlay);
    auto model = projectModelNode(*project);
    if (!model)
        return false;
    auto group = boost::make_shared<graphics::GNodeVec>();
    group->setFlags(graphics::Annotation | graphics::Thick);
    buildMeasureOverlay(*project, state, view, *group);
    model->m_children.push_back(group);
    *overlay = group;
    component::ProjectModificationData data;
    data.project = project;
    data.modifiedIds.push_back(project->getProjectComponentId());
    // Sent last, when the group is in the model and in the caller's pointer, so observers already
    // see the new state.
    project->getProjectModificationSignal()(data);
    return true;
}

}  // namespace krxcore
