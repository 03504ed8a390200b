#include "gaugeReport.h"

#include "heldIntegral.h"
#include "mcuFrame.h"
#include "qualityGate.h"
#include "socReference.h"
#include "textFormat.h"
#include "timeAxis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace report {

RefusedError::RefusedError(const std::string& reason, std::shared_ptr<const Result> partial)
    : std::runtime_error(reason), partial_(std::move(partial)) {}

const char* socFigureName(SocFigure figure) {
    switch (figure) {
    case SocFigure::Normalized: return "NomSOC(%)";
    case SocFigure::Customized: return "CusSOC(%)";
    case SocFigure::Smooth: return "SmoothSOC(%)";
    }
    return "?";
}

static_assert(mcu::word::cusSoc == mcu::word::nomSoc + 1 && mcu::word::smoothSoc == mcu::word::nomSoc + 2,
              "the SOC figures' words follow SocFigure's order");
int socFigureIndex(SocFigure figure) { return int(mcu::word::nomSoc) + int(figure); }

// SmoothSOC is the customized figure smoothed, so it shares the customized full capacity.
int fullCapacityIndex(SocFigure figure) {
    return int(figure == SocFigure::Normalized ? mcu::word::nomFullCap : mcu::word::cusFullCap);
}

const char* timeBaseName(TimeBase base) {
    switch (base) {
    case TimeBase::BootClock: return "boot clock";
    case TimeBase::WallClock: return "wall clock";
    case TimeBase::Nominal: return "none";
    }
    return "?";
}

std::vector<const Cycle*> Result::reported() const {
    std::vector<const Cycle*> out;
    for (const Cycle& c : cycles)
        if (c.reported)
            out.push_back(&c);
    return out;
}

