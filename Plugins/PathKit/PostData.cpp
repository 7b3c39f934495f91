/*
 * Stores each variable as a value with a number format and turns it into text on request. The
 * setVariable overloads share one rule: a known name takes the new value, even one of another
 * type, and keeps its format, so a format given beforehand governs the numbers set later.
 * appendVariableText looks a name up through findVariable and writes a string as it stands or a
 * number through its format.
 */
#include "Plugins/PathKit/PostData.h"

#include <algorithm>

namespace pathkit {

namespace {

unsigned char lowerAscii(char c)
{
    // Going through unsigned char makes bytes above 0x7F compare as 128 to 255, so the order is
    // the same whether plain char is signed or not.
    unsigned char const u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

}  // namespace

bool CaseIndependentCompare::operator()(std::string const& a, std::string const& b) const
{
    // "Feed" and "FEED" are each not less than the other, which makes them one key in the maps and
    // sets using this order.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lowerAscii(x) < lowerAscii(y); });
}

PostNumberFormat builtInNumberFormat()
{
    return PostNumberFormat();
}

double toReal(PostValue const& v)
{
    if (int const* i = boost::get<int>(&v))
        return *i;
    if (double const* d = boost::get<double>(&v))
        return *d;
    return readRealC(boost::get<std::string>(v));
}

void PostData::setVariable(std::string const& name, int value)
{
    VariableTable::iterator it = m_variables.find(name);
    if (it != m_variables.end()) {
        it->second.value = value;
        return;
    }
    PostVariable v;
    v.value = value;
    v.format.decimals = 0;
    v.format.alwaysSeparator = false;
    m_variables.emplace(name, v);
}

void PostData::setVariable(std::string const& name, double value)
{
    VariableTable::iterator it = m_variables.find(name);
    if (it != m_variables.end()) {
        it->second.value = value;
        return;
    }
    PostVariable v;
    v.value = value;
    // The format is copied at creation, so a later change to "default" leaves this variable as it
    // is.
    VariableTable::const_iterator def = m_variables.find("default");
    if (def != m_variables.end())
        v.format = def->second.format;
    m_variables.emplace(name, v);
}

void PostData::setVariable(std::string const& name, std::string const& value)
{
    VariableTable::iterator it = m_variables.find(name);
    if (it != m_variables.end()) {
        it->second.value = value;
        return;
    }
    PostVariable v;
    v.value = value;
    m_variables.emplace(name, v);
}

PostVariable const* PostData::findVariable(std::string const& name) const
{
    VariableTable::const_iterator it = m_variables.find(name);
    return it == m_variables.end() ? nullptr : &it->second;
}

void PostData::appendVariableText(std::string const& name, std::string& out) const
{
    PostVariable const* v = findVariable(name);
    if (!v)
        return;
    if (std::string const* s = boost::get<std::string>(&v->value))
        out += *s;
    else
        formatNumber(toReal(v->value), v->format, out);
}

std::string PostData::variableText(std::string const& name) const
{
    std::string out;
    appendVariableText(name, out);
    return out;
}

void PostData::clearModalTexts()
{
    // The names stay in the table; only their texts become empty.
    for (ModalTable::value_type& m : m_modal)
        m.second.clear();
}

}  // namespace pathkit
