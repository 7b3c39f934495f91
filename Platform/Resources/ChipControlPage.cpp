/*
 * Keeps the text of three editable fields next to the numbers in a ChipControl. Text that parses
 * goes straight into the control; text that does not is kept with a flag and leaves the old number
 * in place. Those flags and the control's own validation together decide whether the derived feeds
 * are shown and whether accept may write.
 */
#include "Platform/Resources/ChipControlPage.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace CorvaneResources {

namespace {

std::string format(double v, int decimals)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.precision(decimals);
    s << std::fixed << v;
    return s.str();
}

std::string trimmed(std::string const& text)
{
    std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    std::size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

// The whole text as a finite number in the "C" form.
bool parseNumber(std::string const& text, double* out)
{
    std::string t = trimmed(text);
    if (t.empty())
        return false;
    std::istringstream in(t);
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    // Requiring the end of the text refuses leftovers: "1,5" reads as 1 and stops at the comma,
    // since the classic locale takes a point whatever the user's settings.
    if (in.fail() || !in.eof() || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

bool parseInteger(std::string const& text, int* out)
{
    double v = 0;
    // "4.0" counts as 4 while "4.5" is refused. The bound keeps the cast below within int; zero
    // and negative numbers pass here and are left to ChipControl::validate.
    if (!parseNumber(text, &v) || v != std::floor(v) || std::fabs(v) > 1e9)
        return false;
    *out = static_cast<int>(v);
    return true;
}

// Indexed by the Field enum, so the order must match it.
char const* const fieldNames[] = {"chip load", "number of flutes", "spindle speed"};

}  // namespace

ChipControlPage::ChipControlPage(util::Parameterized const& params, bool isMetric) : m_control(params, isMetric) {}

std::string ChipControlPage::fieldText(Field field) const
{
    if (m_bad[field])
        return m_badText[field];
    switch (field) {
    case ChipLoad:
        return format(m_control.chipLoad(), m_control.isMetric() ? 4 : 5);
    case Flutes:
        return std::to_string(m_control.flutes());
    case SpindleSpeed:
        return std::to_string(std::lround(m_control.spindleSpeed()));
    }
    return std::string();
}

void ChipControlPage::setFieldText(Field field, std::string const& text)
{
    // With the default inch values a chip load of 0.002291 shows as "0.00229"; reading that back
    // would turn a feed of 100 into about 99.9. Unchanged text therefore has to leave before the
    // parsing and before the page counts as edited.
    if (text == fieldText(field))
        return;
    m_edited = true;
    bool ok = false;
    if (field == ChipLoad) {
        double v = 0;
        ok = parseNumber(text, &v);
        if (ok)
            m_control.setChipLoad(v);
    } else {
        int v = 0;
        ok = parseInteger(text, &v);
        if (ok && field == Flutes)
            m_control.setFlutes(v);
        else if (ok)
            m_control.setSpindleSpeed(v);
    }
    // A good entry clears the flag and the kept text, so fieldText goes back to formatting the
    // number.
    m_bad[field] = !ok;
    m_badText[field] = ok ? std::string() : text;
}

std::string ChipControlPage::toolDiameterText() const
{
    return format(m_control.toolDiameter(), m_control.isMetric() ? 3 : 4);
}

std::string ChipControlPage::stepoverText() const
{
    return format(m_control.stepover(), m_control.isMetric() ? 3 : 4);
}

bool ChipControlPage::usable() const
{
    for (bool bad : m_bad)
        if (bad)
            return false;
    return m_control.validate().empty();
}

std::string ChipControlPage::thinningFactorText() const
{
    return usable() ? format(m_control.thinningFactor(), 3) : std::string();
}

std::string ChipControlPage::feedPerToothText() const
{
    return usable() ? format(m_control.feedPerTooth(), m_control.isMetric() ? 4 : 5) : std::string();
}

std::string ChipControlPage::feedrateText() const
{
    return usable() ? format(m_control.feedrate(), 1) : std::string();
}

std::string ChipControlPage::slotFeedrateText() const
{
    return usable() ? format(m_control.slotFeedrate(), 1) : std::string();
}

std::string ChipControlPage::validationMessage() const
{
    std::string message;
    auto add = [&message](std::string const& text) {
        if (!message.empty())
            message += "\n\n";
        message += text;
    };
    bool bad = false;
    for (int f = ChipLoad; f <= SpindleSpeed; ++f) {
        if (m_bad[f]) {
            add(std::string("The ") + fieldNames[f] + " is not " + (f == ChipLoad ? "a number" : "a whole number"));
            bad = true;
        }
    }
    // A field that is not a number still holds its last value; its checks
    // would only repeat the message above.
    if (!bad)
        for (std::string const& text : m_control.validate())
            add(text);
    return message;
}

int ChipControlPage::accept(util::Parameterized& params) const
{
    // Without the edited check an untouched page could still change the set, because apply also
    // writes the slot feed rate derived from the chip load.
    if (!m_edited || !usable())
        return 0;
    return m_control.apply(params) ? 1 : 0;
}

}  // namespace CorvaneResources
