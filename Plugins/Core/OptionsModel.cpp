/*
 * Keeps the options of a parameter set in step with one static table that fixes, for each key, the
 * stored type, both defaults and the page. A page travels as a PageValues map: loadPage fills it
 * from the table rows of that page and storePage writes it back, with readOption and writeOption
 * translating between stored ints or doubles and plain numbers. The units are settled first,
 * because they pick the key of a tolerance. OptionsSession holds the set in memory and exchanges
 * it whole with ProfileSettings.
 */
#include "Plugins/Core/OptionsModel.h"

#include "Common/Util/OptionKeys.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

namespace krxcore {

namespace k = util::optionKeys;

char const* const cutColourValue = "Cut Color";

std::vector<OptionSpec> const& optionTable()
{
    typedef OptionSpec S;
    const OptionPage G = OptionPage::General, V = OptionPage::Verification, C = OptionPage::Colors,
                     H = OptionPage::Graphics;
    // The two numbers are the inch and the metric default. They differ only for UnitReal rows, and
    // there they are round numbers of their own, not conversions: 0.001 inch would be 0.0254 mm,
    // the table has 0.02. Other kinds repeat one value.
    static const std::vector<OptionSpec> table = {
        {&k::Units, S::Integer, 0, 0, G},
        {&k::ChainingTolerance, S::UnitReal, 0.001, 0.02, G},
        {&k::MeasuringTolerance, S::UnitReal, 0.0001, 0.002, G},
        {&k::MultiprocessorUsage, S::Real, 100, 100, G},
        {&k::StockColor, S::Colour, 0xFF3F3F, 0xFF3F3F, V},
        {&k::CheckColor, S::Colour, 0x00007F, 0x00007F, V},
        {&k::ToolColor, S::Colour, 0x3FFFFF, 0x3FFFFF, V},
        {&k::HolderColor, S::Colour, 0x003F7F, 0x003F7F, V},
        {&k::CollisionColor, S::Colour, 0x7F7FFF, 0x7F7FFF, V},
        {&k::CutColor1, S::Colour, 0x7F7F7F, 0x7F7F7F, V},
        {&k::CutColor2, S::Colour, 0x00FF00, 0x00FF00, V},
        {&k::CutColor3, S::Colour, 0x00BFBF, 0x00BFBF, V},
        {&k::CutColor4, S::Colour, 0xBFBF00, 0xBFBF00, V},
        {&k::ComparisonColor0, S::Colour, 0x7F7F7F, 0x7F7F7F, V},
        {&k::ComparisonToleranceU1, S::UnitReal, 0.01, 0.2, V},
        {&k::ComparisonColorU1, S::Colour, 0x3FFF3F, 0x3FFF3F, V},
        {&k::ComparisonToleranceU2, S::UnitReal, 0.02, 0.5, V},
        {&k::ComparisonColorU2, S::Colour, 0x7F7F3F, 0x7F7F3F, V},
        {&k::ComparisonToleranceU3, S::UnitReal, 0.03, 0.7, V},
        {&k::ComparisonColorU3, S::Colour, 0xFF3F3F, 0xFF3F3F, V},
        {&k::ComparisonToleranceL1, S::UnitReal, -0.01, -0.2, V},
        {&k::ComparisonColorL1, S::Colour, 0x007F7F, 0x007F7F, V},
        {&k::ComparisonToleranceL2, S::UnitReal, -0.02, -0.5, V},
        {&k::ComparisonColorL2, S::Colour, 0xED7FBF, 0xED7FBF, V},
        {&k::ComparisonToleranceL3, S::UnitReal, -0.03, -0.7, V},
        {&k::ComparisonColorL3, S::Colour, 0x7F7FFF, 0x7F7FFF, V},
        {&k::VerificationCutTolerance, S::UnitReal, 0.005, 0.1, V},
        {&k::VerificationToolTolerance, S::UnitReal, 0.005, 0.1, V},
        {&k::LoopSimulation, S::Flag, 0, 0, V},
        {&k::StopOnCollision, S::Flag, 0, 0, V},
        {&k::StopOnOperationChange, S::Flag, 0, 0, V},
        {&k::CheckCollisionsAtHighSpeed, S::Flag, 0, 0, V},
        {&k::StopOnExceededMRR, S::Flag, 0, 0, V},
        {&k::ShowFeedMoves, S::Flag, 1, 1, V},
        {&k::ShowRapidMoves, S::Flag, 1, 1, V},
        {&k::BackgroundTopColor, S::Colour, 0x653333, 0x653333, C},
        {&k::BackgroundBottomColor, S::Colour, 0xC4ACAC, 0xC4ACAC, C},
        {&k::ToolpathFeedColor, S::Colour, 0x00BF00, 0x00BF00, C},
        {&k::ToolpathRapidColor, S::Colour, 0x0032F9, 0x0032F9, C},
        {&k::ZoomSelectionWindowColor, S::Colour, 0x000080, 0x000080, C},
        {&k::Antialiasing, S::Integer, 0, 0, H},
        {&k::UseOpenGlHardware, S::Flag, 1, 1, H},
        {&k::PrehighlightShading, S::Flag, 1, 1, H},
    };
    return table;
}

// Expects the bare key, without what unitsParameterName adds. Returns null for a key that has no
// row, such as "Cut Color".
OptionSpec const* findOption(std::string const& key)
{
    for (OptionSpec const& spec : optionTable())
        if (*spec.key == key)
            return &spec;
    return nullptr;
}

std::vector<OptionSpec const*> optionsOfPage(OptionPage page)
{
    std::vector<OptionSpec const*> specs;
    for (OptionSpec const& spec : optionTable())
        if (spec.page == page)
            specs.push_back(&spec);
    return specs;
}

namespace {

// The four cut colours share one button, so loadPage and storePage leave them out; they are read
// and written singly through cutColourKey.
bool isCutColour(OptionSpec const& spec)
{
    return *spec.key == k::CutColor1 || *spec.key == k::CutColor2 || *spec.key == k::CutColor3
           || *spec.key == k::CutColor4;
}

// Only UnitReal options have a key per unit system; for the other kinds units has no effect, so
// callers may pass 0.
std::string storedKey(OptionSpec const& spec, int units)
{
    return spec.kind == OptionSpec::UnitReal ? unitsParameterName(*spec.key, units) : *spec.key;
}

bool isReal(OptionSpec const& spec)
{
    return spec.kind == OptionSpec::Real || spec.kind == OptionSpec::UnitReal;
}

}  // namespace

// When the value is missing or of the wrong type, the default is written into the set and
// returned, so even loading a page can change the set.
double readOption(util::Parameterized& set, OptionSpec const& spec, int units)
{
    const std::string key = storedKey(spec, units);
    const double fallback = units ? spec.metricDefault : spec.inchDefault;
    util::Parameterized::ParamMap const& params = set.getParams();
    auto found = params.find(key);
    if (found != params.end()) {
        if (isReal(spec)) {
            if (double const* d = boost::get<double>(&found->second))
                return *d;
            // A real option stored as an int is still accepted. The reverse is not: a double under
            // an Integer, Flag or Colour key is replaced by the default.
            if (int const* i = boost::get<int>(&found->second))
                return *i;
        } else if (int const* i = boost::get<int>(&found->second)) {
            return *i;
        }
    }
    writeOption(set, spec, units, fallback);
    return fallback;
}

void writeOption(util::Parameterized& set, OptionSpec const& spec, int units, double value)
{
    if (isReal(spec))
        set.setParam(storedKey(spec, units), value);
    else if (spec.kind == OptionSpec::Flag)
        set.setParam(storedKey(spec, units), value != 0 ? 1 : 0);
    else
        set.setParam(storedKey(spec, units), int(std::lround(value)));
}

int readUnits(util::Parameterized& set)
{
    return readOption(set, *findOption(k::Units), 0) != 0 ? 1 : 0;
}

void resetAllOptions(util::Parameterized& set)
{
    set = util::Parameterized();
    for (OptionSpec const& spec : optionTable()) {
        writeOption(set, spec, 0, spec.inchDefault);
        if (spec.kind == OptionSpec::UnitReal)
            writeOption(set, spec, 1, spec.metricDefault);
    }
}

PageValues loadPage(util::Parameterized& set, OptionPage page)
{
    const int units = readUnits(set);
    PageValues values;
    for (OptionSpec const* spec : optionsOfPage(page))
        if (!isCutColour(*spec))
            values[*spec->key] = readOption(set, *spec, units);
    return values;
}

void storePage(util::Parameterized& set, OptionPage page, PageValues const& values)
{
    // The units the shown values belong to: the page's own drop list when
    // it is the General page, else the set's.
    auto shownUnits = values.find(k::Units);
    const int units = shownUnits != values.end() ? (shownUnits->second != 0 ? 1 : 0) : readUnits(set);
    for (OptionSpec const* spec : optionsOfPage(page)) {
        auto value = values.find(*spec->key);
        if (value != values.end() && !isCutColour(*spec))
            writeOption(set, *spec, units, value->second);
    }
}

PageValues switchUnits(util::Parameterized& set, PageValues const& shown, int newUnits)
{
    // No value is converted. With Units 0, a shown Chaining Tolerance of 0.005 goes under the inch
    // key, Units becomes 1, and loadPage returns the metric value, 0.02 if none was stored.
    // Switching back brings 0.005 again.
    PageValues old = shown;
    // The old units must be in the map, whatever the drop list already says, since storePage takes
    // the units from there.
    old[k::Units] = readUnits(set);
    storePage(set, OptionPage::General, old);
    writeOption(set, *findOption(k::Units), 0, newUnits != 0 ? 1 : 0);
    return loadPage(set, OptionPage::General);
}

int antialiasingIndex(int samples)
{
    switch (samples) {
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 16:
        return 4;
    default:
        return 0;
    }
}

int antialiasingSamples(int index)
{
    static const int samples[] = {0, 2, 4, 8, 16};
    return index >= 0 && index < 5 ? samples[index] : 0;
}

std::string const& cutColourKey(int index)
{
    static std::string const* const keys[] = {&k::CutColor1, &k::CutColor2, &k::CutColor3, &k::CutColor4};
    return *keys[(index >= 1 && index <= 4 ? index : 1) - 1];
}

// A step past either end lands on the other: 4 + 1 = 5 gives 1, and 1 - 1 = 0 gives 4.
int stepCutColourIndex(int index, int delta)
{
    int next = index + delta;
    if (next < 1)
        next = 4;
    if (next > 4)
        next = 1;
    return next;
}

PageValues loadVerificationPage(util::Parameterized& set, int cutIndex)
{
    PageValues values = loadPage(set, OptionPage::Verification);
    values[cutColourValue] = readOption(set, *findOption(cutColourKey(cutIndex)), 0);
    return values;
}

PageValues spinCutColour(util::Parameterized& set, PageValues const& shown, int* cutIndex, int delta)
{
    storePage(set, OptionPage::Verification, shown);
    *cutIndex = stepCutColourIndex(*cutIndex, delta);
    return loadVerificationPage(set, *cutIndex);
}

bool parseOptionNumber(std::string const& text, double* value)
{
    std::size_t first = text.find_first_not_of(" \t");
    std::size_t last = text.find_last_not_of(" \t");
    if (first == std::string::npos)
        return false;
    char const* begin = text.data() + first;
    char const* end = text.data() + last + 1;
    // from_chars takes a minus sign but no plus sign.
    if (*begin == '+')
        ++begin;
    double parsed = 0;
    auto result = std::from_chars(begin, end, parsed);
    // The whole text must be used up, so "1,5" and "2 mm" fail where parsing stopped. from_chars
    // also reads "inf" and "nan", which isfinite refuses. On failure *value is left untouched.
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed))
        return false;
    *value = parsed;
    return true;
}

std::string formatOptionNumber(double value)
{
    // The classic locale keeps the decimal point a dot, which parseOptionNumber needs to read the
    // text back. At most ten significant digits are shown.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.precision(10);
    text << value;
    return text.str();
}

}  // namespace krxcore

#include "Component/ProfileSettings.h"

#include <boost/make_shared.hpp>

namespace krxcore {

OptionsSession::OptionsSession(boost::shared_ptr<ProfileSettings> settings) : m_pSettings(std::move(settings))
{
    if (!m_pSettings)
        m_pSettings = getProfileSettings();
    // With no settings from the caller or the program, the session makes its own, so m_pSettings
    // is set for every later call.
    if (!m_pSettings) {
        m_pSettings = boost::make_shared<ProfileSettings>();
        m_pSettings->setProfile("Default");
    }
    m_pSettings->readParams(util::optionKeys::Options, m_set);
}

bool OptionsSession::store()
{
    return m_pSettings->writeParams(util::optionKeys::Options, m_set);
}

// Writes at once, so cancelling the sheet afterwards does not bring the old values back.
bool OptionsSession::resetAll()
{
    resetAllOptions(m_set);
    return store();
}

}  // namespace krxcore
