#pragma once
// Number and time texts of the report's words: its summary, its refusals, its JSON.
#include <string>

namespace report {

// v with `decimals` digits after the point; "n/a" for NaN.
std::string fixed(double v, int decimals);
// The same with a "+" before a positive value.
std::string signedFixed(double v, int decimals);
// Seconds on the common axis as h:mm:ss (before the first SMU sample with a "-").
std::string clockText(double seconds);
// A duration in seconds: "1800 s", "2.5 s".
std::string durationText(double seconds);

} // namespace report
