#include "errorTrack.h"

#include "heldIntegral.h"
#include "logInput.h"
#include "textFormat.h"

#include <algorithm>

namespace viewer {
namespace {

using journal::JournalParser;

template <typename Log>
void append(Log& into, Log&& part) {
    into.samples.insert(into.samples.end(), part.samples.begin(), part.samples.end());
    into.wallClock_s.insert(into.wallClock_s.end(), part.wallClock_s.begin(), part.wallClock_s.end());
}

bool sameKey(const ErrorCycle& a, const ErrorCycle& b) {
    return a.number == b.number && a.fullSample == b.fullSample && a.emptySample == b.emptySample &&
           a.capacity_mAh == b.capacity_mAh && a.capacityFrom == b.capacityFrom &&
           a.capacityCycle == b.capacityCycle;
}

} // namespace

ErrorTrack::ErrorTrack(double nominalCapacity_mAh)
    : nominal_mAh_(nominalCapacity_mAh), scan_(options_.currentThreshold_mA) {}

void ErrorTrack::setNominalCapacity(double capacity_mAh) {
    if (!(capacity_mAh > 0) || capacity_mAh == nominal_mAh_)
        return;
    nominal_mAh_ = capacity_mAh;
    cycles_.clear();
    ++generation_;
    deriveCycles();
}

void ErrorTrack::clear() {
    smSeen_ = mcuSeen_ = nullptr;
    smStem_.clear();
    mcuStem_.clear();
    mcuFrom_ms_ = -INFINITY;
    restart();
}

void ErrorTrack::restart() {
    smRows_ = mcuRows_ = 0;
    ended_ = false;
    sm_ = {};
    mcu_ = {};
    mcuDrawn_ms_.clear();
    drawnClock_ = {};
    method_.reset();
    whole_ = false;
    refusal_.clear();
    smT_.clear();
    mcuT_.clear();
    q_.clear();
    scan_ = report::DischargeScan(options_.currentThreshold_mA);
    cycles_.clear();
    ++generation_;
}

void ErrorTrack::update(const JournalContents* sm, const JournalContents* mcu, double mcuFrom_ms) {
    const bool other = sm != smSeen_ || mcu != mcuSeen_ || mcuFrom_ms != mcuFrom_ms_ ||
                       (sm && (sm->stem != smStem_ || sm->smRows.size() < smRows_)) ||
                       (mcu && (mcu->stem != mcuStem_ || mcu->mcuRows.size() < mcuRows_));
    if (other) {
        restart();
        smSeen_ = sm;
        mcuSeen_ = mcu;
        smStem_ = sm ? sm->stem : std::string();
        mcuStem_ = mcu ? mcu->stem : std::string();
        mcuFrom_ms_ = mcuFrom_ms;
    }
    const std::size_t smBefore = sm_.samples.size(), mcuBefore = mcu_.samples.size();
    const bool wholeBefore = whole_;
    const bool ended = sm && sm->end.has_value();
    take(sm, mcu);
    if (sm_.samples.size() == smBefore && mcu_.samples.size() == mcuBefore && ended == ended_ &&
        whole_ == wholeBefore)
        return;
    ended_ = ended;
    if (!placeNew()) {
        alignWhole();
        return;
    }
    extendCharge();
    deriveCycles();
}

void ErrorTrack::take(const JournalContents* sm, const JournalContents* mcu) {
    // New rows go through the report's own conversion, a poll's worth at a time; a part on
    // another clock than the rows before it (a row without its boot clock) makes the log anew,
    // as the report would read it whole.
    if (sm && sm->smRows.size() > smRows_) {
        JournalContents part = sm->headerOnly();
        part.smRows.assign(sm->smRows.begin() + long(smRows_), sm->smRows.end());
        report::SmLog log = loginput::smLogFromJournal(part, sm->stem);
        if (sm_.samples.empty()) {
            sm_ = std::move(log);
        } else if (log.timeBase != sm_.timeBase) {
            sm_ = loginput::smLogFromJournal(*sm, sm->stem);
            whole_ = true;
        } else {
            append(sm_, std::move(log));
        }
        smRows_ = sm->smRows.size();
    }
    if (mcu && mcu->mcuRows.size() > mcuRows_) {
        const JournalClock clock = journalClock(*mcu, sm);
        const auto rowsFrom = [&](std::size_t first) {
            JournalContents part = mcu->headerOnly();
            for (std::size_t k = first; k < mcu->mcuRows.size(); ++k)
                if (drawnAt(clock, mcu->mcuRows[k]) >= mcuFrom_ms_)
                    part.mcuRows.push_back(mcu->mcuRows[k]);
            return part;
        };
        report::McuLog log = loginput::mcuLogFromJournal(rowsFrom(mcuRows_), mcu->stem);
        if (!log.samples.empty() && !mcu_.samples.empty() && log.timeBase != mcu_.timeBase) {
            mcu_ = loginput::mcuLogFromJournal(rowsFrom(0), mcu->stem);
            mcuDrawn_ms_.clear();
            whole_ = true;
        } else if (mcu_.samples.empty()) {
            mcu_ = std::move(log);
        } else {
            append(mcu_, std::move(log));
        }
        mcuRows_ = mcu->mcuRows.size();
    }
    if (mcu) {
        // Each sample where the chart draws it (testLogs.h), from the log itself: the log input
        // may drop a frame read twice, so its samples need not be the journal's rows one for
        // one. The SmData journal's first row moves that clock: all are placed anew then.
        const JournalClock clock = journalClock(*mcu, sm);
        if (clock.boot != drawnClock_.boot || clock.offset_ms != drawnClock_.offset_ms) {
            drawnClock_ = clock;
            mcuDrawn_ms_.clear();
        }
        for (std::size_t k = mcuDrawn_ms_.size(); k < mcu_.samples.size(); ++k)
            mcuDrawn_ms_.push_back(drawnAt(drawnClock_, mcu_, k));
    }
}

bool ErrorTrack::placeNew() {
    if (whole_)
        return false;
    // The way of alignment is known once both logs have rows; nothing is placed before.
    if (sm_.samples.empty() || mcu_.samples.empty())
        return true;
    const report::AxisMethod method = report::axisMethod(sm_, mcu_);
    if (method == report::AxisMethod::CurrentSteps || (method_ && *method_ != method)) {
        whole_ = true;
        return false;
    }
    method_ = method;
    const double origin = report::clockTime(sm_, 0, method);
    for (std::size_t k = smT_.size(); k < sm_.samples.size(); ++k) {
        const double t = report::clockTime(sm_, k, method) - origin;
        if (!smT_.empty() && t < smT_.back())
            return whole_ = true, false;
        smT_.push_back(t);
    }
    for (std::size_t k = mcuT_.size(); k < mcu_.samples.size(); ++k) {
        const double t = report::clockTime(mcu_, k, method) - origin;
        if (!mcuT_.empty() && t < mcuT_.back())
            return whole_ = true, false;
        mcuT_.push_back(t);
    }
    return true;
}

void ErrorTrack::alignWhole() {
    smT_.clear();
    mcuT_.clear();
    q_.clear();
    scan_ = report::DischargeScan(options_.currentThreshold_mA);
    cycles_.clear();
    refusal_.clear();
    ++generation_;
    if (sm_.samples.empty() || mcu_.samples.empty())
        return;
    try {
        report::TimeAxis axis = report::alignLogs(sm_, mcu_, options_);
        smT_ = std::move(axis.sm_s);
        mcuT_ = std::move(axis.mcu_s);
    } catch (const report::RefusedError& e) {
        refusal_ = e.what();
        return;
    }
    extendCharge();
    deriveCycles();
}

void ErrorTrack::extendCharge() {
    const std::size_t from = q_.size();
    if (from == smT_.size())
        return;
    const auto& s = sm_.samples;
    if (from == 0) {
        q_ = report::heldIntegral_h(smT_, [&s](std::size_t k) { return s[k].icell_mA; });
    } else {
        // Carried on from the last sample taken, so the sums are those over the whole record.
        const std::vector<double> tail(smT_.begin() + long(from - 1), smT_.end());
        const std::vector<double> more = report::heldIntegral_h(
            tail, [&s, from](std::size_t k) { return s[from - 1 + k].icell_mA; }, q_.back());
        q_.insert(q_.end(), more.begin() + 1, more.end());
    }
    for (std::size_t k = from; k < q_.size(); ++k)
        scan_.add(s[k]);
}

void ErrorTrack::deriveCycles() {
    const std::size_t n = q_.size();
    if (n == 0)
        return;
    const auto& s = sm_.samples;
    std::vector<ErrorCycle> wanted;
    int measuredNumber = 0;
    double measured_mAh = 0;
    // over: nothing can extend the discharge any more (a charge came, or the test ended).
    const auto consider = [&](const report::Discharge& d, bool over) {
        if (!report::reachesFull(d, s, options_, nominal_mAh_))
            return;
        ErrorCycle c;
        c.number = measuredNumber + 1;
        c.fullSample = d.lastCharge + 1;
        if (over && report::reachesEmpty(d, s, options_)) {
            c.emptySample = d.lastDischarge + 1;
            c.capacity_mAh = q_[c.fullSample] - q_[*c.emptySample];
            if (!(c.capacity_mAh > 0))
                return;
            c.capacityFrom = ErrorCycle::Capacity::Measured;
            c.capacityCycle = c.number;
            measuredNumber = c.number;
            measured_mAh = c.capacity_mAh;
        } else if (over) {
            return; // not one of the record's full-to-empty discharges
        } else if (measuredNumber > 0) {
            c.capacity_mAh = measured_mAh;
            c.capacityFrom = ErrorCycle::Capacity::Earlier;
            c.capacityCycle = measuredNumber;
        } else {
            c.capacity_mAh = nominal_mAh_;
        }
        c.bracket = c.fullSample;
        c.nextRow = std::size_t(std::lower_bound(mcuT_.begin(), mcuT_.end(), smT_[c.fullSample]) -
                                mcuT_.begin());
        wanted.push_back(std::move(c));
    };
    for (const report::Discharge& d : scan_.ended())
        consider(d, true);
    if (scan_.running()) {
        consider(*scan_.running(), ended_);
    } else if (scan_.lastCharge() && !scan_.charging() && !ended_) {
        // Resting after a charge: full is where it stopped, unless charging starts again.
        consider(scan_.chargeSoFar(), false);
    }
    std::size_t same = 0;
    while (same < cycles_.size() && same < wanted.size() && sameKey(cycles_[same], wanted[same]))
        ++same;
    if (same < cycles_.size()) {
        cycles_.resize(same);
        ++generation_;
    }
    for (std::size_t k = same; k < wanted.size(); ++k)
        cycles_.push_back(std::move(wanted[k]));
    for (ErrorCycle& c : cycles_)
        extend(c);
}

void ErrorTrack::extend(ErrorCycle& c) const {
    const std::size_t n = smT_.size();
    const bool closed = c.emptySample.has_value();
    // The report's loop (measureFigures): the SMU bracket of each row from full to empty. A
    // running discharge takes only rows before its latest sample, whose bracket is then final.
    const std::size_t kMax = closed ? *c.emptySample : n - 1;
    if (kMax < c.fullSample + 1)
        return;
    const double tEnd = smT_[kMax];
    const double qFull = q_[c.fullSample];
    const auto ref = [&](std::size_t k) { return report::referenceSoc_pct(qFull, q_[k], c.capacity_mAh); };
    std::size_t k = c.bracket;
    std::size_t j = c.nextRow;
    for (; j < mcuT_.size(); ++j) {
        const double t = mcuT_[j];
        if (closed ? t > tEnd : !(t < tEnd))
            break;
        while (k + 1 < kMax && smT_[k + 1] <= t)
            ++k;
        const report::ErrorPoint p =
            report::errorPointAt(t, mcu_.samples[j], smT_[k], smT_[k + 1], ref(k), ref(k + 1));
        c.time_ms.push_back(mcuDrawn_ms_[j]);
        c.time_s.push_back(t);
        c.reference_pct.push_back(p.referenceSoc_pct);
        for (std::size_t f = 0; f < report::socFigureCount; ++f)
            c.error_pp[f].push_back(p.error_pp[f]);
    }
    c.nextRow = j;
    c.bracket = k;
}

std::size_t ErrorTrack::pointCount() const {
    std::size_t n = 0;
    for (const ErrorCycle& c : cycles_)
        n += c.time_ms.size();
    return n;
}

std::string ErrorTrack::label() const {
    if (!smSeen_ && !mcuSeen_)
        return "no live error: it follows a test's journals (Accuracy... reports on workbooks)";
    if (!refusal_.empty())
        return "no live error: " + refusal_;
    if (cycles_.empty())
        return "no reference yet: it begins where a charge to full ends";
    const ErrorCycle& c = cycles_.back();
    const std::string capacity = report::fixed(c.capacity_mAh, 0) + " mAh";
    const std::string head = "discharge " + std::to_string(c.number) + ": reference from ";
    switch (c.capacityFrom) {
    case ErrorCycle::Capacity::Measured:
        return head + "measured capacity " + capacity + ", cycle " + std::to_string(c.capacityCycle);
    case ErrorCycle::Capacity::Earlier:
        return head + "measured capacity " + capacity + ", cycle " + std::to_string(c.capacityCycle) +
               ", until this discharge's empty point is seen";
    case ErrorCycle::Capacity::Nominal:
        break;
    }
    return head + "nominal capacity " + capacity + " until an empty point is seen";
}

std::optional<std::array<double, report::socFigureCount>> ErrorTrack::errorAt(double time_ms) const {
    for (const ErrorCycle& c : cycles_) {
        const auto& t = c.time_ms;
        if (t.empty() || time_ms < t.front() || time_ms > t.back())
            continue;
        const std::size_t hi = std::size_t(std::lower_bound(t.begin(), t.end(), time_ms) - t.begin());
        std::array<double, report::socFigureCount> e{};
        for (std::size_t f = 0; f < e.size(); ++f) {
            const auto& y = c.error_pp[f];
            if (t[hi] == time_ms || hi == 0) {
                e[f] = y[hi];
            } else {
                const double w = (time_ms - t[hi - 1]) / (t[hi] - t[hi - 1]);
                e[f] = y[hi - 1] + w * (y[hi] - y[hi - 1]);
            }
        }
        return e;
    }
    return std::nullopt;
}

} // namespace viewer
