/*
 * Turns record texts into data and back in two forms: drawing data and bracketed values. Drawing
 * data passes through a binary archive, then Base64, then the prefix, and reading undoes these
 * steps in reverse order. Value elements are cut out as text first and parsed as a number second,
 * so a failure in either step leaves the caller's number unchanged. The functions share no state
 * beyond the constant prefix.
 */
#include "Exchange/CustomRecordText.h"

#include "Common/Util/Base64.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/vector.hpp>

#include <charconv>
#include <sstream>
#include <stdexcept>

namespace exchange {

// The header's extern declaration gives this const external linkage; without it the name would be
// local to this source.
const std::string drawRecordPrefix = "$DRAW";

bool splitTagAndValue(std::string const& text, std::string* tag, std::string* value)
{
    std::size_t open = text.find('<');
    if (open == std::string::npos)
        return false;
    std::size_t close = text.find('>', open + 1);
    if (close == std::string::npos)
        return false;
    // The '<' after the value is required here, whereas valueText takes the rest of the text when
    // it is absent. "<a>5</a>" gives open 0, close 2, next 4, so tag "a" and value "5".
    std::size_t next = text.find('<', close + 1);
    if (next == std::string::npos)
        return false;
    *tag = text.substr(open + 1, close - open - 1);
    *value = text.substr(close + 1, next - close - 1);
    return true;
}

namespace {

// The value text of a "<key>value</key>" element, or false when the first
// bracketed name is not key.
bool valueText(std::string const& text, std::string const& key, std::string& value)
{
    std::size_t open = text.find('<');
    // Searched from the start of the text, so a '>' ahead of the first '<' makes the call fail.
    std::size_t close = text.find('>');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    if (text.compare(open + 1, close - open - 1, key) != 0 || close - open - 1 != key.size())
        return false;
    std::size_t end = text.find('<', close + 1);
    value = text.substr(close + 1, end == std::string::npos ? std::string::npos : end - close - 1);
    std::size_t first = value.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return false;
    std::size_t last = value.find_last_not_of(" \t\r\n");
    value = value.substr(first, last - first + 1);
    // std::from_chars accepts no leading plus. With key "feed", "<feed> +2.5 </feed>" is trimmed
    // to "+2.5" and leaves "2.5"; a lone "+" becomes empty and is refused.
    if (value[0] == '+')
        value.erase(0, 1);
    return !value.empty();
}

// Independent of the process locale: numbers in toolpaths always use '.'.
template <class T>
bool parseWhole(std::string const& s, T& out)
{
    T v{};
    const char* end = s.data() + s.size();
    std::from_chars_result r = std::from_chars(s.data(), end, v);
    // Stopping early counts as failure: "1.5" read as int stops at the '.'.
    if (r.ec != std::errc() || r.ptr != end)
        return false;
    out = v;
    return true;
}

}  // namespace

bool isDrawRecord(std::string const& text)
{
    return text.compare(0, drawRecordPrefix.size(), drawRecordPrefix) == 0;
}

std::vector<unsigned char> drawRecordBytes(std::string const& text)
{
    if (!isDrawRecord(text))
        throw std::invalid_argument("custom record is not drawing data (no \"" + drawRecordPrefix + "\" prefix)");
    return util::base64Decode(text.substr(drawRecordPrefix.size()));
}

std::string makeDrawRecordText(std::vector<unsigned char> const& bytes)
{
    return drawRecordPrefix + util::base64Encode(bytes);
}

DrawCurves drawRecordCurves(std::string const& text)
{
    std::vector<unsigned char> bytes = drawRecordBytes(text);
    std::istringstream is(std::string(bytes.begin(), bytes.end()));
    boost::archive::binary_iarchive ar(is);
    DrawCurves curves;
    ar >> curves;
    return curves;
}

std::string makeDrawRecordText(DrawCurves const& curves)
{
    std::ostringstream os;
    {
        // The inner scope destroys the archive before os.str() is read, so its output is complete.
        boost::archive::binary_oarchive ar(os);
        ar << curves;
    }
    std::string const bytes = os.str();
    return drawRecordPrefix + util::base64Encode(bytes);
}

bool customRecordValue(std::string const& text, std::string const& key, double& value)
{
    // valueText may write to its output even when it fails, hence the local string.
    std::string s;
    return valueText(text, key, s) && parseWhole(s, value);
}

bool customRecordValue(std::string const& text, std::string const& key, int& value)
{
    std::string s;
    return valueText(text, key, s) && parseWhole(s, value);
}

std::string makeCustomRecordValue(std::string const& key, double value)
{
    char buf[64];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);  // shortest exact form
    // std::to_chars writes no terminating null, so r.ptr marks the end.
    return "<" + key + ">" + std::string(buf, r.ptr) + "</" + key + ">";
}

std::string makeCustomRecordValue(std::string const& key, int value)
{
    return "<" + key + ">" + std::to_string(value) + "</" + key + ">";
}

}  // namespace exchange
