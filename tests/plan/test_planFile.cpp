// Plan lines: every step description reads back as the step it describes, spellings the
// parser tolerates, lines it refuses and why, and the safe window's refusals.
#include "planFile.h"

#include <gtest/gtest.h>

using namespace plan;
using namespace sourcemeter;

namespace {

ParsedPlan parse(const std::string& text) {
    return parsePlan(text, defaultSafeWindow());
}

std::string allErrors(const ParsedPlan& p) {
    std::string out;
    for (const PlanError& e : p.errors)
        out += errorText(e) + "\n";
    return out;
}

} // namespace

TEST(PlanLines, EachDescriptionReadsBackAsItsStep) {
    const struct {
        const char* text;
        PlanStep step;
    } cases[] = {
        {"constant voltage 4200 mV, current limit 1860 mA, until the current is below 155 mA",
         {ChargeStep{4200, 1860, 155}}},
        {"rest 1200 s, output off", {RestStep{1200}}},
        {"constant current -930 mA until below 2500 mV or above 4250 mV",
         {ConstantCurrentStep{-930, 2500, 4250, std::nullopt}}},
        {"constant current -930 mA until below 2500 mV or above 4250 mV or after 600 s",
         {ConstantCurrentStep{-930, 2500, 4250, 600}}},
        {"constant current 12.5 mA until below 2500.25 mV or above 4250 mV",
         {ConstantCurrentStep{12.5, 2500.25, 4250, std::nullopt}}},
        {"current staircase -2000 mA to 0 mA in steps of 10 mA, 4 s each, until below 2500 mV or "
         "above 4350 mV",
         {ChangeCurrentStep{-2000, 0, 2500, 4350, 10, 4}}},
        {"current staircase 0 mA to 1.5 mA in steps of 0.5 mA, 4 s each, until below 2500 mV or "
         "above 4350 mV",
         {ChangeCurrentStep{0, 1.5, 2500, 4350, 0.5, 4}}},
        {"pulse train -930 mA above 3600 mV, else -620 mA, on 3600 s, off 1200 s, until at most "
         "2800 mV or at "
         "least 4200 mV",
         {PulseStep{-930, -620, 3600, 2800, 4200, 3600, 1200}}},
    };
    for (const auto& c : cases) {
        const ParsedPlan p = parse(c.text);
        ASSERT_TRUE(p.errors.empty()) << c.text << "\n" << allErrors(p);
        ASSERT_EQ(p.plan.size(), 1u) << c.text;
        EXPECT_TRUE(sameStep(p.plan[0], c.step)) << c.text << "\n  read: " << describe(p.plan[0]);
        EXPECT_EQ(p.plan[0].line, 1) << c.text;
        EXPECT_EQ(describe(p.plan[0]), c.text);
        EXPECT_EQ(describe(c.step), c.text);
    }
}

TEST(PlanLines, TolerantSpellingsGiveTheSameStep) {
    const std::pair<const char*, const char*> cases[] = {
        {"rest 1200 s", "rest 1200 s, output off"},
        {"  rest\t1200   s ,output off   ", "rest 1200 s, output off"},
        {"rest 1200 s, output off # settle", "rest 1200 s, output off"},
        {"Rest 1200s, Output Off", "rest 1200 s, output off"},
        {"rest +1200 s", "rest 1200 s, output off"},
        {"rest 1.2e3 s", "rest 1200 s, output off"},
        {"constant voltage 4200mV,current limit 1860mA,until the current is below 155mA",
         "constant voltage 4200 mV, current limit 1860 mA, until the current is below 155 mA"},
        {"constant current -930.0 mA until below 2500 mV or above 4250 mV",
         "constant current -930 mA until below 2500 mV or above 4250 mV"},
    };
    for (const auto& [text, canonical] : cases) {
        const ParsedPlan p = parse(text);
        ASSERT_TRUE(p.errors.empty()) << text << "\n" << allErrors(p);
        ASSERT_EQ(p.plan.size(), 1u) << text;
        EXPECT_EQ(describe(p.plan[0]), canonical) << text;
    }
}

