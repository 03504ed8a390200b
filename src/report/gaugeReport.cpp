#include "gaugeReport.h"

#include "periodEstimate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace report {

const char* socFigureName(SocFigure figure) {
    switch (figure) {
    case SocFigure::Normalized: return "NomSOC(%)";
    case SocFigure::Customized: return "CusSOC(%)";
    case SocFigure::Smooth: return "SmoothSOC(%)";
    }
    return "?";
}

int socFigureIndex(SocFigure figure) { return 6 + int(figure); }

// SmoothSOC is the customized figure smoothed, so it shares the customized full capacity.
int fullCapacityIndex(SocFigure figure) { return figure == SocFigure::Normalized ? 10 : 11; }

namespace {

std::string fixed(double v, int decimals) {
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(decimals);
    s << v;
    return s.str();
}

// One discharge after a charge: the last charging sample, the last discharging sample, and
// the lowest voltage on the way.
struct Cycle {
    std::size_t lastCharge;
    std::size_t lastDischarge;
    double lowest_mV;
};

std::vector<Cycle> findCycles(const std::vector<SmSample>& s, double threshold_mA) {
    std::vector<Cycle> cycles;
    bool haveCharge = false;
    bool inDischarge = false;
    std::size_t lastCharge = 0;
    Cycle open{};
    for (std::size_t k = 0; k < s.size(); ++k) {
        const double i = s[k].icell_mA;
        if (i > threshold_mA) {
            if (inDischarge)
                cycles.push_back(open);
            inDischarge = false;
            haveCharge = true;
            lastCharge = k;
        } else if (i < -threshold_mA && haveCharge) {
            // Rests within a discharge (pulse trains) do not end it; only a charge does.
            if (!inDischarge)
                open = Cycle{lastCharge, k, s[k].vcell_mV};
            inDischarge = true;
            open.lastDischarge = k;
            open.lowest_mV = std::min(open.lowest_mV, s[k].vcell_mV);
        }
    }
    if (inDischarge)
        cycles.push_back(open);
    return cycles;
}

// Linear interpolation of ys over ascending xs at x, clamped at the ends; `hint` walks along
// for calls with ascending x.
double interpolate(const std::vector<double>& xs, const std::vector<double>& ys, double x,
                   std::size_t* hint) {
    std::size_t k = *hint;
    while (k + 1 < xs.size() && xs[k + 1] <= x)
        ++k;
    *hint = k;
    if (x <= xs[k] || k + 1 >= xs.size())
        return ys[k];
    const double f = (x - xs[k]) / (xs[k + 1] - xs[k]);
    return ys[k] + f * (ys[k + 1] - ys[k]);
}

// A value of the MCU log at time t: linear between the two rows around it.
double mcuAt(const std::vector<McuSample>& m, const std::vector<double>& t, double at,
             double (*pick)(const McuSample&, int), int which) {
    const auto it = std::upper_bound(t.begin(), t.end(), at);
    if (it == t.begin())
        return pick(m.front(), which);
    if (it == t.end())
        return pick(m.back(), which);
    const std::size_t k = std::size_t(it - t.begin());
    const double f = (at - t[k - 1]) / (t[k] - t[k - 1]);
    return pick(m[k - 1], which) + f * (pick(m[k], which) - pick(m[k - 1], which));
}

double pickSoc(const McuSample& s, int f) { return s.soc_pct[std::size_t(f)]; }

} // namespace

