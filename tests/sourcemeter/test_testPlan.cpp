// Each built-in test case and its shipped plan file drive the instrument alike: the same
// commands at the same simulated times, and the same step descriptions.
#include "planFile.h"
#include "smDataLog.h"
#include "smTestKit.h"
#include "stepTable.h"
#include "testCases.h"
#include "testPlan.h"
#include "testSteps.h"

#include <gtest/gtest.h>

using namespace sourcemeter;
using namespace smtest;

namespace {

struct Recorded {
    std::vector<Exchange> exchanges;
    std::vector<std::string> descriptions;
    std::vector<int> testCases;
    std::size_t samples = 0;
};

// A cell that ends every step: the charge current is already below any end current, and every
// 10000th sample reads 2 V, below every low threshold (late enough for every pulse train to
// pass through its on and off phases);
// between, 3.5 V and 3.7 V take turns either side of the pulses' 3600 mV switch voltage.
double cellCurrent_A(int) {
    return 0.001;
}
double cellVoltage_V(int sample) {
    if (sample % 10000 == 9999)
        return 2.0;
    return sample % 2 ? 3.5 : 3.7;
}

Recorded runWith(const std::function<void(TestSteps&)>& body) {
    SimClock clock;
    RecordingLink link(clock, replies(cellCurrent_A, cellVoltage_V));
    SmDataLog log;
    SmCommands commands(link, log, nullptr);
    TestSteps steps(commands, clock, [] { return true; });
    Recorded run;
    steps.setStepListener([&](int testCase, int, const std::string& description) {
        run.testCases.push_back(testCase);
        run.descriptions.push_back(description);
    });
    body(steps);
    run.exchanges = std::move(link.exchanges);
    run.samples = log.rows().size();
    return run;
}

bool sameExchanges(const std::vector<Exchange>& a, const std::vector<Exchange>& b,
                   std::string* where) {
    for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k)
        if (a[k].kind != b[k].kind || a[k].text != b[k].text || a[k].time_s != b[k].time_s) {
            *where = "exchange " + std::to_string(k) + ": \"" + a[k].text + "\" at " +
                     std::to_string(a[k].time_s) + " vs \"" + b[k].text + "\" at " +
                     std::to_string(b[k].time_s);
            return false;
        }
    *where = "lengths " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
    return a.size() == b.size();
}

} // namespace

TEST(ShippedPlans, EachRunsLikeItsBuiltInCase) {
    for (int testCase = 1; testCase <= 4; ++testCase) {
        const std::string path =
            std::string(VARNHOLT_PLANS_DIR) + "/" + plan::shippedPlanName(testCase);
        const plan::ParsedPlan parsed = plan::readPlanFile(path, plan::defaultSafeWindow());
        ASSERT_TRUE(parsed.errors.empty()) << path << ": " << plan::errorText(parsed.errors.at(0));

        const Recorded builtIn =
            runWith([&](TestSteps& steps) { TestCases(steps).run(testCase - 1); });
        const Recorded planned = runWith([&](TestSteps& steps) {
            steps.beginCase(planTestCase);
            runPlan(steps, parsed.plan);
        });
        std::string where;
        EXPECT_TRUE(sameExchanges(builtIn.exchanges, planned.exchanges, &where))
            << path << ": " << where;
        EXPECT_EQ(builtIn.descriptions, planned.descriptions) << path;
        EXPECT_EQ(builtIn.samples, planned.samples) << path;
        EXPECT_EQ(planned.testCases, std::vector<int>(parsed.plan.size(), planTestCase));
        EXPECT_EQ(builtIn.testCases, std::vector<int>(parsed.plan.size(), testCase));
        // The cell made every step end early enough for the comparison to cover them all.
        EXPECT_EQ(builtIn.descriptions.size(), parsed.plan.size()) << path;
        // And each description, as the journal keeps it, reads back as the step that ran.
        for (const std::string& d : planned.descriptions) {
            const plan::ParsedPlan again = plan::parsePlan(d, plan::defaultSafeWindow());
            ASSERT_EQ(again.plan.size(), 1u) << d;
            EXPECT_EQ(describe(again.plan[0]), d);
        }
    }
}

TEST(StepTable, EveryEntrysWordsNameEachOfItsFieldsOnce) {
    forEachStepType([](const auto& type) {
        using Step = typename std::decay_t<decltype(type)>::Step;
        EXPECT_NO_THROW(stepWords<Step>()) << type.name;
    });
}

TEST(StepTable, WordsThatLoseOrRepeatAFieldAreRefused) {
    const std::vector<const char*> fields = {"low_mV", "high_mV"};
    const char* const bad[] = {
        "until below {low_mV} mV",                           // high_mV left out: read as 0
        "until below {low_mV} mV or above {low_mV} mV",      // low_mV twice
        "until below {low_mV} mV or above {hihg_mV} mV",     // no such field
        "until below {low_mV} mV[ or above {high_mV} mV",    // not closed
        "until below {low_mV} mV] or above {high_mV} mV",    // not opened
        "until[ below {low_mV} mV][ or above {high_mV} mV]", // two optional parts
    };
    for (const char* words : bad)
        EXPECT_THROW(splitStepWords(words, fields), std::logic_error) << words;
    const std::vector<StepWord> good =
        splitStepWords("until below {low_mV} mV[, above {high_mV} mV]", fields);
    std::vector<std::string> texts;
    std::vector<int> fieldOf;
    std::vector<bool> optional;
    for (const StepWord& w : good) {
        texts.push_back(w.text);
        fieldOf.push_back(w.field);
        optional.push_back(w.optional);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"until", "below", "low_mV", "mV", ",", "above",
                                               "high_mV", "mV"}));
    EXPECT_EQ(fieldOf, (std::vector<int>{-1, -1, 0, -1, -1, -1, 1, -1}));
    EXPECT_EQ(optional, (std::vector<bool>{false, false, false, false, true, true, true, true}));
}
