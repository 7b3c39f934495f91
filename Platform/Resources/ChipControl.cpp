/*
 * Converts between a stored feed rate and the chip load per tooth it gives, allowing for radial
 * chip thinning. The constructor turns the feed into a chip load once; the feed methods then work
 * back from the current members, so a new stepover or flute count moves the feeds and leaves the
 * chip load alone. apply runs validate first and writes nothing if it reports a problem.
 */
#include "Platform/Resources/ChipControl.h"

#include "Common/Util/ParamNumbers.h"

#include "Common/Util/ParamNames.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace CorvaneResources {

namespace {

double number(util::Parameterized const& p, std::string const& name, double def)
{
    return util::readNumberParam(p, name, def);
}

bool positive(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

ChipControl::ChipControl(util::Parameterized const& params, bool isMetric)
    : m_diameter(number(params, util::paramNames::ToolDiameter, 0.5)),
      m_flutes(static_cast<int>(std::lround(number(params, util::paramNames::ToolNumFlutes, 4)))),
      m_spindle(number(params, util::paramNames::SpindleSpeed, 10000)),
      m_stepover(number(params, util::paramNames::SideMillStepover, 0.15)),
      m_chipLoad(0.0),
      m_metric(isMetric)
{
    double feed = number(params, util::paramNames::Feedrate, 100);
    // The members thinningFactor reads are already initialised here. With the defaults, 100 / (4 *
    // 10000) * 0.917 gives about 0.00229; an unusable input leaves 0, which validate then reports.
    if (positive(feed) && m_flutes > 0 && positive(m_spindle) && positive(m_diameter) && positive(m_stepover))
        m_chipLoad = feed / (m_flutes * m_spindle) * thinningFactor();
}

double ChipControl::thinningFactor(double stepover, double diameter)
{
    if (!positive(diameter) || !positive(stepover))
        return 0.0;
    double ratio = stepover / diameter;
    // Past half the diameter the formula would fall again (0.75 gives 0.866), so the factor stays
    // at 1. Below it, 0.15 / 0.5 = 0.3 gives x = 0.4 and sqrt(0.84), about 0.917.
    if (ratio >= 0.5)
        return 1.0;
    double x = 1.0 - 2.0 * ratio;
    return std::sqrt(std::max(0.0, 1.0 - x * x));
}

double ChipControl::feedPerTooth() const
{
    double f = thinningFactor();
    // The factor is zero for an unusable stepover or diameter; the test avoids dividing by it.
    return f > 0 ? m_chipLoad / f : 0.0;
}

double ChipControl::feedrate() const { return feedPerTooth() * m_flutes * m_spindle; }

double ChipControl::slotFeedrate() const { return m_chipLoad * m_flutes * m_spindle; }

std::vector<std::string> ChipControl::validate() const
{
    std::vector<std::string> messages;
    if (!positive(m_diameter))
        messages.push_back("The tool diameter must be greater than zero");
    if (m_flutes < 1)
        messages.push_back("The number of flutes must be at least one");
    if (!positive(m_spindle))
        messages.push_back("The spindle speed must be greater than zero");
    if (!positive(m_stepover))
        messages.push_back("The stepover must be greater than zero");
    if (!positive(m_chipLoad))
        messages.push_back("The chip load must be greater than zero");
    return messages;
}

bool ChipControl::apply(util::Parameterized& params) const
{
    if (!validate().empty())
        return false;
    bool changed = false;
    // A value that only went through the chip load and back differs from the
    // stored one in its last bits: that is no change.
    auto write = [&](std::string const& name, util::ParamValue const& value, double v) {
        double old = util::readNumberParam(params, name, std::numeric_limits<double>::quiet_NaN());
        // The NaN default fails this comparison, so an absent number gets written. The tolerance
        // is absolute up to 1 and relative above it: 1e-7 for a feed of 100.
        if (std::fabs(old - v) <= 1e-9 * std::max(1.0, std::fabs(v)))
            return;
        params.setParam(name, value);
        changed = true;
    };
    double feed = feedrate(), slot = slotFeedrate();
    int spindle = static_cast<int>(std::lround(m_spindle));
    write(util::paramNames::Feedrate, feed, feed);
    write(util::paramNames::SlotFeedrate, slot, slot);
    write(util::paramNames::SpindleSpeed, spindle, spindle);
    write(util::paramNames::ToolNumFlutes, m_flutes, m_flutes);
    return changed;
}

}  // namespace CorvaneResources
