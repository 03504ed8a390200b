// Repeat blocks, plan files on disk and the shipped plans.
#include "planFile.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>

using namespace plan;
using namespace sourcemeter;

namespace {

// The rest times of a plan of rests, in order: a compact picture of an expansion.
std::vector<double> restTimes(const TestPlan& plan) {
    std::vector<double> out;
    for (const PlanStep& s : plan)
        out.push_back(std::get<RestStep>(s.args).restTime_s);
    return out;
}

} // namespace

TEST(PlanBlocks, RepeatBlocksExpandInOrderAndNest) {
    const struct {
        const char* text;
        std::vector<double> rests;
    } cases[] = {
        {"repeat 1\nrest 1 s\nend\n", {1}},
        {"rest 1 s\nrepeat 3\n  rest 2 s\nend\nrest 3 s\n", {1, 2, 2, 2, 3}},
        {"REPEAT 2\nrest 1 s\nrest 2 s\nEnd # of the cycle\n", {1, 2, 1, 2}},
        {"repeat 2\n rest 1 s\n repeat 2\n  rest 2 s\n end\n rest 3 s\nend\n",
         {1, 2, 2, 3, 1, 2, 2, 3}},
        {"repeat 2\nrepeat 3\nrest 5 s\nend\nend\n", {5, 5, 5, 5, 5, 5}},
    };
    for (const auto& c : cases) {
        const ParsedPlan p = parsePlan(c.text, defaultSafeWindow());
        ASSERT_TRUE(p.errors.empty()) << c.text << errorText(p.errors.at(0));
        EXPECT_EQ(restTimes(p.plan), c.rests) << c.text;
    }
    // Each expanded step keeps the line it was written on.
    const ParsedPlan p = parsePlan("repeat 2\n\n  rest 7 s\nend\n", defaultSafeWindow());
    ASSERT_EQ(p.plan.size(), 2u);
    EXPECT_EQ(p.plan[0].line, 3);
    EXPECT_EQ(p.plan[1].line, 3);
}

TEST(PlanBlocks, BadBlocksAreRefused) {
    const struct {
        const char* text;
        std::vector<std::string> errors; // errorText of each, in order
    } cases[] = {
        {"repeat\nrest 1 s\nend\n", {"line 1: repeat needs a count: repeat N"}},
        {"repeat 0\nrest 1 s\nend\n", {"line 1: repeat count 0 is not in 1..1000"}},
        {"repeat 1001\nrest 1 s\nend\n", {"line 1: repeat count 1001 is not in 1..1000"}},
        {"repeat -2\nrest 1 s\nend\n", {"line 1: repeat count \"-2\" is not a whole number"}},
        {"repeat 2.5\nrest 1 s\nend\n", {"line 1: repeat count \"2.5\" is not a whole number"}},
        {"repeat 99999999999\nrest 1 s\nend\n",
         {"line 1: repeat count 99999999999 is not in 1..1000"}},
        {"repeat 2 times\nrest 1 s\nend\n", {"line 1: unexpected \"times\" after the count"}},
        {"rest 1 s\nrepeat 2\nrest 1 s\n", {"line 2: repeat has no end"}},
        {"repeat 2\nrepeat 2\nrest 1 s\nend\n", {"line 1: repeat has no end"}},
        {"rest 1 s\nend\n", {"line 2: end without repeat"}},
        {"repeat 2\nrest 1 s\nend now\n", {"line 3: unexpected \"now\" after end"}},
        {"rest 1 s\nrepeat 2\nend\n", {"line 2: repeat block holds no step"}},
        {"repeat 1000\nrepeat 1000\nrest 1 s\nend\nend\n",
         {"line 1: the plan expands to more than 100000 steps"}},
        // A bad count still opens its block: its end is not reported as well.
        {"repeat x\nrest 0 s\nend\nend\n",
         {"line 1: repeat count \"x\" is not a whole number",
          "line 2: the rest time 0 s is outside the safe window 1..7200 s",
          "line 4: end without repeat"}},
    };
    for (const auto& c : cases) {
        const ParsedPlan p = parsePlan(c.text, defaultSafeWindow());
        EXPECT_TRUE(p.plan.empty()) << c.text;
        std::vector<std::string> got;
        for (const PlanError& e : p.errors)
            got.push_back(errorText(e));
        EXPECT_EQ(got, c.errors) << c.text;
    }
}

// The cap counts every step the plan holds, whichever block holds it: a block that closes beside
// a sibling, or a step after a full plan, does not slip past it.
TEST(PlanBlocks, TheStepCapCountsTheStepsBesideEachBlock) {
    // A block of `count` repeats of `lines` rests.
    auto block = [](int count, int lines) {
        std::string text = "repeat " + std::to_string(count) + "\n";
        for (int k = 0; k < lines; ++k)
            text += "rest 1 s\n";
        return text + "end\n";
    };
    const std::string siblings = block(1000, 60) + block(1000, 60); // 120000 steps
    const struct {
        std::string text;
        std::vector<std::string> errors; // errorText of each; none: the plan is good
        std::size_t steps;
    } cases[] = {
        // The second block opens at line 63.
        {siblings, {"line 63: the plan expands to more than 100000 steps"}, 0},
        {"repeat 1\n" + siblings + "end\n",
         {"line 64: the plan expands to more than 100000 steps"},
         0},
        {"rest 1 s\n" + block(1000, 100),
         {"line 2: the plan expands to more than 100000 steps"},
         0},
        {block(1000, 100) + "rest 2 s\n",
         {"line 103: the plan expands to more than 100000 steps"},
         0},
        // Exactly the cap, in two siblings or in a block and its neighbours.
        {block(1000, 50) + block(1000, 50), {}, 100000},
        {"rest 1 s\n" + block(999, 100) + "repeat 3\n" + block(1, 33) + "end\n", {}, 100000},
    };
    for (const auto& c : cases) {
        const ParsedPlan p = parsePlan(c.text, defaultSafeWindow());
        std::vector<std::string> got;
        for (const PlanError& e : p.errors)
            got.push_back(errorText(e));
        EXPECT_EQ(got, c.errors) << c.text.substr(0, 40);
        EXPECT_EQ(p.plan.size(), c.steps) << c.text.substr(0, 40);
    }
}

