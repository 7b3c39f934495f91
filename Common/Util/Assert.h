// Assertions that stay active in the shipped program. A failing fatal
// assertion tells the installed handler (if any) and throws
// std::runtime_error with the site's message; a non-fatal one only tells.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

namespace util {

class AssertionHandler {
public:
    virtual ~AssertionHandler() = default;
    virtual void report(std::string const& message, const char* text, unsigned line, bool fatal) = 0;
};

// One object per evaluation of an assertion site.
class AssertionCheck {
public:
    template <class Condition>
    AssertionCheck(Condition const& condition, const char* text, unsigned line)
        : m_holds(condition ? true : false), m_text(m_holds ? nullptr : text), m_line(line) {}
    AssertionCheck(bool condition, std::string message, const char* text, unsigned line)
        : m_holds(condition), m_message(std::move(message)), m_text(condition ? nullptr : text), m_line(line) {}

    bool holds() const { return m_holds; }
    std::string const& message() const { return m_message; }
    const char* text() const { return m_text; }
    unsigned line() const { return m_line; }

private:
    bool m_holds;
    std::string m_message;
    const char* m_text;
    unsigned m_line;
};

[[noreturn]] void assertionFailed(std::string const& message, const char* text, unsigned line);
void assertionWarning(std::string const& message, const char* text, unsigned line);
boost::shared_ptr<AssertionHandler> getAssertionHandler();
// Installs the process-wide handler (an empty pointer removes it).
void setAssertionHandler(boost::shared_ptr<AssertionHandler> handler);

}  // namespace util

#define CORVANE_ASSERTION_TEXT(expr) "Expression '" #expr "' failed in '" __FILE__

// Fatal: throws std::runtime_error (empty what()) when expr is false.
#define KRX_ASSERT(expr)                                                              \
    do {                                                                              \
        ::util::AssertionCheck krxCheck_((expr), CORVANE_ASSERTION_TEXT(expr), __LINE__); \
        if (krxCheck_.text())                                                         \
            ::util::assertionFailed(krxCheck_.message(), krxCheck_.text(), krxCheck_.line()); \
    } while (0)

// Non-fatal: reports to the handler and goes on.
#define KRX_WARN(expr)                                                                \
    do {                                                                              \
        ::util::AssertionCheck krxCheck_((expr), CORVANE_ASSERTION_TEXT(expr), __LINE__); \
        if (krxCheck_.text())                                                         \
            ::util::assertionWarning(krxCheck_.message(), krxCheck_.text(), krxCheck_.line()); \
    } while (0)
