#pragma once
// A simple lithium cell for the simulated gauge: coulomb counting on a fixed capacity, an
// open-circuit voltage curve over the state of charge, a series resistance and a temperature
// that follows the heat of the current. Currents are positive when they charge the cell.
namespace mcusim {

class CellModel {
public:
    explicit CellModel(double capacity_mAh = 3100.0, double soc = 0.80, double ambient_C = 25.0);

    // Lets `dt_s` seconds pass at `current_mA`.
    void step(double dt_s, double current_mA);

    double soc() const { return soc_; } // 0..1
    double ocv_mV() const;
    double terminal_mV(double current_mA) const;
    double temperature_C() const { return temperature_C_; }
    double capacity_mAh() const { return capacity_mAh_; }
    // Charge moved since the start, mAh (negative after a discharge).
    double deltaCharge_mAh() const { return deltaCharge_mAh_; }

    static constexpr double resistance_ohm = 0.060;

private:
    double capacity_mAh_;
    double soc_;
    double ambient_C_;
    double temperature_C_;
    double deltaCharge_mAh_ = 0.0;
};

// The simulator's own load when no replay record drives it: a 500 mA discharge with a
// 1500 mA pulse for 10 s of every 60 s, in the cell's time.
double loadCurrent_mA(double time_s);

} // namespace mcusim