TEST(PlanFiles, AFileIsReadWithItsNameAndAnUnreadableOneIsLineZero) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("shortCycle.plan").toStdString();
    std::ofstream(path) << "rest 5 s\r\nrest 6 s\r\n";
    const ParsedPlan p = readPlanFile(path, defaultSafeWindow());
    EXPECT_TRUE(p.errors.empty());
    EXPECT_EQ(p.name, "shortCycle");
    EXPECT_EQ(restTimes(p.plan), (std::vector<double>{5, 6}));

    const ParsedPlan missing =
        readPlanFile(dir.filePath("none.plan").toStdString(), defaultSafeWindow());
    EXPECT_TRUE(missing.plan.empty());
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_EQ(missing.errors[0].line, 0);
    EXPECT_NE(errorText(missing.errors[0]).find("cannot read"), std::string::npos);
    EXPECT_NE(errorText(missing.errors[0]).find("No such file"), std::string::npos);

    const ParsedPlan folder = readPlanFile(dir.path().toStdString(), defaultSafeWindow());
    ASSERT_EQ(folder.errors.size(), 1u);
    EXPECT_EQ(folder.errors[0].line, 0);
}

TEST(PlanFiles, TheShippedPlansAreGoodAndSpanTheDefaultWindow) {
    SafeWindow seen{1e9, -1e9, 0, 1e9, 0};
    auto voltage = [&](double v) {
        seen.minVoltage_mV = std::min(seen.minVoltage_mV, v);
        seen.maxVoltage_mV = std::max(seen.maxVoltage_mV, v);
    };
    auto current = [&](double i) {
        seen.maxCurrent_mA = std::max(seen.maxCurrent_mA, std::fabs(i));
    };
    auto time = [&](double t) {
        seen.minTime_s = std::min(seen.minTime_s, t);
        seen.maxTime_s = std::max(seen.maxTime_s, t);
    };
    for (int testCase = 1; testCase <= 4; ++testCase) {
        const std::string path = shippedPlanPath(testCase);
        EXPECT_EQ(path.substr(path.rfind('/') + 1), shippedPlanName(testCase));
        const ParsedPlan p = readPlanFile(path, defaultSafeWindow());
        ASSERT_TRUE(p.errors.empty()) << path << ": " << errorText(p.errors.at(0));
        ASSERT_FALSE(p.plan.empty());
        for (const PlanStep& s : p.plan) {
            if (const auto* c = std::get_if<ChargeStep>(&s.args)) {
                voltage(c->chargeVoltage_mV), current(c->limitCurrent_mA);
            } else if (const auto* r = std::get_if<RestStep>(&s.args)) {
                time(r->restTime_s);
            } else if (const auto* cc = std::get_if<ConstantCurrentStep>(&s.args)) {
                current(cc->constantCurrent_mA), voltage(cc->voltLowThd_mV),
                    voltage(cc->voltHighThd_mV);
                if (cc->runTimeLimit_s)
                    time(*cc->runTimeLimit_s);
            } else if (const auto* sc = std::get_if<ChangeCurrentStep>(&s.args)) {
                current(sc->startCurrent_mA), current(sc->endCurrent_mA),
                    voltage(sc->voltLowThd_mV), voltage(sc->voltHighThd_mV),
                    time(sc->currentKeepTime_s);
            } else {
                const PulseStep& pt = std::get<PulseStep>(s.args);
                current(pt.constantCurrentA_mA), current(pt.constantCurrentB_mA),
                    voltage(pt.ocvThdAtoB_mV), voltage(pt.voltLowThd_mV),
                    voltage(pt.voltHighThd_mV), time(pt.workTime_s), time(pt.restTime_s);
            }
        }
    }
    EXPECT_TRUE(shippedPlanPath(0).empty());
    EXPECT_TRUE(shippedPlanPath(5).empty());
    // The default window is the built-in cases' envelope; only its shortest time is one sample,
    // below the shortest step time a case uses.
    const SafeWindow d = defaultSafeWindow();
    EXPECT_EQ(seen.minVoltage_mV, d.minVoltage_mV);
    EXPECT_EQ(seen.maxVoltage_mV, d.maxVoltage_mV);
    EXPECT_EQ(seen.maxCurrent_mA, d.maxCurrent_mA);
    EXPECT_EQ(seen.maxTime_s, d.maxTime_s);
    EXPECT_EQ(d.minTime_s, 1);
    EXPECT_GE(seen.minTime_s, d.minTime_s);
}
