#pragma once
// Bench records of cells other than the 3000 mAh one of recordPairs.h: the simulated SMU's cell
// model (its textbook lithium-ion OCV curve, series resistance and RC pair), scaled to any
// capacity, on a 4200 or a 4350 mV curve, driven by a plan of steps as the test steps run them
// (a sample a second; a step ends at the sample that meets its end rule). The steps marked as
// the true full and the true empty give the record's truth, against which the MCU reports
// NomSOC +3 pp, CusSOC x0.95 and SmoothSOC exact, as in recordPairs.h.
#include "recordPairs.h"

#include <vector>

namespace reporttest {

struct CellShape {
    double capacity_mAh = 3000;
    double chargeVoltage_mV = 4200; // 4200 or 4350: the top of its OCV curve
    double resistanceFactor = 1.0;  // on the model's resistances scaled to the capacity (cold > 1)
    double startSoc_pct = 30;
};

struct PlanStep {
    enum class Kind { ConstantCurrent, ConstantVoltage, Rest, Pulses };
    Kind kind = Kind::Rest;
    double current_mA = 0;  // constant current, pulse, or the constant voltage's limit
    double voltage_mV = 0;  // constant current and pulses: the end (at least it when charging,
                            // at most when discharging); constant voltage: its voltage
    double end_mA = 0;      // constant voltage: ends below this current
    double time_s = 0;      // rest: its length; constant current: a time limit (0 none); pulse: on
    double off_s = 0;       // pulse: off
    bool full = false;      // the sample after this step is the true full
    bool empty = false;     // ... the true empty
};

PlanStep constantCurrent(double current_mA, double untilVoltage_mV, double limit_s = 0);
PlanStep constantVoltage(double voltage_mV, double limit_mA, double end_mA);
PlanStep rest(double time_s);
PlanStep pulses(double current_mA, double on_s, double off_s, double untilVoltage_mV);
PlanStep full(PlanStep step);
PlanStep empty(PlanStep step);

// The record of the plan on the cell; its cycles are the marked full-to-empty discharges (the
// k-th full with the k-th empty).
Record makeCellRecord(const CellShape& cell, const std::vector<PlanStep>& plan);

} // namespace reporttest
