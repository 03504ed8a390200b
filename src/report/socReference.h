#pragma once
// The reference SOC, one rule for the report and the viewer's live error: where a record's
// charges end ("full") and the discharges after them end ("empty"), found sample by sample so
// that a growing record is scanned once; the reference at a sample (100 % at full, falling
// linearly with the charge passed, 0 % a capacity later); and one MCU row's error against the
// reference between the two SMU samples around it. Pure C++; DischargeScan is used by one
// thread at a time, the functions are reentrant.
#include "gaugeReport.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace report {

// One discharge after a charge: the last charging sample, the last discharging sample, and the
// lowest voltage on the way; of the charge before it (from its first charging sample after a
// discharge), the highest current and the highest voltage while charging.
struct Discharge {
    std::size_t lastCharge = 0;
    std::size_t lastDischarge = 0;
    double lowest_mV = 0;
    double chargePeak_mA = 0;
    double chargeTop_mV = 0;
    std::size_t firstDischarge = 0;
};

// Takes a record's SMU samples in order. A sample charges above the threshold and discharges
// below its negative; rests within a discharge (pulse trains) do not end it, only a charge does.
class DischargeScan {
public:
    explicit DischargeScan(double threshold_mA) : threshold_mA_(threshold_mA) {}
    void add(const SmSample& sample);
    std::size_t samples() const { return count_; }
    // The discharges a charge has ended, in order.
    const std::vector<Discharge>& ended() const { return ended_; }
    // The discharge still running at the record's end, if one is.
    const std::optional<Discharge>& running() const { return running_; }
    // The last charging sample so far, and whether the latest sample is one.
    std::optional<std::size_t> lastCharge() const {
        return haveCharge_ ? std::optional<std::size_t>(lastCharge_) : std::nullopt;
    }
    bool charging() const { return haveCharge_ && lastCharge_ + 1 == count_; }
    // The charge so far as the start of a discharge that has not come yet (valid with lastCharge()).
    Discharge chargeSoFar() const { return {lastCharge_, lastCharge_, lastVoltage_mV_, chargePeak_mA_, chargeTop_mV_}; }
    // ended() and then running(): what the whole record holds as it stands.
    std::vector<Discharge> all() const;

private:
    double threshold_mA_;
    std::size_t count_ = 0;
    bool haveCharge_ = false;
    std::size_t lastCharge_ = 0;
    bool chargeOpen_ = false; // charging samples since the last discharging one
    double chargePeak_mA_ = 0, chargeTop_mV_ = 0, lastVoltage_mV_ = 0;
    std::vector<Discharge> ended_;
    std::optional<Discharge> running_;
};

// The whole record's discharges at once.
std::vector<Discharge> findDischarges(const std::vector<SmSample>& samples, double threshold_mA);

// Full: the charge before `d` ended in a constant-voltage taper. Its last charging sample reads
// at least options.fullVoltage_mV, no less than the charge's highest voltage (the voltage held
// while the current fell), and a current of at most the termination current (options.fullCurrent_mA
// or the default of gaugeReport.h, from the charge's highest current and capacity_mAh, the
// cell's capacity as far as it is known; 0 unknown) and of half the charge's highest current.
struct FullCheck {
    bool full = false;
    double current_mA = 0; // at the last charging sample
    double voltage_mV = 0;
    double limit_mA = 0;   // the termination current it was held to
    std::string why;       // when not full: the figures, in words
};
FullCheck fullOf(const Discharge& d, const std::vector<SmSample>& s, const Options& options,
                 double capacity_mAh = 0);
inline bool reachesFull(const Discharge& d, const std::vector<SmSample>& s, const Options& options,
                        double capacity_mAh = 0) {
    return fullOf(d, s, options, capacity_mAh).full;
}
// The cell's capacity as far as the record shows it: the most charge one of its discharges
// passed from the end of the charge before it to its own end, mAh, a sample a second as the
// test steps take them (a threshold's estimate: a gap in the samples lowers it).
double recordCapacity_mAh(const std::vector<SmSample>& s, const std::vector<Discharge>& discharges);
// The sample at full after the charge before `d`: the first one after its last charging one.
inline std::size_t fullSampleOf(const Discharge& d) {
    return d.lastCharge + 1;
}
// The record's first full point (where the viewer's compare aligns a record): the index of its
// sample, or none with the reason in words.
struct FullPoint {
    std::optional<std::size_t> sample;
    std::string why;
};
FullPoint firstFullPoint(const std::vector<SmSample>& samples, const Options& options = {});

// Empty: the sample after the last discharging one, which must exist; the discharge went down to
// options.emptyVoltage_mV under load, and the cell rests at options.emptyOcv_mV or less: the last
// sample of the rest after the end, or, with no rest there, of the last rest before it. With no
// rest either side the cut-off alone decides.
struct EmptyCheck {
    enum class Rest { After, Before, None };
    bool empty = false;
    Rest rest = Rest::None;
    double rest_mV = 0; // the rested voltage (Rest::After or Before)
    std::string why;    // when not empty: the figures, in words
};
EmptyCheck emptyOf(const Discharge& d, const std::vector<SmSample>& s, const Options& options);
inline bool reachesEmpty(const Discharge& d, const std::vector<SmSample>& s, const Options& options) {
    return emptyOf(d, s, options).empty;
}

// The record's full-to-empty discharges. A discharge runs from a full to the first end that is
// empty; a charge on the way that is not full (a regeneration pulse, a top-up that never tapers)
// is part of its passed charge. The discharge after a charge that is not full, outside such a
// discharge, is not a cycle; nor is one from a full that reaches no empty.
struct CycleSpan {
    std::size_t fullSample = 0, emptySample = 0;
    std::size_t lastCharge = 0, lastDischarge = 0;
    FullCheck full;
    EmptyCheck empty;
};
struct CycleSearch {
    std::vector<CycleSpan> cycles;
    std::vector<std::string> notCycles; // why each other discharge is not a cycle
};
CycleSearch findCycles(const std::vector<SmSample>& samples, const Options& options);

// The reference at a sample that has passed q_mAh (cumulative, heldIntegral.h) in a cycle that
// had passed qFull_mAh at full: 100 % there, capacity_mAh later 0 %.
double referenceSoc_pct(double qFull_mAh, double q_mAh, double capacity_mAh);

// One MCU row at time t (on the common axis) against the reference, linear in time between the
// SMU samples at t0 and t1 whose references are ref0 and ref1 (t clamped to them).
ErrorPoint errorPointAt(double t, const McuSample& row, double t0, double t1, double ref0,
                        double ref1);

} // namespace report
