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
// lowest voltage on the way.
struct Discharge {
    std::size_t lastCharge = 0;
    std::size_t lastDischarge = 0;
    double lowest_mV = 0;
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
    // ended() and then running(): what the whole record holds as it stands.
    std::vector<Discharge> all() const;

private:
    double threshold_mA_;
    std::size_t count_ = 0;
    bool haveCharge_ = false;
    std::size_t lastCharge_ = 0;
    std::vector<Discharge> ended_;
    std::optional<Discharge> running_;
};

// The whole record's discharges at once.
std::vector<Discharge> findDischarges(const std::vector<SmSample>& samples, double threshold_mA);

// Full is the sample after the last charging one, at a voltage of a full cell.
bool reachesFull(const Discharge& d, const std::vector<SmSample>& s, const Options& options);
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
// Empty is the sample after the last discharging one, which must exist, the discharge having
// gone down to the voltage of an empty cell.
bool reachesEmpty(const Discharge& d, const std::vector<SmSample>& s, const Options& options);

// The reference at a sample that has passed q_mAh (cumulative, heldIntegral.h) in a cycle that
// had passed qFull_mAh at full: 100 % there, capacity_mAh later 0 %.
double referenceSoc_pct(double qFull_mAh, double q_mAh, double capacity_mAh);

// One MCU row at time t (on the common axis) against the reference, linear in time between the
// SMU samples at t0 and t1 whose references are ref0 and ref1 (t clamped to them).
ErrorPoint errorPointAt(double t, const McuSample& row, double t0, double t1, double ref0,
                        double ref1);

} // namespace report