TEST(PlanLines, BadLinesAreRefusedWithTheirLineAndAReason) {
    const std::pair<const char*, const char*> cases[] = {
        {"charge 4200 mV", "unknown step \"charge\""},
        {"constant power 3 W", "unknown step \"constant\""},
        {"rest", "rest: the line ends where a number should follow"},
        {"rest ten s", "rest: expected a number, found \"ten\""},
        {"rest 1200 min", "rest: expected \"s\", found \"min\""},
        {"rest 1200 s, output on", "rest: expected \"off\", found \"on\""},
        {"rest nan s", "expected a number, found \"nan\""},
        {"rest inf s", "expected a number, found \"inf\""},
        {"rest 1200 MV", "expected \"s\", found \"MV\""},
        {"constant voltage 4.2 V, current limit 1860 mA, until the current is below 155 mA",
         "constant voltage: expected \"mV\", found \"V\""},
        {"constant current -930 mA until below 2500 mV",
         "constant current: the line ends where \"or\" should follow"},
        {"constant current -930 mA until below 2500 mV or above 4250 mV soon",
         "constant current: unexpected \"soon\" after the step"},
        {"constant current -930 mA until below 2500 mV or above 4250 mV or after -1 s",
         "the time limit -1 s is outside the safe window 1..7200 s"},
        {"pulse train -930 mA above 3600 mV, else -620 mA, on 3600 s, off 1200 s",
         "pulse train: the line ends where \",\" should follow"},
    };
    for (const auto& [text, reason] : cases) {
        const ParsedPlan p = parse(std::string("rest 10 s\n") + text + "\n");
        EXPECT_TRUE(p.plan.empty()) << text;
        ASSERT_FALSE(p.errors.empty()) << text;
        EXPECT_EQ(p.errors[0].line, 2) << text;
        EXPECT_NE(p.errors[0].reason.find(reason), std::string::npos)
            << text << "\n  gave: " << p.errors[0].reason << "\n  want: " << reason;
    }
}

TEST(PlanLines, TheSafeWindowRefusesEveryArgumentOutsideIt) {
    const std::pair<const char*, std::vector<const char*>> cases[] = {
        {"constant voltage 4500 mV, current limit 1860 mA, until the current is below 155 mA",
         {"the charge voltage 4500 mV is outside the safe window 2450..4400 mV"}},
        {"constant voltage 4200 mV, current limit 2500 mA, until the current is below 155 mA",
         {"the current limit 2500 mA is beyond the safe limit of 2000 mA"}},
        {"constant voltage 4200 mV, current limit 1860 mA, until the current is below 1860 mA",
         {"the end current 1860 mA is not between 0 mA and the limit"}},
        {"constant voltage 4200 mV, current limit -100 mA, until the current is below 0 mA",
         {"the current limit -100 mA is not above 0 mA", "the end current 0 mA is not between"}},
        {"rest 0 s", {"the rest time 0 s is outside the safe window 1..7200 s"}},
        {"rest 7201 s", {"the rest time 7201 s is outside"}},
        {"rest 1.5 s", {"the rest time 1.5 s is not a whole number of seconds"}},
        {"constant current -2001 mA until below 2500 mV or above 4250 mV",
         {"the current -2001 mA is beyond the safe limit of 2000 mA"}},
        {"constant current -930 mA until below 4250 mV or above 2500 mV",
         {"the low threshold 4250 mV is not below the high threshold 2500 mV"}},
        {"constant current -930 mA until below 2000 mV or above 4500 mV",
         {"the low threshold 2000 mV is outside", "the high threshold 4500 mV is outside"}},
        {"constant current 0 mA until below 2500 mV or above 4250 mV",
         {"0 mA without a time limit never ends"}},
        {"constant current -930 mA until below 2500 mV or above 4250 mV or after 0 s",
         {"the time limit 0 s is outside the safe window 1..7200 s"}},
        {"current staircase -2000 mA to 0 mA in steps of 0 mA, 4 s each, until below 2500 mV or "
         "above 4350 mV",
         {"the current step 0 mA is not above 0 mA"}},
        {"current staircase -2000 mA to 0 mA in steps of -10 mA, 4 s each, until below 2500 mV or "
         "above 4350 mV",
         {"the current step -10 mA is not above 0 mA"}},
        {"current staircase -2000 mA to 0 mA in steps of 30 mA, 4 s each, until below 2500 mV or "
         "above 4350 mV",
         {"the current step 30 mA does not divide the 2000 mA from start to end into whole steps"}},
        {"current staircase 0 mA to 10 mA in steps of 20 mA, 4 s each, until below 2500 mV or "
         "above 4350 mV",
         {"does not divide the 10 mA"}},
        {"current staircase 100 mA to 100 mA in steps of 10 mA, 4 s each, until below 2500 mV or "
         "above 4350 mV",
         {"the staircase starts where it ends"}},
        {"current staircase -3000 mA to 0 mA in steps of 10 mA, 0 s each, until below 2500 mV or "
         "above 4350 mV",
         {"the start current -3000 mA is beyond", "the time per step 0 s is outside"}},
        {"pulse train -930 mA above 5000 mV, else -620 mA, on 3600 s, off 1200 s, until at most "
         "2800 mV or at least "
         "4200 mV",
         {"the switch voltage 5000 mV is outside"}},
        {"pulse train 0 mA above 3600 mV, else 0 mA, on 3600 s, off 1200 s, until at most 2800 mV "
         "or at least 4200 mV",
         {"a pulse train of 0 mA never ends"}},
        {"pulse train -930 mA above 3600 mV, else -2620 mA, on 9000 s, off 0.5 s, until at most "
         "4200 mV or at least "
         "4200 mV",
         {"the current below it -2620 mA is beyond", "the low threshold 4200 mV is not below",
          "the time on 9000 s", "the time off 0.5 s is outside"}},
    };
    for (const auto& [text, reasons] : cases) {
        const ParsedPlan p = parse(text);
        EXPECT_TRUE(p.plan.empty()) << text;
        ASSERT_EQ(p.errors.size(), reasons.size()) << text << "\n" << allErrors(p);
        for (std::size_t k = 0; k < reasons.size(); ++k) {
            EXPECT_EQ(p.errors[k].line, 1);
            EXPECT_NE(p.errors[k].reason.find(reasons[k]), std::string::npos)
                << text << "\n  gave: " << p.errors[k].reason << "\n  want: " << reasons[k];
        }
    }
}

