// The progress panel's texts from a recording's steps and samples.
#include "progressText.h"

#include <gtest/gtest.h>

using namespace viewer;

TEST(ProgressText, Durations) {
    const std::pair<double, const char*> cases[] = {
        {0, "00:00:00"},     {59.9, "00:00:59"},      {3661, "01:01:01"},
        {86399, "23:59:59"}, {86400, "1 d 00:00:00"}, {6 * 86400 + 7322, "6 d 02:02:02"},
        {-1, "-"},
    };
    for (const auto& [s, text] : cases)
        EXPECT_EQ(durationText(s), text) << s;
}

TEST(ProgressText, TheRunningStepAndTheTimesUpToTheLatestSample) {
    Recording rec;
    EXPECT_EQ(stepText(rec.progress()), "-");
    rec.addStep({1000, 3, 1, "constant voltage 4200 mV, limit 1860 mA, until below 62 mA"});
    rec.addSmSample(1000, 3500, 1860);
    rec.addSmSample(2000, 3510, 1860);
    rec.addStep({3000, 3, 2, "rest 1200 s"});
    for (int i = 0; i < 65; ++i)
        rec.addSmSample(3000 + i * 1000, 4100, -1);
    const Recording::Progress p = rec.progress();
    EXPECT_EQ(testCaseText(p), "3: MCU current detection performance test");
    EXPECT_EQ(stepText(p), "2: rest 1200 s");
    EXPECT_EQ(p.stepElapsed_s, 64);
    EXPECT_EQ(p.testElapsed_s, 66);
    EXPECT_EQ(p.samples, 67u);
    rec.setEnd({70000, "ended"});
    EXPECT_EQ(rec.progress().testElapsed_s, 69);
}

TEST(ProgressText, APlanShowsAsTestCaseZeroWithItsName) {
    const struct {
        const char* description;
        const char* testCase;
        const char* step;
    } cases[] = {
        {"rest 600 s, output off # plan custom", "0: plan custom", "2: rest 600 s, output off"},
        {"rest 600 s, output off # plan my cycle 3", "0: plan my cycle 3", "2: rest 600 s, output off"},
        {"rest 600 s, output off", "0: plan", "2: rest 600 s, output off"},
    };
    for (const auto& c : cases) {
        Recording rec;
        rec.addStep({1000, 0, 2, c.description});
        EXPECT_EQ(testCaseText(rec.progress()), c.testCase) << c.description;
        EXPECT_EQ(stepText(rec.progress()), c.step) << c.description;
    }
}
