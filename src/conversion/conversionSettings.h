#pragma once
// Settings of the two log conversions, fixed when the program is built.

namespace conversion {

// Sample period of a log in seconds: each sample adds its current times timeStep to the totals.
constexpr int timeStep = 1;
// Samples from the first sample of a rest to its relaxation reference sample.
constexpr int tcShiftPoint = 25;
// Current threshold in amperes (2 mA) between a rest and a pulse.
constexpr double terminateCurtThd = 0.002;
// The run file keeps one data row in compress and weights each kept current by it.
constexpr int compress = 1;

} // namespace conversion
