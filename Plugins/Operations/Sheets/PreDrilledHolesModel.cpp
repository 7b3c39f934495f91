/*
 * Edits an operation's list of pre-drilled holes and turns it into table rows, clipboard text and
 * an export file. The methods that touch the holes fetch the operation anew and do nothing, or
 * return an empty result, once it is gone. A hole is addressed by its position in the record, so
 * indices taken before a deletion no longer fit afterwards. Table and export share the same depth
 * arithmetic, while the clipboard text is built from the table rows.
 */
#include "Plugins/Operations/Sheets/PreDrilledHolesModel.h"

#include "Common/Util/ParamNumbers.h"
#include "Component/AxesComponent.h"
#include "Component/Project.h"
#include "Exchange/CorvaneDrillHoles.h"
#include "Plugins/Operations/CorvaneOperation.h"

#include <boost/make_shared.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace sheets {

namespace {

const char* const calculated = "<calculated>";

std::string fixed(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}

// The bottom of a hole of known depth: a through hole has no drill point
// left in the part, so only a blind hole loses the tip.
double holeBottom(double top, double tip, exchange::CorvaneDrillHole const& hole)
{
    // With top 5, usable depth 10 and tip 3, a blind hole ends at -8 and a through hole at -5.
    return top - hole.usableDepth - (hole.through ? 0.0 : tip);
}

}  // namespace

double computeDrillTipDepth(util::Parameterized const& params, double z, double* top, double* bottom)
{
    double const diameter = params.getParam<double>("Drill Diameter");
    double const angle = util::readNumberParam(params, "Drill Angle", 90.0);
    // The angle is the full angle of the point, hence the half. Diameter 10 at 90 degrees gives
    // tan(45) x 5 = 5; at 180 degrees the drill is flat and the tip is 0.
    double const tip = std::tan((90.0 - angle / 2.0) * M_PI / 180.0) * (diameter / 2.0);
    if (bottom)
        *bottom = z - tip;
    if (top)
        *top = params.getParam<double>("Top Material Z");
    return tip;
}

std::string appendPreDrillDataSuffix(std::string const& name)
{
    return name + "_Pre-Drill_Data";
}

std::string preDrillExportPath(std::string const& projectPath)
{
    std::filesystem::path const project(projectPath);
    // Only the last extension is dropped: "jobs/part.v2.prj" becomes
    // "jobs/part.v2_Pre-Drill_Data.txt".
    std::filesystem::path name = appendPreDrillDataSuffix(project.stem().string()) + ".txt";
    return (project.parent_path() / name).string();
}

PreDrilledHolesModel::PreDrilledHolesModel(boost::shared_ptr<component::Project> project, component::ComponentId id)
    : OperationPageModel(std::move(project), id)
{
    addParamField({DrillDiameter, FieldKind::Real, "Drill Diameter:"}, "Drill Diameter");
    addParamField({DrillAngle, FieldKind::Real, "Drill Tip Angle:"}, "Drill Angle");
    addMemberField({DetectOptimal, FieldKind::Check, "Detect Optimal Pre-Drill Points (Recommended)"},
                   [](CorvaneOperation const& op) {
                       int value = 0;
                       op.getParams().getParam("Detect Optimal Pre-Drill Points", &value);
                       return value;
                   },
                   [](CorvaneOperation& op, int value) {
                       op.getParamsForWrite().setParam("Detect Optimal Pre-Drill Points", value);
                   });
    addParamField({Range, FieldKind::Real, "Range:", {}, 0, "", "% of Tool Diameter"}, "Drill Point Range");
}

std::vector<HoleRow> PreDrilledHolesModel::rows()
{
    std::vector<HoleRow> out;
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    if (!op)
        return out;
    // Write access although the rows are only read: it supplies a record where there was none, and
    // the loop below dereferences it unchecked.
    boost::shared_ptr<exchange::CorvaneDrillHoles>& holes = op->getPreDrilledHolesForWrite();
    double top = 0;
    // Only the tip and the top are wanted, so the z passed here has no effect.
    double const tip = computeDrillTipDepth(op->getParams(), 0.0, &top);
    int index = 0;
    for (exchange::CorvaneDrillHole const& hole : holes->Holes) {
        HoleRow row{index++, hole.through, fixed(hole.center[0]), fixed(hole.center[1]), calculated, calculated};
        // A depth of zero, as a freshly picked hole has, means not known yet, and both heights
        // stay "<calculated>".
        if (hole.usableDepth > 0) {
            row.zTop = fixed(top);
            row.zBottom = fixed(holeBottom(top, tip, hole));
        }
        out.push_back(row);
    }
    return out;
}

// Reads the stored parameters, not the check states in the page, so a changed control must be
// taken into the operation before this is called.
void PreDrilledHolesModel::updateEnables(PageState& state, int selectedRows, int rowCount) const
{
    bool const preDrilled = number("Plunge Type") == 2;
    bool const detect = number("Detect Optimal Pre-Drill Points") != 0;
    for (int id : {DrillDiameter, DrillAngle, DetectOptimal})
        state[id].enabled = preDrilled;
    // The engine places the holes itself when it detects them.
    for (int id : {Range, HoleList, PickPoint})
        state[id].enabled = preDrilled && !detect;
    state[DeletePoints].enabled = preDrilled && !detect && selectedRows > 0;
    state[ExportPoints].enabled = preDrilled && rowCount > 0;
}

