// Limits held to the report's figures: parsing, the checks per cycle and figure, and the runs
// that must not be judged.
#include "verdict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

using report::SocFigure;
using verdict::LimitKind;
using verdict::Outcome;

// Figures of one cycle: every SOC figure with the same errors, NomSOC's max error set apart.
report::Cycle cycleWith(int number, bool reported, double nomMax_pp, double otherMax_pp,
                        double atEmpty_pp, double mcuCapacity_mAh, double measured_mAh) {
    report::Cycle c;
    c.number = number;
    c.covered = true;
    c.reported = reported;
    c.measuredCapacity_mAh = measured_mAh;
    for (int f = 0; f < report::socFigureCount; ++f) {
        report::FigureResult& r = c.figures[std::size_t(f)];
        r.figure = SocFigure(f);
        r.maxAbsError_pp = f == 0 ? nomMax_pp : otherMax_pp;
        r.rmsError_pp = 0.5;
        r.meanError_pp = -0.25;
        r.errorAtFull_pp = 0.1;
        r.errorAtEmpty_pp = atEmpty_pp;
        r.mcuFullCapacity_mAh = mcuCapacity_mAh;
    }
    return c;
}

// Cycle 1 and 2 reported; cycle 3 failed the gate with figures that would fail every limit.
report::Result twoReported() {
    report::Result r;
    r.cycles.push_back(cycleWith(1, true, 2.5, 1.0, -1.5, 2900, 3000));
    r.cycles.push_back(cycleWith(2, true, 4.2, 1.2, 0.5, 3000, 3000));
    r.cycles.push_back(cycleWith(3, false, 50, 50, 50, 100, 3000));
    return r;
}

TEST(ParseLimit, TakesFigureNamesAnyCaseAndAll) {
    struct Case {
        const char* text;
        std::optional<SocFigure> figure;
        double limit;
    };
    const Case cases[] = {
        {"NomSOC=3.5", SocFigure::Normalized, 3.5},
        {"cussoc=2", SocFigure::Customized, 2},
        {"SMOOTHSOC=1e-1", SocFigure::Smooth, 0.1},
        {"All=4", std::nullopt, 4},
    };
    for (const Case& c : cases) {
        const verdict::Limit l = verdict::parseLimit(LimitKind::MaxErrorAtEmpty, c.text);
        EXPECT_EQ(l.kind, LimitKind::MaxErrorAtEmpty) << c.text;
        EXPECT_EQ(l.figure, c.figure) << c.text;
        EXPECT_DOUBLE_EQ(l.limit, c.limit) << c.text;
    }
}

TEST(ParseLimit, RefusesWithAReason) {
    struct Case {
        const char* text;
        const char* reasonPart;
    };
    const Case cases[] = {
        {"NomSOC", "FIGURE=LIMIT"},        {"Foo=3", "unknown figure \"Foo\""},
        {"NomSOC(%)=3", "unknown figure"}, {"NomSOC=0", "above 0"},
        {"NomSOC=-1", "above 0"},          {"NomSOC=", "not a number"},
        {"NomSOC=3.5x", "not a number"},   {"NomSOC= 3", "not a number"},
        {"NomSOC=nan", "not a number"},    {"NomSOC=inf", "not a number"},
        {"NomSOC=3,5", "not a number"},
    };
    for (const Case& c : cases) {
        try {
            verdict::parseLimit(LimitKind::MaxError, c.text);
            ADD_FAILURE() << c.text << " was taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.reasonPart), std::string::npos)
                << c.text << ": " << e.what();
        }
    }
}

TEST(Judge, HoldsEveryReportedCycleToEveryLimit) {
    struct Case {
        const char* what;
        std::vector<verdict::Limit> limits;
        Outcome outcome;
        std::size_t checks;
        std::vector<std::string> failed; // names of the checks that do not hold
    };
    const Case cases[] = {
        {"NomSOC max error over both cycles",
         {{LimitKind::MaxError, SocFigure::Normalized, 3}},
         Outcome::Failed,
         2,
         {"cycle 2 NomSOC max error limit"}},
        {"a limit equal to the figure holds",
         {{LimitKind::MaxError, SocFigure::Normalized, 4.2}},
         Outcome::Held,
         2,
         {}},
        {"all figures",
         {{LimitKind::MaxError, std::nullopt, 2}},
         Outcome::Failed,
         6,
         {"cycle 1 NomSOC max error limit", "cycle 2 NomSOC max error limit"}},
        {"error at empty is taken as its size",
         {{LimitKind::MaxErrorAtEmpty, SocFigure::Smooth, 1}},
         Outcome::Failed,
         2,
         {"cycle 1 SmoothSOC error at empty limit"}},
        {"capacity error in percent of the measured",
         {{LimitKind::MaxCapacityError, SocFigure::Customized, 3.4}},
         Outcome::Held,
         2,
         {}},
        {"capacity error above its limit",
         {{LimitKind::MaxCapacityError, SocFigure::Customized, 3.3}},
         Outcome::Failed,
         2,
         {"cycle 1 CusSOC full capacity error limit"}},
        {"no limit: held, figures only", {}, Outcome::Held, 0, {}},
    };
    const report::Result result = twoReported();
    for (const Case& c : cases) {
        const verdict::Verdict v = verdict::judge(result, c.limits);
        EXPECT_EQ(v.outcome, c.outcome) << c.what;
        EXPECT_EQ(v.checks.size(), c.checks) << c.what;
        std::vector<std::string> failed;
        for (const verdict::Check& check : v.checks) {
            EXPECT_NE(check.cycle, 3) << c.what << ": a cycle that failed the gate was judged";
            if (!check.held)
                failed.push_back(check.name);
        }
        EXPECT_EQ(failed, c.failed) << c.what;
        // Six figures of three SOC figures of the two reported cycles.
        EXPECT_EQ(v.figures.size(), 2u * 3u * 6u) << c.what;
    }
}

