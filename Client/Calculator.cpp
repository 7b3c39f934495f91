#include "Client/Calculator.h"

#include <boost/spirit/include/classic_core.hpp>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace mfcutil {

namespace {

namespace sp = boost::spirit::classic;

typedef char const* Iterator;

// The value stack the grammar's actions work on. A binary action needs two
// values and a negation one; with fewer they do nothing.
struct ValueStack {
    std::vector<double> values;

    void push(double v) { values.push_back(v); }
    template <class Op>
    void binary(Op op)
    {
        if (values.size() < 2)
            return;
        double t = values.back();
        values.pop_back();
        values.back() = op(values.back(), t);
    }
    void negate()
    {
        if (!values.empty())
            values.back() = std::copysign(values.back(), std::signbit(values.back()) ? 1.0 : -1.0);
    }
};

// Literal text to its value. strtod rather than atoi for integer literals:
// the same value for every integer a field can hold, and defined for digit
// runs beyond the int range.
double literalValue(Iterator first, Iterator last)
{
    std::string s(first, last);
    return std::strtod(s.c_str(), nullptr);
}

struct Calculator : public sp::grammar<Calculator> {
    ValueStack& stack;
    explicit Calculator(ValueStack& s) : stack(s) {}

    template <typename ScannerT>
    struct definition {
        sp::rule<ScannerT> expression, term, factor, realLiteral, integerLiteral;

        explicit definition(Calculator const& self)
        {
            ValueStack& st = self.stack;
            // An action on "op operand" runs once the operand has pushed its value.
            auto pushLiteral = [&st](Iterator first, Iterator last) { st.push(literalValue(first, last)); };
            auto add = [&st](Iterator, Iterator) { st.binary([](double v, double t) { return v + t; }); };
            auto subtract = [&st](Iterator, Iterator) { st.binary([](double v, double t) { return v - t; }); };
            auto multiply = [&st](Iterator, Iterator) { st.binary([](double v, double t) { return t * v; }); };
            auto divide = [&st](Iterator, Iterator) { st.binary([](double v, double t) { return v / t; }); };
            auto negate = [&st](Iterator, Iterator) { st.negate(); };

            expression = term >> *((sp::ch_p('+') >> term)[add] | (sp::ch_p('-') >> term)[subtract]);
            term = factor >> *((sp::ch_p('*') >> factor)[multiply] | (sp::ch_p('/') >> factor)[divide]);
            realLiteral = sp::lexeme_d[*sp::digit_p >> (sp::ch_p('.') | sp::ch_p(',')) >> *sp::digit_p];
            integerLiteral = sp::lexeme_d[+sp::digit_p];
            factor = realLiteral[pushLiteral] | integerLiteral[pushLiteral]
                   | (sp::ch_p('(') >> expression >> sp::ch_p(')')) | (sp::ch_p('-') >> factor)[negate]
                   | (sp::ch_p('+') >> factor);
        }

        sp::rule<ScannerT> const& start() const { return expression; }
    };
};

}  // namespace

int evaluateText(std::string const& text, double& value)
{
    ValueStack stack;
    Calculator calculator(stack);
    Iterator first = text.c_str();
    Iterator last = first + text.size();
    // Blanks are skipped before every token and at the end too: "1+2 " is 3.
    sp::parse_info<Iterator> info = sp::parse(first, last, calculator >> sp::end_p, sp::space_p);
    value = stack.values.empty() ? 0.0 : stack.values.back();
    return info.full ? EvaluationValid : EvaluationInvalid;
}

std::string formatNumber(double x)
{
    double rounded = x;
    // Beyond this the value has no sixth decimal and the scaling would overflow.
    if (std::isfinite(x) && std::fabs(x) < 1e15)
        rounded = std::floor(x * 1000000.0 + 0.5) / 1000000.0;
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.6f", rounded);
    std::string s(buffer);
    if (s.size() <= 1)
        return s;
    if (s.find_first_of(".,") != std::string::npos) {
        while (s.size() > 1 && s.back() == '0')
            s.pop_back();
        if (s.size() > 1 && (s.back() == '.' || s.back() == ','))
            s.pop_back();
    }
    if (s == "-0")
        s = "0";
    return s;
}

std::string formatEngineering(double x)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", x);
    return buffer;
}

double leadingNumber(std::string const& text)
{
    return std::strtod(text.c_str(), nullptr);
}

bool isAxisPickText(std::string const& text, int* axis)
{
    if (text.size() != 1)
        return false;
    int c = std::toupper(static_cast<unsigned char>(text[0]));
    if (c < 'X' || c > 'Z')
        return false;
    if (axis)
        *axis = c - 'X';
    return true;
}

}  // namespace mfcutil
