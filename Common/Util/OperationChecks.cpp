/*
 * Turns a parameter set into the user-readable complaints that stop a job. The checks read their
 * numbers through one lookup that gives NaN for an absent value, so a missing setting passes
 * quietly instead of raising an error. Operation checks are table driven: a per-kind list fixes
 * which ids run and in what order, and a switch on the id holds the condition. The file, type and
 * empty-job checks stand apart from those lists, so a caller combines the results it needs.
 * Nothing here changes the parameters or keeps state between calls.
 */
#include "Common/Util/OperationChecks.h"

#include <cmath>
#include <limits>

namespace util {

namespace {

// The checks rely on IEEE rules, where <, > and == with NaN are false. A build option that lets
// the compiler assume there are no NaNs would break them.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The number under name whatever its stored type; NaN when there is none,
// so that every comparison with it is false.
double number(Parameterized const& params, const char* name)
{
    Parameterized::ParamMap::const_iterator it = params.getParams().find(name);
    if (it == params.getParams().end())
        return kNaN;
    // The pointer form of boost::get returns null on a type mismatch, where the reference form
    // would throw boost::bad_get. A text therefore falls through to NaN.
    if (int const* i = boost::get<int>(&it->second))
        return *i;
    if (double const* d = boost::get<double>(&it->second))
        return *d;
    return kNaN;
}

// The id ties a message to its case in checkOperationParameters. An entry whose id has no case
// there would never be reported.
struct Check {
    int id;
    const char* text;
};

const Check kRoundingRadius = {4102, "The rounding radius to be no more than the difference between the clearance "
                                     "plane height and the top of stock"};
const Check kPreviousOperation = {4021, "Please select a previous operation"};
const Check kPreDrilledPoint = {4090, "Pre-Drilled point not defined. Please go back and select a pre-drilled point"};
const Check kMinimumFeed = {4086, "Invalid minimum feed rate. It should be 0..100%"};
const Check kRapidFeed = {4084, "Invalid rapid feed rate."};
const Check kToolDiameter = {4039, "The tool diameter is too small"};
const Check kCornerRadius = {4091, "Invalid corner radius"};
const Check kPasses = {4040, "Too many passes would be generated; try increasing the depth of cut"};
const Check kFinalPasses = {4046,
                            "Too many passes would be generated; try increasing the depth of cut or final step height"};
const Check kDepthAboveTop = {4045, "Depth must not be higher than Top of Material"};
const Check kBottomAboveTop = {4043, "Bottom of Material must not be higher than Top of Material"};
const Check kTopAboveRapid = {4044, "Top of Material must not be higher than Rapid Plane"};
const Check kDrillAngle = {4068, "Drill Angle should be in range 60-180 degrees."};
const Check kDrillDiameter = {4069, "For Plunge Type Pre-Drilled, Drill Diameter must be greater than Tool Diameter. "
                                    "Please use a larger drill diameter, or change the Plunge Type to Ramp or Helix."};
const Check kDrillPointRange = {4079, "The drill point range should be more than 0"};

}  // namespace

std::vector<std::string> checkOperationParameters(Parameterized const& params, OperationKind kind,
                                                  OperationCheckContext const& context)
{
    double const T = number(params, "Top Material Z");
    double const B = number(params, "Bottom Material Z");
    double const R = number(params, "Rapid Plane Z");
    // NaN when either height is missing. The test below is then false, so H1 still becomes 0.00001
    // and the pass-count checks keep working with a number.
    double const H = T - B;
    // Never below 0.00001, also when the bottom lies above the top.
    double const H1 = H >= 0.00001 ? H : 0.00001;
    double const tool = number(params, "Tool Diameter");
    double const depthOfCut = number(params, "Depth of Cut");
    double const repositioning = number(params, "Repositioning Radius");
    // An int 2 and a real 2.0 both match; a missing plunge type counts as not pre-drilled.
    bool const preDrilled = number(params, "Plunge Type") == 2;

    auto fails = [&](int id) -> bool {
        switch (id) {
        case 4102:
            // A radius of zero or less skips the check. With the rapid plane at 1 and the top at
            // 0, a radius of 1 passes and 1.5 fails.
            return repositioning > 0 && repositioning > R - T;
        case 4021:
            return context.stockSetting == 1 && context.previousOperationId == -1;
        case 4090:
            // Without holesOnlyForPreDrilledPlunge a missing hole fails for every plunge type;
            // with it, only for plunge type 2. An absent detect setting is NaN, not 0, so it
            // passes.
            return number(params, "Detect Optimal Pre-Drill Points") == 0 && !context.hasPreDrilledHoles &&
                   (!context.holesOnlyForPreDrilledPlunge || preDrilled);
        case 4086:
            return number(params, "Minimum Feed Rate") < 0;
        case 4084:
            return number(params, "XY Rapid Feed Rate") <= 0 || number(params, "Z Rapid Feed Rate") <= 0;
        case 4039:
            return tool < 0.0001;
        case 4091:
            // Exactly half the diameter passes: a tool of 10 may have a corner radius of 5.
            return number(params, "Tool Corner Radius") > 0.5 * tool;
        case 4040:
            // The 2-axis sheet lets a zero height or a zero depth of cut pass.
            if (kind == OperationKind::TwoAxis && (H == 0 || depthOfCut == 0))
                return false;
            // A height of 10 cut at 0.01 gives 1000 passes and fails; at 0.02 it gives about 500,
            // the limit. A zero depth of cut on a 5-axis job gives infinity and fails too, while a
            // negative one gives a negative ratio and passes here.
            return H1 / depthOfCut > 500;
        case 4046:
            // The 3-axis counterpart of 4040, with the final step height as divisor because it
            // sets the finest spacing considered here. A step height of zero gives infinity and
            // fails.
            return H1 / number(params, "Final Step Height") > 500;
        case 4045:
        case 4043:
            // Both ids share one condition; only the wording differs, and each kind lists at most
            // one of them, so the user sees a single message.
            return B > T;
        case 4044:
            return T > R;
        case 4068:
            // Both ends are allowed: 60 and 180 pass, 59.9 fails.
            return preDrilled && (number(params, "Drill Angle") < 60 || number(params, "Drill Angle") > 180);
        case 4069:
            // Equal diameters fail as well, since the drill must be strictly larger than the tool.
            return preDrilled && tool >= number(params, "Drill Diameter");
        case 4079:
            return preDrilled && number(params, "Drill Point Range") <= 0;
        }
        return false;
    };

    // List order is message order. These ids must match the switch above, and a check added to a
    // list should also go into operationCheckMessage, which keeps its own list.
    static const std::vector<Check> twoAxis = {kRoundingRadius, kPreviousOperation, kPreDrilledPoint, kMinimumFeed,
                                               kRapidFeed,      kToolDiameter,      kCornerRadius,    kPasses,
                                               kDepthAboveTop,  kTopAboveRapid,     kDrillAngle,      kDrillDiameter,
                                               kDrillPointRange};
    static const std::vector<Check> threeAxis = {kRoundingRadius, kPreDrilledPoint, kToolDiameter,   kCornerRadius,
                                                 kMinimumFeed,    kRapidFeed,       kFinalPasses,    kBottomAboveTop,
                                                 kTopAboveRapid,  kDrillAngle,      kDrillDiameter,  kDrillPointRange};
    static const std::vector<Check> fiveAxis = {kRoundingRadius, kToolDiameter, kMinimumFeed,   kCornerRadius,
                                                kRapidFeed,      kPasses,       kBottomAboveTop};
    std::vector<Check> const& checks =
        kind == OperationKind::TwoAxis ? twoAxis : kind == OperationKind::ThreeAxis ? threeAxis : fiveAxis;
    std::vector<std::string> messages;
    // The id filter runs before the condition, so a caller that turns the pre-drilled checks off
    // never has them evaluated.
    for (Check const& c : checks)
        if ((context.preDrilledChecks || (c.id != 4090 && c.id != 4068 && c.id != 4069 && c.id != 4079)) &&
            fails(c.id))
            messages.push_back(c.text);
    double const rotary = number(params, "5X Rotary Mode");
    // The isfinite test is needed because NaN != 0 is true: without it, a job with no rotary mode
    // at all would be treated as rotary.
    if (kind == OperationKind::FiveAxis && std::isfinite(rotary) && rotary != 0) {
        // The rotary job divides the turn by these: a count below one or an
        // angle of zero would divide by zero.
        if (number(params, "5X Rotary Total Number of Blades") < 1)
            messages.push_back("The total number of blades must be at least 1");
        if (number(params, "5X Rotary Number of Blades to Cut") < 1)
            messages.push_back("The number of blades to cut must be at least 1");
        if (number(params, "5X Rotary Repeat Angle") <= 0)
            messages.push_back("The repeat angle must be greater than 0");
    }
    return messages;
}

std::string operationCheckMessage(int id)
{
    // Searches the checks of all kinds, whichever kind lists them. The three rotary messages have
    // no id and cannot be found here.
    for (Check const& c : {kRoundingRadius, kPreviousOperation, kPreDrilledPoint, kMinimumFeed, kRapidFeed, kToolDiameter,
                           kCornerRadius, kPasses, kFinalPasses, kDepthAboveTop, kBottomAboveTop, kTopAboveRapid,
                           kDrillAngle, kDrillDiameter, kDrillPointRange})
        if (c.id == id)
            return c.text;
    return {};
}

std::string emptyJobReason(Parameterized const& params, OperationKind kind)
{
    double const T = number(params, "Top Material Z");
    double const B = number(params, "Bottom Material Z");
    // A rotary job measures its own height from the axis.
    if (T == B && !(kind == OperationKind::FiveAxis && number(params, "5X Rotary Mode") > 0))
        return "Top of Material equals Bottom of Material: nothing to cut.";
    return {};
}

std::vector<std::string> checkFileParameters(Parameterized const& params)
{
    std::vector<std::string> messages;
    double const tool = number(params, "Tool Diameter");
    // The pass-count check lets negative depths through, because the ratio turns negative and
    // stays under 500; this is where they are caught.
    if (number(params, "Depth of Cut") < 0)
        messages.push_back("\"Depth of Cut\" must not be negative");
    if (number(params, "Slot Depth of Cut") < 0)
        messages.push_back("\"Slot Depth of Cut\" must not be negative");
    // For a tool diameter of 10 the limit is -2.5, and -2.5 itself passes. Without a tool diameter
    // the limit is NaN and nothing is refused.
    if (number(params, "XY Stock to Leave") < -0.25 * tool)
        messages.push_back("\"XY Stock to Leave\" must not be below -0.25 x \"Tool Diameter\"");
    // Below zero the rapids and plunges would reach into uncut stock.
    for (const char* name : {"Plunge Clearance", "Reposition Clearance"})
        if (number(params, name) < 0)
            messages.push_back(std::string("\"") + name + "\" must not be negative");
    return messages;
}

std::vector<std::string> checkParameterTypes(Parameterized const& params)
{
    // The names the toolpath engines read as numbers.
    static const char* const numeric[] = {
        "Tool Diameter", "Tool Corner Radius", "Side-mill Stepover", "Depth of Cut", "Slot Depth of Cut",
        "Final Step Height", "Top Material Z", "Bottom Material Z", "Rapid Plane Z", "XY Stock to Leave",
        "Z Stock to Leave", "Smoothing Radius", "Ramp Angle", "Plunge Type", "Plunge Clearance",
        "Reposition Clearance", "Linearization Tolerance", "Maximum segment length", "Cut Tolerance", "Feedrate",
        "High Feedrate", "Slot Feedrate", "Ramp Feedrate", "Minimum Feed Rate", "XY Rapid Feed Rate",
        "Z Rapid Feed Rate", "Spindle Speed", "Toolpath CCW", "Depth First", "Use Freeway Linking",
        "Drill Diameter", "Drill Angle", "Drill Point Range", "Repositioning Radius", "Process Regions Separately",
        "Detect Optimal Pre-Drill Points", "Chaining Tolerance", "Use Loop Ids"};
    std::vector<std::string> messages;
    for (const char* name : numeric) {
        Parameterized::ParamMap::const_iterator it = params.getParams().find(name);
        // Absence is no type error, so only names that are present are judged.
        if (it == params.getParams().end())
            continue;
        // A text would otherwise read as NaN and slip past the range checks unseen. The same goes
        // for a stored NaN, which the next branch reports along with infinities.
        if (boost::get<std::string>(&it->second))
            messages.push_back(std::string("Parameter \"") + name + "\" holds a text where a number belongs");
        else if (double const* d = boost::get<double>(&it->second); d && !std::isfinite(*d))
            messages.push_back(std::string("Parameter \"") + name + "\" is not a finite number");
    }
    return messages;
}

std::string joinCheckMessages(std::vector<std::string> const& messages)
{
    std::string text;
    // The separator goes in front of every message but the first, so the text has no trailing
    // blank lines, and an empty list gives an empty text.
    for (std::string const& m : messages)
        text += (text.empty() ? "" : "\n\n") + m;
    return text;
}

}  // namespace util
