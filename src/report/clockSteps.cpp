#include "clockSteps.h"

#include "framePlacement.h"
#include "textFormat.h"
#include "timeAxis.h"

#include <algorithm>
#include <cmath>

namespace report {

namespace {

// A step smaller than this is left alone: a slewed clock, or rows read late under load.
constexpr double minClockStep_s = 2.0;
// A gap of the SmData log is the McuData log's clock step when it opens this close to it and
// is this close to its length.
constexpr double sameStepSlack_s = 3.0;

struct Step {
    std::size_t row;  // the first row after the step
    double at_s;      // the wall clock before the step (the row before it)
    double length_s;
};

template <typename Log>
bool hasBootClock(const Log& log) {
    return log.timeBase == TimeBase::BootClock && log.wallClock_s.size() == log.samples.size();
}

void shiftFrom(std::vector<double>& t, std::size_t row, double by) {
    for (std::size_t k = row; k < t.size(); ++k)
        t[k] -= by;
}

std::string stepNote(const char* what, const Step& s, const char* evidence) {
    return std::string("the ") + what + " log's wall clock stepped forward " + fixed(s.length_s, 1) + " s at row " +
           std::to_string(s.row + 1) + " (" + evidence + "); the rows after it were moved back by " +
           fixed(s.length_s, 1) + " s";
}

// A log whose boot clock gives the time that passed: every wall step beyond it is the clock's.
template <typename Log>
std::vector<Step> bootSteps(const Log& log, std::vector<double>& t) {
    std::vector<Step> steps;
    const double spacing = typicalSpacing(t);
    const double threshold = std::max(minClockStep_s, 3 * spacing);
    for (std::size_t k = 1; k < t.size(); ++k) {
        const double passed = log.samples[k].time_s - log.samples[k - 1].time_s;
        const double extra = t[k] - t[k - 1] - passed;
        if (extra > threshold) {
            steps.push_back({k, t[k - 1], extra});
            shiftFrom(t, k, extra);
        }
    }
    return steps;
}

// The McuData log without a boot clock: frames passed by its Counter, at its frame period.
std::vector<Step> counterSteps(const McuLog& mcu, std::vector<double>& t) {
    std::vector<int> counters(mcu.samples.size());
    for (std::size_t k = 0; k < counters.size(); ++k)
        counters[k] = mcu.samples[k].counter;
    const FramePlacement placed = placeByCounter(counters);
    std::vector<Step> steps;
    if (!placed.counted)
        return steps;
    const double period = typicalSpacing(t);
    const double threshold = std::max(minClockStep_s, 3 * period);
    for (std::size_t k = 1; k < t.size(); ++k) {
        const double passed = double(placed.frame[k] - placed.frame[k - 1]) * period;
        const double extra = t[k] - t[k - 1] - passed;
        if (passed > 0 && extra > threshold) {
            steps.push_back({k, t[k - 1], extra});
            shiftFrom(t, k, extra);
        }
    }
    return steps;
}

} // namespace

void correctForwardSteps(const SmLog& sm, const McuLog& mcu, std::vector<double>& sm_s, std::vector<double>& mcu_s,
                         std::vector<std::string>& notes) {
    const bool mcuBoot = hasBootClock(mcu);
    const std::vector<Step> mcuSteps = mcuBoot ? bootSteps(mcu, mcu_s) : counterSteps(mcu, mcu_s);
    for (const Step& s : mcuSteps)
        notes.push_back(stepNote("McuData", s, mcuBoot ? "its boot clock shows no frame lost"
                                                       : "its Counter shows no frame lost"));
    if (hasBootClock(sm)) {
        for (const Step& s : bootSteps(sm, sm_s))
            notes.push_back(stepNote("SmData", s, "its boot clock shows no sample lost"));
        return;
    }
    // Without a boot clock: only where the McuData log's clock stepped as well, both on the
    // times as set right so far.
    const double spacing = typicalSpacing(sm_s);
    std::size_t next = 0;
    for (std::size_t k = 1; k < sm_s.size() && next < mcuSteps.size(); ++k) {
        const double before = sm_s[k - 1];
        const double extra = sm_s[k] - sm_s[k - 1] - spacing;
        while (next < mcuSteps.size() && mcuSteps[next].at_s + sameStepSlack_s < before)
            ++next;
        if (next == mcuSteps.size())
            break;
        const Step& m = mcuSteps[next];
        if (extra > minClockStep_s && std::fabs(before - m.at_s) <= sameStepSlack_s + spacing &&
            std::fabs(extra - m.length_s) <= sameStepSlack_s) {
            const Step s{k, before, extra};
            shiftFrom(sm_s, k, extra);
            notes.push_back(stepNote("SmData", s, "when the McuData log's stepped"));
            ++next;
        }
    }
}

} // namespace report
