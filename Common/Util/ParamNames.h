// Names of parameters in parameter sets (util::Parameterized): operations,
// components, stock set-ups and progress captions. Plug-ins exchange
// parameter sets with the program by name, so the texts (case, blanks and
// punctuation included) must never change; the table's order and grouping
// are fixed as well.
//
// A few texts appear under two constants; both name the same parameter:
// RampFeedrate/RampFeedrate2, RampFeedrateEntryFactor/RampFeedrateEntryFactor2,
// RampSpindleSpeed/RampSpindleSpeed2, RampAngle/RampAngle2, Color/DisplayColor
// and ZMax/StockZMax.
#pragma once

#include <string>

// X(identifier, text) for every entry, in declaration order.
#define CORVANE_PARAM_NAMES(X) \
    /* Operation parameters: the settings of an operation as its dialogs,
       regeneration, job files and post processor use them. "Z Max" to "Plunge
       Helix" are properties of boundary loops and curves. */ \
    X(JobLifetime, "Job Lifetime") \
    X(ToolNumber, "Tool Number") \
    X(LengthOffset, "Length Offset") \
    X(WorkOffset, "Work Offset") \
    X(Coolant, "Coolant") \
    X(ToolNumFlutes, "Tool Num Flutes") \
    X(ToolDiameter, "Tool Diameter") \
    X(ToolCornerRadius, "Tool Corner Radius") \
    X(ToolLengthOfCut, "Tool Length of Cut") \
    X(ToolOverallLength, "Tool Overall Length") \
    X(Stepover, "Stepover") \
    X(SideMillStepover, "Side-mill Stepover") \
    X(Feedrate, "Feedrate") \
    X(HighFeedrate, "High Feedrate") \
    X(SlotFeedrate, "Slot Feedrate") \
    X(RampFeedrate, "Ramp Feedrate") \
    X(RampFeedrate2, "Ramp Feedrate") \
    X(FeedrateEntryFactor, "Feedrate Entry Factor") \
    X(RampFeedrateEntryFactor, "Ramp Feedrate Entry Factor") \
    X(RampFeedrateEntryFactor2, "Ramp Feedrate Entry Factor") \
    X(SpindleSpeed, "Spindle Speed") \
    X(RampSpindleSpeed, "Ramp Spindle Speed") \
    X(RampSpindleSpeed2, "Ramp Spindle Speed") \
    X(DwellAfterPlunge, "Dwell After Plunge") \
    X(SlotSpindleSpeed, "Slot Spindle Speed") \
    X(DepthOfCut, "Depth of Cut") \
    X(SlotDepthOfCut, "Slot Depth of Cut") \
    X(RampAngle, "Ramp Angle") \
    X(RampAngle2, "Ramp Angle") \
    X(MaxPitch, "Max Pitch") \
    X(PlungeType, "Plunge Type") \
    X(DrillDiameter, "Drill Diameter") \
    X(DrillPointRange, "Drill Point Range") \
    X(DetectOptimalPreDrillPoints, "Detect Optimal Pre-Drill Points") \
    X(DrillAngle, "Drill Angle") \
    X(RepositionClearance, "Reposition Clearance") \
    X(PlungeClearance, "Plunge Clearance") \
    X(MaterialClearance, "Material Clearance") \
    X(CheckClearance, "Check Clearance") \
    X(CollisionAvoidanceMode, "Collision Avoidance Mode") \
    X(HolderClearance, "Holder Clearance") \
    X(ShankClearance, "Shank Clearance") \
    X(HolderDxfPath, "Holder Dxf Path") \
    X(TopMaterialZ, "Top Material Z") \
    X(BottomMaterialZ, "Bottom Material Z") \
    X(RapidPlaneZ, "Rapid Plane Z") \
    X(XYStockToLeave, "XY Stock to Leave") \
    X(ZStockToLeave, "Z Stock to Leave") \
    X(StockToLeave, "Stock to Leave") \
    X(ChainingTolerance, "Chaining Tolerance") \
    X(CutTolerance, "Cut Tolerance") \
    X(PickCorners, "Pick Corners") \
    X(PreviousToolDiameter, "Previous Tool Diameter") \
    X(PreviousXYStockToLeave, "Previous XY Stock to Leave") \
    X(PreviousPickCorners, "Previous Pick Corners") \
    X(ToolpathCCW, "Toolpath CCW") \
    X(FinalStepHeight, "Final Step Height") \
    X(TotalDepth, "Total Depth") \
    X(GougeCheckCurves, "Gouge Check Curves") \
    X(OuterWallTaperAngle, "Outer Wall Taper Angle") \
    X(IslandTaperAngle, "Island Taper Angle") \
    X(DepthFirst, "Depth First") \
    X(ProcessRegionsSeparately, "Process Regions Separately") \
    X(UseLoopIds, "Use Loop Ids") \
    X(UseLoopDepths, "Use Loop Depths") \
    X(UseLoopCurveIds, "Use Loop Curve Ids") \
    X(SmoothingRadius, "Smoothing Radius") \
    X(PreviousSmoothingRadius, "Previous Smoothing Radius") \
    X(RapidAtRapidPlane, "Rapid At Rapid Plane") \
    X(RapidVsHighFeed, "Rapid vs High Feed") \
    X(CavityMillingOnly, "Cavity Milling Only") \
    X(MaterialMeshClosed, "Material Mesh Closed") \
    X(AdditionalCutDepths, "Additional Cut Depths") \
    X(AdditionalCutDepthsFlags, "Additional Cut Depths Flags") \
    X(NumberOfConcurrentThreads, "Number of Concurrent Threads") \
    X(MinimumPocketRadius, "Minimum Pocket Radius") \
    X(PlungeRadius, "Plunge Radius") \
    X(SmoothPartBoundaries, "Smooth Part Boundaries") \
    X(SmoothPartBoundariesAngle, "Smooth Part Boundaries Angle") \
    X(HighFeedClearance, "High Feed Clearance") \
    X(InsertCutDepthsAtZMax, "Insert Cut Depths At Z Max") \
    X(ToolpathEvents, "Toolpath Events") \
    X(HitFlats, "Hit Flats") \
    X(HitFlatsMinArea, "Hit Flats Min Area") \
    X(FiveXRotaryMode, "5X Rotary Mode") \
    X(FiveXRotaryTotalNumberOfBlades, "5X Rotary Total Number of Blades") \
    X(FiveXRotaryNumberOfBladesToCut, "5X Rotary Number of Blades to Cut") \
    X(FiveXConstrainWallIsoparametric, "5X Constrain Wall Isoparametric") \
    X(AdjustFeedRateForHelixPlungeType, "Adjust Feed Rate for Helix Plunge Type") \
    X(AdjustFeedRateForRampPlungeType, "Adjust Feed Rate for Ramp Plunge Type") \
    X(UseFreewayLinking, "Use Freeway Linking") \
    X(XYRapidFeedRate, "XY Rapid Feed Rate") \
    X(ZRapidFeedRate, "Z Rapid Feed Rate") \
    X(ContourRamping, "Contour Ramping") \
    X(MinimumFeedRate, "Minimum Feed Rate") \
    X(RacetrackFeedRate, "Racetrack Feed Rate") \
    X(ZagFeedRatePercent, "Zag Feed Rate Percent") \
    X(LinearizationTolerance, "Linearization Tolerance") \
    X(MaximumSegmentLength, "Maximum segment length") \
    X(SideMillSlotMillRatio, "Side Mill Slot Mill Ratio") \
    X(RepositioningRadius, "Repositioning Radius") \
    X(MinimumRepositioningRadius, "Minimum Repositioning Radius") \
    X(RepositioningAngle, "Repositioning Angle") \
    X(RepositioningTessellationAngle, "Repositioning Tessellation Angle") \
    X(IgnoreMinAreaDiameter, "Ignore Min Area Diameter") \
    X(ZMax, "Z Max") \
    X(ZDepth, "Z Depth") \
    X(LoopId, "Loop Id") \
    X(CurveId, "Curve Id") \
    X(Type, "Type") \
    X(LoopContainment, "Loop Containment") \
    X(LayerName, "Layer Name") \
    X(PlungeCurve, "Plunge Curve") \
    X(PlungeHelix, "Plunge Helix") \
    /* "Color", the same text as DisplayColor below. */ \
    X(Color, "Color") \
    /* Captions of progress reports; each ends in a colon and one blank. */ \
    X(ProgressCreatingOffsetSurfaces, "Creating offset surfaces: ") \
    X(ProgressProcessingPartBoundaries, "Processing part boundaries: ") \
    X(ProgressProcessingMaterialBoundaries, "Processing material boundaries: ") \
    X(ProgressComputingRemainingStock, "Computing remaining stock: ") \
    X(ProgressComputingToolAxisVectors, "Computing tool axis vectors: ") \
    X(ProgressSlicesGenerated, "Slices generated: ") \
    X(ProgressTotalSlices, "Total slices: ") \
    X(ProgressCreatingToolpath, "Creating toolpath: ") \
    X(ProgressGeneratingBoundaries, "Generating boundaries: ") \
    X(ProgressTotalToolpaths, "Total toolpaths: ") \
    X(ProgressRelinkingToolpath, "Relinking toolpath: ") \
    X(ProgressImportingFile, "Importing file: ") \
    /* Display and identity parameters of components and their geometry. */ \
    X(DisplayColor, "Color") \
    X(Translucent, "Translucent") \
    X(Hidden, "Hidden") \
    X(Name, "Name") \
    X(FlatShaded, "Flat Shaded") \
    X(TranslucentValue, "Translucent Value") \
    X(CurveType, "Curve Type") \
    /* Stock set-ups: a box by its extents, a cylinder by its length, diameter
       and axis, the tolerance of the stock mesh, and the kind of stock. */ \
    X(StockXMin, "X Min") \
    X(StockYMin, "Y Min") \
    X(StockZMin, "Z Min") \
    X(StockXMax, "X Max") \
    X(StockYMax, "Y Max") \
    X(StockZMax, "Z Max") \
    X(CylinderLength, "Cylinder Length") \
    X(CylinderDiameter, "Cylinder Diameter") \
    X(AxisX, "Axis X") \
    X(AxisY, "Axis Y") \
    X(AxisZ, "Axis Z") \
    X(ApproximationTolerance, "Approximation Tolerance") \
    X(StockType, "Stock Type")

namespace util {
namespace paramNames {

#define CORVANE_DEFINE_TEXT_CONSTANT(id, text) inline const std::string id = text;
CORVANE_PARAM_NAMES(CORVANE_DEFINE_TEXT_CONSTANT)
#undef CORVANE_DEFINE_TEXT_CONSTANT

// Every constant of the table, in declaration order.
#define CORVANE_TEXT_CONSTANT_ADDRESS(id, text) &id,
inline const std::string* const table[] = {CORVANE_PARAM_NAMES(CORVANE_TEXT_CONSTANT_ADDRESS)};
#undef CORVANE_TEXT_CONSTANT_ADDRESS

}  // namespace paramNames
}  // namespace util
