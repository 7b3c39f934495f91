/*
 * Presents the feed, rapid and motion options of an operation as page fields, most of them
 * exchanged by the base class through a parameter or an accessor pair. Three check boxes have no
 * stored flag, so m_switch keeps their ticks: the constructor derives them from the stored values,
 * onClick flips them while writing 0 or a default to the parameter behind them, and updateControls
 * puts them into the state on every show. updateControls also decides which fields are enabled and
 * hides those not meant for the user.
 */
#include "Plugins/Operations/Sheets/OptionsPageModel.h"

#include "Plugins/Operations/CorvaneOperation.h"

namespace sheets {

namespace {

// The returned function keeps only the pointer, so the name must outlive the page; the string
// literals passed here do.
std::function<int(CorvaneOperation const&)> intParam(char const* name)
{
    return [name](CorvaneOperation const& op) {
        int value = 0;
        op.getParams().getParam(name, &value);
        return value;
    };
}

// Counterpart of intParam for the same name. takeFields calls it only when the shown value differs
// from what the getter returns, so an unchanged box does not touch the operation.
std::function<void(CorvaneOperation&, int)> setIntParam(char const* name)
{
    return [name](CorvaneOperation& op, int value) { op.getParamsForWrite().setParam(name, value); };
}

}  // namespace

// The three switch fields are added as plain fields, which keeps the base class from reading or
// writing them.
OptionsPageModel::OptionsPageModel(boost::shared_ptr<component::Project> project, component::ComponentId id,
                                   bool metric)
    : OperationPageModel(std::move(project), id), m_metric(metric)
{
    std::string const feeds = "Feed Rates", rapids = "Rapid Rates", motion = "Toolpath Motion";
    addMemberField({AdjustHelix, FieldKind::Check, "Adjust Feed Rate for Plunge Type: Helix", {}, 0, feeds},
                   intParam("Adjust Feed Rate for Helix Plunge Type"),
                   setIntParam("Adjust Feed Rate for Helix Plunge Type"));
    addPlainField({RacetrackSwitch, FieldKind::Check, "Override Racetrack Feedrate", {}, 0, feeds});
    addMemberField({AdjustRamp, FieldKind::Check, "Adjust Feed Rate for Plunge Type: Ramp", {}, 0, feeds},
                   intParam("Adjust Feed Rate for Ramp Plunge Type"),
                   setIntParam("Adjust Feed Rate for Ramp Plunge Type"));
    addParamField({RacetrackFeed, FieldKind::Real, "Racetrack Feed Rate", {}, 0, feeds}, "Racetrack Feed Rate");
    addPlainField({MinimumFeedSwitch, FieldKind::Check, "Enforce Minimum Feedrate", {}, 0, feeds});
    addParamField({MinimumFeed, FieldKind::Real, "Minimum Feed Rate:", {}, 0, feeds}, "Minimum Feed Rate");
    addParamField({XYRapid, FieldKind::Real, "XY Rapid Rate of Machine Tool:", {}, 0, rapids}, "XY Rapid Feed Rate");
    addParamField({ZRapid, FieldKind::Real, "Z Rapid Rate of Machine Tool:", {}, 0, rapids}, "Z Rapid Feed Rate");
    addMemberField({ContourRamping, FieldKind::Check, "Contour Ramping permitted", {}, 0, motion},
                   intParam("Contour Ramping"), setIntParam("Contour Ramping"));
    addParamField({SlotMillRatio, FieldKind::Real, "Side mill / slot mill ratio:", {}, 0, motion},
                  "Side Mill Slot Mill Ratio");
    addPlainField({LinearSwitch, FieldKind::Check, "Linear output only", {}, 0, motion});
    addParamField({LinearizationTolerance, FieldKind::Real, "Linearization tol:", {}, 0, motion},
                  "Linearization Tolerance");
    addParamField({MaxSegmentLength, FieldKind::Real, "Max segment length:", {}, 0, motion}, "Maximum segment length");
    addParamField({RepositioningRadius, FieldKind::Real, "Repositioning Radius:", {}, 0, motion},
                  "Repositioning Radius");
    addParamField({RepositioningAngle, FieldKind::Real, "Repositioning Angle:", {}, 0, motion},
                  "Repositioning Angle");
    addParamField({TessellationAngle, FieldKind::Real, "Tessellation Angle:", {}, 0, motion},
                  "Repositioning Tessellation Angle");
    addMemberField({FreewayLinking, FieldKind::Check, "Use Freeway Linking for repositioning when faster", {}, 0,
                    motion},
                   intParam("Use Freeway Linking"), setIntParam("Use Freeway Linking"));
    addParamField({MinimumPocketRadius, FieldKind::Real, "Minimum Radius in Contour Ramp:", {}, 0, motion},
                  "Minimum Pocket Radius");

    // A stored tolerance of 0.01 starts its switch on, 0 starts it off. The positions are fixed: 0
    // minimum feed, 1 racetrack, 2 linear output; updateControls and onClick use the same numbers.
    m_switch[0] = number("Minimum Feed Rate") > 0;
    m_switch[1] = number("Racetrack Feed Rate") > 0;
    m_switch[2] = number("Linearization Tolerance") > 0;
}

void OptionsPageModel::updateControls(PageState& state)
{
    // show leaves plain fields at their defaults, so without these lines the three boxes would
    // come up unchecked after each refresh.
    state[MinimumFeedSwitch].value = m_switch[0];
    state[RacetrackSwitch].value = m_switch[1];
    state[LinearSwitch].value = m_switch[2];
    // Freeway linking has a hidden box on this page, so the rapid rates open only when the stored
    // parameter is already nonzero.
    bool const freeway = number("Use Freeway Linking") != 0;
    state[XYRapid].enabled = freeway;
    state[ZRapid].enabled = freeway;
    state[MinimumPocketRadius].enabled = number("Contour Ramping") != 0;
    // The two angles appear only when the environment variable is set to a non-empty text; hidden,
    // they are still exchanged.
    bool const debug = environmentSwitch("CORVANE_DEBUG");
    state[RepositioningAngle].shown = debug;
    state[TessellationAngle].shown = debug;
    // Never shown; their values still go through every exchange.
    for (int id : {RacetrackSwitch, RacetrackFeed, SlotMillRatio, FreewayLinking, MinimumPocketRadius})
        state[id].shown = false;
    // Enabling follows the stored value and not the tick: a feed of 5 keeps the field open, and 0
    // disables it.
    state[MinimumFeed].enabled = number("Minimum Feed Rate") != 0;
    state[RacetrackFeed].enabled = number("Racetrack Feed Rate") != 0;
    state[LinearizationTolerance].enabled = number("Linearization Tolerance") != 0;
    state[MaxSegmentLength].enabled = number("Linearization Tolerance") != 0;
}

// The pocket and repositioning fields take the whole page and synchronize the operation; any other
// field stores just its own value.
void OptionsPageModel::onLeave(int id, PageState const& shown)
{
    if (id == MinimumPocketRadius || id == RepositioningRadius || id == RepositioningAngle || id == TessellationAngle)
        synchronize(shown);
    else
        takeField(id, shown);
}

void OptionsPageModel::onClick(int id, PageState const& shown)
{
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    if (!op)
        return;
    util::Parameterized& params = op->getParamsForWrite();
    switch (id) {
    // These boxes have a parameter of their own, so their new state in shown is stored by the
    // normal exchange.
    case AdjustHelix:
    case AdjustRamp:
    case FreewayLinking:
    case ContourRamping:
        synchronize(shown);
        break;
    // The switches act on the stored value, not on the box's new state.
    case MinimumFeedSwitch:
        // With 0 stored, switching on puts in 125 for metric or 5 otherwise; any other value goes
        // to 0. A feed the user typed is not remembered for the next time.
        params.setParam("Minimum Feed Rate", number("Minimum Feed Rate") != 0 ? 0.0 : (m_metric ? 125.0 : 5.0));
        m_switch[0] = !m_switch[0];
        break;
    case RacetrackSwitch:
        // Switching on starts from the operation's own "Feedrate" instead of a fixed number.
        params.setParam("Racetrack Feed Rate", number("Racetrack Feed Rate") != 0 ? 0.0 : number("Feedrate"));
        m_switch[1] = !m_switch[1];
        break;
    case LinearSwitch:
        // Tolerance and segment length go on and off together. Switching on copies the cut
        // tolerance and sets a length of 2500 for metric or 100 otherwise; switching off zeroes
        // both.
        if (number("Linearization Tolerance") != 0) {
            params.setParam("Linearization Tolerance", 0.0);
            params.setParam("Maximum segment length", 0.0);
        } else {
            params.setParam("Linearization Tolerance", number("Cut Tolerance"));
            params.setParam("Maximum segment length", m_metric ? 2500.0 : 100.0);
        }
        m_switch[2] = !m_switch[2];
        break;
    default:
        break;
    }
}

}  // namespace sheets
