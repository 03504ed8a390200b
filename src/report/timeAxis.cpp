#include "timeAxis.h"

#include "clockSearch.h"
#include "clockSteps.h"
#include "framePlacement.h"
#include "stepMatch.h"
#include "textFormat.h"

#include <algorithm>
#include <cmath>

namespace report {

namespace {

// How far a matched MCU step may lie from its SMU step: SmData time stamps count samples and
// so drift about a second per test step against real time.
constexpr double stepTolerance_s = 3.0;
// A log on a clock against SmData time stamps: the stamps run slow by up to a few per cent.
constexpr double clockScaleSlack = 0.03;

template <typename Log>
bool hasWallClock(const Log& log) {
    return log.timeBase == TimeBase::WallClock ||
           (!log.wallClock_s.empty() && log.wallClock_s.size() == log.samples.size());
}

// One field of every sample of a log.
template <typename Log, typename Field>
std::vector<double> column(const Log& log, Field field) {
    std::vector<double> v(log.samples.size());
    for (std::size_t k = 0; k < v.size(); ++k)
        v[k] = field(log.samples[k]);
    return v;
}

template <typename Log>
std::vector<double> ownTimes(const Log& log) {
    return column(log, [](const auto& s) { return s.time_s; });
}

template <typename Log>
std::vector<double> wallTimes(const Log& log) {
    return log.timeBase == TimeBase::WallClock ? ownTimes(log) : log.wallClock_s;
}

// A wall clock that steps back by a little (NTP) is set right: the rows after the step keep
// the log's usual spacing to the row before it. Times that still go backwards refuse.
void correctBackSteps(std::vector<double>& t, const std::string& what, std::vector<std::string>& notes) {
    const double spacing = typicalSpacing(t);
    double shift = 0;
    for (std::size_t k = 1; k < t.size(); ++k) {
        t[k] += shift;
        if (t[k] >= t[k - 1])
            continue;
        const double back = t[k - 1] - t[k];
        if (back > maxClockStepBack_s)
            throw RefusedError("the " + what + " log's times go back " + fixed(back, 1) + " s at row " +
                               std::to_string(k + 1) + ", more than the " + fixed(maxClockStepBack_s, 0) +
                               " s of a clock correction the report sets right");
        const double step = t[k - 1] + spacing - t[k];
        shift += step;
        t[k] += step;
        notes.push_back("the " + what + " log's wall clock stepped back " + fixed(back, 1) + " s at row " +
                        std::to_string(k + 1) + "; the rows after it were moved on by " + fixed(step, 1) + " s");
    }
}

void ensureAscending(const std::vector<double>& t, const std::string& what) {
    for (std::size_t k = 1; k < t.size(); ++k)
        if (!(t[k] >= t[k - 1]))
            throw RefusedError("the " + what + " log's times go backwards at row " + std::to_string(k + 1));
}

// The frame number of each McuData row from the MCU's Counter (framePlacement.h), so that
// lost frames keep their places; the row's sequence number when the Counter does not count
// frames.
std::vector<double> framePositions(const McuLog& mcu, Alignment& a, bool* counted) {
    std::vector<int> counters(mcu.samples.size());
    for (std::size_t k = 0; k < counters.size(); ++k)
        counters[k] = mcu.samples[k].counter;
    const FramePlacement placed = placeByCounter(counters);
    *counted = placed.counted;
    a.lostFrames += placed.lostFrames;
    return std::vector<double>(placed.frame.begin(), placed.frame.end());
}

double percentile99Magnitude(const std::vector<SmSample>& s) {
    std::vector<double> a;
    const std::size_t stride = std::max<std::size_t>(1, s.size() / 100000);
    for (std::size_t k = 0; k < s.size(); k += stride)
        a.push_back(std::fabs(s[k].icell_mA));
    if (a.empty())
        return 0;
    const std::size_t at = std::min(a.size() - 1, std::size_t(0.99 * double(a.size())));
    std::nth_element(a.begin(), a.begin() + long(at), a.end());
    return a[at];
}

template <typename Log>
std::vector<double> currents(const Log& log) {
    return column(log, [](const auto& s) { return s.icell_mA; });
}

// Wall clocks need not be one clock (two PCs, or two boots of one): the McuData log's rows are
// moved to where its current agrees with the SmData log's.
void setClockByCurrent(const SmLog& sm, const McuLog& mcu, TimeAxis& axis) {
    Alignment& a = axis.alignment;
    // Logs that do not overlap even so are refused as they stand, by their overlap.
    if (axis.mcu_s.front() > axis.sm_s.back() + maxClockOffset_s ||
        axis.mcu_s.back() < axis.sm_s.front() - maxClockOffset_s)
        return;
    std::string why;
    const std::optional<ClockFit> fit = searchClock(
        {axis.sm_s, currents(sm), axis.mcu_s, currents(mcu), stepThreshold_mA(sm.samples)}, &why);
    if (!fit)
        throw RefusedError("the two logs' wall clocks cannot be checked against the current: " + why +
                           "; log both on one PC, whose boot clock their journals then share");
    for (double& u : axis.mcu_s)
        u = fit->line.at(u);
    a.clockSearched = true;
    a.clockOffset_s = -fit->line.offset_s;
    a.clockDrift_ppm = -fit->line.drift * 1e6;
    a.clockDriftFound = fit->driftFound;
    a.text += "; the McuData log's clock is " + fixed(std::fabs(a.clockOffset_s), 1) + " s " +
              (a.clockOffset_s <= 0 ? "behind" : "ahead of") + " the SmData log's";
    if (fit->driftFound)
        a.text += " at its first row and runs " + signedFixed(a.clockDrift_ppm, 1) + " ppm against it";
    a.text += ", found by the current where it changes (in " + std::to_string(fit->stretches) + " stretch" +
              (fit->stretches == 1 ? "" : "es") + ", set on " + std::to_string(fit->steps) + " step" +
              (fit->steps == 1 ? "" : "s") + "; " + fixed(fit->agreement_mA, 1) + " mA apart there, " +
              fixed(fit->rival_mA, 1) + " mA at the next best fit " + fixed(fit->rivalApart_s, 1) + " s away)";
}

} // namespace

double stepThreshold_mA(const std::vector<SmSample>& samples) {
    return std::max(30.0, 0.05 * percentile99Magnitude(samples));
}

AxisMethod axisMethod(const SmLog& sm, const McuLog& mcu) {
    if (sm.timeBase == TimeBase::BootClock && mcu.timeBase == TimeBase::BootClock && !sm.bootId.empty() &&
        sm.bootId == mcu.bootId)
        return AxisMethod::BootClock;
    if (hasWallClock(sm) && hasWallClock(mcu))
        return AxisMethod::WallClock;
    return AxisMethod::CurrentSteps;
}

namespace {

template <typename Log>
double clockTimeOf(const Log& log, std::size_t k, AxisMethod method) {
    if (method == AxisMethod::WallClock && log.timeBase != TimeBase::WallClock)
        return log.wallClock_s[k];
    return log.samples[k].time_s;
}

} // namespace

double clockTime(const SmLog& sm, std::size_t k, AxisMethod method) { return clockTimeOf(sm, k, method); }
double clockTime(const McuLog& mcu, std::size_t k, AxisMethod method) { return clockTimeOf(mcu, k, method); }

TimeAxis alignLogs(const SmLog& sm, const McuLog& mcu, const Options& options) {
    TimeAxis axis;
    Alignment& a = axis.alignment;
    const AxisMethod method = axisMethod(sm, mcu);
    a.axis = method;
    if (method == AxisMethod::BootClock) {
        axis.sm_s = ownTimes(sm);
        axis.mcu_s = ownTimes(mcu);
        ensureAscending(axis.sm_s, "SmData");
        ensureAscending(axis.mcu_s, "McuData");
        a.method = "boot clock";
        a.text = "by the boot clock of both logs (the SmData log's " + sm.clockSource + ", the McuData log's " +
                 mcu.clockSource + ")";
    } else if (method == AxisMethod::WallClock) {
        axis.sm_s = wallTimes(sm);
        axis.mcu_s = wallTimes(mcu);
        correctBackSteps(axis.sm_s, "SmData", a.clockSteps);
        correctBackSteps(axis.mcu_s, "McuData", a.clockSteps);
        correctForwardSteps(sm, mcu, axis.sm_s, axis.mcu_s, a.clockSteps);
        a.method = "wall clock";
        a.text = "by the wall clock of both logs (the SmData log's " + sm.clockSource + ", the McuData log's " +
                 mcu.clockSource + ")";
        if (sm.timeBase == TimeBase::BootClock && mcu.timeBase == TimeBase::BootClock)
            a.text += "; their boot clocks are of different boots";
        setClockByCurrent(sm, mcu, axis);
    } else {
        // At least one log has no clock: lay the MCU's rows where the currents' steps agree.
        if (hasWallClock(sm)) {
            axis.sm_s = wallTimes(sm);
            correctBackSteps(axis.sm_s, "SmData", a.clockSteps);
        } else {
            axis.sm_s = ownTimes(sm);
            ensureAscending(axis.sm_s, "SmData");
        }
        const bool mcuClock = mcu.timeBase != TimeBase::Nominal;
        bool counted = false;
        std::vector<double> u;
        if (mcuClock) {
            u = hasWallClock(mcu) ? wallTimes(mcu) : ownTimes(mcu);
            correctBackSteps(u, "McuData", a.clockSteps);
        } else {
            u = framePositions(mcu, a, &counted);
        }
        const double origin = axis.sm_s.front();
        std::vector<double> x(axis.sm_s.size()), smI(x.size()), mcuI(mcu.samples.size());
        for (std::size_t k = 0; k < x.size(); ++k) {
            x[k] = axis.sm_s[k] - origin;
            smI[k] = sm.samples[k].icell_mA;
        }
        const double u0 = u.front();
        for (std::size_t k = 0; k < u.size(); ++k) {
            u[k] -= u0;
            mcuI[k] = mcu.samples[k].icell_mA;
        }
        const double threshold = stepThreshold_mA(sm.samples);
        StepMatchQuery q;
        q.sm = currentSteps(x, smI, threshold, false);
        q.mcu = currentSteps(u, mcuI, threshold, true);
        q.tolerance = stepTolerance_s;
        if (mcuClock) {
            q.minScale = 1 - clockScaleSlack;
            q.maxScale = 1 + clockScaleSlack;
        } else if (options.mcuPeriod_s) {
            q.scale = *options.mcuPeriod_s;
            a.mcuPeriodGiven = true;
        }
        std::string why;
        std::optional<StepMatch> match = matchSteps(q, &why);
        if (!match && mcuClock) {
            q.scale = 1.0;
            match = matchSteps(q, &why);
        }
        if (!match) {
            const std::string answer =
                std::string(mcuClock ? "; " : a.mcuPeriodGiven ? "; check --mcu-period, or " : "; give --mcu-period, or ") +
                "use the logs' journals or workbooks with their time record, which align by their clocks";
            throw RefusedError("the logs cannot be aligned: " + why + answer);
        }
        axis.mcu_s.resize(u.size());
        for (std::size_t k = 0; k < u.size(); ++k)
            axis.mcu_s[k] = origin + match->offset + match->scale * u[k];
        a.matchedSteps = match->matched;
        a.method = "current steps";
        a.text = "by the steps of the current: " + std::to_string(match->matched) + " of " +
                 std::to_string(match->considered) + " McuData steps on SmData steps (RMS " +
                 fixed(match->residual, 2) + " s); SmData rows at " +
                 (hasWallClock(sm) ? "their " + sm.clockSource + " times" : std::string("their time stamps"));
        if (mcuClock) {
            a.text += ", McuData rows at their " + mcu.clockSource + " times";
        } else {
            a.mcuPeriod_s = match->scale;
            a.mcuPeriodEstimated = !a.mcuPeriodGiven;
            a.text += ", McuData rows every " + fixed(a.mcuPeriod_s, a.mcuPeriod_s < 0.1 ? 6 : 4) + " s (" +
                      (a.mcuPeriodGiven ? "given" : "found from the steps") + ")";
            a.text += counted ? ", placed by their Counter" : ", in sequence (their Counter does not count frames)";
            if (a.lostFrames > 0)
                a.text += " (" + std::to_string(a.lostFrames) + " lost frames)";
        }
    }
    for (const std::string& note : a.clockSteps)
        a.text += "; " + note;
    const double origin = axis.sm_s.front();
    for (double& t : axis.sm_s)
        t -= origin;
    for (double& t : axis.mcu_s)
        t -= origin;
    return axis;
}

} // namespace report
