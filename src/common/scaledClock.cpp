#include "scaledClock.h"

#include <stdexcept>

namespace common {

namespace {
double checkedFactor(double factor) {
    if (!(factor > 0))
        throw std::invalid_argument("a clock's time scale must be above 0");
    return factor;
}
} // namespace

ScaledClock::ScaledClock(double factor) : factor_(checkedFactor(factor)), origin_(steady_.now()) {}

double ScaledClock::now() {
    // The same origin for scaled and real time keeps the scaled line monotonic and near the
    // steady clock's values at the start.
    return origin_ + (steady_.now() - origin_) * factor_;
}

bool ScaledClock::sleepUntil(double deadline) {
    return steady_.sleepUntil(origin_ + (deadline - origin_) / factor_);
}

void ScaledClock::interrupt() {
    steady_.interrupt();
}

} // namespace common
