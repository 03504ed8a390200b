// The McuData log's time record: each part's slice of the log's row times, read back from the
// files, with the frame period that the MCU's counter gives, on an injected row clock.
#include "mcuDataLog.h"
#include "mcuLogStore.h"
#include "timeRecordCheck.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using mcu::FrameWords;

TEST(McuTimeRecord, EveryPartCarriesItsSliceAndFramePeriod) {
    QTemporaryDir dir;
    mcu::McuDataLog log("2026-12-24-21-45");
    log.setRowsPerFile(4000);
    common::RowTime now{1798148700000, 86400000};
    log.setRowClock([&now] { return now; });
    std::vector<common::RowTime> times;
    // A frame every 10 ms, the counter starting near its wrap; NTP steps the wall clock 2 s
    // forward before frame 5001; 50 frames are lost before frame 9001.
    std::int16_t counter = 32000;
    for (int i = 0; i < 10000; ++i) {
        if (i == 5000)
            now.wallClock_ms += 2000;
        if (i == 9000) {
            now.wallClock_ms += 500;
            now.boottime_ms += 500;
            counter = std::int16_t((counter + 50) % 32768);
        }
        FrameWords w{};
        w[0] = counter;
        w[1] = 3700;
        times.push_back(now);
        log.append(w);
        counter = std::int16_t((counter + 1) % 32768);
        now.wallClock_ms += 10;
        now.boottime_ms += 10;
    }
    const std::vector<std::string> paths = log.save(dir.path().toStdString());
    ASSERT_EQ(paths.size(), 3u);
    const std::int64_t rows[] = {4000, 4000, 2000};
    for (std::size_t part = 0; part < paths.size(); ++part) {
        SCOPED_TRACE(paths[part]);
        const common::TimeRecord r = testsupport::timeRecordOfFile(paths[part]);
        EXPECT_EQ(r.bootId, common::bootId());
        EXPECT_EQ(r.firstRow, std::int64_t(1 + 4000 * part));
        EXPECT_EQ(r.rows, rows[part]);
        EXPECT_TRUE(r.complete);
        ASSERT_TRUE(r.framePeriod_ms);
        EXPECT_DOUBLE_EQ(*r.framePeriod_ms, 10.0) << "lost frames do not bend it";
        testsupport::expectRecordHolds(r, times, true);
    }
    // The clock step is anchored in the second part.
    const common::TimeRecord second = testsupport::timeRecordOfFile(paths[1]);
    EXPECT_TRUE(std::any_of(second.anchors.begin(), second.anchors.end(),
                            [](const common::TimeAnchor& a) { return a.row == 5001; }));
}

TEST(McuTimeRecord, TheStoreGivesItsRowClockToEveryLog) {
    QTemporaryDir dir;
    mcu::McuLogStore store([] { return std::string("2026-12-24-21-46"); });
    common::RowTime now{1798148700000, -1}; // a boot clock that could not be read
    store.setRowClock([&now] { return now; });
    for (int round = 0; round < 2; ++round) {
        store.excelInit(std::uint64_t(round + 1));
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(store.append(std::uint64_t(round + 1), FrameWords{}));
            now.wallClock_ms += 1000;
        }
        const auto result = store.saveClosedLog(dir.path().toStdString());
        ASSERT_EQ(result.written.size(), 1u) << result.error;
        const common::TimeRecord r = testsupport::timeRecordOfFile(result.written[0]);
        ASSERT_EQ(r.anchors.size(), 2u);
        EXPECT_EQ(r.anchors.front(), (common::TimeAnchor{1, 1798148700000 + round * 3000, -1}));
        EXPECT_EQ(r.anchors.back(), (common::TimeAnchor{3, 1798148702000 + round * 3000, -1}));
        EXPECT_FALSE(r.framePeriod_ms) << "no boot clock, no period";
    }
}
