// Arithmetic in numeric fields: the user may type "12.5/2+3" where a number
// is expected. Toolkit-free so the rules are tested without a display; the
// wx field (HMXEdit.h) only calls these.
#pragma once

#include <string>

namespace mfcutil {

// Results of evaluateText / CHMXNumEdit::evaluateExpression.
enum EvaluationResult { EvaluationValid = 0, EvaluationInvalid = 1, EvaluationPickStarted = 2 };

// Parses text with the four operators, parentheses, unary signs and
// literals such as "3", "3.", ".5" or "3,5" (blanks allowed between
// tokens, also at both ends). Sets value (0 when nothing was pushed) and
// returns EvaluationValid when the whole text parses, else
// EvaluationInvalid. Division by zero is no error: the IEEE result stays.
int evaluateText(std::string const& text, double& value);

// x rounded to 6 decimals, trailing zeros and a trailing separator removed
// ("0.333333", "2.5", "2"). A one-character text is never shortened.
std::string formatNumber(double x);

// x with six significant digits ("%g"), the engineering format.
std::string formatEngineering(double x);

// The leading number of text as the C library reads it (0 when none): what
// an invalid field falls back to.
double leadingNumber(std::string const& text);

// True when text is a single x, y or z (either case): typing it starts a
// point pick for that axis (0, 1, 2), stored in *axis.
bool isAxisPickText(std::string const& text, int* axis);

}  // namespace mfcutil
