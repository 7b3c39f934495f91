// How the post writes numbers, and the locale-independent conversions every
// number read from or written to a definition or NC text goes through.
#pragma once

#include <cstdint>
#include <string>

namespace pathkit {

struct PostNumberFormat {
    std::int16_t minIntegerDigits = 0;
    // Kept from the format line; no output depends on it.
    std::int16_t maxIntegerDigits = 8;
    std::string decimalSeparator = ".";
    bool alwaysSeparator = true;
    std::int16_t minDecimals = 0;
    std::int16_t decimals = 8;

    bool operator==(PostNumberFormat const& o) const;
    bool operator!=(PostNumberFormat const& o) const { return !(*this == o); }
};

// More decimals than this are refused: they lie far below a double's precision
// and their digits would not fit the 64-bit fraction.
constexpr int maxPostDecimals = 18;

// Appends x rounded half away from zero to f.decimals digits. Any finite value
// is written exactly (no 32-bit limit on the integer part); infinities, NaN and
// more than maxPostDecimals decimals raise PostError.
void formatNumber(double x, PostNumberFormat const& f, std::string& out);
std::string formatNumber(double x, PostNumberFormat const& f);

// atof with "C" rules whatever the process locale is.
double readRealC(std::string const& text);
// printf("%lf") with "C" rules: six decimals, a point.
void appendRealC(double x, std::string& out);
// printf("%d").
void appendIntC(long long x, std::string& out);

}  // namespace pathkit
