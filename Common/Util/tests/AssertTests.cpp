/*
 * Checks the assertion macros, the installable handler and the two building blocks AssertionCheck
 * and assertionFailed. A test that wants to see reports calls install() first, triggers a macro
 * and then compares what the RecordingHandler stored. The handler is shared by the whole program,
 * so TearDown removes it and the next test starts without one. reports() reads through m_handler
 * and therefore needs install() to have run.
 */
#include "Common/Util/Assert.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace {

struct Report {
    std::string message;
    std::string text;
    unsigned line;
    bool fatal;
    bool unwinding;  // an exception was already on its way
};

class RecordingHandler : public util::AssertionHandler {
public:
    void report(std::string const& message, const char* text, unsigned line, bool fatal) override
    {
        // A null text is replaced because a std::string must not be built from a null pointer. The
        // last field is taken at the moment of the call and tells whether the report came before
        // the throw or during unwinding.
        reports.push_back({message, text ? text : "<null>", line, fatal, std::uncaught_exceptions() > 0});
    }
    std::vector<Report> reports;
};

class AssertionTest : public ::testing::Test {
protected:
    void install()
    {
        // The fixture keeps its own reference, so the recorded reports stay readable after the
        // handler has been uninstalled.
        m_handler = boost::make_shared<RecordingHandler>();
        util::setAssertionHandler(m_handler);
    }
    void TearDown() override { util::setAssertionHandler(nullptr); }
    std::vector<Report> const& reports() const { return m_handler->reports; }

    boost::shared_ptr<RecordingHandler> m_handler;
};

}  // namespace

TEST_F(AssertionTest, FailedFatalAssertionThrowsEmptyRuntimeError)
{
    // Holds because this test installs nothing and TearDown clears what an earlier test left.
    EXPECT_FALSE(util::getAssertionHandler());
    int x = 1;
    try {
        KRX_ASSERT(x == 2);
        FAIL() << "no exception";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "");
    }
}

TEST_F(AssertionTest, HandlerIsToldOnceBeforeTheThrow)
{
    install();
    EXPECT_EQ(util::getAssertionHandler(), m_handler);
    int x = 1;
    unsigned line = 0;
    try {
        // The macro must stay on the very next line, or the expected line number is wrong.
        line = __LINE__ + 1;
        KRX_ASSERT(x == 2);
        FAIL() << "no exception";
    } catch (std::runtime_error const&) {
    }
    ASSERT_EQ(reports().size(), 1u);
    // The text carries the expression as written in the source and the file; the line number
    // travels separately.
    EXPECT_EQ(reports()[0].text, std::string("Expression 'x == 2' failed in '") + __FILE__);
    EXPECT_EQ(reports()[0].line, line);
    EXPECT_TRUE(reports()[0].fatal);
    EXPECT_FALSE(reports()[0].unwinding);
    EXPECT_EQ(reports()[0].message, "");
}

TEST_F(AssertionTest, NonFatalReportsAndReturns)
{
    install();
    bool reached = false;
    unsigned const line = __LINE__ + 1;
    // The variable is still false here, so the warning fails. The assignment after it runs because
    // a non-fatal failure returns to the caller.
    KRX_WARN(reached);
    reached = true;
    EXPECT_TRUE(reached);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].text, std::string("Expression 'reached' failed in '") + __FILE__);
    EXPECT_EQ(reports()[0].line, line);
    EXPECT_FALSE(reports()[0].fatal);

    // Without a handler a non-fatal assertion does nothing visible.
    util::setAssertionHandler(nullptr);
    EXPECT_NO_THROW(KRX_WARN(false));
}

TEST_F(AssertionTest, HoldingAssertionCallsNothing)
{
    install();
    // The conditions are an int, a size_t and a pointer as well as bools, so the macro has to
    // accept whatever can be tested for truth.
    int const one = 1;
    std::size_t const size = 3;
    const char* const pointer = "x";
    EXPECT_NO_THROW(KRX_ASSERT(one));
    EXPECT_NO_THROW(KRX_ASSERT(size));
    EXPECT_NO_THROW(KRX_ASSERT(pointer));
    // The comma between the template arguments is not inside parentheses of its own, so the
    // preprocessor sees two macro arguments. This line compiles because the macro puts them
    // together again.
    EXPECT_NO_THROW(KRX_ASSERT(std::is_same<int, int>::value));
    EXPECT_NO_THROW(KRX_WARN(one == 1));
    EXPECT_TRUE(reports().empty());
}

TEST_F(AssertionTest, ZeroConditionsFail)
{
    install();
    int const zero = 0;
    std::size_t const noSize = 0;
    EXPECT_THROW(KRX_ASSERT(zero), std::runtime_error);
    EXPECT_THROW(KRX_ASSERT(noSize), std::runtime_error);
    // Both failures were reported although each one also threw; index 1 is the second, for noSize.
    ASSERT_EQ(reports().size(), 2u);
    EXPECT_EQ(reports()[1].text, std::string("Expression 'noSize' failed in '") + __FILE__);
}

TEST_F(AssertionTest, CheckRecordsTextOnlyWhenFailing)
{
    // Any nonzero value holds, here 5. The site text is then dropped and text() is null, while the
    // line is kept either way.
    util::AssertionCheck holds(5, "site", 10);
    EXPECT_TRUE(holds.holds());
    EXPECT_EQ(holds.text(), nullptr);
    EXPECT_EQ(holds.line(), 10u);
    EXPECT_EQ(holds.message(), "");

    // In the form with four arguments the message comes before the site text.
    util::AssertionCheck fails(0u, "why", "site", 11);
    EXPECT_FALSE(fails.holds());
    EXPECT_STREQ(fails.text(), "site");
    EXPECT_EQ(fails.message(), "why");

    // A site with a message carries it into the exception.
    try {
        util::assertionFailed(fails.message(), fails.text(), fails.line());
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "why");
    }
}
