/*
 * Holds the rules of the tool page: which parameter each field shows, which values are refused,
 * and what else changes when a field is left. Most fields are tied to a parameter by name, while
 * the two lists are read in updateControls and written in onSelect. Leaving the diameter or one of
 * the lengths runs a rule that takes the shown values and then corrects the stored ones. Those
 * rules read and write the operation directly, so they do nothing once it is gone.
 */
#include "Plugins/Operations/Sheets/ToolPageModel.h"

#include "Common/Util/OperationChecks.h"
#include "Plugins/Operations/CorvaneOperation.h"

namespace sheets {

// For a diameter of 10, a corner radius of 0 is a square end, 2 a corner radius and 5 a ball end.
// The margin of 0.00001 absorbs rounding, and the square end is tested first, so it also wins when
// the diameter is 0.
ToolShape toolShapeFor(double diameter, double cornerRadius)
{
    if (cornerRadius < 0.00001)
        return ToolShape::SquareEnd;
    if (cornerRadius > 0.5 * diameter - 0.00001)
        return ToolShape::BallEnd;
    return ToolShape::CornerRadius;
}

// The parameter names given here must match those that the rules below read through number().
ToolPageModel::ToolPageModel(boost::shared_ptr<component::Project> project, component::ComponentId id)
    : OperationPageModel(std::move(project), id)
{
    addParamField({ToolNumber, FieldKind::Integer, "Tool  Number:"}, "Tool Number");
    addParamField({LengthOffset, FieldKind::Integer, "Length Offset:"}, "Length Offset");
    addParamField({WorkOffset, FieldKind::Text, "Work Offset:"}, "Work Offset");
    addParamField({Diameter, FieldKind::Real, "Tool  Diameter:"}, "Tool Diameter");
    addParamField({CornerRadiusField, FieldKind::Real, "Tool  Corner Radius:"}, "Tool Corner Radius");
    addParamField({Flutes, FieldKind::Integer, "# of Flutes:"}, "Tool Num Flutes");
    addParamField({LengthOfCut, FieldKind::Real, "Length of Cut:"}, "Tool Length of Cut");
    addParamField({OverallLength, FieldKind::Real, "Overall Length:"}, "Tool Overall Length");
    addParamField({SpindleSpeed, FieldKind::Integer, "Spindle Speed:"}, "Spindle Speed");
    addParamField({Feedrate, FieldKind::Real, "Feed Rate:"}, "Feedrate");
    addParamField({HighFeedrate, FieldKind::Real, "High Feed Rate:"}, "High Feedrate");
    addParamField({RampFeedrate, FieldKind::Real, "Plunge Feed Rate:"}, "Ramp Feedrate");
    addParamField({HolderPath, FieldKind::Text, "Holder:", {}, 1}, "Holder Dxf Path");
    addParamField({HolderClearance, FieldKind::Real, "Holder Clearance:", {}, 1}, "Holder Clearance");
    addParamField({ShankClearance, FieldKind::Real, "Shank Clearance:", {}, 1}, "Shank Clearance");
    // The two lists write their parameter when the choice changes, not in
    // the exchange.
    addPlainField({Coolant, FieldKind::Choice, "Coolant:", {"Off", "On", "Flood", "Mist", "Thru"}});
    addPlainField({HolderCheck, FieldKind::Choice, "Holder Check:",
                   {"Off", "Adjust toolpath to holder", "Report shortest tool"}, 1});
    addPlainField({ChipControl, FieldKind::Button, "&Active Chip Thickness Control..."});
    addPlainField({HolderBrowse, FieldKind::Button, " ... ", {}, 1});
}

ToolShape ToolPageModel::toolShape() const
{
    return toolShapeFor(number("Tool Diameter"), number("Tool Corner Radius"));
}

void ToolPageModel::updateControls(PageState& state)
{
    // The parameter holds the position in the list, so reordering the choices would change what
    // stored operations mean.
    state[Coolant].value = int(number("Coolant"));
    state[HolderCheck].value = int(number("Collision Avoidance Mode"));
    state[ChipControl].text = "&Active Chip Thickness Control...";
    state[HolderBrowse].text = " ... ";
    // The holder settings are for diagnostics; hidden, they keep their
    // values through every exchange.
    bool const debug = environmentSwitch("CORVANE_DEBUG");
    for (int id : {HolderPath, HolderClearance, ShankClearance, HolderCheck, HolderBrowse})
        state[id].shown = debug;
}

void ToolPageModel::onActivate()
{
    if (boost::shared_ptr<CorvaneOperation> op = getOperation()) {
        // Has to be a copy: the old values are compared with an operation that is about to change.
        // The factor 1.0 stands for an unchanged diameter.
        util::Parameterized const previous = op->getParams();
        op->synchronizeParameters(previous, 1.0);
    }
}

bool ToolPageModel::onDeactivate(PageState const& shown)
{
    // Refused values stop here, before diameterRule takes them into the operation.
    if (!refusal(shown).empty())
        return false;
    diameterRule(shown);
    return true;
}

// An empty string accepts the value; other text is the reason for refusing it.
std::string ToolPageModel::valueRefusal(int id, double value, PageState const& shown) const
{
    switch (id) {
    case Diameter:
        // What OK would refuse is refused as it is typed.
        return value < 0.0001 ? util::operationCheckMessage(4039) : std::string();
    case CornerRadiusField: {
        // The limit follows the diameter as shown on the page, which may not be stored yet; the
        // stored one serves when the field is not among the shown ones. With 10 shown, a radius of
        // 5 passes and 5.1 is refused.
        double diameter = number("Tool Diameter");
        auto it = shown.find(Diameter);
        if (it != shown.end())
            parseReal(it->second.text, &diameter);
        return value < 0 || value > 0.5 * diameter ? util::operationCheckMessage(4091) : std::string();
    }
    case LengthOfCut:
    case OverallLength:
        // Short lengths are raised to 0.001 where they are left; a negative
        // one is no length.
        return value < 0 ? fieldName(id) + " must not be negative" : std::string();
    default:
        return {};
    }
}

// The diameter has its own rule because it needs the ratio of new to old. The lengths have theirs
// to keep the overall length at least as long as the cut.
void ToolPageModel::onLeave(int id, PageState const& shown)
{
    switch (id) {
    case Diameter:
        diameterRule(shown);
        break;
    case CornerRadiusField:
    case Feedrate:
    case HighFeedrate:
    case RampFeedrate:
        synchronize(shown);
        break;
    case LengthOfCut:
        lengthOfCutRule(shown);
        break;
    case OverallLength:
        overallLengthRule(shown);
        break;
    default:
        takeField(id, shown);
        break;
    }
}

void ToolPageModel::onSelect(int id, int index, PageState const&)
{
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    if (!op)
        return;
    // Other ids leave the name null, and nothing is written.
    char const* name = id == Coolant ? "Coolant" : id == HolderCheck ? "Collision Avoidance Mode" : nullptr;
    if (name)
        op->getParamsForWrite().setParam(name, index);
}

void ToolPageModel::setHolderPath(PageState const& shown, std::string const& path)
{
    // Taken first, so that the path set afterwards is the one that remains, whatever holder text
    // the page still shows.
    take(shown);
    if (boost::shared_ptr<CorvaneOperation> op = getOperation())
        op->getParamsForWrite().setParam("Holder Dxf Path", path);
}

// Passes the change of diameter on to the operation as a ratio: going from 10 to 12 gives a factor
// of 1.2.
void ToolPageModel::diameterRule(PageState const& shown)
{
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    if (!op)
        return;
    // The old parameters and the old diameter must both be read before take, or there would be
    // nothing left to compare with.
    util::Parameterized const previous = op->getParams();
    double const d0 = number("Tool Diameter");
    take(shown);
    double d1 = number("Tool Diameter");
    // A diameter of practically nothing is replaced by the old one, which brings the factor back
    // to 1.
    if (d1 < 0.00001) {
        op->getParamsForWrite().setParam("Tool Diameter", d0);
        d1 = d0;
    }
    // An old diameter of 0 gives no ratio to scale by.
    double const factor = d0 > 0 ? d1 / d0 : 1.0;
    op->synchronizeParameters(previous, factor);
}

// A cut longer than the tool lengthens the tool: a cut of 30 with an overall length of 25 raises
// the overall length to 30.
void ToolPageModel::lengthOfCutRule(PageState const& shown)
{
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    if (!op)
        return;
    take(shown);
    double length = number("Tool Length of Cut");
    if (length < 0.001) {
        length = 0.001;
        op->getParamsForWrite().setParam("Tool Length of Cut", length);
    }
    if (length > number("Tool Overall Length"))
        op->getParamsForWrite().setParam("Tool Overall Length", length);
}

// Here too the overall length gives way and the cut is kept: entering 20 with a cut of 30 puts the
// overall length at 30.
void ToolPageModel::overallLengthRule(PageState const& shown)
{
    boost::shared_ptr<CorvaneOperation> op = getOperation();
    if (!op)
        return;
    take(shown);
    double overall = number("Tool Overall Length");
    // Raised before the comparison with the cut, so the stored length is at least 0.001 even when
    // the cut is 0.
    if (overall < 0.001) {
        overall = 0.001;
        op->getParamsForWrite().setParam("Tool Overall Length", overall);
    }
    double const length = number("Tool Length of Cut");
    if (length > overall)
        op->getParamsForWrite().setParam("Tool Overall Length", length);
}

}  // namespace sheets
