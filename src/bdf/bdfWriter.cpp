#include "bdfWriter.h"

#include "descriptorIo.h"
#include "filePlacement.h"
#include "logInput.h"
#include "numberText.h"
#include "timeAxis.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <numeric>
#include <stdexcept>

namespace bdf {

namespace {

// The format's own quantities, then ours in its style.
const char* const testTime = "Test Time / s";
const char* const unixTime = "Unix Time / s";
const char* const voltage = "Voltage / V";
const char* const current = "Current / A";
const char* const cycleCount = "Cycle Count / 1";
const char* const stepCount = "Step Count / 1";
const char* const mcuHeadings[] = {"MCU Test Time / s", "MCU Voltage / V",  "MCU Current / A",
                                   "MCU NomSOC / %",    "MCU CusSOC / %",   "MCU SmoothSOC / %",
                                   "MCU NomFuCap / Ah", "MCU CusFuCap / Ah"};

void putNumber(std::string& line, double v) {
    if (!std::isfinite(v))
        return; // an empty cell: CSV has no NaN
    // The shortest text that reads back; Unix times stay positional (1800000001.25).
    line += common::textForm(v);
}

// mV and mA of the logs in V and A, with the digits the log holds.
double fromMilli(double v) {
    return common::shiftDecimal(v, -3);
}

// Seconds on the logs' clocks are whole milliseconds at best, so a difference of two is
// taken to the microsecond: 0.041, not 0.04099999999999682.
double seconds(double v) {
    return std::isfinite(v) ? common::roundToDecimals(v, 6) : v;
}

// Journal rows' times on one clock: the boot clock where both have it.
std::int64_t comparable(std::int64_t boot_ms, std::int64_t wall_ms, bool boot) {
    return boot ? boot_ms : wall_ms;
}

bool hasUnixTime(const report::SmLog& sm) {
    return sm.timeBase == report::TimeBase::WallClock ||
           (sm.timeBase == report::TimeBase::BootClock &&
            sm.wallClock_s.size() == sm.samples.size());
}

} // namespace

Steps stepsFromJournal(const journal::JournalParser::Contents& j) {
    Steps steps;
    steps.sampleStep.reserve(j.smRows.size());
    if (!j.steps.empty()) {
        const bool boot =
            std::all_of(j.smRows.begin(), j.smRows.end(),
                        [](const journal::SmRow& r) { return r.boottime_ms >= 0; }) &&
            std::all_of(j.steps.begin(), j.steps.end(),
                        [](const journal::StepStart& p) { return p.boottime_ms >= 0; });
        std::size_t begun = 0;
        for (const journal::SmRow& r : j.smRows) {
            const std::int64_t at = comparable(r.boottime_ms, r.wallClock_ms, boot);
            while (begun < j.steps.size() &&
                   comparable(j.steps[begun].boottime_ms, j.steps[begun].wallClock_ms, boot) <= at)
                ++begun;
            // A row before any P line (a torn start) belongs to the first step.
            steps.sampleStep.push_back(std::int64_t(std::max<std::size_t>(begun, 1)));
        }
        return steps;
    }
    std::int64_t count = 0;
    for (std::size_t k = 0; k < j.smRows.size(); ++k) {
        if (k == 0 || j.smRows[k].testCase != j.smRows[k - 1].testCase ||
            j.smRows[k].step != j.smRows[k - 1].step)
            ++count;
        steps.sampleStep.push_back(count);
    }
    return steps;
}

Steps readSteps(const std::string& path) {
    const std::optional<journal::JournalParser::Contents> j = loginput::journalOf(path);
    return j ? stepsFromJournal(*j) : Steps{};
}

std::vector<std::int64_t> cycleCounts(const std::vector<report::SmSample>& samples,
                                      double threshold_mA) {
    std::vector<std::int64_t> counts;
    counts.reserve(samples.size());
    std::int64_t cycle = 1;
    bool discharged = false;
    for (const report::SmSample& s : samples) {
        if (s.icell_mA > threshold_mA && discharged) {
            ++cycle;
            discharged = false;
        } else if (s.icell_mA < -threshold_mA) {
            discharged = true;
        }
        counts.push_back(cycle);
    }
    return counts;
}

Written write(const report::SmLog& sm, const report::McuLog* mcu, const Steps& steps,
              const std::string& path, const report::Options& options, Existing existing) {
    const std::size_t n = sm.samples.size();
    if (n == 0)
        throw std::invalid_argument(sm.source + ": the SmData log holds no sample");
    if (!steps.sampleStep.empty() && steps.sampleStep.size() != n)
        throw std::invalid_argument("the steps are for " + std::to_string(steps.sampleStep.size()) +
                                    " samples, the log has " + std::to_string(n));
    Written written;
    written.path = path;
    written.rows = n;

    // The SMU's axis, and each sample's nearest MCU frame when one lies within a frame period.
    std::vector<double> time_s(n);
    std::vector<std::ptrdiff_t> frameOf;
    report::TimeAxis axis;
    if (mcu) {
        axis = report::alignLogs(sm, *mcu, options);
        time_s = axis.sm_s;
        std::vector<std::size_t> order(axis.mcu_s.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return axis.mcu_s[a] < axis.mcu_s[b]; });
        std::vector<double> sorted(order.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            sorted[k] = axis.mcu_s[order[k]];
        double near_s = report::typicalSpacing(sorted);
        if (!(near_s > 0))
            near_s = report::typicalSpacing(time_s);
        frameOf.assign(n, -1);
        for (std::size_t k = 0; k < n && !sorted.empty(); ++k) {
            const auto after = std::lower_bound(sorted.begin(), sorted.end(), time_s[k]);
            std::size_t best = std::size_t(after - sorted.begin());
            if (best == sorted.size() ||
                (best > 0 && time_s[k] - sorted[best - 1] <= sorted[best] - time_s[k]))
                --best;
            if (std::fabs(sorted[best] - time_s[k]) <= near_s) {
                frameOf[k] = std::ptrdiff_t(order[best]);
                ++written.mcuRowsMatched;
            }
        }
    } else {
        for (std::size_t k = 0; k < n; ++k)
            time_s[k] = sm.samples[k].time_s - sm.samples.front().time_s;
    }
    const bool unix = hasUnixTime(sm);
    const bool stepped = !steps.sampleStep.empty();
    const std::vector<std::int64_t> cycles = cycleCounts(sm.samples, options.currentThreshold_mA);

    written.headings = {testTime};
    if (unix)
        written.headings.push_back(unixTime);
    written.headings.insert(written.headings.end(), {voltage, current, cycleCount});
    if (stepped)
        written.headings.push_back(stepCount);
    if (mcu)
        written.headings.insert(written.headings.end(), std::begin(mcuHeadings),
                                std::end(mcuHeadings));

    const common::FileWrite fill = [&](const common::TempFile& temp) {
        // Through the temporary's descriptor, in large pieces, so a failure keeps its cause
        // (a full disk says so).
        std::string buffer;
        auto put = [&](bool last) {
            if (!last && buffer.size() < (std::size_t(1) << 16))
                return;
            const platform::IoOutcome written = platform::writeAll(temp.fd(), buffer.data(), buffer.size());
            if (written.end != platform::IoEnd::Done)
                throw std::runtime_error("cannot write the Battery Data Format file: " + written.cause());
            buffer.clear();
        };
        std::string line;
        for (std::size_t c = 0; c < written.headings.size(); ++c)
            line += (c ? "," : "") + written.headings[c];
        buffer += line + '\n';
        for (std::size_t k = 0; k < n; ++k) {
            const report::SmSample& s = sm.samples[k];
            line.clear();
            putNumber(line, seconds(time_s[k]));
            if (unix) {
                line += ',';
                putNumber(line, seconds(sm.timeBase == report::TimeBase::WallClock ? s.time_s
                                                                                   : sm.wallClock_s[k]));
            }
            line += ',';
            putNumber(line, fromMilli(s.vcell_mV));
            line += ',';
            putNumber(line, fromMilli(s.icell_mA));
            line += ',' + std::to_string(cycles[k]);
            if (stepped)
                line += ',' + std::to_string(steps.sampleStep[k]);
            if (mcu) {
                if (frameOf[k] < 0) {
                    line.append(std::size(mcuHeadings), ',');
                } else {
                    const std::size_t f = std::size_t(frameOf[k]);
                    const report::McuSample& m = mcu->samples[f];
                    const double values[] = {
                        seconds(axis.mcu_s[f]),
                        fromMilli(m.vcell_mV),
                        fromMilli(m.icell_mA),
                        m.soc_pct[0],
                        m.soc_pct[1],
                        m.soc_pct[2],
                        fromMilli(m.fullCapacity_mAh[std::size_t(report::SocFigure::Normalized)]),
                        fromMilli(m.fullCapacity_mAh[std::size_t(report::SocFigure::Customized)])};
                    for (const double v : values) {
                        line += ',';
                        putNumber(line, v);
                    }
                }
            }
            line += '\n';
            buffer += line;
            put(false);
        }
        put(true);
    };
    if (existing == Existing::Replace)
        common::replaceFileAt(path, fill);
    else
        common::placeFileAt(path, fill);
    return written;
}

} // namespace bdf
