#include "Plugins/PathKit/PostNumberFormat.h"

#include "Plugins/PathKit/PostError.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>

namespace pathkit {

bool PostNumberFormat::operator==(PostNumberFormat const& o) const
{
    return minIntegerDigits == o.minIntegerDigits && maxIntegerDigits == o.maxIntegerDigits &&
           decimalSeparator == o.decimalSeparator && alwaysSeparator == o.alwaysSeparator &&
           minDecimals == o.minDecimals && decimals == o.decimals;
}

namespace {

// Large enough for the fixed form of any double with up to 18 decimals.
constexpr int fixedBufferSize = 400;

// Digits of an integral double, exact for every magnitude.
void appendIntegral(double n, std::string& out)
{
    char buf[fixedBufferSize];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed, 0);
    out.append(buf, r.ptr);
}

std::string describeNonFinite(double x)
{
    if (std::isnan(x))
        return "an undefined value (NaN)";
    return x < 0 ? "minus infinity" : "infinity";
}

}  // namespace

void formatNumber(double x, PostNumberFormat const& f, std::string& out)
{
    if (!std::isfinite(x))
        throw PostError("cannot write " + describeNonFinite(x) + " as a number of the NC output");
    if (f.decimals > maxPostDecimals)
        throw PostError("a number format with " + std::to_string(f.decimals) +
                        " decimals cannot be written; at most " +
                        std::to_string(maxPostDecimals) + " are supported");
    // A negative count rounds to whole units like 0 does.
    int const decimals = f.decimals > 0 ? f.decimals : 0;

    std::string text;
    if (x < 0) {
        text += '-';
        x = -x;
    }
    // The integer part stays a double: every integral double is exact, so
    // values beyond 32 or 64 bits are written digit for digit.
    double n = std::trunc(x + 0.5 * std::pow(10.0, -decimals));
    std::uint64_t frac = 0;
    std::uint64_t scale = 1;
    if (decimals > 0) {
        for (int i = 0; i < decimals; ++i)
            scale *= 10;
        double const scaled = std::trunc(std::pow(10.0, decimals) * (x - n) + 0.5);
        frac = scaled > 0 ? static_cast<std::uint64_t>(scaled) : 0;
        // Rounding of the product may reach a whole unit: carry it.
        if (frac >= scale) {
            n += 1;
            frac -= scale;
        }
    }

    std::string digits;
    appendIntegral(n, digits);
    if (static_cast<int>(digits.size()) < f.minIntegerDigits)
        text.append(f.minIntegerDigits - digits.size(), '0');
    text += digits;

    if (decimals == 0) {
        if (f.alwaysSeparator)
            text += f.decimalSeparator;
        out += text;
        return;
    }

    std::string fracDigits(decimals, '0');
    for (int i = decimals - 1; i >= 0 && frac > 0; --i, frac /= 10)
        fracDigits[i] = static_cast<char>('0' + frac % 10);
    int const keep = f.minDecimals > 0 ? f.minDecimals : 0;
    while (static_cast<int>(fracDigits.size()) > keep && fracDigits.back() == '0')
        fracDigits.pop_back();
    if (!fracDigits.empty() || f.alwaysSeparator)
        text += f.decimalSeparator;
    text += fracDigits;
    out += text;
}

std::string formatNumber(double x, PostNumberFormat const& f)
{
    std::string out;
    formatNumber(x, f, out);
    return out;
}

double readRealC(std::string const& text)
{
    // One "C" locale object for the process; strtod_l leaves the global and
    // the thread's locale alone.
    static locale_t const cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(text.c_str(), nullptr, cLocale);
}

void appendRealC(double x, std::string& out)
{
    char buf[fixedBufferSize];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 6);
    out.append(buf, r.ptr);
}

void appendIntC(long long x, std::string& out)
{
    char buf[32];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, x);
    out.append(buf, r.ptr);
}

}  // namespace pathkit
