#pragma once
// A log's row times, compressed online to anchors between which both clocks are linear in the
// row number within tolerance_ms (a swinging door on each clock, fed once a row, O(1) amortised
// per row). An anchor is also set where the wall clock's offset to the boot clock changes by
// more than tolerance_ms (a clock step), and where the boot time becomes known or unknown.
// Anchors may hold interpolated times (within the tolerance of the row's own); the first row,
// the last row and pinned rows hold their exact times. So a later anchor's boot time may lie
// below an earlier one's, by less than twice the tolerance (a burst of rows after a late one).
//
// Memory is bounded: once maxAnchors are needed, no more are kept; the map then says that it is
// complete only up to the last anchor kept (the rows after it are not to be trusted).
//
// Rows are 1-based log row numbers, added in ascending order. Plain data, not thread-safe: the
// log that owns it guards it with its own lock.
#include "rowTime.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace common {

struct TimeAnchor {
    std::int64_t row;
    std::int64_t wallClock_ms;
    std::int64_t boottime_ms; // -1 when unknown
};

inline bool operator==(const TimeAnchor& a, const TimeAnchor& b) {
    return a.row == b.row && a.wallClock_ms == b.wallClock_ms && a.boottime_ms == b.boottime_ms;
}

class TimeMap {
public:
    static constexpr std::int64_t tolerance_ms = 100;
    // About 200 KB; a week at 200 rows a second fits unless the rate wanders often.
    static constexpr std::size_t defaultMaxAnchors = 8192;

    explicit TimeMap(std::size_t maxAnchors = defaultMaxAnchors);

    // Throws std::invalid_argument for a row not above the last one added.
    void add(std::int64_t row, const RowTime& time);
    // Keeps the last row added as an exact anchor (a file's first or last row), so that times
    // up to it never depend on the rows after it.
    void pinLast();

    // First and last row always included (empty before the first row).
    std::vector<TimeAnchor> anchors() const;
    // The anchors of rows first..last, the two ends included (interpolated within tolerance).
    // Throws std::invalid_argument unless firstRow() <= first <= last <= lastRow().
    std::vector<TimeAnchor> slice(std::int64_t first, std::int64_t last) const;
    // The times of one row, interpolated; same precondition as slice.
    TimeAnchor at(std::int64_t row) const;

    bool empty() const { return anchors_.empty(); }
    std::int64_t firstRow() const;
    std::int64_t lastRow() const { return last_.row; }
    // False once the bound was reached; then the times of rows up to trustedThrough() still hold.
    bool complete() const { return !full_; }
    bool completeThrough(std::int64_t row) const { return !full_ || row <= trustedThrough_; }

private:
    // Slopes (ms a row) of the lines from the segment's start that keep every row added since
    // within tolerance; lo > hi when there is none.
    struct Door {
        double lo, hi;
        bool open() const { return lo <= hi; }
        Door operator&(const Door& o) const;
    };
    struct Point {
        std::int64_t row = 0;
        std::int64_t wall = 0;
        std::int64_t boot = -1;
    };

    Door doorFor(std::int64_t value, std::int64_t from, std::int64_t rows, bool monotonic) const;
    bool stepped(const Point& p) const;
    // The anchors that end the open segment at last_ (one or two), as anchors() shows them.
    std::vector<TimeAnchor> tail() const;
    TimeAnchor clampedAt(const Point& p, const Door& boot, const Door& wall) const;
    // Ends the open segment with `anchor` (at `exact`'s row) and starts the next there; false,
    // the map full, when the bound leaves no room.
    bool commit(const TimeAnchor& anchor, const Point& exact);

    std::size_t maxAnchors_;
    std::vector<TimeAnchor> anchors_; // committed; the last one starts the open segment
    // The open segment: points added after its start, the last two of them, the doors through
    // the last point and through the one before it, and the exact offset (wall - boot) where the
    // segment starts.
    std::int64_t open_ = 0;
    Point last_, prev_;
    Door boot_{0, 0}, wall_{0, 0}, bootPrev_{0, 0}, wallPrev_{0, 0};
    std::int64_t startOffset_ = 0;
    bool full_ = false;
    std::int64_t trustedThrough_ = 0;
};

} // namespace common
