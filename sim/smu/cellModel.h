#pragma once
// An equivalent-circuit model of a 3100 mAh lithium-ion cell: an open-circuit voltage that
// follows the state of charge (a table, extended steeply beyond both ends so that an over-
// charge or over-discharge still moves the voltage), a series resistance and one RC pair.
// Currents are positive when they charge the cell; amperes, volts, seconds.
#include <utility>
#include <vector>

namespace smusim {

struct CellParameters {
    double capacity_mAh = 3100.0;
    double seriesResistance_ohm = 0.06; // R0
    double rcResistance_ohm = 0.03;     // R1
    double rcCapacitance_F = 1000.0;    // C1: a 30 s time constant
    // (state of charge in %, open-circuit voltage in V), ascending in charge.
    std::vector<std::pair<double, double>> ocvTable = {
        {-8, 2.00}, {-4, 2.70}, {0, 3.00},  {2, 3.25},  {5, 3.40},   {10, 3.50}, {15, 3.56},
        {20, 3.60}, {30, 3.66}, {40, 3.72}, {50, 3.78}, {60, 3.86},  {70, 3.94}, {80, 4.02},
        {90, 4.10}, {95, 4.15}, {100, 4.20}, {104, 4.35}, {108, 4.55}};
};

class CellModel {
public:
    explicit CellModel(CellParameters parameters = {}, double stateOfCharge_pct = 50.0);

    double stateOfCharge_pct() const { return soc_pct_; }
    void setStateOfCharge(double soc_pct) { soc_pct_ = soc_pct; }
    double openCircuitVoltage() const;
    // Voltage across the cell's terminals while `current_A` flows.
    double terminalVoltage(double current_A) const;
    // The current that holds the terminals at `voltage_V`.
    double currentAt(double voltage_V) const;
    // Lets `current_A` flow for `seconds` (state of charge and RC pair move on).
    void pass(double current_A, double seconds);
    const CellParameters& parameters() const { return p_; }

private:
    CellParameters p_;
    double soc_pct_;
    double vrc_V_ = 0.0; // voltage over the RC pair, charging positive
};

} // namespace smusim
