// The chip-control computation behind the chip-control dialog, free of any
// toolkit: from the chip load per tooth the user wants, the feed rates that
// give it at the operation's stepover and in a slot.
//
// At a radial engagement ae below half the tool diameter D the teeth cut
// thinner chips than the feed per tooth (radial chip thinning): the largest
// chip is fz * sqrt(1 - (1 - 2 ae / D)^2). The side-milling feed per tooth is
// therefore the chip load divided by that factor; a slot (ae >= D / 2) takes
// the chip load itself.
#pragma once

#include "Common/Util/Params.h"

#include <string>
#include <vector>

namespace CorvaneResources {

class ChipControl {
public:
    // Reads "Tool Diameter", "Tool Num Flutes", "Spindle Speed" and
    // "Side-mill Stepover", and derives the chip load from "Feedrate" at that
    // stepover. Missing values take the operation's defaults.
    ChipControl(util::Parameterized const& params, bool isMetric);

    double toolDiameter() const { return m_diameter; }
    int flutes() const { return m_flutes; }
    double spindleSpeed() const { return m_spindle; }
    double stepover() const { return m_stepover; }
    double chipLoad() const { return m_chipLoad; }
    bool isMetric() const { return m_metric; }

    void setToolDiameter(double d) { m_diameter = d; }
    void setFlutes(int n) { m_flutes = n; }
    void setSpindleSpeed(double rpm) { m_spindle = rpm; }
    void setStepover(double ae) { m_stepover = ae; }
    void setChipLoad(double h) { m_chipLoad = h; }

    // sqrt(1 - (1 - 2 ae / D)^2) below half the diameter, else 1.
    static double thinningFactor(double stepover, double diameter);
    double thinningFactor() const { return thinningFactor(m_stepover, m_diameter); }
    // Feed per tooth at the stepover that gives the chip load.
    double feedPerTooth() const;
    // Feed rate at the stepover ("Feedrate") and in a slot ("Slot Feedrate").
    double feedrate() const;
    double slotFeedrate() const;

    // One message per value that keeps the computation from making sense;
    // empty when every value is usable.
    std::vector<std::string> validate() const;

    // Writes "Feedrate", "Slot Feedrate", "Spindle Speed" and "Tool Num
    // Flutes" when the values are valid, each only where it differs from the
    // stored number; true when that changed the set.
    bool apply(util::Parameterized& params) const;

    // Chip loads are shown per tooth in the unit system's length.
    std::string chipLoadUnit() const { return m_metric ? "mm/tooth" : "in/tooth"; }

private:
    double m_diameter;
    int m_flutes;
    double m_spindle;
    double m_stepover;
    double m_chipLoad;
    bool m_metric;
};

}  // namespace CorvaneResources
