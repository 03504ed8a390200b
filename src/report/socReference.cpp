#include "socReference.h"

#include "textFormat.h"

#include <algorithm>

namespace report {

void DischargeScan::add(const SmSample& sample) {
    const std::size_t k = count_++;
    const double i = sample.icell_mA;
    if (i > threshold_mA_) {
        if (running_)
            ended_.push_back(*running_);
        running_.reset();
        haveCharge_ = true;
        lastCharge_ = k;
    } else if (i < -threshold_mA_ && haveCharge_) {
        if (!running_)
            running_ = Discharge{lastCharge_, k, sample.vcell_mV};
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

bool reachesFull(const Discharge& d, const std::vector<SmSample>& s, const Options& options) {
    return s[d.lastCharge].vcell_mV >= options.fullVoltage_mV;
}

FullPoint firstFullPoint(const std::vector<SmSample>& s, const Options& options) {
    const std::vector<Discharge> discharges = findDischarges(s, options.currentThreshold_mA);
    for (const Discharge& d : discharges)
        if (reachesFull(d, s, options))
            return {fullSampleOf(d), {}};
    if (discharges.empty())
        return {{}, "no discharge follows a charge"};
    return {{},
            "the first charge ends at " + fixed(s[discharges.front().lastCharge].vcell_mV, 1) +
                " mV (full needs " + fixed(options.fullVoltage_mV, 0) + " mV or more)"};
}

bool reachesEmpty(const Discharge& d, const std::vector<SmSample>& s, const Options& options) {
    return d.lowest_mV <= options.emptyVoltage_mV && d.lastDischarge + 1 < s.size();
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
