#include "cellModel.h"

#include <algorithm>
#include <cmath>

namespace smusim {

CellModel::CellModel(CellParameters parameters, double stateOfCharge_pct)
    : p_(std::move(parameters)), soc_pct_(stateOfCharge_pct) {}

double CellModel::openCircuitVoltage() const {
    const auto& t = p_.ocvTable;
    // Linear in each segment; beyond the table the end segments go on with their slope.
    std::size_t k = 1;
    while (k + 1 < t.size() && soc_pct_ > t[k].first)
        ++k;
    const auto& a = t[k - 1];
    const auto& b = t[k];
    const double v = a.second + (soc_pct_ - a.first) * (b.second - a.second) / (b.first - a.first);
    return std::max(v, 0.0);
}

double CellModel::terminalVoltage(double current_A) const {
    return openCircuitVoltage() + vrc_V_ + current_A * p_.seriesResistance_ohm;
}

double CellModel::currentAt(double voltage_V) const {
    return (voltage_V - openCircuitVoltage() - vrc_V_) / p_.seriesResistance_ohm;
}

void CellModel::pass(double current_A, double seconds) {
    if (seconds <= 0)
        return;
    const double tau = p_.rcResistance_ohm * p_.rcCapacitance_F;
    const double target = current_A * p_.rcResistance_ohm;
    vrc_V_ = target + (vrc_V_ - target) * std::exp(-seconds / tau);
    soc_pct_ += current_A * seconds / 3.6 / p_.capacity_mAh * 100.0;
}

} // namespace smusim
