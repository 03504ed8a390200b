// A live test whose wall clock is set back or on while it runs (NTP, a hand fix): the window,
// offscreen, following the program's own journal writer, places rows by the boot clock, so the
// plot, step and test time, the step table's samples and charge, and the state come out as the
// boot clock tells them; the wall clock's step is no time that passed.
#include "chartPanel.h"
#include "journalWriter.h"
#include "rowTime.h"
#include "stepTable.h"
#include "testState.h"
#include "viewerWindow.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QtCharts/QLineSeries>
#include <array>
#include <cmath>
#include <gtest/gtest.h>

using namespace viewer;

namespace {

constexpr std::int64_t wall0_ms = 1'798'148'700'000;
constexpr std::int64_t boot0_ms = 5'000'000;
const std::string boot = "0f3a7c1e-2b4d-4e6f-8a9b-1c2d3e4f5a6b";

QString labelText(const ViewerWindow& w, const char* name) {
    auto* label = w.findChild<QLabel*>(name);
    return label ? label->text() : QString("(no label %1)").arg(name);
}

struct Case {
    const char* name;
    std::int64_t wallStep_ms; // added to the wall clock from stepAt_s on
    int stepAt_s;             // the first row written after the step
};

// Step 1 charges at 1800 mA from 0 s, step 2 (at 16 s) rests at -1 mA; a row every second to
// 31 s, and a frame half a second after each. By the boot clock: step 1 holds 16 samples and
// 8 mAh, step 2 16 samples over 15 s, the test 31 s, every row one second after the one before.
void followThroughAClockStep(const Case& c) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto atMs = [&c](std::int64_t t_ms) {
        return common::RowTime{wall0_ms + t_ms + (t_ms >= c.stepAt_s * 1000 ? c.wallStep_ms : 0),
                               boot0_ms + t_ms};
    };
    const auto at = [&atMs](int t_s) { return atMs(t_s * 1000); };
    // The running program: it holds its journals' locks.
    journal::JournalWriter writer, link;
    writer.start(dir.path().toStdString(), journal::Kind::SmData, "live-SmData", boot);
    link.start(dir.path().toStdString(), journal::Kind::McuData, "live-McuData", boot);
    ClockReading now{at(0), boot};
    ViewerWindow window;
    window.setClock([&now] { return now; });
    window.resize(1280, 960);
    window.show();
    window.followFolder(dir.path());
    for (int t = 0; t <= 31; ++t) {
        if (t == 0)
            writer.stepStart(at(t), 1, 1, "charge at 1800 mA");
        if (t == 16)
            writer.stepStart(at(t), 1, 2, "rest 600 s");
        writer.smRow(at(t), 1, t < 16 ? 1 : 2, t, 3700 + t, t < 16 ? 1800 : -1);
        std::array<std::int16_t, 32> frame{};
        frame[0] = std::int16_t(t); // its Counter
        frame[1] = std::int16_t(3600 + t);
        link.mcuRow(atMs(t * 1000 + 500), frame);
        ASSERT_TRUE(writer.flush());
        ASSERT_TRUE(link.flush());
        // The viewer looks 0.6 s after each row, on both clocks.
        now.time = {at(t).wallClock_ms + 600, at(t).boottime_ms + 600};
        window.pollNow();
        ASSERT_EQ(labelText(window, "labelState").toStdString(), "running") << "at " << t << " s";
    }
    // Well after the last row the state turns red by the boot clock's age, not before.
    now.time = {at(31).wallClock_ms + 4'000, at(31).boottime_ms + 4'000};
    window.pollNow();
    EXPECT_EQ(labelText(window, "labelState").toStdString(), "running");

    const auto& times = window.recording().times(Source::Sm);
    ASSERT_EQ(times.size(), 32u);
    for (std::size_t k = 1; k < times.size(); ++k)
        ASSERT_EQ(times[k] - times[k - 1], 1000.0) << "row " << k;
    const auto* v = window.chartPanel()->series(SmVoltage);
    ASSERT_EQ(v->count(), 32);
    EXPECT_EQ(v->at(31).x() - v->at(0).x(), 31'000.0);
    // Every frame of the link belongs to the test, half a second after its sample.
    const auto& frames = window.recording().times(Source::Mcu);
    ASSERT_EQ(frames.size(), 32u);
    for (std::size_t k = 0; k < frames.size(); ++k)
        ASSERT_EQ(frames[k] - times[k], 500.0) << "frame " << k;
    EXPECT_EQ(labelText(window, "labelFrames"), "32");

    EXPECT_EQ(labelText(window, "labelStep"), "2: rest 600 s");
    EXPECT_EQ(labelText(window, "labelStepTime"), "00:00:15");
    EXPECT_EQ(labelText(window, "labelTestTime"), "00:00:31");
    EXPECT_EQ(labelText(window, "labelSamples"), "32");

    const std::vector<StepRow> steps = stepTable(window.recording());
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].samples, 16u);
    EXPECT_EQ(steps[0].duration_s, 16.0);
    EXPECT_NEAR(steps[0].charge_mAh, 8.0, 1e-9);
    EXPECT_EQ(steps[1].samples, 16u);
    EXPECT_EQ(steps[1].duration_s, 15.0);
    EXPECT_NEAR(steps[1].charge_mAh, -15.0 / 3600.0, 1e-9);

    now.time = {at(31).wallClock_ms + 60'000, at(31).boottime_ms + 60'000};
    window.pollNow();
    EXPECT_TRUE(labelText(window, "labelState").startsWith("no sample for 00:01:00"))
        << labelText(window, "labelState").toStdString();
}

} // namespace

TEST(ClockSteps, AWallClockStepDuringALiveTestIsNoTimeThatPassed) {
    const Case cases[] = {
        {"set back 30 s", -30'000, 10},
        {"set on 40 s", 40'000, 10},
        {"set back 2.5 s", -2'500, 10},
        {"set back 30 s within step 2", -30'000, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        followThroughAClockStep(c);
    }
}
