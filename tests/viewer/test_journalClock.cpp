// Journals drawn on the clock the report reads them by: a followed test and a compared record,
// each an SmData and a McuData journal of one boot (version 2, by the program's own writer),
// through a wall-clock step of 45 s in the middle; a frame read twice is drawn once.
#include "compareRecord.h"
#include "journalFollower.h"
#include "journalWriter.h"
#include "rowTime.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace viewer;

namespace {

constexpr std::int64_t wall0_ms = 1'790'000'000'000;
constexpr std::int64_t boot0_ms = 7'000'000;
constexpr std::int64_t step_ms = 45'000; // the wall clock set on at 30 s
constexpr int samples = 60;
constexpr int frames = 20 * 60;
constexpr int repeatedFrame = 800;

common::RowTime at(std::int64_t t_ms) { return {wall0_ms + t_ms + (t_ms >= 30'000 ? step_ms : 0), boot0_ms + t_ms}; }

void writeJournals(const std::string& folder) {
    const std::string boot = "6a1c4f0e-0d5e-4b7a-9c2d-1e2f3a4b5c6d";
    journal::JournalWriter sm, mcu;
    sm.start(folder, journal::Kind::SmData, "t-SmData", boot);
    mcu.start(folder, journal::Kind::McuData, "t-McuData", boot);
    for (int n = 0; n < frames; ++n) {
        std::array<std::int16_t, 32> w{};
        w[0] = std::int16_t(n);
        w[1] = std::int16_t(3000 + n);
        mcu.mcuRow(at(n * 50), w);
        if (n == repeatedFrame)
            mcu.mcuRow(at(n * 50 + 20), w);
    }
    for (int k = 0; k < samples; ++k)
        sm.smRow(at(k * 1000), 1, 1, k, 3700 + k, -500);
    for (journal::JournalWriter* w : {&sm, &mcu}) {
        w->flush();
        w->stop(); // left in place, as after a crash
    }
}

void expectOnTheBootClock(const Recording& rec, const char* what) {
    const auto& st = rec.times(Source::Sm);
    const auto& mt = rec.times(Source::Mcu);
    ASSERT_EQ(st.size(), std::size_t(samples)) << what;
    ASSERT_EQ(mt.size(), std::size_t(frames)) << what;
    for (std::size_t k = 0; k < st.size(); ++k)
        ASSERT_EQ(st[k], double(wall0_ms) + double(k) * 1000.0) << what << ": sample " << k;
    for (std::size_t n = 0; n < mt.size(); ++n) {
        ASSERT_EQ(mt[n], double(wall0_ms) + double(n) * 50.0) << what << ": frame " << n;
        ASSERT_EQ(rec.values(McuVoltage)[n], 3000.0 + double(n)) << what << ": frame " << n;
    }
}

} // namespace

TEST(JournalClock, AFollowedTestAndACompareRecordAreDrawnOnTheBootClock) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeJournals(dir.path().toStdString());

    JournalFollower follower(dir.path().toStdString());
    Recording followed;
    for (bool rescan = true; follower.poll(followed, rescan).more; rescan = false) {
    }
    expectOnTheBootClock(followed, "followed");

    const std::string folder = dir.path().toStdString();
    const CompareRecord compared = readCompareRecord({folder + "/t-SmData.journal", folder + "/t-McuData.journal"}, 1.0);
    expectOnTheBootClock(compared.recording, "compared");
}
