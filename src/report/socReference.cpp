#include "socReference.h"

#include "textFormat.h"

#include <algorithm>
#include <cmath>

namespace report {

namespace {

// A constant-voltage phase holds its voltage within this while the current tapers.
constexpr double heldVoltage_mV = 20.0;
// The test steps take a sample a second (the source-meter's runTimeStep_s and restTimeStep_s),
// on their own clock: counting samples keeps the capacity when a test-only time scale speeds
// the clock the rows are stamped by.
constexpr double stepSamplePeriod_s = 1.0;

std::string sampleText(std::size_t k) { return "SmData sample " + std::to_string(k + 1); }

} // namespace

void DischargeScan::add(const SmSample& sample) {
    const std::size_t k = count_++;
    const double i = sample.icell_mA;
    if (i > threshold_mA_) {
        if (running_)
            ended_.push_back(*running_);
        running_.reset();
        if (!chargeOpen_) {
            chargeOpen_ = true;
            chargePeak_mA_ = i;
            chargeTop_mV_ = sample.vcell_mV;
        }
        chargePeak_mA_ = std::max(chargePeak_mA_, i);
        chargeTop_mV_ = std::max(chargeTop_mV_, sample.vcell_mV);
        haveCharge_ = true;
        lastCharge_ = k;
        lastVoltage_mV_ = sample.vcell_mV;
    } else if (i < -threshold_mA_ && haveCharge_) {
        chargeOpen_ = false;
        if (!running_)
            running_ = Discharge{lastCharge_, k, sample.vcell_mV, chargePeak_mA_, chargeTop_mV_, k};
        running_->lastDischarge = k;
        running_->lowest_mV = std::min(running_->lowest_mV, sample.vcell_mV);
    }
}

std::vector<Discharge> DischargeScan::all() const {
    std::vector<Discharge> out = ended_;
    if (running_)
        out.push_back(*running_);
    return out;
}

std::vector<Discharge> findDischarges(const std::vector<SmSample>& s, double threshold_mA) {
    DischargeScan scan(threshold_mA);
    for (const SmSample& sample : s)
        scan.add(sample);
    return scan.all();
}

double recordCapacity_mAh(const std::vector<SmSample>& s, const std::vector<Discharge>& discharges) {
    // Prefix sums of the current, each sample held for one sampling period.
    std::vector<double> q(s.size() + 1, 0.0);
    for (std::size_t k = 0; k < s.size(); ++k)
        q[k + 1] = q[k] + s[k].icell_mA * stepSamplePeriod_s / 3600.0;
    double most = 0;
    for (const Discharge& d : discharges)
        most = std::max(most, q[fullSampleOf(d)] - q[d.lastDischarge + 1]);
    return most;
}

FullCheck fullOf(const Discharge& d, const std::vector<SmSample>& s, const Options& options, double capacity_mAh) {
    FullCheck c;
    const SmSample& end = s[d.lastCharge];
    c.current_mA = end.icell_mA;
    c.voltage_mV = end.vcell_mV;
    c.limit_mA = std::min(fullFallShare * d.chargePeak_mA,
                          options.fullCurrent_mA ? *options.fullCurrent_mA
                                                 : std::max(fullTaperShare * d.chargePeak_mA,
                                                            fullCapacityShare_per_h * capacity_mAh));
    if (!(end.vcell_mV >= options.fullVoltage_mV))
        c.why = "the charge ended at " + fixed(end.vcell_mV, 1) + " mV: not full (full needs " +
                fixed(options.fullVoltage_mV, 0) + " mV or more)";
    else if (end.vcell_mV < d.chargeTop_mV - heldVoltage_mV)
        c.why = "the charge ended at " + fixed(end.icell_mA, 0) + " mA under " + fixed(end.vcell_mV, 0) +
                " mV after reaching " + fixed(d.chargeTop_mV, 0) +
                " mV: not full; a full holds its charge voltage while the current tapers";
    else if (end.icell_mA > c.limit_mA)
        c.why = "the charge ended at " + fixed(end.icell_mA, 0) + " mA under " + fixed(end.vcell_mV, 0) +
                " mV: not full; its current must taper to " + fixed(c.limit_mA, 0) + " mA or less";
    else
        c.full = true;
    return c;
}

FullPoint firstFullPoint(const std::vector<SmSample>& s, const Options& options) {
    const std::vector<Discharge> discharges = findDischarges(s, options.currentThreshold_mA);
    if (discharges.empty())
        return {{}, "no discharge follows a charge"};
    const double capacity = recordCapacity_mAh(s, discharges);
    for (const Discharge& d : discharges)
        if (reachesFull(d, s, options, capacity))
            return {fullSampleOf(d), {}};
    return {{}, "the first " + fullOf(discharges.front(), s, options, capacity).why.substr(4)};
}

EmptyCheck emptyOf(const Discharge& d, const std::vector<SmSample>& s, const Options& options) {
    EmptyCheck e;
    if (!(d.lowest_mV <= options.emptyVoltage_mV) || d.lastDischarge + 1 >= s.size()) {
        e.why = "the discharge reaches " + fixed(d.lowest_mV, 1) + " mV (empty needs " +
                fixed(options.emptyVoltage_mV, 0) + " mV or less" +
                (d.lastDischarge + 1 >= s.size() ? ", and a sample after it)" : ")");
        return e;
    }
    const auto resting = [&](std::size_t k) { return std::fabs(s[k].icell_mA) <= options.currentThreshold_mA; };
    // The rest after the end runs to the next charge; its last sample is the most relaxed.
    std::size_t k = d.lastDischarge + 1;
    while (k < s.size() && resting(k))
        ++k;
    if (k > d.lastDischarge + 1) {
        e.rest = EmptyCheck::Rest::After;
        e.rest_mV = s[k - 1].vcell_mV;
    } else {
        // A charge right after the end: the last rest inside the discharge, which the end can
        // only have lowered.
        for (k = d.lastDischarge; k > d.firstDischarge; --k)
            if (resting(k - 1)) {
                e.rest = EmptyCheck::Rest::Before;
                e.rest_mV = s[k - 1].vcell_mV;
                break;
            }
    }
    e.empty = e.rest == EmptyCheck::Rest::None || e.rest_mV <= options.emptyOcv_mV;
    if (!e.empty) {
        const SmSample& end = s[d.lastDischarge];
        e.why = "the discharge ended at " + fixed(end.vcell_mV, 0) + " mV under " + fixed(-end.icell_mA, 0) +
                " mA, but the cell rested at " + fixed(e.rest_mV, 0) + " mV " +
                (e.rest == EmptyCheck::Rest::After ? "after it" : "in the last rest before it") +
                ": not empty; an empty cell rests at " + fixed(options.emptyOcv_mV, 0) + " mV or less";
    }
    return e;
}

CycleSearch findCycles(const std::vector<SmSample>& s, const Options& options) {
    CycleSearch out;
    std::optional<CycleSpan> open;
    std::string openEnd; // why the open discharge's latest end was not empty
    const std::vector<Discharge> discharges = findDischarges(s, options.currentThreshold_mA);
    const double capacity = recordCapacity_mAh(s, discharges);
    for (const Discharge& d : discharges) {
        const FullCheck full = fullOf(d, s, options, capacity);
        if (full.full) {
            if (open)
                out.notCycles.push_back("the discharge from full at " + sampleText(open->fullSample) +
                                        " reaches no empty before the next full: " + openEnd);
            open = CycleSpan{};
            open->fullSample = fullSampleOf(d);
            open->lastCharge = d.lastCharge;
            open->full = full;
        } else if (!open) {
            out.notCycles.push_back("the discharge after the charge that ended at " + sampleText(d.lastCharge) +
                                    " is not a cycle: " + full.why);
            continue;
        }
        const EmptyCheck empty = emptyOf(d, s, options);
        if (!empty.empty) {
            openEnd = empty.why;
            continue;
        }
        open->lastDischarge = d.lastDischarge;
        open->emptySample = d.lastDischarge + 1;
        open->empty = empty;
        out.cycles.push_back(*open);
        open.reset();
    }
    if (open)
        out.notCycles.push_back("the discharge from full at " + sampleText(open->fullSample) +
                                " reaches no empty: " + openEnd);
    return out;
}

double referenceSoc_pct(double qFull_mAh, double q_mAh, double capacity_mAh) {
    return 100.0 - (qFull_mAh - q_mAh) / capacity_mAh * 100.0;
}

ErrorPoint errorPointAt(double t, const McuSample& row, double t0, double t1, double ref0,
                        double ref1) {
    const double span = t1 - t0;
    const double w = span > 0 ? std::clamp((t - t0) / span, 0.0, 1.0) : 0.0;
    ErrorPoint p;
    p.time_s = t;
    p.referenceSoc_pct = ref0 + w * (ref1 - ref0);
    for (std::size_t f = 0; f < socFigureCount; ++f) {
        p.mcuSoc_pct[f] = row.soc_pct[f];
        p.error_pp[f] = p.mcuSoc_pct[f] - p.referenceSoc_pct;
    }
    return p;
}

} // namespace report
