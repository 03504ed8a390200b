#include "qualityGate.h"

#include "changeTiming.h"
#include "textFormat.h"
#include "timeAxis.h"

#include <algorithm>
#include <cmath>

namespace report {

namespace {

struct Gap {
    double from_s = 0, to_s = 0;
    double length() const { return to_s - from_s; }
};

// The longest spacing of t that overlaps [from, to].
Gap longestGap(const std::vector<double>& t, double from, double to) {
    Gap g;
    auto k = std::size_t(std::lower_bound(t.begin(), t.end(), from) - t.begin());
    if (k > 0)
        --k;
    for (; k + 1 < t.size() && t[k] <= to; ++k)
        if (t[k + 1] - t[k] > g.length())
            g = {t[k], t[k + 1]};
    return g;
}

// The SMU current in force at t: the last sample at or before it.
std::size_t heldSample(const std::vector<double>& smTime, double t) {
    const auto it = std::upper_bound(smTime.begin(), smTime.end(), t);
    return it == smTime.begin() ? 0 : std::size_t(it - smTime.begin()) - 1;
}

// Mean |MCU current - held SMU current| and mean |SMU current| over the MCU rows in [from, to],
// leaving out rows within `guard` of an SMU step.
struct Agreement {
    double mismatch_mA = 0, current_mA = 0;
    std::size_t rows = 0;
};

Agreement agreement(const GateInput& in, double from, double to, double guard) {
    const auto& st = in.smTime_s;
    std::vector<double> stepTimes;
    const std::size_t lo = heldSample(st, from - guard), hi = heldSample(st, to + guard);
    for (std::size_t k = std::max<std::size_t>(lo, 1); k <= hi && k < st.size(); ++k)
        if (std::fabs(in.sm[k].icell_mA - in.sm[k - 1].icell_mA) >= in.stepThreshold_mA)
            stepTimes.push_back(st[k]);
    auto measure = [&](bool skipSteps) {
        Agreement a;
        const auto first = std::lower_bound(in.mcuTime_s.begin(), in.mcuTime_s.end(), from);
        for (auto it = first; it != in.mcuTime_s.end() && *it <= to; ++it) {
            if (skipSteps) {
                const auto near = std::lower_bound(stepTimes.begin(), stepTimes.end(), *it - guard);
                if (near != stepTimes.end() && *near <= *it + guard)
                    continue;
            }
            const double smI = in.sm[heldSample(st, *it)].icell_mA;
            a.mismatch_mA += std::fabs(in.mcu[std::size_t(it - in.mcuTime_s.begin())].icell_mA - smI);
            a.current_mA += std::fabs(smI);
            ++a.rows;
        }
        if (a.rows > 0) {
            a.mismatch_mA /= double(a.rows);
            a.current_mA /= double(a.rows);
        }
        return a;
    };
    Agreement a = measure(true);
    if (a.rows < 10)
        a = measure(false);
    return a;
}

// The MCU's current at t: the row at or before it.
double mcuCurrentAt(const GateInput& in, double t) {
    const auto it = std::upper_bound(in.mcuTime_s.begin(), in.mcuTime_s.end(), t);
    const std::size_t k = it == in.mcuTime_s.begin() ? 0 : std::size_t(it - in.mcuTime_s.begin()) - 1;
    return in.mcu[k].icell_mA;
}

double agreementLimit(double current_mA) { return currentAgreementFloor_mA + currentAgreementShare * current_mA; }

std::string answerForMismatch(const Alignment& a) {
    if (a.axis == AxisMethod::CurrentSteps)
        return a.mcuPeriodGiven ? "; check --mcu-period, or use the logs' journals"
                                : "; give --mcu-period, or use the logs' journals";
    return "; the two logs do not show the same current: are they of the same test and cell?";
}

GateCheck check(std::string name, double measured, double limit, std::string unit, std::string text) {
    GateCheck c;
    c.name = std::move(name);
    c.measured = measured;
    c.limit = limit;
    c.passed = measured <= limit;
    c.unit = std::move(unit);
    c.text = std::move(text);
    return c;
}

} // namespace

void judgeCycle(Cycle& c, const GateInput& in) {
    const auto& mt = in.mcuTime_s;
    const double mcuSpacing = typicalSpacing(mt);
    const double smSpacing = typicalSpacing(in.smTime_s);
    const double slack = std::max(coverSlackFloor_s, 2 * mcuSpacing);
    const double late = std::max(0.0, mt.front() - c.fullTime_s);
    const double early = std::max(0.0, c.emptyTime_s - mt.back());
    c.covered = late <= slack && early <= slack;
    c.checks.push_back(check("McuData coverage", std::max(late, early), slack, "s",
                             "the McuData log spans " + clockText(mt.front()) + " to " + clockText(mt.back()) +
                                 ", the discharge " + clockText(c.fullTime_s) + " to " + clockText(c.emptyTime_s)));
    if (!c.covered) {
        c.refusal = "not covered by the McuData log (it spans " + clockText(mt.front()) + " to " +
                    clockText(mt.back()) + ")";
        return;
    }

    const double mcuGapLimit = gapLimit_s(mcuSpacing);
    const Gap mg = longestGap(mt, c.fullTime_s, c.emptyTime_s);
    GateCheck mcuGaps = check("McuData gaps", mg.length(), mcuGapLimit, "s",
                              "longest spacing of McuData rows from full to empty " + durationText(mg.length()));
    if (!mcuGaps.passed) {
        mcuGaps.text = "the McuData log has " + durationText(mg.length() - mcuSpacing) + " of frames missing from " +
                       clockText(mg.from_s) + "; the discharge cannot be judged across it";
        if (in.alignment.lostFrames > 0)
            mcuGaps.text += " (its Counter shows " + std::to_string(in.alignment.lostFrames) + " lost frames)";
    }
    c.checks.push_back(mcuGaps);

    const double smGapLimit = gapLimit_s(smSpacing);
    const Gap sg = longestGap(in.smTime_s, c.fullTime_s - smGapLimit, c.emptyTime_s + smGapLimit);
    GateCheck smGaps = check("SmData gaps", sg.length(), smGapLimit, "s",
                             "longest spacing of SmData samples around full to empty " + durationText(sg.length()));
    if (!smGaps.passed) {
        const std::string missing = "the SmData log has " + durationText(sg.length() - smSpacing) +
                                    " of samples missing from " + clockText(sg.from_s);
        const bool nearFull = sg.to_s >= c.fullTime_s - smGapLimit && sg.from_s <= c.fullTime_s + smGapLimit;
        const bool nearEmpty = sg.to_s >= c.emptyTime_s - smGapLimit && sg.from_s <= c.emptyTime_s + smGapLimit;
        if (nearFull || nearEmpty) {
            smGaps.text = missing + ", next to " + (nearFull ? "full" : "empty") + ": where the " +
                          (nearFull ? "charge" : "discharge") + " ended is not known";
        } else {
            // Inside the discharge: acceptable where the MCU saw the SMU's current held.
            const Agreement held = agreement(in, sg.from_s, sg.to_s, 0.0);
            const double limit = agreementLimit(held.current_mA);
            const Gap inner = longestGap(mt, sg.from_s, sg.to_s);
            if (held.rows > 0 && held.mismatch_mA <= limit && inner.length() <= mcuGapLimit) {
                smGaps.passed = true;
                smGaps.text = missing + "; the MCU's current there shows the SMU's held (" +
                              fixed(held.mismatch_mA, 1) + " mA apart)";
            } else {
                smGaps.text = missing + ", and the MCU's current there does not show the SMU's current held: "
                                        "the charge passed in it is not known";
            }
        }
    }
    c.checks.push_back(smGaps);

    // Where the charge and the discharge stop, the MCU must see the SMU's current step: a step
    // elsewhere means samples of one log are missing without a trace (a workbook without its
    // time record cannot show a gap in its time stamps). A step too small to tell is not checked.
    const bool bySteps = in.alignment.axis == AxisMethod::CurrentSteps;
    const double window = bySteps ? 3.0 + 2 * mcuSpacing : 1.0 + 2 * mcuSpacing;
    for (const auto& [sample, where] : {std::pair<std::size_t, const char*>{c.fullSample, "full"},
                                        {c.emptySample, "empty"}}) {
        const double smStep = in.sm[sample].icell_mA - in.sm[sample - 1].icell_mA;
        const double t = in.smTime_s[sample];
        const std::string name = std::string("step at ") + where;
        if (!(std::fabs(smStep) >= in.stepThreshold_mA)) {
            GateCheck step = check(name, std::fabs(smStep), in.stepThreshold_mA, "mA",
                                   "the SMU's current steps by " + fixed(smStep, 0) + " mA at " + where + " (" +
                                       clockText(t) + "), under the " + fixed(in.stepThreshold_mA, 0) +
                                       " mA this check needs");
            step.passed = true;
            step.checked = false;
            c.checks.push_back(step);
            continue;
        }
        const double mcuStep = mcuCurrentAt(in, t + window) - mcuCurrentAt(in, t - window);
        const double miss = std::fabs(mcuStep - smStep) / std::fabs(smStep);
        std::string text = "the SMU's current steps by " + fixed(smStep, 0) + " mA at " + where + " (" + clockText(t) +
                           "), the MCU's by " + fixed(mcuStep, 0) + " mA";
        if (miss > stepMismatchShare)
            text += " there: one log has rows missing or the logs are not aligned" + answerForMismatch(in.alignment);
        c.checks.push_back(check(name, miss * 100, stepMismatchShare * 100, "%", text));
    }

    // The currents change together: judged at the steps, where a few seconds show.
    const ChangeLag lag = changeLag(in.sm, in.smTime_s, in.mcu, mt, c.fullTime_s - window, c.emptyTime_s + window,
                                    in.stepThreshold_mA, changeWindowFloor_s + 2 * mcuSpacing);
    const double lagLimit = changeLagFloor_s + mcuSpacing / 2;
    GateCheck timing = check("current at its changes", std::fabs(lag.mean_s), lagLimit, "s",
                             "the MCU's current changes " + fixed(std::fabs(lag.mean_s), 2) + " s " +
                                 (lag.mean_s >= 0 ? "after" : "before") + " the SMU's, on average over " +
                                 std::to_string(lag.steps) + " steps (limit " + fixed(lagLimit, 2) + " s)");
    if (lag.steps == 0) {
        timing.passed = true;
        timing.checked = false;
        timing.text = "no step of the SMU's current from full to empty stands clear of others in the McuData log";
    } else if (!timing.passed) {
        timing.text += ": the McuData log is of another cell or bench (a twin on the same plan, started a little "
                       "apart), or the logs are not aligned" +
                       (bySteps ? answerForMismatch(in.alignment) : std::string());
    }
    c.checks.push_back(timing);

    const double guard = std::max(1.5 * smSpacing, 2 * mcuSpacing);
    const Agreement a = agreement(in, c.fullTime_s, c.emptyTime_s, guard);
    c.currentMismatch_mA = a.mismatch_mA;
    c.meanCurrent_mA = a.current_mA;
    const double limit = agreementLimit(a.current_mA);
    GateCheck current = check("current agreement", a.mismatch_mA, limit, "mA",
                              "mean |MCU current - SMU current| " + fixed(a.mismatch_mA, 1) + " mA at a mean |current| of " +
                                  fixed(a.current_mA, 1) + " mA (limit " + fixed(limit, 1) + " mA)");
    if (a.rows == 0)
        current.passed = false;
    if (!current.passed)
        current.text = "after alignment the MCU's current and the SMU's differ by " + fixed(a.mismatch_mA, 1) +
                       " mA on average (limit " + fixed(limit, 1) + " mA at " + fixed(a.current_mA, 1) +
                       " mA): the alignment does not hold" + answerForMismatch(in.alignment);
    c.checks.push_back(current);

    for (const GateCheck& k : c.checks)
        if (!k.passed) {
            c.refusal = k.text;
            return;
        }
    c.reported = true;
}

} // namespace report
