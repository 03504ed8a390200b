#include "clockSearch.h"

#include "stepMatch.h"
#include "textFormat.h"
#include "rowSpacing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>

namespace report {

namespace {

constexpr double bin_s = 1.0;
constexpr long maxLag = long(maxClockOffset_s / bin_s);
// A bin tells offsets apart when the MCU's current ranges by a step's height within this many
// bins either way: a step, a pulse, the steep start of a CV taper. Elsewhere the current is
// flat and fits every offset alike.
constexpr std::size_t changeWindow = 60;
// The record is searched in stretches this long (on the MCU's clock), so that a drift of
// several hundred ppm moves the offset by a few seconds at most inside one.
constexpr double stretch_s = 6 * 3600.0;
constexpr std::size_t minChangeBins = 20;
// A stretch's best offset is clear when every offset rivalDistance bins or more from it leaves
// more of the current unexplained, summed over the stretch, than clearEvidence_s seconds of a
// step of the threshold's height. Where the SMU's current is flat, two offsets differ by
// nothing, so the MCU's own noise does not count: only the current's changes do.
constexpr long rivalDistance = 3;
constexpr double clearEvidence_s = 10.0;
// Clear stretches lie this close to the line through them, or their clocks are not one clock.
constexpr double stretchTolerance_s = 3.0;
// How far a step of the MCU's current may lie from the SMU's once the coarse line is known.
constexpr double stepTolerance_s = 2.0;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The MCU's current per bin (the mean of its rows; NaN where there is none).
std::vector<double> mcuBins(const ClockSearchInput& in) {
    const double first = in.mcuTime_s.front();
    const std::size_t n = std::size_t((in.mcuTime_s.back() - first) / bin_s) + 1;
    std::vector<double> sum(n, 0.0);
    std::vector<std::uint32_t> count(n, 0);
    for (std::size_t k = 0; k < in.mcuTime_s.size(); ++k) {
        const std::size_t b = std::min(n - 1, std::size_t((in.mcuTime_s[k] - first) / bin_s));
        sum[b] += in.mcuCurrent_mA[k];
        ++count[b];
    }
    for (std::size_t b = 0; b < n; ++b)
        sum[b] = count[b] > 0 ? sum[b] / count[b] : nan;
    return sum;
}

// The SMU's current held at the middle of each bin from its first sample on; NaN inside a gap
// of its samples, where what flowed is not known.
std::vector<double> smGrid(const ClockSearchInput& in) {
    const auto& t = in.smTime_s;
    const double gap = gapLimit_s(typicalSpacing(t));
    const std::size_t n = std::size_t((t.back() - t.front()) / bin_s) + 1;
    std::vector<double> g(n);
    std::size_t k = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const double at = t.front() + (double(j) + 0.5) * bin_s;
        while (k + 1 < t.size() && t[k + 1] <= at)
            ++k;
        g[j] = k + 1 < t.size() && t[k + 1] - t[k] > gap ? nan : in.smCurrent_mA[k];
    }
    return g;
}

// The bins whose current ranges by at least threshold within changeWindow either way.
std::vector<std::size_t> changeBins(const std::vector<double>& m, double threshold) {
    std::vector<std::size_t> out;
    std::deque<std::size_t> high, low; // indices of a falling maximum and a rising minimum
    const std::size_t n = m.size(), w = changeWindow;
    for (std::size_t right = 0; right < n + w; ++right) {
        if (right < n && !std::isnan(m[right])) {
            while (!high.empty() && m[high.back()] <= m[right])
                high.pop_back();
            while (!low.empty() && m[low.back()] >= m[right])
                low.pop_back();
            high.push_back(right);
            low.push_back(right);
        }
        if (right < w)
            continue;
        const std::size_t centre = right - w;
        while (!high.empty() && high.front() + 2 * w < right)
            high.pop_front();
        while (!low.empty() && low.front() + 2 * w < right)
            low.pop_front();
        if (centre < n && !std::isnan(m[centre]) && m[high.front()] - m[low.front()] >= threshold)
            out.push_back(centre);
    }
    return out;
}

struct StretchFit {
    double centre_s = 0; // on the MCU's clock
    double offset_s = 0;
    std::size_t bins = 0;
    bool clear = false;
    bool atEnd = false; // the best lies at an end of the search: the truth may lie beyond
    double best_mA = 0, rival_mA = 0, rivalOffset_s = 0;
};

// The offset that makes the stretch's change bins [from, to) agree best, and its best rival.
StretchFit fitStretch(const ClockSearchInput& in, const std::vector<double>& m, const std::vector<double>& grid,
                      const std::size_t* from, const std::size_t* to) {
    const double evidence_mAs = clearEvidence_s * in.stepThreshold_mA;
    // Bin b's middle plus (lag - shift) bins lies at the middle of grid bin b + base + lag.
    const double position = (in.mcuTime_s.front() - in.smTime_s.front()) / bin_s;
    const long base = long(std::floor(position));
    const double shift = position - double(base);
    const std::size_t bins = std::size_t(to - from);
    std::vector<double> cost(std::size_t(2 * maxLag + 1), std::numeric_limits<double>::infinity());
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
        double sum = 0;
        std::size_t count = 0;
        for (const std::size_t* b = from; b != to; ++b) {
            const long j = long(*b) + base + lag;
            if (j < 0 || j >= long(grid.size()) || std::isnan(grid[std::size_t(j)]))
                continue;
            sum += std::fabs(m[*b] - grid[std::size_t(j)]);
            ++count;
        }
        if (2 * count >= bins && count > 0)
            cost[std::size_t(lag + maxLag)] = sum / double(count);
    }
    // Among offsets that fit alike, the one nearest the wall clocks' own.
    long best = maxLag;
    for (long d = 1; d <= maxLag; ++d)
        for (const long k : {maxLag - d, maxLag + d})
            if (cost[std::size_t(k)] < cost[std::size_t(best)])
                best = k;
    long rival = -1;
    for (long d = 0; d <= maxLag; ++d)
        for (const long k : {maxLag - d, maxLag + d})
            if (std::labs(k - best) >= rivalDistance &&
                (rival < 0 || cost[std::size_t(k)] < cost[std::size_t(rival)]))
                rival = k;
    StretchFit s;
    s.bins = bins;
    s.atEnd = best < rivalDistance || best > 2 * maxLag - rivalDistance;
    s.best_mA = cost[std::size_t(best)];
    s.rival_mA = cost[std::size_t(rival)];
    s.rivalOffset_s = (double(rival - maxLag) - shift) * bin_s;
    s.clear = std::isfinite(s.best_mA) && (s.rival_mA - s.best_mA) * double(bins) * bin_s >= evidence_mAs;
    // Between bins: the V that the cost of a step makes around its least.
    double between = 0;
    if (best > 0 && best + 1 < long(cost.size()) && std::isfinite(cost[std::size_t(best - 1)]) &&
        std::isfinite(cost[std::size_t(best + 1)])) {
        const double left = cost[std::size_t(best - 1)], right = cost[std::size_t(best + 1)];
        const double slope = std::max(left, right) - s.best_mA;
        if (slope > 0)
            between = std::clamp((left - right) / (2 * slope), -0.5, 0.5);
    }
    s.offset_s = (double(best - maxLag) + between - shift) * bin_s;
    double centre = 0;
    for (const std::size_t* b = from; b != to; ++b)
        centre += in.mcuTime_s.front() + (double(*b) + 0.5) * bin_s;
    s.centre_s = centre / double(bins);
    return s;
}

