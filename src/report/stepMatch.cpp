#include "stepMatch.h"

#include <algorithm>
#include <cmath>

namespace report {

namespace {

// MCU steps tried as the ends of a hypothesis; the rest only confirm it.
constexpr std::size_t anchorCount = 12;
// MCU steps scored per hypothesis at most (evenly spread over the log).
constexpr std::size_t scoredCount = 2000;
// Hypotheses tried per pair of anchors at most: a record of many alike steps cannot make the
// search run for minutes; what is found stands only if the quality gate passes it.
constexpr std::size_t maxHypotheses = 2000000;

struct Scored {
    StepMatch match;
    double score = -1e300;
};

class Matcher {
public:
    explicit Matcher(const StepMatchQuery& q) : q_(q) {
        const std::size_t n = q.mcu.size();
        const std::size_t take = std::min(n, scoredCount);
        for (std::size_t k = 0; k < take; ++k)
            scored_.push_back(take > 1 ? k * (n - 1) / (take - 1) : 0);
        smFirst_ = q.sm.front().at;
        smLast_ = q.sm.back().at;
        // Anchors: the largest MCU step in each of anchorCount stretches of the log.
        const double u0 = q.mcu.front().at, u1 = q.mcu.back().at;
        std::vector<long> bin(anchorCount, -1);
        for (std::size_t k = 0; k < n; ++k) {
            std::size_t b = u1 > u0 ? std::size_t((q.mcu[k].at - u0) / (u1 - u0) * double(anchorCount)) : 0;
            b = std::min(b, anchorCount - 1);
            if (bin[b] < 0 || std::fabs(q.mcu[k].change_mA) > std::fabs(q.mcu[std::size_t(bin[b])].change_mA))
                bin[b] = long(k);
        }
        for (long k : bin)
            if (k >= 0)
                anchors_.push_back(std::size_t(k));
    }

    const std::vector<std::size_t>& anchors() const { return anchors_; }

    // Whether the anchors agree with (offset, scale) well enough to be worth a full score.
    bool promising(double offset, double scale) const {
        int inside = 0, hits = 0;
        for (std::size_t j : anchors_) {
            const double t = offset + scale * q_.mcu[j].at;
            if (t < smFirst_ - q_.tolerance || t > smLast_ + q_.tolerance)
                continue;
            ++inside;
            hits += nearestStep(q_.sm, t, q_.mcu[j].change_mA, q_.tolerance) >= 0;
        }
        return hits >= 1 && 2 * hits >= inside;
    }

    Scored score(double offset, double scale) const {
        Scored s;
        s.match.offset = offset;
        s.match.scale = scale;
        double sumSq = 0;
        for (std::size_t j : scored_) {
            const double t = offset + scale * q_.mcu[j].at;
            if (t < smFirst_ - q_.tolerance || t > smLast_ + q_.tolerance)
                continue;
            ++s.match.considered;
            const long i = nearestStep(q_.sm, t, q_.mcu[j].change_mA, q_.tolerance);
            if (i >= 0) {
                ++s.match.matched;
                sumSq += (q_.sm[std::size_t(i)].at - t) * (q_.sm[std::size_t(i)].at - t);
            }
        }
        // SMU steps inside the MCU's span that no MCU step explains count against it too.
        const double a = offset + scale * q_.mcu.front().at, b = offset + scale * q_.mcu.back().at;
        const auto lo = std::lower_bound(q_.sm.begin(), q_.sm.end(), a + q_.tolerance,
                                         [](const CurrentStep& x, double v) { return x.at < v; });
        const auto hi = std::upper_bound(q_.sm.begin(), q_.sm.end(), b - q_.tolerance,
                                         [](double v, const CurrentStep& x) { return v < x.at; });
        double smInside = hi > lo ? double(hi - lo) : 0.0;
        if (scored_.size() < q_.mcu.size())
            smInside *= double(scored_.size()) / double(q_.mcu.size());
        const double missedMcu = s.match.considered - s.match.matched;
        const double missedSm = std::max(0.0, smInside - s.match.matched);
        s.score = s.match.matched - 0.5 * missedMcu - 0.5 * missedSm;
        s.match.residual = s.match.matched > 0 ? std::sqrt(sumSq / s.match.matched) : 0;
        return s;
    }

    // Least squares over every matched step, then matched again; a few rounds settle it.
    Scored refine(Scored s) const {
        for (int round = 0; round < 3; ++round) {
            double n = 0, su = 0, st = 0, suu = 0, sut = 0;
            for (const CurrentStep& m : q_.mcu) {
                const double t = s.match.offset + s.match.scale * m.at;
                const long i = nearestStep(q_.sm, t, m.change_mA, q_.tolerance);
                if (i < 0)
                    continue;
                const double T = q_.sm[std::size_t(i)].at;
                n += 1;
                su += m.at;
                st += T;
                suu += m.at * m.at;
                sut += m.at * T;
            }
            if (n < 1)
                break;
            double scale = s.match.scale, offset;
            const double det = n * suu - su * su;
            if (!q_.scale && n >= 2 && det > 0) {
                scale = (n * sut - su * st) / det;
                if (!(scale >= q_.minScale && scale <= q_.maxScale))
                    break;
            }
            offset = (st - scale * su) / n;
            const Scored next = score(offset, scale);
            if (next.score < s.score - 1e-9)
                break;
            s = next;
        }
        return s;
    }

