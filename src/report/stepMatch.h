#pragma once
// Aligning a log that carries no clock: the steps of the cell current (a charge that stops, a
// discharge that starts, every pulse) are seen by both instruments, so the MCU's steps laid on
// the SMU's axis must fall on the SMU's steps. Finds t = offset + scale * u, where u is an MCU
// row's position (its frame number, or seconds on a clock of its own) and t the SMU's axis.
// Pure C++, reentrant.
#include <optional>
#include <string>
#include <vector>

namespace report {

// A step of the current: where it lies and by how much the current changed (mA, signed).
struct CurrentStep {
    double at;
    double change_mA;
};

// Steps of a sampled current at least minChange_mA high. A step between two samples lies at
// the later one (the test steps switch right before a sample); an MCU step spread over
// neighbouring rows counts once, at their middle (mid: true).
std::vector<CurrentStep> currentSteps(const std::vector<double>& position, const std::vector<double>& current_mA,
                                      double minChange_mA, bool mid);

struct StepMatch {
    double offset = 0;
    double scale = 1;
    int matched = 0;     // MCU steps that fell on an SMU step of the same sign and size
    int considered = 0;  // MCU steps that fell inside the SMU log's span
    double residual = 0; // RMS distance of the matched steps, on the SMU axis
};

struct StepMatchQuery {
    std::vector<CurrentStep> sm;  // on the SMU axis, ascending
    std::vector<CurrentStep> mcu; // on the MCU's own positions, ascending
    // The scale when known (a given frame period, or 1 for a clock); else searched in this range.
    std::optional<double> scale;
    double minScale = 0.002, maxScale = 10.0;
    double tolerance = 3.0; // how far a matched step may lie from its SMU step, on the SMU axis
};

// Whether two steps are of one kind: the same sign, and sizes within 30 % (plus 20 mA).
bool sameStep(double a_mA, double b_mA);
// The step of `steps` (ascending) of the same kind as change_mA nearest to t within tolerance;
// -1 when there is none.
long nearestStep(const std::vector<CurrentStep>& steps, double t, double change_mA, double tolerance);

// The best match, or none when no alignment puts at least two MCU steps (one when the scale is
// known) on SMU steps. *why says what was missing or that the match is ambiguous.
std::optional<StepMatch> matchSteps(const StepMatchQuery& query, std::string* why);

} // namespace report
