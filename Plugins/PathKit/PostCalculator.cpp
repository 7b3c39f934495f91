// The calculator of bracket expressions, on spirit classic: factors push
// values on a stack, operators combine the top two.
#include "Plugins/PathKit/PostTemplate.h"

#include "Plugins/PathKit/PostError.h"

#include <boost/spirit/include/classic_chset.hpp>
#include <boost/spirit/include/classic_core.hpp>

#include <charconv>
#include <cmath>
#include <vector>

namespace pathkit {

namespace {

namespace sp = boost::spirit::classic;

typedef char const* Iterator;

// A value on the stack. A numeric variable enters as its written text, but
// arithmetic reads the number that text stands for: a format with a comma or
// no separator at all must not turn 2,5 into 2 or 25.
struct Operand {
    PostValue value;
    bool hasNumber = false;
    double number = 0;

    explicit Operand(PostValue v) : value(std::move(v)) {}

    double real() const { return hasNumber ? number : toReal(value); }
};

// The state the actions share for one evaluation.
struct CalculatorState {
    std::vector<Operand> stack;
    PostData const* pData = nullptr;
    PostNameSet* pReferencedNames = nullptr;
};

struct PushReal {
    CalculatorState& s;
    void operator()(Iterator first, Iterator last) const
    {
        s.stack.emplace_back(PostValue(readRealC(std::string(first, last))));
    }
};

struct PushInteger {
    CalculatorState& s;
    void operator()(Iterator first, Iterator last) const
    {
        int value = 0;
        if (std::from_chars(first, last, value).ec == std::errc())
            s.stack.emplace_back(PostValue(value));
        else
            // Too large for 32 bits: kept as a real rather than wrapped.
            s.stack.emplace_back(PostValue(readRealC(std::string(first, last))));
    }
};

struct PushVariable {
    CalculatorState& s;
    void operator()(Iterator first, Iterator last) const
    {
        std::string const name(first, last);
        s.pReferencedNames->insert(name);
        PostVariable const* v = s.pData->findVariable(name);
        if (!v || boost::get<std::string>(&v->value)) {
            s.stack.emplace_back(PostValue(s.pData->variableText(name)));
            return;
        }
        Operand operand{PostValue(s.pData->variableText(name))};
        PostNumberFormat pointFormat = v->format;
        pointFormat.decimalSeparator = ".";
        operand.hasNumber = true;
        operand.number = readRealC(formatNumber(toReal(v->value), pointFormat));
        s.stack.push_back(std::move(operand));
    }
};

struct Negate {
    CalculatorState& s;
    void operator()(Iterator, Iterator) const
    {
        if (!s.stack.empty())
            s.stack.back() = Operand(PostValue(-s.stack.back().real()));
    }
};

struct Combine {
    CalculatorState& s;
    char op;
    void operator()(Iterator, Iterator) const
    {
        if (s.stack.size() < 2)
            return;
        double const b = s.stack.back().real();
        s.stack.pop_back();
        double const a = s.stack.back().real();
        double r = 0;
        switch (op) {
        case '+': r = a + b; break;
        case '-': r = a - b; break;
        case '*': r = a * b; break;
        default: r = a / b; break;
        }
        s.stack.back() = Operand(PostValue(r));
    }
};

struct Calculator : public sp::grammar<Calculator> {
    explicit Calculator(CalculatorState& state) : state(state) {}
    CalculatorState& state;

    template <typename ScannerT>
    struct definition {
        sp::rule<ScannerT> expression, term, factor, real, integer, identifier;

        explicit definition(Calculator const& self)
        {
            CalculatorState& s = self.state;
            // ASCII classes: the evaluation must not depend on the locale.
            sp::range<char> const digit('0', '9');
            sp::chset<char> alnum("a-zA-Z0-9");

            real = sp::lexeme_d[*digit >> (sp::ch_p('.') | sp::ch_p(',')) >> *digit];
            integer = sp::lexeme_d[+digit];
            identifier = sp::lexeme_d[+alnum];
            factor = real[PushReal{s}] | integer[PushInteger{s}] | identifier[PushVariable{s}] |
                     (sp::ch_p('(') >> expression >> sp::ch_p(')')) |
                     (sp::ch_p('-') >> factor)[Negate{s}] | (sp::ch_p('+') >> factor);
            term = factor >> *((sp::ch_p('*') >> factor)[Combine{s, '*'}] |
                               (sp::ch_p('/') >> factor)[Combine{s, '/'}]);
            expression = term >> *((sp::ch_p('+') >> term)[Combine{s, '+'}] |
                                   (sp::ch_p('-') >> term)[Combine{s, '-'}]);
        }

        sp::rule<ScannerT> const& start() const { return expression; }
    };
};

std::string valueText(PostValue const& v)
{
    std::string out;
    if (int const* i = boost::get<int>(&v))
        appendIntC(*i, out);
    else if (double const* d = boost::get<double>(&v))
        appendRealC(*d, out);
    else
        out = boost::get<std::string>(v);
    return out;
}

// Each parenthesis and sign can add a level of recursion to the parser; far
// beyond any real expression, this keeps a hostile one from exhausting the
// stack.
constexpr int maxNestingCharacters = 256;

void checkNesting(std::string const& text)
{
    int count = 0;
    for (char c : text)
        if (c == '(' || c == '-' || c == '+')
            ++count;
    if (count > maxNestingCharacters)
        throw PostError("a bracket expression with more than " + std::to_string(maxNestingCharacters) +
                        " parentheses and signs cannot be evaluated: " + text.substr(0, 40) + "...");
}

}  // namespace

void evaluateBrackets(PostData const& data, PostNameSet& referencedNames,
                      std::string const& expression, int depth, std::string& out, bool* isText)
{
    // Built once per thread: evaluations run one at a time and never nest.
    thread_local CalculatorState state;
    thread_local Calculator const calculator(state);
    thread_local sp::chset<char> const space(" \t\n\r\v\f");
    state.pData = &data;
    state.pReferencedNames = &referencedNames;

    std::string text = expression;
    bool textValue = false;
    for (int pass = 0; pass < depth; ++pass) {
        checkNesting(text);
        state.stack.clear();
        Iterator const first = text.data();
        sp::parse_info<Iterator> const info = sp::parse(first, first + text.size(), calculator, space);
        if (!info.full || state.stack.empty())
            return;
        Operand const& result = state.stack.back();
        if (double const* real = boost::get<double>(&result.value)) {
            if (!std::isfinite(*real))
                throw PostError("the bracket expression [" + expression + "] gives " +
                                (std::isnan(*real) ? "an undefined value" : "an infinite value") +
                                " (a division by zero or an overflow)");
        }
        textValue = boost::get<std::string>(&result.value) && !result.hasNumber;
        text = valueText(result.value);
    }
    if (isText)
        *isText = textValue;
    out += text;
}

}  // namespace pathkit