TEST(Judge, SaysWhatFailedAndByHowMuch) {
    const verdict::Verdict v =
        verdict::judge(twoReported(), {{LimitKind::MaxError, SocFigure::Normalized, 3},
                                       {LimitKind::MaxCapacityError, SocFigure::Normalized, 1}});
    ASSERT_EQ(v.checks.size(), 4u);
    EXPECT_EQ(v.checks[0].message, "NomSOC max error 2.50 pp <= limit 3 pp");
    EXPECT_EQ(v.checks[1].message, "NomSOC max error 4.20 pp > limit 3 pp");
    EXPECT_EQ(v.checks[1].unit, "pp");
    EXPECT_EQ(v.checks[1].figure, "NomSOC");
    EXPECT_DOUBLE_EQ(v.checks[1].measured, 4.2);
    EXPECT_EQ(v.checks[2].message, "NomSOC full capacity error 3.33 % > limit 1 %");
    EXPECT_NEAR(v.checks[2].measured, 100.0 / 30.0, 1e-12);
    EXPECT_EQ(v.checks[3].message, "NomSOC full capacity error 0.00 % <= limit 1 %");
}

TEST(Judge, AFailureTooSmallForTwoDecimalsShowsItsDigits) {
    report::Result r;
    r.cycles.push_back(cycleWith(1, true, 3.001, 1, 0, 3000, 3000));
    const verdict::Verdict v = verdict::judge(r, {{LimitKind::MaxError, SocFigure::Normalized, 3}});
    ASSERT_EQ(v.checks.size(), 1u);
    EXPECT_EQ(v.checks[0].message, "NomSOC max error 3.001 pp > limit 3 pp");
}

TEST(Judge, AFigureThatCannotBeMeasuredFails) {
    report::Result r;
    r.cycles.push_back(cycleWith(1, true, std::nan(""), 1, 0, 3000, 0)); // no capacity passed
    const verdict::Verdict v =
        verdict::judge(r, {{LimitKind::MaxError, SocFigure::Normalized, 3},
                           {LimitKind::MaxCapacityError, SocFigure::Smooth, 5}});
    EXPECT_EQ(v.outcome, Outcome::Failed);
    ASSERT_EQ(v.checks.size(), 2u);
    EXPECT_FALSE(v.checks[0].held);
    EXPECT_FALSE(v.checks[1].held);
    EXPECT_NE(v.checks[0].message.find("n/a"), std::string::npos) << v.checks[0].message;
}

TEST(Judge, NoReportedCycleIsNotJudged) {
    report::Result r;
    r.cycles.push_back(cycleWith(1, false, 1, 1, 0, 3000, 3000));
    for (const report::Result& result : {r, report::Result{}}) {
        const verdict::Verdict v =
            verdict::judge(result, {{LimitKind::MaxError, std::nullopt, 100}});
        EXPECT_EQ(v.outcome, Outcome::NotJudged);
        EXPECT_TRUE(v.checks.empty());
        EXPECT_TRUE(v.figures.empty());
        EXPECT_NE(v.notJudgedReason.find("quality gate"), std::string::npos) << v.notJudgedReason;
    }
}

TEST(NotJudged, KeepsTheReasonAndAnyReportedFigures) {
    const report::Result partial = twoReported();
    const verdict::Verdict v = verdict::notJudged("the test ended early", &partial);
    EXPECT_EQ(v.outcome, Outcome::NotJudged);
    EXPECT_EQ(v.notJudgedReason, "the test ended early");
    EXPECT_TRUE(v.checks.empty());
    EXPECT_EQ(v.figures.size(), 36u);
    EXPECT_EQ(v.figures.front().name, "cycle 1 NomSOC max error");
    EXPECT_TRUE(std::isnan(v.figures.front().limit));
    EXPECT_TRUE(verdict::notJudged("", nullptr).notJudgedReason.size() > 0);
}

TEST(Outcome, ExitStatus) {
    EXPECT_EQ(verdict::exitStatus(Outcome::Held), 0);
    EXPECT_EQ(verdict::exitStatus(Outcome::Failed), 1);
    EXPECT_EQ(verdict::exitStatus(Outcome::NotJudged), 3);
}

} // namespace