// Least squares of y = a + r (u - reference) over (u, y) pairs with weights; r kept when !fitDrift.
void fitLine(const std::vector<double>& u, const std::vector<double>& y, const std::vector<double>& w,
             bool fitDrift, ClockLine& line) {
    double n = 0, su = 0, sy = 0, suu = 0, suy = 0;
    for (std::size_t k = 0; k < u.size(); ++k) {
        const double x = u[k] - line.reference_s;
        n += w[k];
        su += w[k] * x;
        sy += w[k] * y[k];
        suu += w[k] * x * x;
        suy += w[k] * x * y[k];
    }
    if (!(n > 0))
        return;
    const double det = n * suu - su * su;
    if (fitDrift && det > 1e-9 * n * n)
        line.drift = (n * suy - su * sy) / det;
    line.offset_s = (sy - line.drift * su) / n;
}

// Offsets as the McuData log's clock minus the SmData log's, as the alignment states them.
std::string offsetsText(double a_s, double a_mA, double b_s, double b_mA) {
    return "the McuData log's clock " + signedFixed(-a_s, 1) + " s or " + signedFixed(-b_s, 1) +
           " s against the SmData log's fit alike (mean |MCU current - SMU current| where it changes " +
           fixed(a_mA, 1) + " and " + fixed(b_mA, 1) + " mA)";
}

} // namespace

