// Assertions that stay active in the shipped program. A failing fatal
// assertion tells the installed handler (if any) and throws
// std::runtime_error with the site's message; a non-fatal one only tells.
// Nothing in the program installs a handler; tests and tools may.
#pragma once

#include <boost/shared_ptr.hpp>

#include <string>
#include <utility>

namespace util {

class AssertionHandler {
public:
    virtual ~AssertionHandler() = default;
    virtual void report(std::string const& message, const char* text, unsigned line, bool fatal) = 0;
};

// One object per evaluation of an assertion site. The condition is kept as a
// bool: a reference would outlive the temporary the site evaluated.
class AssertionCheck {
public:
    template <class Condition>
    AssertionCheck(Condition const& condition, const char* text, unsigned line)
        : m_condition(condition ? true : false), m_text(m_condition ? nullptr : text), m_line(line)
    {
    }
    template <class Condition>
    AssertionCheck(Condition const& condition, std::string message, const char* text, unsigned line)
        : m_condition(condition ? true : false),
          m_message(std::move(message)),
          m_text(m_condition ? nullptr : text),
          m_line(line)
    {
    }

    bool holds() const { return m_condition; }
    std::string const& message() const { return m_message; }
    // The site's text when the condition failed, null when it held.
    const char* text() const { return m_text; }
    unsigned line() const { return m_line; }

private:
    bool m_condition;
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

// The site's fixed text: no closing quote after the path, no line number.
#define CORVANE_ASSERTION_TEXT(...) "Expression '" #__VA_ARGS__ "' failed in '" __FILE__

// Fatal: throws std::runtime_error (empty what()) when the condition is false.
// Variadic so that conditions with template commas need no extra parentheses.
#define KRX_ASSERT(...)                                                                              \
    do {                                                                                             \
        ::util::AssertionCheck krxCheck_((__VA_ARGS__), CORVANE_ASSERTION_TEXT(__VA_ARGS__), __LINE__); \
        if (krxCheck_.text())                                                                        \
            ::util::assertionFailed(krxCheck_.message(), krxCheck_.text(), krxCheck_.line());        \
    } while (0)

// Non-fatal: reports to the handler and goes on.
#define KRX_WARN(...)                                                                                \
    do {                                                                                             \
        ::util::AssertionCheck krxCheck_((__VA_ARGS__), CORVANE_ASSERTION_TEXT(__VA_ARGS__), __LINE__); \
        if (krxCheck_.text())                                                                        \
            ::util::assertionWarning(krxCheck_.message(), krxCheck_.text(), krxCheck_.line());       \
    } while (0)