Result analyze(const SmLog& sm, const McuLog& mcu, const Options& options) {
    if (sm.samples.size() < 2)
        throw RefusedError("the SmData log holds fewer than two samples");
    if (mcu.samples.empty())
        throw RefusedError("the McuData log holds no frame");
    Result r;
    const auto& s = sm.samples;
    const auto& m = mcu.samples;

    // The common axis: seconds from the first SMU sample.
    const double origin = s.front().time_s;
    r.smTime_s.reserve(s.size());
    for (const SmSample& x : s)
        r.smTime_s.push_back(x.time_s - origin);
    for (std::size_t k = 1; k < s.size(); ++k)
        if (!(r.smTime_s[k] >= r.smTime_s[k - 1]))
            throw RefusedError("the SmData log's times go backwards at sample " + std::to_string(k + 1));

    std::vector<double> mt(m.size());
    if (sm.timeBase == TimeBase::WallClock && mcu.timeBase == TimeBase::WallClock) {
        for (std::size_t k = 0; k < m.size(); ++k)
            mt[k] = m[k].time_s - origin;
        r.alignment = "by the journals' wall-clock times";
    } else {
        std::string mcuRows;
        if (mcu.timeBase == TimeBase::WallClock) {
            for (std::size_t k = 0; k < m.size(); ++k)
                mt[k] = m[k].time_s;
            mcuRows = "McuData rows at their wall-clock times";
        } else {
            std::string how = "given";
            if (options.mcuPeriod_s) {
                r.mcuPeriod_s = *options.mcuPeriod_s;
            } else {
                std::vector<double> smCurrent(s.size()), mcuCurrent(m.size());
                for (std::size_t k = 0; k < s.size(); ++k)
                    smCurrent[k] = s[k].icell_mA;
                for (std::size_t k = 0; k < m.size(); ++k)
                    mcuCurrent[k] = m[k].icell_mA;
                const auto estimate = estimateMcuPeriod(r.smTime_s, smCurrent, mcuCurrent);
                r.mcuPeriodEstimated = estimate.has_value();
                r.mcuPeriodAssumed = !estimate;
                r.mcuPeriod_s = estimate ? estimate->period_s : 1.0;
                how = estimate ? "estimated: the period at which the MCU's current matches the SMU's"
                               : "assumed: no period matches the two currents";
            }
            if (!(r.mcuPeriod_s > 0))
                throw RefusedError("the MCU frame period must be above 0 s");
            for (std::size_t k = 0; k < m.size(); ++k)
                mt[k] = m[k].time_s * r.mcuPeriod_s;
            mcuRows = "McuData rows every " + fixed(r.mcuPeriod_s, r.mcuPeriod_s < 0.1 ? 6 : 4) + " s (" + how + ")";
        }
        const double shift = r.smTime_s.back() - mt.back();
        for (double& t : mt)
            t += shift;
        r.alignment = std::string("by the logs' common end (a test's end closes the MCU link); ") +
                      (sm.timeBase == TimeBase::WallClock ? "SmData rows at their wall-clock times"
                                                          : "SmData rows at their 1 s time stamps") +
                      ", " + mcuRows;
    }
    for (std::size_t k = 1; k < m.size(); ++k)
        if (!(mt[k] >= mt[k - 1]))
            throw RefusedError("the McuData log's times go backwards at row " + std::to_string(k + 1));

    // Passed charge, mAh: each sample's current flows until the next sample.
    std::vector<double> q(s.size(), 0.0);
    for (std::size_t k = 1; k < s.size(); ++k)
        q[k] = q[k - 1] + s[k - 1].icell_mA * (r.smTime_s[k] - r.smTime_s[k - 1]) / 3600.0;

    const std::vector<Cycle> cycles = findCycles(s, options.currentThreshold_mA);
    if (cycles.empty())
        throw RefusedError("the SmData record holds no full-to-empty discharge: no discharge follows a charge");
    const Cycle* chosen = nullptr;
    for (const Cycle& c : cycles)
        if (s[c.lastCharge].vcell_mV >= options.fullVoltage_mV && c.lowest_mV <= options.emptyVoltage_mV) {
            chosen = &c;
            break;
        }
    if (!chosen) {
        const Cycle& c = cycles.front();
        throw RefusedError("the SmData record holds no full-to-empty discharge: the first charge ends at " +
                           fixed(s[c.lastCharge].vcell_mV, 1) + " mV (full needs " +
                           fixed(options.fullVoltage_mV, 0) + " mV or more) and the discharge after it reaches " +
                           fixed(c.lowest_mV, 1) + " mV (empty needs " + fixed(options.emptyVoltage_mV, 0) +
                           " mV or less)");
    }
    // Charging stops just before the sample after the last charging one (the next step's
    // set-up comes right before its first sample); so does discharging.
    r.fullSample = std::min(chosen->lastCharge + 1, s.size() - 1);
    r.emptySample = std::min(chosen->lastDischarge + 1, s.size() - 1);
    r.fullTime_s = r.smTime_s[r.fullSample];
    r.emptyTime_s = r.smTime_s[r.emptySample];
    r.fullVoltage_mV = s[chosen->lastCharge].vcell_mV;
    r.emptyVoltage_mV = s[chosen->lastDischarge].vcell_mV;
    const double qFull = q[r.fullSample];
    const double qEmpty = q[r.emptySample];
    r.measuredCapacity_mAh = qFull - qEmpty;
    if (!(r.measuredCapacity_mAh > 0))
        throw RefusedError("the SmData record holds no full-to-empty discharge: no charge passed from full to empty");
    r.referenceSoc_pct.resize(s.size());
    for (std::size_t k = 0; k < s.size(); ++k)
        r.referenceSoc_pct[k] = (q[k] - qEmpty) / r.measuredCapacity_mAh * 100.0;

    r.overlapStart_s = std::max(r.smTime_s.front(), mt.front());
    r.overlapEnd_s = std::min(r.smTime_s.back(), mt.back());
    if (!(r.overlapEnd_s > r.overlapStart_s))
        throw RefusedError("the two logs do not overlap in time: SmData spans " + fixed(r.smTime_s.front(), 0) +
                           " to " + fixed(r.smTime_s.back(), 0) + " s, McuData " + fixed(mt.front(), 0) +
                           " to " + fixed(mt.back(), 0) + " s (" + r.alignment + ")");
    // A frame period of slack at either end: the MCU samples on its own clock.
    const double slack = std::max(r.mcuPeriod_s, m.size() > 1 ? (mt.back() - mt.front()) / double(m.size() - 1) : 0.0);
    if (mt.front() > r.fullTime_s + slack || mt.back() < r.emptyTime_s - slack)
        throw RefusedError("the McuData log does not cover the discharge from full (" + fixed(r.fullTime_s, 0) +
                           " s) to empty (" + fixed(r.emptyTime_s, 0) + " s): it spans " + fixed(mt.front(), 0) +
                           " to " + fixed(mt.back(), 0) + " s (" + r.alignment + ")");

    // Errors for every MCU row inside the SMU log's span; statistics from full to empty.
    struct Sums { double n = 0, sum = 0, sumSq = 0, x = 0, xx = 0, xy = 0, y = 0; };
    std::array<Sums, socFigureCount> sums{};
    double mismatchSum = 0;
    std::size_t mismatchCount = 0;
    std::vector<double> smCurrent(s.size());
    for (std::size_t k = 0; k < s.size(); ++k)
        smCurrent[k] = s[k].icell_mA;
    std::size_t hint = 0, hintI = 0;
    for (int f = 0; f < socFigureCount; ++f)
        r.figures[std::size_t(f)].figure = SocFigure(f);
    for (std::size_t k = 0; k < m.size(); ++k) {
        if (mt[k] < r.smTime_s.front() || mt[k] > r.smTime_s.back())
            continue;
        ErrorPoint p;
        p.time_s = mt[k];
        p.referenceSoc_pct = interpolate(r.smTime_s, r.referenceSoc_pct, mt[k], &hint);
        const bool inCycle = mt[k] >= r.fullTime_s && mt[k] <= r.emptyTime_s;
        for (std::size_t f = 0; f < socFigureCount; ++f) {
            p.mcuSoc_pct[f] = m[k].soc_pct[f];
            p.error_pp[f] = p.mcuSoc_pct[f] - p.referenceSoc_pct;
            if (!inCycle)
                continue;
            FigureResult& fr = r.figures[f];
            if (std::fabs(p.error_pp[f]) > fr.maxAbsError_pp) {
                fr.maxAbsError_pp = std::fabs(p.error_pp[f]);
                fr.maxAbsErrorAt_s = p.time_s;
            }
            Sums& u = sums[f];
            u.n += 1;
            u.sum += p.error_pp[f];
            u.sumSq += p.error_pp[f] * p.error_pp[f];
            u.x += p.referenceSoc_pct;
            u.xx += p.referenceSoc_pct * p.referenceSoc_pct;
            u.xy += p.referenceSoc_pct * p.mcuSoc_pct[f];
            u.y += p.mcuSoc_pct[f];
        }
        if (inCycle) {
            // The SMU's reading holds until its next sample: take the one at or before.
            while (hintI + 1 < s.size() && r.smTime_s[hintI + 1] <= mt[k])
                ++hintI;
            mismatchSum += std::fabs(m[k].icell_mA - smCurrent[hintI]);
            ++mismatchCount;
        }
        r.errors.push_back(p);
    }
    if (mismatchCount == 0)
        throw RefusedError("the McuData log holds no frame between full and empty");
    r.currentMismatch_mA = mismatchSum / double(mismatchCount);

    // The MCU's full capacity where the discharge ends: the row nearest to empty.
    const std::size_t atEmpty = std::size_t(
        std::min_element(mt.begin(), mt.end(),
                         [&](double a, double b) { return std::fabs(a - r.emptyTime_s) < std::fabs(b - r.emptyTime_s); }) -
        mt.begin());
    for (std::size_t f = 0; f < socFigureCount; ++f) {
        FigureResult& fr = r.figures[f];
        const Sums& u = sums[f];
        fr.meanError_pp = u.sum / u.n;
        fr.rmsError_pp = std::sqrt(u.sumSq / u.n);
        const double det = u.n * u.xx - u.x * u.x;
        if (std::fabs(det) > 1e-9 * u.n * u.n) {
            fr.fitGain = (u.n * u.xy - u.x * u.y) / det;
            fr.fitOffset_pp = (u.y - fr.fitGain * u.x) / u.n;
        } else {
            fr.fitGain = std::numeric_limits<double>::quiet_NaN();
            fr.fitOffset_pp = fr.meanError_pp;
        }
        fr.errorAtFull_pp = mcuAt(m, mt, r.fullTime_s, pickSoc, int(f)) - 100.0;
        fr.errorAtEmpty_pp = mcuAt(m, mt, r.emptyTime_s, pickSoc, int(f));
        fr.mcuFullCapacity_mAh = m[atEmpty].fullCapacity_mAh[f];
    }
    return r;
}

} // namespace report
