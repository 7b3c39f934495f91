// The "Tool/Speeds/Feeds" page: tool, speeds and feeds, coolant and the
// holder used for collision checks. Leaving a value that others depend on
// lets the operation bring them in line at once.
#pragma once

#include "Plugins/Operations/Sheets/PageModel.h"

namespace sheets {

enum class ToolShape { SquareEnd, CornerRadius, BallEnd };

class ToolPageModel : public OperationPageModel {
public:
    enum Control {
        ToolNumber = 4008,
        LengthOffset = 4009,
        WorkOffset = 4010,
        Diameter = 4000,
        CornerRadiusField = 4001,
        Flutes = 4006,
        LengthOfCut = 4007,
        OverallLength = 4011,
        SpindleSpeed = 4005,
        Feedrate = 4002,
        HighFeedrate = 4003,
        RampFeedrate = 4004,
        HolderPath = 4012,
        HolderClearance = 4013,
        ShankClearance = 4014,
        Coolant = 4057,
        HolderCheck = 4058,
        ChipControl = 4019,
        HolderBrowse = 4093
    };

    ToolPageModel(boost::shared_ptr<component::Project> project, component::ComponentId id);

    std::string title() const override { return "Tool/Speeds/Feeds"; }

    // The picture for the diameter and corner radius.
    ToolShape toolShape() const;
    // The chip-control dialog's number for this page.
    static const int chipControlDialogId = 67082;

    void onActivate() override;
    bool onDeactivate(PageState const& shown) override;
    void onLeave(int id, PageState const& shown) override;
    void onSelect(int id, int index, PageState const& shown) override;
    // The holder profile chosen in the file dialog.
    void setHolderPath(PageState const& shown, std::string const& path);

    // Leaving the diameter: a diameter below 0.00001 is put back; the
    // values that follow the tool size scale by new / old.
    void diameterRule(PageState const& shown);
    void lengthOfCutRule(PageState const& shown);
    void overallLengthRule(PageState const& shown);

protected:
    void updateControls(PageState& state) override;
    std::string valueRefusal(int id, double value, PageState const& shown) const override;
};

ToolShape toolShapeFor(double diameter, double cornerRadius);

}  // namespace sheets
