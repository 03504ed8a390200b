// The time record's text form: the exact properties, round trips within the workbook's limits,
// and records that are refused.
#include "timeRecord.h"
#include "xlsxLimits.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using common::TimeAnchor;
using common::TimeRecord;
using workbook::DocumentProperties;

namespace {

bool operator==(const TimeRecord& a, const TimeRecord& b) {
    return a.bootId == b.bootId && a.firstRow == b.firstRow && a.rows == b.rows &&
           a.complete == b.complete && a.framePeriod_ms == b.framePeriod_ms &&
           a.anchors == b.anchors && a.rowDigest == b.rowDigest;
}

TimeRecord small() {
    TimeRecord r;
    r.bootId = "6c0b2d7e-95b1-4f43-9d3a-0b8e5a1c2f10";
    r.firstRow = 4001;
    r.rows = 4000;
    r.complete = true;
    r.framePeriod_ms = 10.0025;
    r.rowDigest = "00ff9a3c5e7b1d20";
    r.anchors = {{4001, 1798148740000, 86440000},
                 {6000, 1798148765000, 86459990},
                 {8000, 1798148785010, 86480000}};
    return r;
}

// Many anchors with long numbers: the map spans many properties.
TimeRecord large(bool bootKnown) {
    TimeRecord r;
    r.firstRow = 1000001;
    r.rows = 400000;
    r.complete = false;
    for (std::int64_t k = 0; k < 2000; ++k)
        r.anchors.push_back({r.firstRow + k * 200, 1798148700000 + k * 2011,
                             bootKnown ? 9000000000 + k * 2000 : -1});
    r.anchors.push_back({r.firstRow + r.rows - 1, 1798148700000 + 2000 * 2011,
                         bootKnown ? 9000000000 + 4000000 : -1});
    if (bootKnown)
        r.bootId = "b";
    return r;
}

} // namespace

TEST(TimeRecord, ExactProperties) {
    const DocumentProperties expected = {
        {"Varnholt.TimeRecord", "1"},
        {"Varnholt.BootId", "6c0b2d7e-95b1-4f43-9d3a-0b8e5a1c2f10"},
        {"Varnholt.FirstRow", "4001"},
        {"Varnholt.Rows", "4000"},
        {"Varnholt.Complete", "1"},
        {"Varnholt.FramePeriod_ms", "10.0025"},
        {"Varnholt.RowDigest", "00ff9a3c5e7b1d20"},
        {"Varnholt.TimeMap.1",
         "4001,1798148740000,86440000 6000,1798148765000,86459990 8000,1798148785010,86480000"},
    };
    EXPECT_EQ(common::encodeTimeRecord(small()), expected);
    EXPECT_TRUE(*common::decodeTimeRecord(expected) == small());
}

TEST(TimeRecord, RoundTripsWithinTheWorkbooksLimits) {
    TimeRecord oneRow;
    oneRow.firstRow = 1;
    oneRow.rows = 1;
    oneRow.complete = true;
    oneRow.anchors = {{1, 1798148700000, -1}};
    for (const TimeRecord& r : {small(), large(true), large(false), oneRow}) {
        const DocumentProperties p = common::encodeTimeRecord(r);
        int maps = 0;
        for (const auto& d : p) {
            EXPECT_LE(d.value.size(), workbook::limits::maxPropertyCharacters) << d.name;
            if (d.name.rfind("Varnholt.TimeMap.", 0) == 0) {
                EXPECT_EQ(d.name, "Varnholt.TimeMap." + std::to_string(++maps));
            }
        }
        EXPECT_EQ(p.size() > 8, r.anchors.size() > 100);
        const auto back = common::decodeTimeRecord(p);
        ASSERT_TRUE(back);
        EXPECT_TRUE(*back == r) << r.anchors.size() << " anchors";
        EXPECT_EQ(r.bootId.empty(), std::none_of(p.begin(), p.end(), [](const auto& d) {
                      return d.name == "Varnholt.BootId";
                  }));
    }
}

TEST(TimeRecord, NoneWithoutItsVersion) {
    EXPECT_FALSE(common::decodeTimeRecord({}));
    EXPECT_FALSE(common::decodeTimeRecord({{"Title", "x"}, {"Varnholted", "1"}}));
}