void PreDrilledHolesModel::updateControls(PageState& state)
{
    state[PickPoint].text = "Select pre-drilled point";
    state[DeletePoints].text = "Delete pre-drilled point";
    state[ExportPoints].text = "Export pre-drilled points";
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    // Uses the read accessor and tests for null, so that merely showing the page does not create a
    // record.
    int const count = op && op->getPreDrilledHoles() ? int(op->getPreDrilledHoles()->Holes.size()) : 0;
    // The selection is not known here, so deleting starts disabled until updateEnables is called
    // with the real number of selected rows.
    updateEnables(state, 0, count);
}

void PreDrilledHolesModel::onClick(int id, PageState const& shown)
{
    // Taken at once because the enable rules look at the stored value.
    if (id == DetectOptimal)
        synchronize(shown);
}

bool PreDrilledHolesModel::editCell(int index, int column, std::string const& text)
{
    double value = 0;
    if ((column != 1 && column != 2) || !parseReal(text, &value))
        return false;
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    if (!op || !op->getPreDrilledHoles() || index < 0 || index >= int(op->getPreDrilledHoles()->Holes.size()))
        return false;
    // Column 1 is center[0] and column 2 is center[1]. Write access is requested only after every
    // check has passed.
    op->getPreDrilledHolesForWrite()->Holes[index].center[column - 1] = value;
    return true;
}

void PreDrilledHolesModel::setThrough(int index, bool through)
{
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    if (!op || !op->getPreDrilledHoles() || index < 0 || index >= int(op->getPreDrilledHoles()->Holes.size()))
        return;
    // An unchanged flag asks for no write access.
    if (op->getPreDrilledHoles()->Holes[index].through != through)
        op->getPreDrilledHolesForWrite()->Holes[index].through = through;
}

// All indices refer to the record as it was before the call. The survivors are copied in order
// instead of erasing in place, which would shift the later indices: removing {1, 3} from A B C D
// leaves A C. Indices outside the record match nothing.
void PreDrilledHolesModel::deleteHoles(std::set<int> const& indices)
{
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    if (!op || indices.empty())
        return;
    boost::shared_ptr<exchange::CorvaneDrillHoles>& holes = op->getPreDrilledHolesForWrite();
    std::deque<exchange::CorvaneDrillHole> kept;
    for (std::size_t i = 0; i < holes->Holes.size(); ++i)
        if (!indices.count(int(i)))
            kept.push_back(holes->Holes[i]);
    holes->Holes.swap(kept);
}

void PreDrilledHolesModel::addPickedHole(geom::PointNd<3> const& world)
{
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    if (!op)
        return;
    // The world point is kept as it is when the operation has no axes, the identifier does not
    // lead to an axes component, or the transform cannot be inverted.
    geom::PointNd<3> local = world;
    if (op->getAxesId() != -1) {
        if (auto axes = boost::dynamic_pointer_cast<component::AxesComponent>(getProject()->getComponent(op->getAxesId()))) {
            // The axes' transform leads from local to world, so its inverse is needed. With
            // unrotated axes at (100, 50, 0), the world point (110, 55, 3) is stored as (10, 5).
            geom::Transform inverse = axes->getTransform();
            if (inverse.invert())
                local = inverse.transformPoint(world);
        }
    }
    exchange::CorvaneDrillHole hole;
    hole.center[0] = local[0];
    hole.center[1] = local[1];
    hole.usableDepth = 0.0;
    hole.through = false;
    op->getPreDrilledHolesForWrite()->Holes.push_back(hole);
}

std::string PreDrilledHolesModel::exportText()
{
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    if (!op)
        return {};
    boost::shared_ptr<exchange::CorvaneDrillHoles>& holes = op->getPreDrilledHolesForWrite();
    double top = 0;
    double const tip = computeDrillTipDepth(op->getParams(), 0.0, &top);
    std::string text = "X\t\tY\t\tZ Top\t\tZ Bottom\n";
    for (exchange::CorvaneDrillHole const& hole : holes->Holes) {
        text += fixed(hole.center[0]) + "\t" + fixed(hole.center[1]) + "\t";
        // Must stay the exact opposite of the depth test in rows(), or the file and the table
        // would disagree.
        if (hole.usableDepth <= 0)
            text += std::string(calculated) + "\t" + calculated + "\n";
        else
            text += fixed(top) + "\t" + fixed(holeBottom(top, tip, hole)) + "\n";
    }
    return text;
}

bool PreDrilledHolesModel::writeExport(std::string const& path)
{
    std::string const text = exportText();
    std::ofstream out(path, std::ios::trunc);
    if (!out)
        return false;
    out << text;
    // Forces buffered text out, so that a failed write, such as on a full disk, shows in the
    // stream state returned below.
    out.flush();
    return bool(out);
}

std::string PreDrilledHolesModel::clipboardText(std::vector<int> const& selectedRows)
{
    std::vector<HoleRow> const all = rows();
    std::string text;
    for (int r : selectedRows) {
        // Row numbers that no longer exist are skipped; the others are copied in the order given.
        if (r < 0 || r >= int(all.size()))
            continue;
        std::string line;
        for (std::string const* cell : {&all[r].x, &all[r].y, &all[r].zTop, &all[r].zBottom})
            if (!cell->empty())
                line += (line.empty() ? "" : " ") + *cell;
        // The separator goes before every row but the first, so the text does not end in a line
        // break.
        text += (text.empty() ? "" : "\r\n") + line;
    }
    return text;
}

}  // namespace sheets
