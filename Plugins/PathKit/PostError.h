// Errors of the post processor: a definition file that cannot be read or
// parsed, and values that cannot be written as NC text.
#pragma once

#include <stdexcept>
#include <string>

namespace pathkit {

class PostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Carries the file and line so a dialog can point the user at the fault.
class PostDefinitionError : public PostError {
public:
    PostDefinitionError(std::string const& source, int line, std::string const& reason);

    std::string const& source() const { return m_source; }
    int line() const { return m_line; }
    std::string const& reason() const { return m_reason; }

private:
    std::string m_source;
    int m_line;
    std::string m_reason;
};

}  // namespace pathkit