TEST(PlanLines, TheCallerMayWidenOrNarrowTheWindow) {
    const std::string line =
        "constant voltage 4500 mV, current limit 3000 mA, until the current is below 155 mA\n"
        "rest 9000 s\n";
    EXPECT_EQ(parse(line).errors.size(), 3u);
    SafeWindow wide = defaultSafeWindow();
    wide.maxVoltage_mV = 4500;
    wide.maxCurrent_mA = 3000;
    wide.maxTime_s = 10000;
    const ParsedPlan p = parsePlan(line, wide);
    EXPECT_TRUE(p.errors.empty()) << allErrors(p);
    EXPECT_EQ(p.plan.size(), 2u);
    SafeWindow narrow = defaultSafeWindow();
    narrow.minTime_s = 60;
    const ParsedPlan q = parsePlan("rest 30 s\n", narrow);
    ASSERT_EQ(q.errors.size(), 1u);
    EXPECT_EQ(errorText(q.errors[0]),
              "line 1: the rest time 30 s is outside the safe window 60..7200 s");
}

TEST(PlanLines, EveryBadLineOfTheFileIsReported) {
    const ParsedPlan p = parse("# a plan with three faults\n"
                               "rest 10 s\n"
                               "rest 0 s\n"
                               "\n"
                               "warm up\n"
                               "rest 10 s   # fine\n"
                               "constant current -930 mA until below 4250 mV or above 4250 mV\n");
    EXPECT_TRUE(p.plan.empty());
    std::vector<int> lines;
    for (const PlanError& e : p.errors)
        lines.push_back(e.line);
    EXPECT_EQ(lines, (std::vector<int>{3, 5, 7})) << allErrors(p);
}

TEST(PlanLines, APlanWithoutStepsIsAnError) {
    for (const char* text : {"", "\n\n", "# only a comment\n   # and another\n"}) {
        const ParsedPlan p = parse(text);
        ASSERT_EQ(p.errors.size(), 1u) << text;
        EXPECT_EQ(errorText(p.errors[0]), "plan: the plan holds no step");
    }
}