namespace {

// A value of the MCU log at time t: linear between the two rows around it.
double socAt(const std::vector<McuSample>& m, const std::vector<double>& t, double at, std::size_t f) {
    const auto it = std::upper_bound(t.begin(), t.end(), at);
    if (it == t.begin())
        return m.front().soc_pct[f];
    if (it == t.end())
        return m.back().soc_pct[f];
    const std::size_t k = std::size_t(it - t.begin());
    const double w = t[k] > t[k - 1] ? (at - t[k - 1]) / (t[k] - t[k - 1]) : 1.0;
    return m[k - 1].soc_pct[f] + w * (m[k].soc_pct[f] - m[k - 1].soc_pct[f]);
}

// The figures of a cycle that passed the gate: the reference at every MCU row from full to
// empty, linear in the passed charge between SMU samples.
void measureFigures(Cycle& c, const std::vector<double>& smTime, const std::vector<double>& q,
                    const std::vector<McuSample>& m, const std::vector<double>& mt) {
    const double qFull = q[c.fullSample];
    c.referenceSoc_pct.clear();
    for (std::size_t k = c.fullSample; k <= c.emptySample; ++k)
        c.referenceSoc_pct.push_back(referenceSoc_pct(qFull, q[k], c.measuredCapacity_mAh));
    struct Sums { double n = 0, sum = 0, sumSq = 0, x = 0, xx = 0, xy = 0, y = 0; };
    std::array<Sums, socFigureCount> sums{};
    for (int f = 0; f < socFigureCount; ++f)
        c.figures[std::size_t(f)].figure = SocFigure(f);
    std::size_t k = c.fullSample;
    const auto first = std::lower_bound(mt.begin(), mt.end(), c.fullTime_s);
    for (auto it = first; it != mt.end() && *it <= c.emptyTime_s; ++it) {
        const McuSample& row = m[std::size_t(it - mt.begin())];
        while (k + 1 < c.emptySample && smTime[k + 1] <= *it)
            ++k;
        const ErrorPoint p = errorPointAt(*it, row, smTime[k], smTime[k + 1], c.referenceSoc_pct[k - c.fullSample],
                                          c.referenceSoc_pct[k + 1 - c.fullSample]);
        for (std::size_t f = 0; f < socFigureCount; ++f) {
            FigureResult& fr = c.figures[f];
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
        c.errors.push_back(p);
    }
    // The MCU's full capacity where the discharge ends: the row nearest to empty.
    auto near = std::lower_bound(mt.begin(), mt.end(), c.emptyTime_s);
    if (near == mt.end() || (near != mt.begin() && c.emptyTime_s - *(near - 1) < *near - c.emptyTime_s))
        --near;
    const McuSample& atEmpty = m[std::size_t(near - mt.begin())];
    for (std::size_t f = 0; f < socFigureCount; ++f) {
        FigureResult& fr = c.figures[f];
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
        fr.errorAtFull_pp = socAt(m, mt, c.fullTime_s, f) - 100.0;
        fr.errorAtEmpty_pp = socAt(m, mt, c.emptyTime_s, f);
        fr.mcuFullCapacity_mAh = atEmpty.fullCapacity_mAh[f];
    }
}

// The first few reasons, joined; the count of the others.
std::string joinedReasons(const std::vector<std::string>& reasons) {
    constexpr std::size_t shown = 3;
    std::string out;
    for (std::size_t k = 0; k < reasons.size() && k < shown; ++k)
        out += (k > 0 ? "; " : "") + reasons[k];
    if (reasons.size() > shown)
        out += "; and " + std::to_string(reasons.size() - shown) + " more discharges like these";
    return out;
}

[[noreturn]] void refuse(const std::string& reason, const Result& r) {
    throw RefusedError(reason, std::make_shared<const Result>(r));
}

} // namespace

Result analyze(const SmLog& sm, const McuLog& mcu, const Options& options) {
    if (sm.samples.size() < 2)
        throw RefusedError("the SmData log holds fewer than two samples");
    if (mcu.samples.size() < 2)
        throw RefusedError("the McuData log holds fewer than two frames");
    if (options.mcuPeriod_s && !(*options.mcuPeriod_s > 0))
        throw RefusedError("the MCU frame period must be above 0 s");
    Result r;
    const auto& s = sm.samples;
    // Whether the record holds a full-to-empty discharge at all needs no alignment: say so first.
    if (findDischarges(s, options.currentThreshold_mA).empty())
        throw RefusedError("the SmData record holds no full-to-empty discharge: no discharge follows a charge");
    const CycleSearch search = findCycles(s, options);
    r.notCycles = search.notCycles;
    if (search.cycles.empty())
        throw RefusedError("the SmData record holds no full-to-empty discharge: " + joinedReasons(search.notCycles));
    TimeAxis axis = alignLogs(sm, mcu, options);
    r.alignment = std::move(axis.alignment);
    r.smTime_s = std::move(axis.sm_s);
    r.mcuTime_s = std::move(axis.mcu_s);
    const auto& st = r.smTime_s;
    const auto& mt = r.mcuTime_s;

    r.overlapStart_s = std::max(st.front(), mt.front());
    r.overlapEnd_s = std::min(st.back(), mt.back());
    if (!(r.overlapEnd_s > r.overlapStart_s))
        refuse("the two logs do not overlap in time: SmData spans " + clockText(st.front()) + " to " +
                   clockText(st.back()) + ", McuData " + clockText(mt.front()) + " to " + clockText(mt.back()) +
                   " (" + r.alignment.text + ")",
               r);

    // Passed charge, mAh: each sample's current flows until the next sample.
    const std::vector<double> q = heldIntegral_h(st, [&s](std::size_t k) { return s[k].icell_mA; });

    for (const CycleSpan& span : search.cycles) {
        Cycle c;
        c.number = int(r.cycles.size()) + 1;
        // Charging stops just before the sample after the last charging one (the next step's
        // set-up comes right before its first sample); so does discharging.
        c.fullSample = span.fullSample;
        c.emptySample = span.emptySample;
        c.fullTime_s = st[c.fullSample];
        c.emptyTime_s = st[c.emptySample];
        c.fullVoltage_mV = span.full.voltage_mV;
        c.fullCurrent_mA = span.full.current_mA;
        c.fullCurrentLimit_mA = span.full.limit_mA;
        c.emptyVoltage_mV = s[span.lastDischarge].vcell_mV;
        c.emptyRestVoltage_mV = span.empty.rest == EmptyCheck::Rest::None ? std::numeric_limits<double>::quiet_NaN()
                                                                          : span.empty.rest_mV;
        c.measuredCapacity_mAh = q[c.fullSample] - q[c.emptySample];
        if (c.measuredCapacity_mAh > 0)
            r.cycles.push_back(c);
    }
    if (r.cycles.empty())
        refuse("the SmData record holds no full-to-empty discharge: no charge passed from full to empty", r);

    const GateInput gate{s, st, mcu.samples, mt, stepThreshold_mA(s), r.alignment};
    for (Cycle& c : r.cycles) {
        judgeCycle(c, gate);
        if (c.reported)
            measureFigures(c, st, q, mcu.samples, mt);
    }
    if (r.reported().empty()) {
        std::string reason;
        bool anyCovered = false;
        for (const Cycle& c : r.cycles)
            anyCovered = anyCovered || c.covered;
        if (!anyCovered) {
            reason = "the McuData log does not cover a full-to-empty discharge: it spans " + clockText(mt.front()) +
                     " to " + clockText(mt.back()) + " (" + r.alignment.text + ");";
            for (const Cycle& c : r.cycles)
                reason += " discharge " + std::to_string(c.number) + " runs from full at " + clockText(c.fullTime_s) +
                          " to empty at " + clockText(c.emptyTime_s) + ";";
            reason.pop_back();
        } else {
            reason = "no discharge passes the quality gate:";
            for (const Cycle& c : r.cycles)
                if (c.covered)
                    reason += " discharge " + std::to_string(c.number) + " (" + clockText(c.fullTime_s) + " to " +
                              clockText(c.emptyTime_s) + "): " + c.refusal + ";";
            reason.pop_back();
        }
        refuse(reason, r);
    }
    return r;
}

} // namespace report
