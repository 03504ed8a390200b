// The live error against the report on the same record: the report's ErrorPoints where an
// empty point is known, the nominal (or an earlier discharge's) capacity before it; rows fed a
// poll at a time give exactly what one feed of the whole record gives; a new journal starts over.
#include "errorTrack.h"
#include "gaugeReport.h"
#include "logInput.h"
#include "recordPairs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace viewer;

namespace {

constexpr const char* boot = "0f3c2a9e-boot";

// The record as the program's version 2 journals hold it (both clocks); the test ended or not.
struct Journals {
    JournalContents sm, mcu;
};

Journals journalsOf(const reporttest::Record& r, bool ended) {
    Journals j;
    for (JournalContents* c : {&j.sm, &j.mcu}) {
        c->version = 2;
        c->bootId = boot;
        c->hasHeader = true;
    }
    j.sm.kind = journal::Kind::SmData;
    j.sm.stem = "2027-03-01-09-00-SmData";
    j.mcu.kind = journal::Kind::McuData;
    j.mcu.stem = "2027-03-01-08-58-McuData";
    const auto ms = [](double s) { return std::int64_t(std::llround(s * 1000)); };
    for (const auto& s : r.sm)
        j.sm.smRows.push_back({ms(r.wall_s(s.t_s)), 4, 1, s.stamp_s, s.vcell_mV, s.icell_mA, ms(r.boot_s(s.t_s))});
    for (const auto& m : r.mcu)
        j.mcu.mcuRows.push_back({ms(r.wall_s(m.t_s)), m.words, ms(r.boot_s(m.t_s))});
    if (ended)
        j.sm.end = journal::TestEnd{j.sm.smRows.back().wallClock_ms + 1000, "finished", -1};
    return j;
}

report::Result reportOn(const Journals& j) {
    return report::analyze(loginput::smLogFromJournal(j.sm, "sm"), loginput::mcuLogFromJournal(j.mcu, "mcu"));
}

// The journals as they stood at time t: rows up to it.
Journals upTo(const Journals& whole, double wall_ms) {
    Journals j = whole;
    j.sm.end.reset();
    const auto smEnd = std::find_if(j.sm.smRows.begin(), j.sm.smRows.end(),
                                    [&](const journal::SmRow& r) { return double(r.wallClock_ms) > wall_ms; });
    j.sm.smRows.erase(smEnd, j.sm.smRows.end());
    const auto mcuEnd = std::find_if(j.mcu.mcuRows.begin(), j.mcu.mcuRows.end(),
                                     [&](const journal::McuRow& r) { return double(r.wallClock_ms) > wall_ms; });
    j.mcu.mcuRows.erase(mcuEnd, j.mcu.mcuRows.end());
    return j;
}

const reporttest::Record& twoCycles() {
    static const reporttest::Record r = [] {
        reporttest::RecordShape shape;
        shape.cycles = 2;
        shape.mcuPeriod_s = 2.0;
        return reporttest::makeRecord(shape);
    }();
    return r;
}

// Every point of the track's discharge against the report's ErrorPoints of that discharge,
// the reference scaled from the measured to the capacity the track used.
void expectLikeReport(const ErrorCycle& got, const report::Cycle& want, double usedCapacity_mAh,
                      std::size_t points) {
    ASSERT_EQ(points, got.time_s.size());
    ASSERT_LE(points, want.errors.size());
    const double scale = want.measuredCapacity_mAh / usedCapacity_mAh;
    for (std::size_t k = 0; k < points; ++k) {
        const report::ErrorPoint& p = want.errors[k];
        ASSERT_NEAR(p.time_s, got.time_s[k], 1e-9) << k;
        const double reference = 100.0 - (100.0 - p.referenceSoc_pct) * scale;
        for (std::size_t f = 0; f < 3; ++f)
            ASSERT_NEAR(p.mcuSoc_pct[f] - reference, got.error_pp[f][k], 0.05) << "point " << k << " figure " << f;
    }
}

} // namespace

