#include "timeMap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

namespace common {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
// The doors keep a millisecond in hand for rounding interpolated anchors to whole milliseconds.
constexpr double halfWidth_ms = double(TimeMap::tolerance_ms - 1);

std::int64_t interpolate(std::int64_t a, std::int64_t b, std::int64_t rowA, std::int64_t rowB,
                         std::int64_t row) {
    if (rowB == rowA)
        return a;
    return a + std::llround(double(b - a) * double(row - rowA) / double(rowB - rowA));
}

// The times of `row` on the lines between the anchors around it (row within their range).
TimeAnchor interpolateIn(const std::vector<TimeAnchor>& anchors, std::int64_t row) {
    const auto after =
        std::lower_bound(anchors.begin(), anchors.end(), row,
                         [](const TimeAnchor& a, std::int64_t r) { return a.row < r; });
    if (after->row == row)
        return *after;
    const TimeAnchor& a = *(after - 1);
    const TimeAnchor& b = *after;
    const std::int64_t boot = a.boottime_ms < 0 || b.boottime_ms < 0
                                  ? -1
                                  : interpolate(a.boottime_ms, b.boottime_ms, a.row, b.row, row);
    return {row, interpolate(a.wallClock_ms, b.wallClock_ms, a.row, b.row, row), boot};
}

} // namespace

TimeMap::Door TimeMap::Door::operator&(const Door& o) const {
    return {std::max(lo, o.lo), std::min(hi, o.hi)};
}

TimeMap::TimeMap(std::size_t maxAnchors) : maxAnchors_(std::max<std::size_t>(maxAnchors, 3)) {}

TimeMap::Door TimeMap::doorFor(std::int64_t value, std::int64_t from, std::int64_t rows,
                               bool monotonic) const {
    Door d{(double(value - from) - halfWidth_ms) / double(rows),
           (double(value - from) + halfWidth_ms) / double(rows)};
    if (monotonic)
        d.lo = std::max(d.lo, 0.0);
    return d;
}

bool TimeMap::stepped(const Point& p) const {
    const bool known = p.boot >= 0;
    if (known != (anchors_.back().boottime_ms >= 0))
        return true;
    return known && std::llabs(p.wall - p.boot - startOffset_) > tolerance_ms;
}

TimeAnchor TimeMap::clampedAt(const Point& p, const Door& boot, const Door& wall) const {
    const TimeAnchor& s = anchors_.back();
    const double rows = double(p.row - s.row);
    const auto onLine = [rows](std::int64_t value, std::int64_t from, const Door& d) {
        const double slope = std::clamp(double(value - from) / rows, d.lo, d.hi);
        return from + std::llround(slope * rows);
    };
    return {p.row, onLine(p.wall, s.wallClock_ms, wall),
            p.boot < 0 ? -1 : onLine(p.boot, s.boottime_ms, boot)};
}

bool TimeMap::commit(const TimeAnchor& anchor, const Point& exact) {
    if (!anchors_.empty() && anchors_.size() + 2 > maxAnchors_) {
        // Two places stay for the tail that anchors() adds.
        full_ = true;
        trustedThrough_ = anchors_.back().row;
        open_ = 0;
        return false;
    }
    anchors_.push_back(anchor);
    startOffset_ = exact.boot >= 0 ? exact.wall - exact.boot : 0;
    last_ = exact;
    open_ = 0;
    return true;
}

