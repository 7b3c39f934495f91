// The "Pre-Drill Control" page of the 2-axis and 3-axis sheets: the drill
// of the pre-drilled plunge and the operation's list of holes, which the
// user picks in the view, edits, marks as through holes, deletes and
// exports as text.
#pragma once

#include "GeomImpl/Point.h"
#include "Plugins/Operations/Sheets/PageModel.h"

#include <set>
#include <string>
#include <vector>

namespace util {
class Parameterized;
}

namespace sheets {

// The height of the drill's conical point: tan(90 - angle / 2) x D / 2
// ("Drill Angle" 90 when absent). bottom = z - tip; top = "Top Material Z".
double computeDrillTipDepth(util::Parameterized const& params, double z, double* top = nullptr,
                            double* bottom = nullptr);

// The proposed export name: "<name>_Pre-Drill_Data".
std::string appendPreDrillDataSuffix(std::string const& name);
// The proposed export path beside the project file (or the bare name).
std::string preDrillExportPath(std::string const& projectPath);

struct HoleRow {
    int index;  // the hole's place in the record
    bool through;
    std::string x, y, zTop, zBottom;
};

class PreDrilledHolesModel : public OperationPageModel {
public:
    enum Control {
        DrillDiameter = 4068,
        DrillAngle = 4069,
        DetectOptimal = 4071,
        HoleList = 6000,
        PickPoint = 4019,
        DeletePoints = 4073,
        ExportPoints = 4020,
        Range = 4072
    };

    PreDrilledHolesModel(boost::shared_ptr<component::Project> project, component::ComponentId id);

    std::string title() const override { return "Pre-Drill Control"; }

    // The list, one row per hole in record order. Gives an operation without
    // holes an empty record.
    std::vector<HoleRow> rows();
    // The enable rules; selectedRows is how many rows are selected.
    void updateEnables(PageState& state, int selectedRows, int rowCount) const;

    void onClick(int id, PageState const& shown) override;

    // A cell of column 1 (X) or 2 (Y) edited: false when the text is not a
    // number (the hole stays as it was).
    bool editCell(int index, int column, std::string const& text);
    void setThrough(int index, bool through);
    // Removes the holes of the given record indices, keeping the order.
    void deleteHoles(std::set<int> const& indices);
    // A point picked in the view (world coordinates) becomes a hole in the
    // operation's coordinate system; z is dropped.
    void addPickedHole(geom::PointNd<3> const& world);

    // The export file's text; one formula for the bottom with the list.
    std::string exportText();
    // False when the file cannot be written.
    bool writeExport(std::string const& path);
    // The copy command's text: each selected row's shown texts joined by
    // spaces, rows joined by CR LF; empty with no row selected.
    std::string clipboardText(std::vector<int> const& selectedRows);

protected:
    void updateControls(PageState& state) override;

private:
};

}  // namespace sheets
