#pragma once
// The quality gate: what a discharge must show before the report prints a figure of it.
//   - McuData coverage: the McuData log reaches from full to empty (within coverSlack).
//   - McuData gaps: no gap longer than gapLimit between its rows from full to empty.
//   - SmData gaps: none next to full or empty (the end of a charge or discharge may lie in it);
//     one inside the discharge only where the MCU's current shows the SMU's current held.
//   - step at full, step at empty: where the SMU's current steps (a charge or discharge stops),
//     the MCU's steps by as much (within stepMismatchShare), a few seconds either side; "not
//     checked" where the step is under the step threshold.
//   - current at its changes: at the SMU's steps from full to empty, the MCU's current changes
//     with it, on average within changeLagFloor_s + half an MCU frame period (changeTiming.h);
//     "not checked" where no step stands clear.
//   - current agreement: after alignment the MCU's current matches the SMU's, mean
//     |difference| at most currentAgreementFloor_mA + currentAgreementShare x mean |current|
//     (rows next to a step of the current left out: a sample's timing decides them). A right
//     pair measures about 0.2 % of the current flowing; a wrong alignment tens of per cent.
// Pure C++, reentrant.
#include "gaugeReport.h"
#include "rowSpacing.h"

namespace report {

constexpr double currentAgreementFloor_mA = 5.0;
constexpr double currentAgreementShare = 0.05;
constexpr double stepMismatchShare = 0.3;
// A right pair's changes lie within half a frame period (where the MCU's frame samples) and a
// little of the SMU's own timing; a twin bench started 2 s later lies outside at 1 s frames.
constexpr double changeLagFloor_s = 0.5;
// The MCU's change is looked for this far (plus two frame periods) either side of the SMU's step.
constexpr double changeWindowFloor_s = 3.0;
// The McuData log may begin this late after full and end this early before empty:
// max(coverSlackFloor_s, two of its spacings).
constexpr double coverSlackFloor_s = 2.0;

struct GateInput {
    const std::vector<SmSample>& sm;
    const std::vector<double>& smTime_s;
    const std::vector<McuSample>& mcu;
    const std::vector<double>& mcuTime_s;
    double stepThreshold_mA;
    const Alignment& alignment;
};

// Fills cycle.checks, covered, reported, refusal, currentMismatch_mA and meanCurrent_mA.
void judgeCycle(Cycle& cycle, const GateInput& in);

} // namespace report
