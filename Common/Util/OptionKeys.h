// Keys of the program-wide "Options" parameter set, followed by the name of
// that set and the names of the three kinds of operation as the settings
// use them. The texts are stored with the user's settings: never change them.
#pragma once

#include <string>

// X(identifier, text) for every entry, in declaration order.
#define CORVANE_OPTION_KEYS(X) \
    /* Keys of the "Options" set: general, verification colours, display
       switches, comparison colours and tolerances, verification, graphics. */ \
    /* 0 inch, otherwise metric. */ \
    X(Units, "Units") \
    X(ChainingTolerance, "Chaining Tolerance") \
    X(MeasuringTolerance, "Measuring Tolerance") \
    X(MultiprocessorUsage, "Multiprocessor Usage") \
    X(StockColor, "Stock Color") \
    X(CheckColor, "Check Color") \
    X(ToolColor, "Tool Color") \
    X(HolderColor, "Holder Color") \
    X(CollisionColor, "Collision Color") \
    X(CutColor1, "Cut Color 1") \
    X(CutColor2, "Cut Color 2") \
    X(CutColor3, "Cut Color 3") \
    X(CutColor4, "Cut Color 4") \
    X(ShowToolpathControl, "Show Toolpath Control") \
    X(ShowNumberOfMoves, "Show Number of Moves") \
    X(ShowEdges, "Show Edges") \
    X(ComparisonColor0, "Comparison Color 0") \
    X(ComparisonToleranceU1, "Comparison Tolerance U1") \
    X(ComparisonColorU1, "Comparison Color U1") \
    X(ComparisonToleranceU2, "Comparison Tolerance U2") \
    X(ComparisonColorU2, "Comparison Color U2") \
    X(ComparisonToleranceU3, "Comparison Tolerance U3") \
    X(ComparisonColorU3, "Comparison Color U3") \
    X(ComparisonToleranceL1, "Comparison Tolerance L1") \
    X(ComparisonColorL1, "Comparison Color L1") \
    X(ComparisonToleranceL2, "Comparison Tolerance L2") \
    X(ComparisonColorL2, "Comparison Color L2") \
    X(ComparisonToleranceL3, "Comparison Tolerance L3") \
    X(ComparisonColorL3, "Comparison Color L3") \
    X(VerificationCutTolerance, "Verification Cut Tolerance") \
    X(VerificationToolTolerance, "Verification Tool Tolerance") \
    X(LoopSimulation, "Loop Simulation") \
    X(VerboseMode, "Verbose Mode") \
    X(StopOnCollision, "Stop on Collision") \
    X(StopOnExceededVolume, "Stop on Exceeded Volume") \
    X(StopOnOperationChange, "Stop on Operation Change") \
    X(CheckCollisionsAtHighSpeed, "Check Collisions at High Speed") \
    X(StopOnExceededMRR, "Stop On Exceeded MRR") \
    X(ShowFeedMoves, "Show Feed Moves") \
    X(ShowRapidMoves, "Show Rapid Moves") \
    X(VerificationTolerance, "Verification Tolerance") \
    X(BackgroundTopColor, "Background Top Color") \
    X(BackgroundBottomColor, "Background Bottom Color") \
    X(ToolpathFeedColor, "Toolpath Feed Color") \
    X(ToolpathRapidColor, "Toolpath Rapid Color") \
    X(ZoomSelectionWindowColor, "Zoom/Selection Window Color") \
    X(Antialiasing, "Antialiasing") \
    X(UseOpenGlHardware, "Use OpenGl Hardware") \
    X(PrehighlightShading, "Prehighlight Shading") \
    /* The name of the set itself. */ \
    X(Options, "Options") \
    /* The kinds of operation: 2-axis, 3-axis, 5-axis. */ \
    X(Corvane2x, "Corvane2x") \
    X(Corvane3x, "Corvane3x") \
    X(Corvane5x, "Corvane5x")

namespace util {
namespace optionKeys {

#define CORVANE_DEFINE_TEXT_CONSTANT(id, text) inline const std::string id = text;
CORVANE_OPTION_KEYS(CORVANE_DEFINE_TEXT_CONSTANT)
#undef CORVANE_DEFINE_TEXT_CONSTANT

// Every constant of the table, in declaration order.
#define CORVANE_TEXT_CONSTANT_ADDRESS(id, text) &id,
inline const std::string* const table[] = {CORVANE_OPTION_KEYS(CORVANE_TEXT_CONSTANT_ADDRESS)};
#undef CORVANE_TEXT_CONSTANT_ADDRESS

// The key of an option stored once per unit system: name, '_', units digit
// (0 inch, any other value metric).
inline std::string unitsParameterName(std::string const& name, int units)
{
    return name + "_" + char('0' + (units ? 1 : 0));
}

}  // namespace optionKeys
}  // namespace util