TEST(ErrorTrack, EqualsTheReportWithTheMeasuredCapacity) {
    const Journals j = journalsOf(twoCycles(), true);
    const report::Result r = reportOn(j);
    ASSERT_EQ(2u, r.reported().size());
    ErrorTrack track(3100);
    track.update(&j.sm, &j.mcu);
    ASSERT_EQ(2u, track.cycles().size());
    for (std::size_t c = 0; c < 2; ++c) {
        const ErrorCycle& got = track.cycles()[c];
        EXPECT_EQ(ErrorCycle::Capacity::Measured, got.capacityFrom);
        EXPECT_NEAR(r.cycles[c].measuredCapacity_mAh, got.capacity_mAh, 1e-9);
        expectLikeReport(got, r.cycles[c], got.capacity_mAh, r.cycles[c].errors.size());
    }
    EXPECT_EQ("discharge 2: reference from measured capacity " +
                  std::to_string(int(std::lround(r.cycles[1].measuredCapacity_mAh))) + " mAh, cycle 2",
              track.label());
}

TEST(ErrorTrack, BeforeAnEmptyPointUsesTheNominalThenTheLastMeasuredCapacity) {
    const Journals whole = journalsOf(twoCycles(), true);
    const report::Result r = reportOn(whole);
    const double wallOrigin_ms = double(whole.sm.smRows.front().wallClock_ms);
    struct Case {
        int cycle; // the discharge running at the cut
        double nominal_mAh;
        ErrorCycle::Capacity from;
        const char* label;
    };
    const Case cases[] = {
        {0, 3100, ErrorCycle::Capacity::Nominal, "nominal capacity 3100 mAh until an empty point is seen"},
        {0, 2700, ErrorCycle::Capacity::Nominal, "nominal capacity 2700 mAh until an empty point is seen"},
        {1, 3100, ErrorCycle::Capacity::Earlier, "measured capacity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const report::Cycle& want = r.cycles[std::size_t(c.cycle)];
        // Two thirds into the discharge: past full, no empty yet.
        const double cut_s = want.fullTime_s + (want.emptyTime_s - want.fullTime_s) * 2 / 3;
        const Journals now = upTo(whole, wallOrigin_ms + cut_s * 1000);
        ErrorTrack track(c.nominal_mAh);
        track.update(&now.sm, &now.mcu);
        ASSERT_EQ(std::size_t(c.cycle + 1), track.cycles().size());
        const ErrorCycle& got = track.cycles().back();
        EXPECT_EQ(c.from, got.capacityFrom);
        const double used = c.from == ErrorCycle::Capacity::Nominal ? c.nominal_mAh : r.cycles[0].measuredCapacity_mAh;
        EXPECT_NEAR(used, got.capacity_mAh, 1e-9);
        const auto before = std::count_if(want.errors.begin(), want.errors.end(),
                                          [&](const report::ErrorPoint& p) { return p.time_s < now.sm.smRows.size() - 1.0; });
        EXPECT_GT(before, 100);
        expectLikeReport(got, want, used, std::size_t(before));
        EXPECT_NE(std::string::npos, track.label().find(c.label)) << track.label();
    }
}

TEST(ErrorTrack, RowsAPollAtATimeGiveWhatTheWholeRecordGives) {
    const Journals whole = journalsOf(twoCycles(), false);
    ErrorTrack once(3000);
    once.update(&whole.sm, &whole.mcu);
    ASSERT_EQ(2u, once.cycles().size());
    // The earlier discharge's capacity until the second one's empty: the test has not ended.
    EXPECT_EQ(ErrorCycle::Capacity::Earlier, once.cycles()[1].capacityFrom);

    // As the follower hands them over: both journals grow by a poll's worth of rows.
    JournalContents sm = whole.sm, mcu = whole.mcu;
    sm.smRows.clear();
    mcu.mcuRows.clear();
    ErrorTrack live(3000);
    std::size_t s = 0, m = 0;
    std::uint64_t recomputed = 0;
    for (double t = double(whole.sm.smRows.front().wallClock_ms) - 200000; s < whole.sm.smRows.size() ||
                                                                           m < whole.mcu.mcuRows.size();
         t += 250 * 37) {
        while (s < whole.sm.smRows.size() && double(whole.sm.smRows[s].wallClock_ms) <= t)
            sm.smRows.push_back(whole.sm.smRows[s++]);
        while (m < whole.mcu.mcuRows.size() && double(whole.mcu.mcuRows[m].wallClock_ms) <= t)
            mcu.mcuRows.push_back(whole.mcu.mcuRows[m++]);
        const std::uint64_t before = live.generation();
        live.update(&sm, &mcu);
        recomputed += live.generation() != before;
    }
    ASSERT_EQ(once.cycles().size(), live.cycles().size());
    for (std::size_t c = 0; c < once.cycles().size(); ++c) {
        const ErrorCycle &a = once.cycles()[c], &b = live.cycles()[c];
        EXPECT_EQ(a.capacity_mAh, b.capacity_mAh);
        EXPECT_EQ(a.time_ms, b.time_ms);
        EXPECT_EQ(a.reference_pct, b.reference_pct);
        for (std::size_t f = 0; f < 3; ++f)
            EXPECT_EQ(a.error_pp[f], b.error_pp[f]) << "cycle " << c << " figure " << f;
    }
    // Points are made again only where a discharge's capacity changed: the rest after each
    // charge (full moves while charging goes on) and the first empty. Not at every poll.
    EXPECT_LT(recomputed, 40u);

    // The test's end gives the second discharge its own capacity, as the report takes it.
    sm.end = journal::TestEnd{sm.smRows.back().wallClock_ms + 1000, "finished", -1};
    live.update(&sm, &mcu);
    EXPECT_EQ(ErrorCycle::Capacity::Measured, live.cycles()[1].capacityFrom);

    // Another nominal capacity makes every point again, as a new track would.
    ErrorTrack other(3300);
    other.update(&sm, &mcu);
    live.setNominalCapacity(3300);
    EXPECT_EQ(other.cycles()[1].error_pp[0], live.cycles()[1].error_pp[0]);

    // A new SmData journal: a new test, nothing of the old one kept.
    JournalContents next = sm;
    next.stem = "2027-03-02-09-00-SmData";
    next.smRows.resize(10);
    next.end.reset();
    live.update(&next, &mcu);
    EXPECT_TRUE(live.cycles().empty());
    EXPECT_EQ(0u, live.pointCount());
}

TEST(ErrorTrack, SaysWhyThereIsNoReferenceYetAndReadsBetweenPoints) {
    const Journals whole = journalsOf(twoCycles(), true);
    ErrorTrack track(3100);
    // Charging: no full point.
    const Journals charging = upTo(whole, double(whole.sm.smRows.front().wallClock_ms) + 600000);
    track.update(&charging.sm, &charging.mcu);
    EXPECT_TRUE(track.cycles().empty());
    EXPECT_EQ("no reference yet: it begins where a charge to full ends", track.label());
    EXPECT_FALSE(track.errorAt(double(charging.mcu.mcuRows.back().wallClock_ms)));

    track.update(&whole.sm, &whole.mcu);
    const ErrorCycle& c = track.cycles().front();
    const std::size_t k = c.time_ms.size() / 2;
    const auto at = track.errorAt(c.time_ms[k]);
    ASSERT_TRUE(at);
    EXPECT_EQ(c.error_pp[1][k], (*at)[1]);
    const auto between = track.errorAt((c.time_ms[k] + c.time_ms[k + 1]) / 2);
    ASSERT_TRUE(between);
    EXPECT_NEAR((c.error_pp[0][k] + c.error_pp[0][k + 1]) / 2, (*between)[0], 1e-12);
    EXPECT_FALSE(track.errorAt(c.time_ms.front() - 1));
}

// A frame read twice is one point, as the report takes it, drawn where the chart draws that
// frame (on the boot clock moved onto the wall clock by the first SmData row).
TEST(ErrorTrack, AFrameReadTwiceIsOnePointWhereTheChartDrawsIt) {
    reporttest::RecordShape shape;
    shape.mcuPeriod_s = 2.0;
    const reporttest::Record plain = reporttest::makeRecord(shape);
    const reporttest::CycleTruth& c = plain.cycles.front();
    shape.mcuRepeated = {(c.fullTime_s + c.emptyTime_s) / 2};
    const reporttest::Record r = reporttest::makeRecord(shape);
    const Journals j = journalsOf(r, true);
    const report::Result want = reportOn(j);
    ASSERT_EQ(1u, want.reported().size());
    ErrorTrack track(3100);
    track.update(&j.sm, &j.mcu);
    ASSERT_EQ(1u, track.cycles().size());
    const ErrorCycle& got = track.cycles().front();
    expectLikeReport(got, want.cycles.front(), got.capacity_mAh, want.cycles.front().errors.size());
    for (std::size_t k = 0; k < got.time_ms.size(); ++k) {
        const double t = want.cycles.front().errors[k].time_s + r.sm.front().t_s;
        ASSERT_NEAR(got.time_ms[k], (reporttest::Record::wallOrigin_s + t) * 1000.0, 1.0) << "point " << k;
    }
}