void TimeMap::add(std::int64_t row, const RowTime& time) {
    const Point p{row, time.wallClock_ms, time.boottime_ms < 0 ? -1 : time.boottime_ms};
    if (anchors_.empty()) {
        commit({p.row, p.wall, p.boot}, p);
        return;
    }
    if (row <= last_.row)
        throw std::invalid_argument("time map: row " + std::to_string(row) + " after row " +
                                    std::to_string(last_.row));
    if (full_) {
        last_ = p;
        return;
    }
    const bool known = p.boot >= 0;
    if (open_ > 0) {
        const TimeAnchor& s = anchors_.back();
        const std::int64_t rows = p.row - s.row;
        const Door b = known ? boot_ & doorFor(p.boot, s.boottime_ms, rows, true) : boot_;
        const Door w = wall_ & doorFor(p.wall, s.wallClock_ms, rows, false);
        if (!stepped(p) && b.open() && w.open()) {
            prev_ = last_;
            bootPrev_ = boot_;
            wallPrev_ = wall_;
            boot_ = b;
            wall_ = w;
            last_ = p;
            ++open_;
            return;
        }
        // No line from the segment's start reaches p: the segment ends at the row before it.
        if (!commit(clampedAt(last_, boot_, wall_), last_)) {
            last_ = p;
            return;
        }
    }
    // p is the first row after the segment's start.
    const TimeAnchor& s = anchors_.back();
    const std::int64_t rows = p.row - s.row;
    const Door b = known ? doorFor(p.boot, s.boottime_ms, rows, true) : Door{-infinity, infinity};
    if (stepped(p) || !b.open()) {
        if (!commit({p.row, p.wall, p.boot}, p))
            last_ = p;
        return;
    }
    boot_ = b;
    wall_ = doorFor(p.wall, s.wallClock_ms, rows, false);
    bootPrev_ = wallPrev_ = Door{-infinity, infinity};
    last_ = p;
    open_ = 1;
}

std::vector<TimeAnchor> TimeMap::tail() const {
    if (anchors_.empty() || last_.row == anchors_.back().row)
        return {};
    const TimeAnchor exact{last_.row, last_.wall, last_.boot};
    if (full_)
        return {exact};
    // The exact last row ends the segment when its line from the start keeps the rows before
    // it within tolerance; else the segment ends at the row before, and one more step follows.
    const TimeAnchor& s = anchors_.back();
    const double rows = double(last_.row - s.row);
    const auto within = [rows](std::int64_t value, std::int64_t from, const Door& d) {
        const double slope = double(value - from) / rows;
        return slope >= d.lo && slope <= d.hi;
    };
    if ((last_.boot < 0 || within(last_.boot, s.boottime_ms, bootPrev_)) &&
        within(last_.wall, s.wallClock_ms, wallPrev_))
        return {exact};
    return {clampedAt(prev_, bootPrev_, wallPrev_), exact};
}

void TimeMap::pinLast() {
    if (anchors_.empty() || full_ || open_ == 0)
        return;
    const std::vector<TimeAnchor> ends = tail();
    const Point last = last_;
    if (ends.size() == 2 && !commit(ends[0], prev_)) {
        last_ = last;
        return;
    }
    if (!commit(ends.back(), last))
        last_ = last;
}

std::vector<TimeAnchor> TimeMap::anchors() const {
    std::vector<TimeAnchor> all = anchors_;
    for (const TimeAnchor& a : tail())
        all.push_back(a);
    return all;
}

std::int64_t TimeMap::firstRow() const {
    return anchors_.empty() ? 0 : anchors_.front().row;
}

std::vector<TimeAnchor> TimeMap::slice(std::int64_t first, std::int64_t last) const {
    if (anchors_.empty() || first < firstRow() || last < first || last > lastRow())
        throw std::invalid_argument("time map: rows " + std::to_string(first) + ".." +
                                    std::to_string(last) + " outside " +
                                    std::to_string(firstRow()) + ".." + std::to_string(lastRow()));
    const std::vector<TimeAnchor> all = anchors();
    std::vector<TimeAnchor> out{interpolateIn(all, first)};
    for (const TimeAnchor& a : all)
        if (a.row > first && a.row < last)
            out.push_back(a);
    if (last > first)
        out.push_back(interpolateIn(all, last));
    return out;
}

TimeAnchor TimeMap::at(std::int64_t row) const {
    return slice(row, row).front();
}

} // namespace common
