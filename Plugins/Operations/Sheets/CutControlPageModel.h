// The "Cut Control" page of the 2-axis, 3-axis and 5-axis sheets: heights,
// depth and width of cut, plunge, direction and zigzag, stock to leave,
// sorting, side milling with the slot and plunge overrides, and the
// part/stock setting with the previous operation of a rest operation. The
// 5-axis page adds the surface clearances and, in rotary mode, the blade
// counts.
#pragma once

#include "Plugins/Operations/Sheets/PageModel.h"
#include "Plugins/Operations/Sheets/SheetKind.h"

#include <vector>

namespace sheets {

class CutControlPageModel : public OperationPageModel {
public:
    enum Control {
        RapidPlane = 4009,
        PlungeClearance = 4032,
        TopOfMaterial = 4034,
        BottomOfMaterial = 4020,
        DepthOfCut = 4010,
        FloorClearance = 4018,
        PlungeType = 4041,
        PlungeAngle = 4012,
        Direction = 4057,
        Zigzag = 4090,
        ZagFeedRate = 4089,
        CutWidth = 4008,
        XYStock = 4013,
        ZStock = 4046,
        SmoothingRadius = 4015,
        CutTolerance = 4014,
        Sorting = 4054,
        SideMillOnly = 4037,
        OverrideSideMill = 4024,
        SideMillCutWidth = 4016,
        OverrideSlotDepth = 4025,
        SlotDepth = 4026,
        OverrideSlotFeed = 4027,
        SlotFeed = 4028,
        OverridePlunge = 4039,
        PlungeSpindleSpeed = 4038,
        Dwell = 4040,
        // 2x and 3x
        StockSetting = 4030,
        SelectPrevious = 4036,
        // 3x
        OverrideFinalStep = 4029,
        FinalStepHeight = 4011,
        HitFlats = 4044,
        // 3x and 5x
        StockClearance = 4033,
        CheckClearance = 4021,
        // 5x
        WallConstraint = 4045,
        RotaryMode = 4047,
        TotalBlades = 4087,
        BladesToCut = 4088
    };

    // rotary: the 5-axis layout for operations in rotary mode.
    CutControlPageModel(boost::shared_ptr<component::Project> project, component::ComponentId id, SheetKind kind,
                        bool rotary = false);

    std::string title() const override { return "Cut Control"; }
    SheetKind kind() const { return m_kind; }
    bool isRotary() const { return m_rotary; }

    void onActivate() override;
    bool onDeactivate(PageState const& shown) override;
    void onLeave(int id, PageState const& shown) override;
    void onClick(int id, PageState const& shown) override;
    void onSelect(int id, int index, PageState const& shown) override;
    void onSpin(int id, int delta, PageState const& shown) override;

    // The previous-operation pick: which components it accepts (another
    // operation of the same kind, never the edited one), and what a
    // finished pick does with the selected identifiers (none: nothing).
    bool acceptsPreviousOperation(component::ComponentId id) const;
    void applyPreviousOperationPick(std::vector<component::ComponentId> const& selected);

protected:
    bool exchanges(int id) const override;
    void updateControls(PageState& state) override;
    std::string valueRefusal(int id, double value, PageState const& shown) const override;

private:
    int member(int id) const;
    SheetKind m_kind;
    bool m_rotary;
    bool m_zigzagChecked = false;
};

}  // namespace sheets
