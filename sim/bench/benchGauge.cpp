#include "benchGauge.h"

#include <algorithm>
#include <cmath>

namespace bench {

namespace {

std::int16_t word(double value) {
    return std::int16_t(std::clamp(std::lround(value), -32768L, 32767L));
}

} // namespace

BenchGauge::BenchGauge(std::string cellPath, SocError error) : reader_(std::move(cellPath)), error_(error) {}

bool BenchGauge::apply(std::vector<std::int16_t>& w) {
    std::optional<CellState> cell = reader_.read();
    if (cell)
        last_ = cell;
    else if (reader_.busy())
        cell = last_;
    else
        last_.reset();
    if (!cell || w.size() < 32)
        return false;
    // The same running averages as the simulator's own cell: a tenth of the way per frame.
    if (!averaging_) {
        avgVoltage_mV_ = cell->voltage_mV;
        avgCurrent_mA_ = cell->current_mA;
        averaging_ = true;
    }
    avgVoltage_mV_ += (cell->voltage_mV - avgVoltage_mV_) * 0.1;
    avgCurrent_mA_ += (cell->current_mA - avgCurrent_mA_) * 0.1;

    const double nom_pct = error_.offset_pp + error_.gain * cell->soc_pct;
    const double empty_pct = w[16] / 10.0; // AbsEmptySOC
    const double full_pct = w[17] / 10.0;  // AbsFullSOC
    const double window = std::max(1.0, full_pct - empty_pct);
    const double cus_pct = (nom_pct - empty_pct) / window * 100.0;
    const double nomFull_mAh = cell->capacity_mAh / error_.gain;
    const double cusFull_mAh = nomFull_mAh * window / 100.0;

    w[1] = word(cell->voltage_mV);
    w[2] = word(cell->current_mA);
    w[3] = word(avgVoltage_mV_);
    w[4] = word(avgCurrent_mA_);
    w[6] = word(nom_pct * 10);                                   // NomSOC
    w[7] = word(cus_pct * 10);                                   // CusSOC
    w[8] = word(std::round(cus_pct) * 10);                       // SmoothSOC
    w[10] = word(nomFull_mAh);                                   // NomFuCap
    w[11] = word(cusFull_mAh);                                   // CusFuCap
    w[12] = word(nom_pct / 100.0 * nomFull_mAh);                 // NomRemCap
    w[13] = word(std::clamp(cus_pct, 0.0, 100.0) / 100.0 * cusFull_mAh); // CusRemCap
    w[14] = word(cell->capacity_mAh);                            // RawNomFuCap
    w[22] = word(nom_pct * 10);                                  // CaliSOC
    w[24] = std::int16_t((w[24] & ~1) | (cell->voltage_mV < 3300 ? 1 : 0)); // WarnFlags: low voltage
    w[26] = std::int16_t(cell->current_mA > 0 ? 1 : cell->current_mA < 0 ? 2 : 0); // BattState
    return true;
}

} // namespace bench
