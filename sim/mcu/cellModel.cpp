#include "cellModel.h"

#include <algorithm>
#include <cmath>

namespace mcusim {

namespace {
// Open-circuit voltage at 0 %, 10 %, ... 100 %.
constexpr double ocvTable_mV[11] = {3000, 3450, 3560, 3620, 3670, 3720,
                                    3790, 3870, 3960, 4070, 4200};
} // namespace

CellModel::CellModel(double capacity_mAh, double soc, double ambient_C)
    : capacity_mAh_(capacity_mAh), soc_(soc), ambient_C_(ambient_C), temperature_C_(ambient_C) {}

void CellModel::step(double dt_s, double current_mA) {
    const double charge_mAh = current_mA * dt_s / 3600.0;
    deltaCharge_mAh_ += charge_mAh;
    soc_ = std::clamp(soc_ + charge_mAh / capacity_mAh_, 0.0, 1.0);
    // First-order heating by I^2 R towards the ambient, time constant 600 s.
    const double current_A = current_mA / 1000.0;
    const double target_C = ambient_C_ + current_A * current_A * resistance_ohm * 40.0;
    temperature_C_ += (target_C - temperature_C_) * std::min(1.0, dt_s / 600.0);
}

double CellModel::ocv_mV() const {
    const double x = soc_ * 10.0;
    const int i = std::min(9, int(std::floor(x)));
    return ocvTable_mV[i] + (ocvTable_mV[i + 1] - ocvTable_mV[i]) * (x - i);
}

double CellModel::terminal_mV(double current_mA) const {
    return ocv_mV() + current_mA * resistance_ohm;
}

double loadCurrent_mA(double time_s) {
    const double inCycle = std::fmod(time_s, 60.0);
    return inCycle < 10.0 ? -1500.0 : -500.0;
}

} // namespace mcusim
