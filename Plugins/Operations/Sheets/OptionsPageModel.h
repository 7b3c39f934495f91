// The "Options" page of every operation sheet: feed adjustments for helix
// and ramp plunges, the minimum feed rate, the machine's rapid rates,
// contour ramping, linear output and the repositioning radius. Three
// switches have no flag of their own: a value of 0 is off, and switching on
// puts a default in.
#pragma once

#include "Plugins/Operations/Sheets/PageModel.h"

namespace sheets {

class OptionsPageModel : public OperationPageModel {
public:
    enum Control {
        AdjustHelix = 4078,
        RacetrackSwitch = 4087,
        AdjustRamp = 4079,
        RacetrackFeed = 4074,
        MinimumFeedSwitch = 4084,
        MinimumFeed = 4071,
        XYRapid = 4082,
        ZRapid = 4083,
        ContourRamping = 4081,
        SlotMillRatio = 4086,
        LinearSwitch = 4085,
        LinearizationTolerance = 4072,
        MaxSegmentLength = 4073,
        RepositioningRadius = 4075,
        RepositioningAngle = 4076,
        TessellationAngle = 4077,
        FreewayLinking = 4080,
        MinimumPocketRadius = 4070
    };

    // metric: the unit system the switches take their defaults for.
    OptionsPageModel(boost::shared_ptr<component::Project> project, component::ComponentId id, bool metric);

    std::string title() const override { return "Options"; }

    void onLeave(int id, PageState const& shown) override;
    void onClick(int id, PageState const& shown) override;

protected:
    void updateControls(PageState& state) override;

private:
    bool m_metric;
    // The switches' boxes toggle by themselves; the value decides.
    bool m_switch[3] = {false, false, false};
};

}  // namespace sheets
