#pragma once
// Checks on the time record of a log's workbook file, read back from the file: for the tests of
// the logs and of recovery. Link varnholt_timerecord.
#include "documentProperties.h"
#include "timeRecord.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace testsupport {

// The record of the workbook at `path`; a test failure (and an empty record) when it has none.
inline common::TimeRecord timeRecordOfFile(const std::string& path) {
    const auto record = common::decodeTimeRecord(workbook::readDocumentProperties(path));
    EXPECT_TRUE(record.has_value()) << path << " has no time record";
    return record.value_or(common::TimeRecord{});
}

// Every row of the record's file lies within the map's tolerance of its own times, where
// times[r - 1] is the time of log row r; the file's end rows are exact when `exactEnds`.
inline void expectRecordHolds(const common::TimeRecord& r,
                              const std::vector<common::RowTime>& times, bool exactEnds = false) {
    ASSERT_FALSE(r.anchors.empty());
    ASSERT_LE(std::size_t(r.firstRow + r.rows - 1), times.size());
    std::size_t k = 0;
    for (std::int64_t row = r.firstRow; row < r.firstRow + r.rows; ++row) {
        while (k + 1 < r.anchors.size() && r.anchors[k + 1].row <= row)
            ++k;
        const common::TimeAnchor& a = r.anchors[k];
        const common::TimeAnchor& b = r.anchors[std::min(k + 1, r.anchors.size() - 1)];
        const auto line = [&](std::int64_t va, std::int64_t vb) {
            return b.row == a.row
                       ? double(va)
                       : double(va) + double(vb - va) * double(row - a.row) / double(b.row - a.row);
        };
        const common::RowTime& t = times[std::size_t(row - 1)];
        ASSERT_LE(std::abs(line(a.wallClock_ms, b.wallClock_ms) - double(t.wallClock_ms)),
                  double(common::TimeMap::tolerance_ms))
            << "row " << row;
        if (t.boottime_ms < 0) {
            ASSERT_EQ(a.boottime_ms, -1) << "row " << row;
        } else {
            ASSERT_LE(std::abs(line(a.boottime_ms, b.boottime_ms) - double(t.boottime_ms)),
                      double(common::TimeMap::tolerance_ms))
                << "row " << row;
        }
    }
    if (exactEnds) {
        const common::RowTime& first = times[std::size_t(r.firstRow - 1)];
        const common::RowTime& last = times[std::size_t(r.firstRow + r.rows - 2)];
        EXPECT_EQ(r.anchors.front(),
                  (common::TimeAnchor{r.firstRow, first.wallClock_ms, first.boottime_ms}));
        EXPECT_EQ(r.anchors.back(), (common::TimeAnchor{r.firstRow + r.rows - 1, last.wallClock_ms,
                                                        last.boottime_ms}));
    }
}

} // namespace testsupport
