// The chip-control dialog's page, free of any toolkit: the fields the user
// edits (chip load per tooth, number of flutes, spindle speed), the tool
// diameter and stepover it works at (edited on the operation's own pages),
// and the feeds that follow. The wx dialog maps its controls to it.
#pragma once

#include "Platform/Resources/ChipControl.h"

#include <string>

namespace CorvaneResources {

class ChipControlPage {
public:
    enum Field { ChipLoad, Flutes, SpindleSpeed };

    ChipControlPage(util::Parameterized const& params, bool isMetric);

    // The text a field shows.
    std::string fieldText(Field field) const;
    // The user typed into a field. Text equal to what the field shows keeps
    // the exact value behind it (shown values are rounded); text that is not
    // a number (an integer for flutes and spindle speed) is kept and
    // reported by validationMessage.
    void setFieldText(Field field, std::string const& text);

    std::string toolDiameterText() const;
    std::string stepoverText() const;
    // Derived values; empty while a value is unusable.
    std::string thinningFactorText() const;
    std::string feedPerToothText() const;
    std::string feedrateText() const;
    std::string slotFeedrateText() const;

    std::string lengthUnit() const { return m_control.isMetric() ? "mm" : "in"; }
    std::string chipLoadUnit() const { return m_control.chipLoadUnit(); }
    std::string feedUnit() const { return m_control.isMetric() ? "mm/min" : "in/min"; }

    // One text of every problem, separated by blank lines; empty when the
    // values can be accepted.
    std::string validationMessage() const;

    // OK: writes the feeds into params and returns 1 when that changed them.
    // Returns 0 and writes nothing when the user edited no field or a value
    // is unusable.
    int accept(util::Parameterized& params) const;

    ChipControl const& control() const { return m_control; }

private:
    bool usable() const;

    ChipControl m_control;
    bool m_bad[3] = {false, false, false};  // a field's text is not a number
    std::string m_badText[3];
    bool m_edited = false;
};

}  // namespace CorvaneResources
