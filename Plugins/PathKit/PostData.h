// The state of one post run or output-name proposal: variables with their
// number formats, modal names, parsed templates and the operation transform.
#pragma once

#include "GeomImpl/Transform.h"
#include "Plugins/PathKit/PostNumberFormat.h"
#include "Plugins/PathKit/PostRecord.h"

#include <boost/variant.hpp>

#include <map>
#include <set>
#include <string>

namespace pathkit {

// Alternatives in this order: integer, real, string.
typedef boost::variant<int, double, std::string> PostValue;

struct PostVariable {
    PostValue value = 0;
    PostNumberFormat format;
};

// Orders names by their ASCII-lowercased bytes, so X and x are one name
// whatever the process locale is.
struct CaseIndependentCompare {
    bool operator()(std::string const& a, std::string const& b) const;
};

typedef std::set<std::string, CaseIndependentCompare> PostNameSet;

// The number format of a variable created by a format line.
PostNumberFormat builtInNumberFormat();

// Real value of an expression or variable value: an integer widened, a string
// read as atof reads it ("C" rules), so non-numeric text counts as 0.
double toReal(PostValue const& v);

class PostData {
public:
    typedef std::map<std::string, PostVariable, CaseIndependentCompare> VariableTable;
    typedef std::map<std::string, std::string> ModalTable;
    typedef std::map<std::string, Record> TemplateTable;

    // Replaces the value of an existing variable (its format stays) or creates
    // one: integers without decimals or forced separator, reals with the
    // format of "default" when there is one, strings with the built-in format.
    void setVariable(std::string const& name, int value);
    void setVariable(std::string const& name, double value);
    void setVariable(std::string const& name, std::string const& value);
    void setVariable(std::string const& name, char const* value) { setVariable(name, std::string(value)); }

    PostVariable const* findVariable(std::string const& name) const;
    // Appends the formatted value; an unknown name appends nothing.
    void appendVariableText(std::string const& name, std::string& out) const;
    std::string variableText(std::string const& name) const;

    VariableTable& variables() { return m_variables; }
    VariableTable const& variables() const { return m_variables; }
    ModalTable& modalTable() { return m_modal; }
    ModalTable const& modalTable() const { return m_modal; }
    TemplateTable& templates() { return m_templates; }
    TemplateTable const& templates() const { return m_templates; }
    geom::Transform& transform() { return m_transform; }
    geom::Transform const& transform() const { return m_transform; }

    // Empties the text remembered for every modal name.
    void clearModalTexts();

private:
    VariableTable m_variables;
    ModalTable m_modal;
    TemplateTable m_templates;
    geom::Transform m_transform;
};

}  // namespace pathkit
