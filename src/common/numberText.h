#pragma once
// The text form of numbers and decimal rounding, shared by displays, instrument commands,
// status texts, conversion outputs and the journal. Qt-free (a QVariant's text form is in
// variantText.h), any thread.
#include <cstdint>
#include <string>

namespace common {

// An integer in plain decimal: "3712", "-310", "0".
std::string textForm(std::int64_t value);
// The shortest decimal that reads back as the same double; positional with a point and at
// least one digit after it for decimal exponents -4..15 (95.5, 100.0, -0.5, 0.062, -0.0),
// else exponent form with sign and at least two digits (1e-05, 1e+16). "nan", "inf", "-inf".
std::string textForm(double value);
// The shortest text that reads back as the same double, whole values without a point and
// exponent form only where it is shorter: 1860, -930, 0.5, 1e+16.
std::string shortestText(double value);
// For files other programs read: the shortest digits that read back as the same double, in
// positional form for magnitudes 1e-5 up to 1e16 (a Unix time in ms as the integer 1799065000000,
// never 1.799065e+12; 0.00012; 1860), exponent form only beyond. "nan", "inf", "-inf".
std::string exactText(double value);

// The shortest decimal of `value` with its point moved `places` places (to the left when
// negative), read back as a double: 4190.6 mV and -3 give 4.1906 V, where 4190.6 / 1000.0 is
// 4.190600000000001. A change of unit that keeps the digits the log holds. NaN and infinities
// pass through.
double shiftDecimal(double value, int places);

// Rounds the exact value of `value` to `decimals` places; only an exact tie goes to the even
// digit. 3712.45 -> 3712.4 (its double lies below the half), 12.25 -> 12.2, -0.0012 -> -0.0.
double roundToDecimals(double value, int decimals);
// The same to a whole number; NaN and out-of-range values are the caller's to avoid.
std::int64_t roundToWhole(double value);

// Fixed notation with up to `decimals` places, trailing zeros removed but one digit kept
// after the point, of the value rounded to that many places: 0.06234 -> "0.0623", 1 -> "1.0".
std::string fixedTrimmed(double value, int decimals);

// Parses a decimal number in fixed or exponent notation (either case of 'e'), ignoring
// surrounding white space; false for anything else, including "nan" and "inf".
bool parseDecimal(const std::string& text, double* value);

} // namespace common
