// The "Options" parameter set as the options sheet edits it: one table of
// every key the sheet shows, with its kind, its defaults per unit system
// and its page, and the page logic (load, store, unit switch, antialiasing
// choices, cut colour cycling) free of any toolkit. Readers elsewhere read
// the set themselves with their own fallbacks; this table is what the
// sheet shows and what Reset All writes.
#pragma once

#include "Common/Util/OptionKeys.h"
#include "Common/Util/Params.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>
#include <vector>

namespace krxcore {

using util::optionKeys::unitsParameterName;

enum class OptionPage { General, Verification, Colors, Graphics };

struct OptionSpec {
    enum Kind {
        Integer,  // stored as int
        Flag,     // int 0 or 1
        Colour,   // int 0x00BBGGRR
        Real,     // double
        UnitReal  // double under unitsParameterName(key, units)
    };
    std::string const* key;
    Kind kind;
    double inchDefault;
    double metricDefault;
    OptionPage page;
};

// Every option the sheet edits, in the order of the keys' declaration.
std::vector<OptionSpec> const& optionTable();
OptionSpec const* findOption(std::string const& key);
std::vector<OptionSpec const*> optionsOfPage(OptionPage page);

// The set's value of an option as a number, the default (inserted into the
// set) when absent; a value of another kind counts as absent.
double readOption(util::Parameterized& set, OptionSpec const& spec, int units);
void writeOption(util::Parameterized& set, OptionSpec const& spec, int units, double value);
// "Units" of the set (inserting 0 when absent); any non-zero value is metric.
int readUnits(util::Parameterized& set);

// Empties the set and writes the defaults of every page, both unit systems
// of the per-unit options included, so that every reader sees the sheet's
// values, not its own fallbacks.
void resetAllOptions(util::Parameterized& set);

// The values a page shows, by key (per-unit keys without their suffix).
typedef std::map<std::string, double> PageValues;

PageValues loadPage(util::Parameterized& set, OptionPage page);
// Writes the values given; keys absent from values keep what the set holds.
void storePage(util::Parameterized& set, OptionPage page, PageValues const& values);

// General page: the unit drop list changed from the stored units to
// newUnits. The shown tolerances are stored under the old unit's keys, the
// new units set, and the values of the new unit returned.
PageValues switchUnits(util::Parameterized& set, PageValues const& shown, int newUnits);

// Graphics page: the radio buttons stand for 0, 2, 4, 8 and 16 samples;
// any other stored count shows as no antialiasing.
int antialiasingIndex(int samples);
int antialiasingSamples(int index);

// Verification page: the cut colour shown is "Cut Color <index>", 1..4.
std::string const& cutColourKey(int index);
// The index after a spin step of delta (+1 up), cycling 1, 2, 3, 4, 1.
int stepCutColourIndex(int index, int delta);
// Page values of the Verification page for the cut colour index: loadPage
// plus the cut colour under the key "Cut Color".
extern char const* const cutColourValue;
PageValues loadVerificationPage(util::Parameterized& set, int cutIndex);
// The spin moved: what the page shows is stored first (picked colours are
// not lost), then the page is loaded for the new index.
PageValues spinCutColour(util::Parameterized& set, PageValues const& shown, int* cutIndex, int delta);

// Numbers typed into the sheet's fields, read and written with "C"
// conventions; false for text that is not a number.
bool parseOptionNumber(std::string const& text, double* value);
std::string formatOptionNumber(double value);

}  // namespace krxcore

class ProfileSettings;

namespace krxcore {

// The set one options sheet edits: read once from the settings store when
// the sheet opens; OK and Reset All write it back.
class OptionsSession {
public:
    // Null settings: the program's (getProfileSettings).
    explicit OptionsSession(boost::shared_ptr<ProfileSettings> settings = {});
    util::Parameterized& set() { return m_set; }
    // Writes the whole set as "Options"; false when the store failed.
    bool store();
    // Every page's defaults written at once (see resetAllOptions).
    bool resetAll();

private:
    boost::shared_ptr<ProfileSettings> m_pSettings;
    util::Parameterized m_set;
};

}  // namespace krxcore
