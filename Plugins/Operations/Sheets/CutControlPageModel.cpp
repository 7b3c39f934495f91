/*
 * Ties the cut parameters of one operation to the fields of a sheet page. The constructor declares
 * each field with a named parameter, a getter and setter pair, or no binding; the base class moves
 * the bound ones between operation and page state, and updateControls then fills in the unbound
 * ones and sets what is enabled, shown or relabelled. Events from the sheet write back to the
 * operation, either one field at a time or through synchronize, which takes the whole page and
 * then calls the operation's synchronizeParameters. The operation is looked up afresh for each
 * event, so without one the handlers change nothing.
 */
#include "Plugins/Operations/Sheets/CutControlPageModel.h"

#include "Component/Project.h"
#include "Plugins/Operations/Corvane2xOperation.h"
#include "Plugins/Operations/Corvane3xOperation.h"

#include <algorithm>

namespace sheets {

namespace {

// An int member of the operation as a field value; the setter snapshots.
template <class Member>
void addFlag(std::function<void(FieldSpec, std::function<int(CorvaneOperation const&)>,
                                std::function<void(CorvaneOperation&, int)>)> const& add,
             FieldSpec spec, Member member)
{
    // The member pointer is captured by value, so the accessor stays usable after this call
    // returns.
    add(std::move(spec), [member](CorvaneOperation const& op) { return int(op.*member); },
        [member](CorvaneOperation& op, int value) {
            // Has to come before the assignment, or the snapshot would already hold the new value.
            op.preTouch();
            op.*member = value;
        });
}

}  // namespace

// The rotary argument counts only for a 5-axis page; for the other kinds m_rotary stays false
// whatever is passed. The order of the declarations below is also the order in which fields are
// shown, taken and checked, so the first refusal reported is that of the earliest declared field.
CutControlPageModel::CutControlPageModel(boost::shared_ptr<component::Project> project, component::ComponentId id,
                                         SheetKind kind, bool rotary)
    : OperationPageModel(std::move(project), id), m_kind(kind), m_rotary(kind == SheetKind::FiveAxis && rotary)
{
    // Wraps the member function as a plain callable, because addFlag is a free function and has no
    // page object to call it on.
    auto add = [this](FieldSpec spec, std::function<int(CorvaneOperation const&)> get,
                      std::function<void(CorvaneOperation&, int)> set) {
        addMemberField(std::move(spec), std::move(get), std::move(set));
    };
    bool const fiveAxis = kind == SheetKind::FiveAxis;

    // Left column.
    addParamField({RapidPlane, FieldKind::Real, "Rapid Plane:"}, "Rapid Plane Z");
    addParamField({PlungeClearance, FieldKind::Real, "Plunge Clearance:"}, "Plunge Clearance");
    addParamField({TopOfMaterial, FieldKind::Real, "Top of Material:"}, "Top Material Z");
    addParamField({BottomOfMaterial, FieldKind::Real, "Bottom of Material:"}, "Bottom Material Z");
    addParamField({DepthOfCut, FieldKind::Real, "Depth of Cut:"}, "Depth of Cut");
    if (kind == SheetKind::ThreeAxis) {
        // The static_cast here and in the Hit Flats field checks nothing: a ThreeAxis page must be
        // created with the identifier of a Corvane3xOperation.
        add({OverrideFinalStep, FieldKind::Check, " Final Step Height:"},
            [](CorvaneOperation const& op) {
                return static_cast<Corvane3xOperation const&>(op).getOverrideFinalStepHeight() ? 1 : 0;
            },
            [](CorvaneOperation& op, int v) { static_cast<Corvane3xOperation&>(op).setOverrideFinalStepHeight(v); });
        // The label is empty because the check box before it carries the text; fieldName then
        // falls back to the parameter name in messages.
        addParamField({FinalStepHeight, FieldKind::Real, ""}, "Final Step Height");
    }
    addParamField({FloorClearance, FieldKind::Real, "Floor Clearance:"}, "Reposition Clearance");
    // A 5-axis operation plunges by helix or ramp only.
    std::vector<std::string> plunges = {"Helix", "Ramp"};
    // The position in this list is the number stored as "Plunge Type": 0 helix, 1 ramp, 2
    // pre-drilled hole. Reordering it would change the meaning of stored operations.
    if (!fiveAxis)
        plunges.push_back("Pre-Drilled Hole");
    // Kept out of the exchange because the shown index can differ from the stored one: a 5-axis
    // operation holding 2 shows -1, and a normal take would write that -1 back. updateControls
    // fills the field and onSelect stores it.
    addPlainField({PlungeType, FieldKind::Choice, "Plunge Type:", plunges});
    addParamField({PlungeAngle, FieldKind::Real, "Plunge Angle:"}, "Ramp Angle");
    if (kind == SheetKind::TwoAxis) {
        add({StockSetting, FieldKind::Radio, "", {"Inherited", "Rest Material"}, 0, "Part/Stock Settings"},
            [](CorvaneOperation const& op) { return op.getStockSetting(); },
            [](CorvaneOperation& op, int v) { op.setStockSetting(v); });
        addPlainField({SelectPrevious, FieldKind::Button, "", {}, 0, "Part/Stock Settings"});
    } else if (kind == SheetKind::ThreeAxis) {
        // The extra middle choice moves "Rest Material" to 2, while on the other two layouts it is
        // 1. updateControls relies on these positions when it enables the pick button.
        add({StockSetting, FieldKind::Radio, "", {"Inherited", "Cavity Only", "Rest Material"}, 0,
             "Part/Stock Settings"},
            [](CorvaneOperation const& op) { return op.getStockSetting(); },
            [](CorvaneOperation& op, int v) { op.setStockSetting(v); });
        addPlainField({SelectPrevious, FieldKind::Button, "", {}, 0, "Part/Stock Settings"});
    } else {
        // The getter clamps to the two choices offered, so a stored 2 shows as 1. Since a take
        // compares the shown index with this same clamped value, an untouched page leaves the
        // stored 2 alone.
        add({StockSetting, FieldKind::Radio, "", {"Inherited", "Rest Material"}, 0, "Part/Stock Settings"},
            [](CorvaneOperation const& op) { return std::min(std::max(op.getStockSetting(), 0), 1); },
            [](CorvaneOperation& op, int v) { op.setStockSetting(v); });
    }
    if (kind != SheetKind::TwoAxis) {
        // The final true makes show create a missing parameter as 0, so that the field has a value
        // to edit instead of staying blank.
        addParamField({StockClearance, FieldKind::Real, "Stock Surface Clearance:"}, "Material Clearance", true);
        addParamField({CheckClearance, FieldKind::Real, "Check Surface Clearance:"}, "Check Clearance", true);
    }
    if (fiveAxis) {
        // The name is kept as a bare pointer inside the returned function, so it must outlive the
        // page; string literals do.
        auto intParam = [](char const* name, int fallback) {
            return [name, fallback](CorvaneOperation const& op) {
                int value = fallback;
                op.getParams().getParam(name, &value);
                return value;
            };
        };
        auto setIntParam = [](char const* name) {
            return [name](CorvaneOperation& op, int v) { op.getParamsForWrite().setParam(name, v); };
        };
        add({TotalBlades, FieldKind::Spin, "Total Number of Blades:"}, intParam("5X Rotary Total Number of Blades", 1),
            setIntParam("5X Rotary Total Number of Blades"));
        add({BladesToCut, FieldKind::Spin, "Number of Blades to Cut:"},
            intParam("5X Rotary Number of Blades to Cut", 1), setIntParam("5X Rotary Number of Blades to Cut"));
        add({WallConstraint, FieldKind::Choice, "Wall Constraint Mode:", {"Normal", "Isoparametric"}},
            intParam("5X Constrain Wall Isoparametric", 0), setIntParam("5X Constrain Wall Isoparametric"));
        // updateControls never shows this box, but it is still exchanged, so its value passes
        // through show and take unchanged.
        add({RotaryMode, FieldKind::Check, "Rotary Mode"}, intParam("5X Rotary Mode", 0),
            setIntParam("5X Rotary Mode"));
    }

    // Right column.
    addPlainField({Direction, FieldKind::Choice, "Toolpath Direction:", {"Climb", "Conventional"}, 1});
    addPlainField({Zigzag, FieldKind::Check, "Allow Zigzag Milling", {}, 1});
    addParamField({ZagFeedRate, FieldKind::Real, "Zag Feed Rate:", {}, 1, "", "%"}, "Zag Feed Rate Percent");
    addParamField({CutWidth, FieldKind::Real, "Cut Width:", {}, 1}, "Stepover");
    addParamField({XYStock, FieldKind::Real, "XY Stock to Leave:", {}, 1}, "XY Stock to Leave");
    addParamField({ZStock, FieldKind::Real, "Z Stock to Leave:", {}, 1}, "Z Stock to Leave");
    addParamField({SmoothingRadius, FieldKind::Real, "Smoothing Radius:", {}, 1}, "Smoothing Radius");
    addParamField({CutTolerance, FieldKind::Real, "Cut Tolerance:", {}, 1}, "Cut Tolerance");
    if (kind == SheetKind::ThreeAxis)
        add({HitFlats, FieldKind::Choice, "Hit Flats:", {"Ignore", "Add Depth of Cut", "Cut after Lower Depth"}, 1},
            [](CorvaneOperation const& op) { return static_cast<Corvane3xOperation const&>(op).getHitFlatsSetting(); },
            [](CorvaneOperation& op, int v) { static_cast<Corvane3xOperation&>(op).setHitFlatsSetting(v); });
    // The parameter is a flag and the field an index, and they run opposite ways: a stored 1 is
    // index 0, "Depth First", and a stored 0 is index 1, "Level First". The setter applies the
    // same reversal.
    add({Sorting, FieldKind::Radio, "", {"Depth First", "Level First"}, 1, "Sorting"},
        [](CorvaneOperation const& op) {
            int depthFirst = 0;
            op.getParams().getParam("Depth First", &depthFirst);
            return depthFirst != 0 ? 0 : 1;
        },
        [](CorvaneOperation& op, int index) { op.getParamsForWrite().setParam("Depth First", index == 0 ? 1 : 0); });
    // Must stay declared before the two slot fields. A take goes in this order and asks exchanges
    // for each field, so once this flag is written as on, the slot fields are skipped in the same
    // pass.
    addFlag(add, {SideMillOnly, FieldKind::Check, "Side-Mill Only", {}, 1}, &CorvaneOperation::sideMillOnly);
    addFlag(add, {OverrideSideMill, FieldKind::Check, "", {}, 1, "Overrides"}, &CorvaneOperation::overrideSideMillStepover);
    addParamField({SideMillCutWidth, FieldKind::Real, "Side-Mill Cut Width:", {}, 1, "Overrides"}, "Side-mill Stepover");
    addFlag(add, {OverrideSlotDepth, FieldKind::Check, "", {}, 1, "Overrides"}, &CorvaneOperation::overrideSlotDepth);
    addParamField({SlotDepth, FieldKind::Real, "Max. Slot Depth:", {}, 1, "Overrides"}, "Slot Depth of Cut");
    addFlag(add, {OverrideSlotFeed, FieldKind::Check, "", {}, 1, "Overrides"}, &CorvaneOperation::overrideSlotFeedrate);
    addParamField({SlotFeed, FieldKind::Real, "Slot Feed Rate:", {}, 1, "Overrides"}, "Slot Feedrate");
    addFlag(add, {OverridePlunge, FieldKind::Check, "", {}, 1, "Overrides"}, &CorvaneOperation::overrideRampSpindleSpeed);
    addParamField({PlungeSpindleSpeed, FieldKind::Integer, "Plunge Spindle Speed:", {}, 1, "Overrides"},
                  "Ramp Spindle Speed");
    addParamField({Dwell, FieldKind::Real, "Dwell after Plunge:", {}, 1, "Overrides"}, "Dwell After Plunge");

    // A stored percentage of 80 starts the box checked, and 0 starts it unchecked. After this only
    // a click on the box changes the flag.
    m_zigzagChecked = number("Zag Feed Rate Percent") > 0;
}

// Reads the flag stored in the operation, not the state of the box on the page. Without an
// operation, or for an id not listed, the answer is 0.
int CutControlPageModel::member(int id) const
{
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    if (!op)
        return 0;
    switch (id) {
    case SideMillOnly:
        return op->sideMillOnly;
    case OverrideSideMill:
        return op->overrideSideMillStepover;
    case OverrideSlotDepth:
        return op->overrideSlotDepth;
    case OverrideSlotFeed:
        return op->overrideSlotFeedrate;
    case OverridePlunge:
        return op->overrideRampSpindleSpeed;
    default:
        return 0;
    }
}

// The base class asks this in show, in takeFields and in refusal, so while side milling is on the
// slot fields are neither filled, written nor checked. If they were checked, "N/A" would be
// refused as not a number and onDeactivate would return false. In the pass that switches side
// milling off, the "N/A" still on the page is refused and the stored values remain.
bool CutControlPageModel::exchanges(int id) const
{
    // With side milling on the slot fields show "N/A", which must never
    // reach the parameters.
    if ((id == SlotDepth || id == SlotFeed) && member(SideMillOnly) != 0)
        return false;
    return OperationPageModel::exchanges(id);
}

// Runs at the end of show, after the exchanged fields are filled, so what is set here overrides
// them. It can also change the operation, by clearing the slot overrides that side milling rules
// out.
void CutControlPageModel::updateControls(PageState& state)
{
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    if (!op)
        return;
    int plunge = int(number("Plunge Type"));
    if (m_kind == SheetKind::FiveAxis && plunge > 1)
        plunge = -1;  // no item: the pre-drilled choice is not offered
    state[PlungeType].value = plunge;
    // The index runs opposite to the parameter: "Toolpath CCW" of 1 is index 0, "Climb", and 0 is
    // index 1, "Conventional". onSelect writes with the same reversal.
    state[Direction].value = number("Toolpath CCW") != 0 ? 0 : 1;
    state[Zigzag].value = m_zigzagChecked ? 1 : 0;

    if (op->sideMillOnly != 0) {
        // The test keeps a mere redisplay from calling preTouch when both overrides are already
        // off.
        if (op->overrideSlotDepth != 0 || op->overrideSlotFeedrate != 0) {
            op->preTouch();
            op->overrideSlotDepth = 0;
            op->overrideSlotFeedrate = 0;
        }
        state[SlotDepth].text = "N/A";
        state[SlotFeed].text = "N/A";
        // show copied both flags into the state before they were cleared above, so the boxes have
        // to be reset here as well.
        state[OverrideSlotDepth].value = 0;
        state[OverrideSlotFeed].value = 0;
    }
    // One check box governs both the plunge spindle speed and the dwell.
    state[PlungeSpindleSpeed].enabled = op->overrideRampSpindleSpeed != 0;
    state[Dwell].enabled = op->overrideRampSpindleSpeed != 0;
    // Reads the flags after the side-mill branch has cleared them, so both slot fields are
    // disabled while they show "N/A".
    state[SlotFeed].enabled = op->overrideSlotFeedrate != 0;
    state[SlotDepth].enabled = op->overrideSlotDepth != 0;
    state[SideMillCutWidth].enabled = op->overrideSideMillStepover != 0;
    state[ZagFeedRate].enabled = number("Zag Feed Rate Percent") != 0;

    if (m_kind == SheetKind::TwoAxis || m_kind == SheetKind::ThreeAxis) {
        // -1 means no previous operation is set, which also decides between the two button texts.
        component::ComponentId previous = -1;
        if (auto two = boost::dynamic_pointer_cast<Corvane2xOperation>(op))
            previous = two->getPreviousOperationId();
        else if (auto three = boost::dynamic_pointer_cast<Corvane3xOperation>(op))
            previous = three->getPreviousOperationId();
        state[SelectPrevious].text = previous == -1 ? "Select..." : "Reselect...";
        int const rest = m_kind == SheetKind::TwoAxis ? 1 : 2;
        // The pick makes sense only for a rest operation, so the button follows the stored
        // setting: 1 on the 2-axis page, 2 on the 3-axis page.
        state[SelectPrevious].enabled = op->getStockSetting() == rest;
        // The 3-axis pick is started by the rest command only.
        state[SelectPrevious].shown = m_kind == SheetKind::TwoAxis;
    }
    if (m_kind == SheetKind::ThreeAxis) {
        auto three = boost::dynamic_pointer_cast<Corvane3xOperation>(op);
        state[FinalStepHeight].enabled = three && three->getOverrideFinalStepHeight();
    }
    if (m_kind == SheetKind::FiveAxis) {
        // Hiding a field does not take it out of the exchange; its stored value still goes through
        // show and take.
        state[WallConstraint].shown = environmentSwitch("CORVANE_5X_ROTARY");
        state[RotaryMode].shown = false;
        state[TotalBlades].shown = m_rotary;
        state[BladesToCut].shown = m_rotary;
        if (m_rotary) {
            // The top of material is measured, the bottom is the axis.
            state[TopOfMaterial].readOnly = true;
            state[TopOfMaterial].label = "Overall Depth:";
            state[BottomOfMaterial].shown = false;
            state[XYStock].label = "Wall Stock to Leave:";
            state[ZStock].label = "Floor Stock to Leave:";
        }
    }
}

// Synchronizes once on entry without taking any field, so the "previous" set equals the current
// one and the factor of 1.0 is neutral.
void CutControlPageModel::onActivate()
{
    if (boost::shared_ptr<CorvaneOperation> op = getOperation()) {
        // A copy, not a reference, because the call below works on the operation that owns the
        // original.
        util::Parameterized const previous = op->getParams();
        op->synchronizeParameters(previous, 1.0);
    }
}

// Checks the whole page before writing, so one bad field keeps every field from being stored. The
// base version differs: it stores the good fields and reports the bad one.
bool CutControlPageModel::onDeactivate(PageState const& shown)
{
    if (!refusal(shown).empty())
        return false;
    return synchronize(shown);
}

// Called by the base refusal only once the text has parsed as a number. An empty result accepts
// the value, so a clearance of exactly 0 passes and -0.5 is refused.
std::string CutControlPageModel::valueRefusal(int id, double value, PageState const&) const
{
    // Below zero the rapids and plunges would reach into uncut stock.
    if ((id == PlungeClearance || id == FloorClearance) && value < 0)
        return fieldName(id) + " must not be negative";
    return {};
}

// The listed fields go through synchronize, which takes every exchanged field of the page and not
// only the one being left. The rest store just their own value.
void CutControlPageModel::onLeave(int id, PageState const& shown)
{
    switch (id) {
    case RapidPlane:
    case DepthOfCut:
    case TopOfMaterial:
    case BottomOfMaterial:
    case CutWidth:
    case SmoothingRadius:
    case SlotDepth:
    case SlotFeed:
    case SideMillCutWidth:
    case XYStock:
    case ZStock:
    case FinalStepHeight:
    case PlungeSpindleSpeed:
    case Dwell:
    case CutTolerance:
        synchronize(shown);
        break;
    default:
        // Plunge clearance, floor clearance, plunge angle and zag feed rate
        // need no synchronizing: taken as they are.
        takeField(id, shown);
        break;
    }
}

void CutControlPageModel::onClick(int id, PageState const& shown)
{
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    if (!op)
        return;
    switch (id) {
    case Zigzag: {
        // The percentage stands for the check box; what is typed elsewhere
        // is not taken first.
        double const percent = number("Zag Feed Rate Percent");
        // The percentage itself is the stored switch: 80 becomes 0, and 0 becomes 100. The earlier
        // 80 is not remembered, so switching off and on again ends at 100.
        op->getParamsForWrite().setParam("Zag Feed Rate Percent", percent == 0 ? 100.0 : 0.0);
        m_zigzagChecked = !m_zigzagChecked;
        break;
    }
    // For these boxes the new state arrives in shown, and synchronize writes it through the setter
    // bound to the field.
    case OverrideFinalStep:
    case SideMillOnly:
    case OverrideSideMill:
    case OverrideSlotDepth:
    case OverrideSlotFeed:
    case OverridePlunge:
    case RotaryMode:
        synchronize(shown);
        break;
    default:
        break;
    }
}

// The first two fields are unbound and are stored here directly; the radio and choice fields below
// them go through the normal take.
void CutControlPageModel::onSelect(int id, int index, PageState const& shown)
{
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    if (!op)
        return;
    switch (id) {
    case PlungeType:
        // An index of -1 means nothing is selected, as on a 5-axis page whose operation holds the
        // pre-drilled choice; the stored type is then kept.
        if (index >= 0)
            op->getParamsForWrite().setParam("Plunge Type", index);
        break;
    case Direction:
        op->getParamsForWrite().setParam("Toolpath CCW", index == 1 ? 0 : 1);
        break;
    case StockSetting:
    case HitFlats:
    case WallConstraint:
    case Sorting: {
        // These write into the operation at once.
        PageState now = shown;
        // The new index is put into a copy of the page state, so the take works with the selection
        // just made whatever shown holds for this field.
        now[id].value = index;
        // Takes the whole page, so text typed in another field but not yet left is stored too.
        // Unlike synchronize, it does not call synchronizeParameters.
        take(now);
        break;
    }
    default:
        break;
    }
}

void CutControlPageModel::onSpin(int id, int delta, PageState const& shown)
{
    if (id != TotalBlades && id != BladesToCut)
        return;
    // Stores typed text first, so the step starts from what the user sees: with 3 stored and 5
    // typed, one step up gives 6.
    take(shown);
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    if (!op)
        return;
    char const* name = id == TotalBlades ? "5X Rotary Total Number of Blades" : "5X Rotary Number of Blades to Cut";
    int value = 1;
    op->getParams().getParam(name, &value);
    // Up counts up; the sheet's OK refuses a count below 1.
    op->getParamsForWrite().setParam(name, value + delta);
}

// The cast gives null both for a missing component and for one of another type, so either is
// rejected. A 5-axis page accepts nothing.
bool CutControlPageModel::acceptsPreviousOperation(component::ComponentId id) const
{
    if (id == getId() || !getProject())
        return false;
    boost::shared_ptr<component::Component> c = getProject()->getComponent(id);
    if (m_kind == SheetKind::TwoAxis)
        return bool(boost::dynamic_pointer_cast<Corvane2xOperation>(c));
    if (m_kind == SheetKind::ThreeAxis)
        return bool(boost::dynamic_pointer_cast<Corvane3xOperation>(c));
    return false;
}

void CutControlPageModel::applyPreviousOperationPick(std::vector<component::ComponentId> const& selected)
{
    if (selected.empty())
        return;
    // The result does not depend on the order of picking: from 12, 7 and 9 the smallest
    // identifier, 7, is used. If that one is not acceptable the pick is dropped, and the others
    // are not tried.
    component::ComponentId const picked = *std::min_element(selected.begin(), selected.end());
    if (!acceptsPreviousOperation(picked))
        return;
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    // A 2-axis operation takes over only the link; its heights stay as they are.
    if (auto two = boost::dynamic_pointer_cast<Corvane2xOperation>(op)) {
        two->setPreviousOperationId(picked);
        return;
    }
    auto three = boost::dynamic_pointer_cast<Corvane3xOperation>(op);
    auto previous = boost::dynamic_pointer_cast<Corvane3xOperation>(getProject()->getComponent(picked));
    if (!three || !previous)
        return;
    // A rest operation starts with the heights of the one it follows.
    double bottom = 0, top = 0;
    // Both heights are read before anything is written. If either is missing, the operation keeps
    // its own heights and its old link, so it never ends up with half of the change.
    if (!previous->getParams().getParam("Bottom Material Z", &bottom) ||
        !previous->getParams().getParam("Top Material Z", &top))
        return;
    three->getParamsForWrite().setParam("Bottom Material Z", bottom);
    three->getParamsForWrite().setParam("Top Material Z", top);
    three->setPreviousOperationId(picked);
}

}  // namespace sheets