std::optional<ClockFit> searchClock(const ClockSearchInput& in, std::string* why) {
    const std::vector<double> m = mcuBins(in);
    const std::vector<double> grid = smGrid(in);
    const std::vector<std::size_t> changes = changeBins(m, in.stepThreshold_mA);

    std::vector<StretchFit> stretches;
    const std::size_t perStretch = std::size_t(stretch_s / bin_s);
    for (std::size_t k = 0; k < changes.size();) {
        std::size_t end = k;
        const std::size_t stop = (changes[k] / perStretch + 1) * perStretch;
        while (end < changes.size() && changes[end] < stop)
            ++end;
        if (end - k >= minChangeBins) {
            const StretchFit s = fitStretch(in, m, grid, changes.data() + k, changes.data() + end);
            if (std::isfinite(s.best_mA))
                stretches.push_back(s);
        }
        k = end;
    }
    if (stretches.empty()) {
        *why = "the McuData log's current shows no change of " + fixed(in.stepThreshold_mA, 0) +
               " mA or more, where the SmData log has samples, to check the two clocks against";
        return std::nullopt;
    }
    std::vector<double> u, y, w;
    const StretchFit* clearest = nullptr;
    for (const StretchFit& s : stretches)
        if (s.clear) {
            u.push_back(s.centre_s);
            y.push_back(s.offset_s);
            w.push_back(double(s.bins));
            if (!clearest || s.bins > clearest->bins)
                clearest = &s;
        }
    if (!clearest) {
        const auto fewerBins = [](const StretchFit& a, const StretchFit& b) { return a.bins < b.bins; };
        const StretchFit& s = *std::max_element(stretches.begin(), stretches.end(), fewerBins);
        *why = "within " + fixed(maxClockOffset_s, 0) + " s either way, " +
               offsetsText(s.offset_s, s.best_mA, s.rivalOffset_s, s.rival_mA);
        return std::nullopt;
    }
    for (const StretchFit& s : stretches)
        if (s.clear && s.atEnd) {
            *why = "the currents agree best with the McuData log's clock " + signedFixed(-s.offset_s, 1) +
                   " s against the SmData log's, at the end of the " + fixed(maxClockOffset_s, 0) +
                   " s searched either way: the clocks may stand further apart";
            return std::nullopt;
        }
    ClockFit fit;
    fit.stretches = int(u.size());
    fit.driftFound = u.size() >= 2;
    fit.line.reference_s = (u.front() + u.back()) / 2;
    fitLine(u, y, w, fit.driftFound, fit.line);
    if (std::fabs(fit.line.drift) > maxClockDrift) {
        const auto [low, high] = std::minmax_element(y.begin(), y.end());
        const auto at = [&](auto it) { return clockText(u[std::size_t(it - y.begin())] - in.mcuTime_s.front()); };
        *why = "stretches of the record fit different clocks: the McuData log's " + signedFixed(-*high, 1) +
               " s against the SmData log's at " + at(high) + " of the McuData log, " + signedFixed(-*low, 1) +
               " s at " + at(low) + " (a drift of " + signedFixed(-fit.line.drift * 1e6, 0) + " ppm, more than the " +
               fixed(maxClockDrift * 1e6, 0) + " ppm of a PC's clock)";
        return std::nullopt;
    }
    for (std::size_t k = 0; k < u.size(); ++k) {
        const double off = fit.line.at(u[k]) - u[k];
        if (std::fabs(y[k] - off) > stretchTolerance_s) {
            *why = "stretches of the record fit different clocks: the McuData log's " + signedFixed(-y[k], 1) +
                   " s against the SmData log's at " + clockText(u[k] - in.mcuTime_s.front()) +
                   " of the McuData log, " + signedFixed(-off, 1) + " s by the others";
            return std::nullopt;
        }
    }
    fit.agreement_mA = clearest->best_mA;
    fit.rival_mA = clearest->rival_mA;
    fit.rivalApart_s = std::fabs(clearest->rivalOffset_s - clearest->offset_s);

    // Finely: each step of the MCU's current on the SMU's step it now lies next to.
    // The test steps switch right before a sample: an SMU step lies at its later sample. The
    // MCU's frames fall anywhere in between: its step lies between the rows around it.
    const std::vector<CurrentStep> smSteps = currentSteps(in.smTime_s, in.smCurrent_mA, in.stepThreshold_mA, false);
    const std::vector<CurrentStep> mcuSteps = currentSteps(in.mcuTime_s, in.mcuCurrent_mA, in.stepThreshold_mA, true);
    const ClockLine coarse = fit.line;
    for (int round = 0; round < 2; ++round) {
        std::vector<double> su, sy, sw;
        for (const CurrentStep& s : mcuSteps) {
            const long i = nearestStep(smSteps, fit.line.at(s.at), s.change_mA, stepTolerance_s);
            if (i < 0)
                continue;
            su.push_back(s.at);
            sy.push_back(smSteps[std::size_t(i)].at - s.at);
            sw.push_back(1.0);
        }
        if (su.empty())
            break;
        fit.steps = int(su.size());
        ClockLine next = fit.line;
        fitLine(su, sy, sw, fit.driftFound && su.size() >= 2, next);
        if (std::fabs(next.at(coarse.reference_s) - coarse.at(coarse.reference_s)) > stretchTolerance_s ||
            std::fabs(next.drift) > maxClockDrift)
            break;
        fit.line = next;
    }
    const double first = in.mcuTime_s.front();
    fit.line.offset_s = fit.line.at(first) - first;
    fit.line.reference_s = first;
    return fit;
}

} // namespace report