TEST(TimeRecord, MalformedOrInconsistentIsRefused) {
    using Change = std::function<void(DocumentProperties&)>;
    const auto set = [](const std::string& name, const std::string& value) -> Change {
        return [=](DocumentProperties& p) {
            for (auto& d : p)
                if (d.name == name) {
                    d.value = value;
                    return;
                }
            p.push_back({name, value});
        };
    };
    const auto drop = [](const std::string& name) -> Change {
        return [=](DocumentProperties& p) {
            p.erase(
                std::remove_if(p.begin(), p.end(), [&](const auto& d) { return d.name == name; }),
                p.end());
        };
    };
    const std::string map = "Varnholt.TimeMap.1";
    const struct {
        const char* name;
        Change change;
        const char* causePart;
    } cases[] = {
        {"unknown format", set("Varnholt.TimeRecord", "2"), "unknown format"},
        {"record without its version", drop("Varnholt.TimeRecord"), "without Varnholt.TimeRecord"},
        {"a name twice", [](DocumentProperties& p) { p.push_back(p[2]); }, "twice"},
        {"first row missing", drop("Varnholt.FirstRow"), "FirstRow is missing"},
        {"rows not a number", set("Varnholt.Rows", "4e3"), "not an integer"},
        {"row 0", set("Varnholt.FirstRow", "0"), "at least 1"},
        {"complete neither 0 nor 1", set("Varnholt.Complete", "yes"), "neither 0 nor 1"},
        {"frame period negative", set("Varnholt.FramePeriod_ms", "-10"), "positive"},
        {"frame period nan", set("Varnholt.FramePeriod_ms", "nan"), "positive"},
        {"empty boot id", set("Varnholt.BootId", ""), "empty"},
        {"digest too short", set("Varnholt.RowDigest", "00ff9a3c"), "16 hex digits"},
        {"digest in capitals", set("Varnholt.RowDigest", "00FF9A3C5E7B1D20"), "16 hex digits"},
        {"no map", drop(map), "TimeMap.1 is missing"},
        {"a gap in the numbers", set("Varnholt.TimeMap.3", "8000,1,2"), "gaps"},
        {"a leading zero", set("Varnholt.TimeMap.01", "8000,1,2"), "unknown property"},
        {"double space", set(map, "4001,1798148740000,86440000  8000,1798148785010,86480000"),
         "single spaces"},
        {"trailing space", set(map, "4001,1798148740000,86440000 8000,1798148785010,86480000 "),
         "single spaces"},
        {"two fields", set(map, "4001,1798148740000 8000,1798148785010,86480000"),
         "row,wall_ms,boot_ms"},
        {"four fields", set(map, "4001,1,2,3 8000,1798148785010,86480000"), "row,wall_ms,boot_ms"},
        {"not a number", set(map, "4001,17981487x0000,86440000 8000,1798148785010,86480000"),
         "not an integer"},
        {"first anchor not the first row",
         set(map, "4002,1798148740000,86440000 8000,1798148785010,86480000"),
         "cover rows 4002..8000"},
        {"last anchor not the last row",
         set(map, "4001,1798148740000,86440000 7999,1798148785010,86480000"),
         "cover rows 4001..7999"},
        {"rows not ascending",
         set(map, "4001,1,86440000 6000,2,86440001 6000,3,86440002 8000,4,86480000"),
         "do not ascend"},
        {"boot clock going back beyond two anchors' tolerance",
         set(map, "4001,1798148740000,86440000 6000,1798148765000,86459990 "
                  "8000,1798148785010,86459789"),
         "goes back at row 8000"},
        {"boot time below -1", set(map, "4001,1798148740000,-2 8000,1798148785010,86480000"),
         "boot time -2"},
        {"a boot id without boot times", set(map, "4001,1798148740000,-1 8000,1798148785010,-1"),
         "boot id without boot times"},
    };
    for (const auto& c : cases) {
        DocumentProperties p = common::encodeTimeRecord(small());
        c.change(p);
        try {
            common::decodeTimeRecord(p);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const common::TimeRecordError& e) {
            EXPECT_NE(std::string(e.what()).find(c.causePart), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
}

TEST(TimeRecord, FramePeriodCountsTheMcuCounter) {
    EXPECT_EQ(common::counterFrames(5, 6), 1);
    EXPECT_EQ(common::counterFrames(32767, 0), 1) << "the counter wraps at 32768";
    EXPECT_EQ(common::counterFrames(32700, 20), 88);
    EXPECT_EQ(common::counterFrames(5, 5), 0);
    EXPECT_EQ(common::counterFrames(0, 32767), 32767);
    TimeRecord r = small();
    EXPECT_EQ(common::framePeriod_ms(r, 4000), 10.0);
    EXPECT_FALSE(common::framePeriod_ms(r, 0));
    r.anchors.front().boottime_ms = -1;
    EXPECT_FALSE(common::framePeriod_ms(r, 4000)) << "no boot clock, no period";
}

// Rows at the full line rate, then a burst of rows read at once: the map's interpolated anchor
// before the burst's end lies above the exact one after it. Such a record is the writer's own
// and reads back as written.
TEST(TimeRecord, AnchorsThatSeemToGoBackWithinTheToleranceReadBack) {
    common::TimeMap map;
    std::int64_t t = 1000, row = 1;
    for (int i = 0; i < 60; ++i, t += 10)
        map.add(row++, {1'800'000'000'000 + t, t});
    for (int i = 0; i < 20; ++i, t += 1)
        map.add(row++, {1'800'000'000'000 + t, t});
    const TimeRecord record = common::timeRecordOf(map, "b", 1, row - 1);
    const auto back = std::adjacent_find(record.anchors.begin(), record.anchors.end(),
                                         [](const TimeAnchor& a, const TimeAnchor& b) {
                                             return b.boottime_ms < a.boottime_ms;
                                         });
    ASSERT_NE(back, record.anchors.end()) << "the fixture no longer makes the map go back";
    const std::optional<TimeRecord> read = common::decodeTimeRecord(common::encodeTimeRecord(record));
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(*read == record);
}

// The digest is FNV-1a 64 over each value's 8 bytes: the empty digest is the offset basis, and
// a value's place and its bits (also a double's sign) change it.
TEST(TimeRecord, RowDigestOfValuesInOrder) {
    EXPECT_EQ(common::RowDigest().text(), "cbf29ce484222325");
    const auto digest = [](std::vector<double> values) {
        common::RowDigest d;
        for (double v : values)
            d.add(v);
        return d.text();
    };
    EXPECT_EQ(digest({3700.5, -0.5}), digest({3700.5, -0.5}));
    EXPECT_NE(digest({3700.5, -0.5}), digest({-0.5, 3700.5}));
    EXPECT_NE(digest({0.0}), digest({-0.0}));
    common::RowDigest one;
    one.add(std::int64_t(1));
    EXPECT_NE(one.text(), digest({1.0}));
}
