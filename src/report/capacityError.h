#pragma once
// The full capacity error: how far the MCU's full capacity lies from the capacity measured
// over the same discharge. One sign convention for every output: positive when the MCU
// claims more than was measured. Qt-free, any thread.

namespace report {

// (mcu - measured) / measured in percent; NaN when no capacity was measured (measured not
// above 0), where the error has no meaning: outputs show it as missing and limits fail on it.
double fullCapacityError_pct(double mcuFullCapacity_mAh, double measuredCapacity_mAh);

} // namespace report