    // Whether two hypotheses put the MCU's span at different places.
    bool distinct(const StepMatch& a, const StepMatch& b) const {
        for (double u : {q_.mcu.front().at, q_.mcu.back().at})
            if (std::fabs((a.offset + a.scale * u) - (b.offset + b.scale * u)) > q_.tolerance)
                return true;
        return false;
    }

private:
    const StepMatchQuery& q_;
    std::vector<std::size_t> scored_;
    std::vector<std::size_t> anchors_;
    double smFirst_ = 0, smLast_ = 0;
};

} // namespace

bool sameStep(double a_mA, double b_mA) {
    return (a_mA > 0) == (b_mA > 0) && std::fabs(a_mA - b_mA) <= 0.3 * std::max(std::fabs(a_mA), std::fabs(b_mA)) + 20.0;
}

long nearestStep(const std::vector<CurrentStep>& sm, double t, double change_mA, double tolerance) {
    auto it = std::lower_bound(sm.begin(), sm.end(), t - tolerance,
                               [](const CurrentStep& s, double x) { return s.at < x; });
    long best = -1;
    double bestDistance = tolerance;
    for (; it != sm.end() && it->at <= t + tolerance; ++it) {
        const double d = std::fabs(it->at - t);
        if (d <= bestDistance && sameStep(it->change_mA, change_mA)) {
            bestDistance = d;
            best = long(it - sm.begin());
        }
    }
    return best;
}

std::vector<CurrentStep> currentSteps(const std::vector<double>& position, const std::vector<double>& current_mA,
                                      double minChange_mA, bool mid) {
    std::vector<CurrentStep> steps;
    std::size_t lastRow = 0;
    double firstAt = 0;
    for (std::size_t k = 1; k < current_mA.size(); ++k) {
        const double change = current_mA[k] - current_mA[k - 1];
        if (!(std::fabs(change) >= minChange_mA))
            continue;
        const double at = mid ? (position[k - 1] + position[k]) / 2 : position[k];
        if (mid && !steps.empty() && lastRow + 1 == k && (steps.back().change_mA > 0) == (change > 0)) {
            steps.back().change_mA += change;
            steps.back().at = (firstAt + at) / 2;
        } else {
            steps.push_back({at, change});
            firstAt = at;
        }
        lastRow = k;
    }
    return steps;
}

std::optional<StepMatch> matchSteps(const StepMatchQuery& q, std::string* why) {
    const std::size_t needed = q.scale ? 1 : 2;
    if (q.mcu.size() < needed || q.sm.size() < needed) {
        *why = "the McuData log shows " + std::to_string(q.mcu.size()) + " and the SmData log " +
               std::to_string(q.sm.size()) + " steps of the current; at least " + std::to_string(needed) +
               " of each are needed to align them";
        return std::nullopt;
    }
    const Matcher matcher(q);
    Scored best, rival;
    auto consider = [&](double offset, double scale) {
        if (!matcher.promising(offset, scale))
            return;
        const Scored s = matcher.score(offset, scale);
        if (s.score > best.score) {
            if (best.match.matched > 0 && matcher.distinct(best.match, s.match))
                rival = best;
            best = s;
        } else if (s.score > rival.score && matcher.distinct(best.match, s.match)) {
            rival = s;
        }
    };
    const auto& anchors = matcher.anchors();
    if (q.scale) {
        for (std::size_t j : anchors)
            for (const CurrentStep& s : q.sm)
                if (sameStep(s.change_mA, q.mcu[j].change_mA))
                    consider(s.at - *q.scale * q.mcu[j].at, *q.scale);
    } else {
        const std::size_t last = anchors.size() - 1, middle = anchors.size() / 2;
        const std::size_t pairs[][2] = {{0, last}, {0, last - 1}, {1, last}, {0, middle}, {middle, last}};
        for (const auto& pair : pairs) {
            if (pair[0] >= pair[1] || pair[1] > last)
                continue;
            const CurrentStep& a = q.mcu[anchors[pair[0]]];
            const CurrentStep& b = q.mcu[anchors[pair[1]]];
            if (!(b.at > a.at))
                continue;
            // SMU steps of each anchor's kind, in time order; the second is looked for only where
            // the scale range lets it lie.
            std::vector<double> as, bs;
            for (const CurrentStep& x : q.sm) {
                if (sameStep(x.change_mA, a.change_mA))
                    as.push_back(x.at);
                if (sameStep(x.change_mA, b.change_mA))
                    bs.push_back(x.at);
            }
            const double du = b.at - a.at;
            std::size_t tried = 0;
            for (const double ta : as) {
                auto tb = std::lower_bound(bs.begin(), bs.end(), ta + q.minScale * du);
                for (; tb != bs.end() && *tb <= ta + q.maxScale * du && tried < maxHypotheses; ++tb, ++tried)
                    if (*tb > ta)
                        consider(ta - (*tb - ta) / du * a.at, (*tb - ta) / du);
            }
        }
    }
    if (best.match.matched < int(needed)) {
        *why = "no alignment puts the McuData log's steps of the current on the SmData log's (" +
               std::to_string(q.mcu.size()) + " and " + std::to_string(q.sm.size()) + " steps)";
        return std::nullopt;
    }
    best = matcher.refine(best);
    if (rival.match.matched > 0 && matcher.distinct(best.match, rival.match) && rival.score >= best.score - 0.5) {
        *why = "the McuData log's steps of the current fit the SmData log at more than one place (" +
               std::to_string(best.match.matched) + " and " + std::to_string(rival.match.matched) +
               " steps matched)";
        return std::nullopt;
    }
    return best.match;
}

} // namespace report
