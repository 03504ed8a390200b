// The pulse/rest analysis on small synthetic records.
#include "paramExtraction.h"
#include "recordBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

using conversion::extractCircuitParams;
using conversion::ExtractionOutcome;
using conversion::Number;
using convtest::Record;

namespace {

constexpr double e = 2.7182818;

// Two discharge pulses; the first rest is closed by the second pulse, the second by the end of
// the record. Rests draw the -1 mA of an instrument output that is off.
Record twoDischargePulses() {
    Record r;
    r.sample(4100, 0).sample(4101, 0).sample(4102, -1);            // 0..2, start index 2
    r.sample(3900, -1000).sample(3890, -1000).sample(3880, -1010); // 3..5 pulse 1
    r.ramp(40, 3950, 4050, -1);                                    // 6..45 rest 1
    r.hold(3, 3800, -2000);                                        // 46..48 pulse 2
    r.ramp(40, 3850, 3950, -1);                                    // 49..88 rest 2
    return r;
}

} // namespace

TEST(ParamExtraction, FirstRowTakesTheSampleBeforeThePulseAndWholeNumbers) {
    const Record r = twoDischargePulses();
    const auto ex = extractCircuitParams(r.log);
    ASSERT_EQ(ex.outcome, ExtractionOutcome::Analysed);
    EXPECT_DOUBLE_EQ(ex.Qmax, r.charge(2, r.last()));
    EXPECT_EQ(ex.SocStart, 1);
    ASSERT_EQ(ex.outPutData.size(), 3u);
    const auto& first = ex.outPutData[0];
    EXPECT_EQ(first.sumRes, Number::whole(0));
    EXPECT_EQ(first.ocv, Number::real(r.V(2)));
    EXPECT_EQ(first.soc, Number::whole(1));
    EXPECT_EQ(first.quse, Number::whole(0));
    EXPECT_FALSE(ex.endedEarly);
}

TEST(ParamExtraction, RestClosedByTheNextPulse) {
    const Record r = twoDischargePulses();
    const auto ex = extractCircuitParams(r.log);
    ASSERT_EQ(ex.outPutData.size(), 3u);
    const auto& row = ex.outPutData[1];
    ASSERT_FALSE(row.sumRes.isWhole());
    // Voltage under load and current from the pulse's last sample (5); relaxed voltage from
    // the last rest sample (45); SOC through the next pulse's first sample (46); charge used
    // through the step after it (47), which ran the relaxation check.
    EXPECT_DOUBLE_EQ(row.sumRes.value(), (r.V(5) - r.V(45)) / r.I(5));
    EXPECT_DOUBLE_EQ(row.ocv.value(), r.V(45));
    EXPECT_DOUBLE_EQ(row.soc.value(), 1 + r.charge(2, 46) / std::fabs(r.charge(2, r.last())));
    EXPECT_DOUBLE_EQ(row.quse.value(), r.charge(2, 47));
}

TEST(ParamExtraction, RestClosedByTheEndOfTheRecord) {
    const Record r = twoDischargePulses();
    const auto ex = extractCircuitParams(r.log);
    ASSERT_EQ(ex.outPutData.size(), 3u);
    const auto& row = ex.outPutData[2];
    const std::size_t n = r.size();
    EXPECT_DOUBLE_EQ(row.sumRes.value(), (r.V(48) - r.V(n - 2)) / r.I(48));
    EXPECT_DOUBLE_EQ(row.ocv.value(), r.V(n - 2));
    EXPECT_DOUBLE_EQ(row.soc.value(), 1 + r.charge(2, n - 1) / std::fabs(r.charge(2, n - 1)));
    EXPECT_DOUBLE_EQ(row.quse.value(), r.charge(2, n - 1));
}

TEST(ParamExtraction, FirstStepComparesSampleZeroWithTheStartIndex) {
    Record r;
    r.sample(3990, 0).sample(4000, 0); // 0, 1
    r.sample(4050, 500);               // 2: start index, a charge pulse sample
    r.hold(3, 3900, -1000);            // 3..5
    r.ramp(40, 3950, 4000, 0);
    const auto ex = extractCircuitParams(r.log);
    ASSERT_FALSE(ex.outPutData.empty());
    // The pulse start is seen at the first step, against sample 0 rather than sample 1.
    EXPECT_EQ(ex.outPutData[0].ocv, Number::real(r.V(0)));
}

TEST(ParamExtraction, ChargePulseChecksForAFallingVoltage) {
    Record r;
    r.sample(3600, 0);         // 0, start index
    r.hold(3, 3550, -100);     // 1..3
    r.ramp(40, 3580, 3600, 0); // 4..43
    r.hold(5, 3800, 3000);     // 44..48 charge pulse
    r.ramp(40, 3700, 3650, 0); // 49..88
    const auto ex = extractCircuitParams(r.log);
    ASSERT_EQ(ex.outcome, ExtractionOutcome::Analysed);
    EXPECT_GT(ex.Qmax, 0);
    EXPECT_EQ(ex.SocStart, 0);
    ASSERT_EQ(ex.outPutData.size(), 3u);
    EXPECT_EQ(ex.outPutData[0].soc, Number::whole(0));
    EXPECT_EQ(ex.outPutData[0].ocv, Number::real(r.V(0)));
    const auto& charge = ex.outPutData[2];
    const std::size_t n = r.size();
    EXPECT_DOUBLE_EQ(charge.sumRes.value(), (r.V(48) - r.V(n - 2)) / r.I(48));
    EXPECT_GT(charge.sumRes.value(), 0);
    EXPECT_DOUBLE_EQ(charge.soc.value(), r.charge(0, n - 1) / r.charge(0, n - 1));
    EXPECT_DOUBLE_EQ(ex.outPutData[1].soc.value(), r.charge(0, 44) / r.charge(0, n - 1));
}

TEST(ParamExtraction, FailedRelaxationCheckEndsTheAnalysis) {
    Record r;
    r.sample(4000, 0);
    r.hold(3, 3900, -1000);
    r.hold(40, 4000, 0); // flat: nothing rises above the threshold
    r.hold(3, 3800, -1000);
    r.ramp(40, 3850, 3950, 0); // would pass its own check, but is never analysed
    const auto ex = extractCircuitParams(r.log);
    EXPECT_EQ(ex.outcome, ExtractionOutcome::Analysed);
    EXPECT_TRUE(ex.endedEarly);
    ASSERT_EQ(ex.outPutData.size(), 1u);
}

// A rest after a pulse that ends at sample 4: flat at 3950 mV but for one sample, then a
// second pulse whose own check fails. Only the reference sample 4 + 25 and a scan from
// 4 + 26 on let the first pulse pass.
struct ReferenceCase {
    int offset; // from the pulse end
    double mV;  // the odd sample's voltage
    bool rowForPulse;
};

class ReferenceSample : public testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceSample, IsThe26thRestSampleAndTheScanStartsAfterIt) {
    const ReferenceCase c = GetParam();
    Record r;
    r.sample(4000, 0);
    r.hold(3, 3900, -1000); // 1..3, pulse end at 4
    r.hold(40, 3950, 0);    // 4..43
    r.log.vcell_mV[std::size_t(4 + c.offset)] = c.mV;
    r.hold(3, 3700, -1000);
    r.hold(40, 3750, 0);
    const auto ex = extractCircuitParams(r.log);
    EXPECT_TRUE(ex.endedEarly);
    EXPECT_EQ(ex.outPutData.size(), c.rowForPulse ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Offsets, ReferenceSample,
                         testing::Values(ReferenceCase{24, 3900, false},
                                         ReferenceCase{25, 3900, true},
                                         ReferenceCase{26, 3900, false},
                                         ReferenceCase{25, 4000, false}));

TEST(ParamExtraction, ThresholdLiesOneOverEFromReferenceToRelaxedVoltage) {
    // Reference 3950 mV, relaxed voltage 3900 mV: the threshold lies at 3931.61 mV, and after a
    // discharge pulse a later sample must rise above it.
    const double thd_mV = 1000 * (3.95 + (3.90 - 3.95) / e);
    ASSERT_NEAR(thd_mV, 3931.606, 0.001);
    for (double probe : {3931.7, 3931.5}) {
        Record r;
        r.sample(4000, 0);
        r.hold(3, 3850, -1000); // 1..3, pulse end at 4
        r.hold(26, 3950, 0);    // 4..29, reference 29
        r.hold(14, 3900, 0);    // 30..43, relaxed voltage 43
        r.log.vcell_mV[35] = probe;
        r.hold(3, 3700, -1000);
        r.hold(40, 3750, 0);
        const auto ex = extractCircuitParams(r.log);
        EXPECT_EQ(ex.outPutData.size(), probe > thd_mV ? 2u : 1u) << probe;
    }
}

TEST(ParamExtraction, SingleSamplePulseAfterAClosedRestIsNotSeenToEnd) {
    Record r;
    r.sample(4000, 0);
    r.hold(3, 3900, -1000);    // 1..3
    r.ramp(40, 3950, 4000, 0); // 4..43
    r.sample(3850, -1500);     // 44: a pulse of one sample closes rest 1
    r.ramp(40, 3960, 3990, 0); // 45..84
    r.hold(3, 3800, -2000);    // 85..87
    r.ramp(40, 3900, 3950, 0); // 88..127
    const auto ex = extractCircuitParams(r.log);
    ASSERT_EQ(ex.outPutData.size(), 3u);
    EXPECT_DOUBLE_EQ(ex.outPutData[1].ocv.value(), r.V(43));
    EXPECT_DOUBLE_EQ(ex.outPutData[1].quse.value(), r.charge(0, 45));
    // The next row belongs to the pulse at 85..87, whose rest runs to the end; the rest
    // after sample 44 is never closed.
    const std::size_t n = r.size();
    EXPECT_DOUBLE_EQ(ex.outPutData[2].sumRes.value(), (r.V(87) - r.V(n - 2)) / r.I(87));
    EXPECT_DOUBLE_EQ(ex.outPutData[2].ocv.value(), r.V(n - 2));
}

// Sample 1's current decides whether the pulse at samples 2..4 starts a pulse at step 2,
// starts one at step 1, or is never seen to start: exactly 2 mA is neither rest nor pulse.
struct ThresholdCase {
    double mA;
    int firstOcvSample; // -1: no pulse start, no rows
};

class CurrentThreshold : public testing::TestWithParam<ThresholdCase> {};

TEST_P(CurrentThreshold, ExactlyTwoMilliampsIsNeitherRestNorPulse) {
    const ThresholdCase c = GetParam();
    Record r;
    r.sample(4000, 0).sample(4010, c.mA);
    r.hold(3, 3900, -1000); // 2..4
    r.ramp(40, 3950, 4000, 0);
    const auto ex = extractCircuitParams(r.log);
    ASSERT_EQ(ex.outcome, ExtractionOutcome::Analysed);
    if (c.firstOcvSample < 0) {
        EXPECT_TRUE(ex.outPutData.empty());
    } else {
        ASSERT_EQ(ex.outPutData.size(), 2u);
        EXPECT_EQ(ex.outPutData[0].ocv, Number::real(r.V(std::size_t(c.firstOcvSample))));
    }
}

INSTANTIATE_TEST_SUITE_P(Currents, CurrentThreshold,
                         testing::Values(ThresholdCase{-1.9, 1}, ThresholdCase{-2.0, -1},
                                         ThresholdCase{-2.1, 0}, ThresholdCase{1.9, 1},
                                         ThresholdCase{2.0, -1}, ThresholdCase{2.1, 0}));

TEST(ParamExtraction, PulseRunningAtTheEndGivesNoRow) {
    Record r = twoDischargePulses();
    r.log.vcell_mV.resize(49);
    r.log.icell_mA.resize(49);
    const auto ex = extractCircuitParams(r.log);
    EXPECT_EQ(ex.outPutData.size(), 2u);
    EXPECT_FALSE(ex.endedEarly);
}

TEST(ParamExtraction, PulseEndWithoutReferenceSampleEndsTheAnalysis) {
    // A pulse end 25 samples before the end of the record, and one at the last sample: no
    // reference sample k + 25 exists.
    for (int restSamples : {25, 1}) {
        Record r;
        r.sample(4000, 0);
        r.hold(3, 3900, -1000);
        r.ramp(restSamples, 3950, 4000, 0);
        ASSERT_EQ(int(r.size()) - 4, restSamples);
        const auto ex = extractCircuitParams(r.log);
        EXPECT_EQ(ex.outcome, ExtractionOutcome::Analysed);
        EXPECT_TRUE(ex.endedEarly);
        EXPECT_EQ(ex.outPutData.size(), 1u) << restSamples;
    }
}

struct OutcomeCase {
    const char* name;
    std::vector<double> mA;
    ExtractionOutcome outcome;
};

class Outcomes : public testing::TestWithParam<OutcomeCase> {};

TEST_P(Outcomes, InputsThatCannotBeAnalysed) {
    const OutcomeCase& c = GetParam();
    Record r;
    for (double i : c.mA)
        r.sample(4000, i);
    const auto ex = extractCircuitParams(r.log);
    EXPECT_EQ(ex.outcome, c.outcome);
    EXPECT_TRUE(ex.outPutData.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Outcomes,
    testing::Values(
        OutcomeCase{"empty", {}, ExtractionOutcome::NoStartIndex},
        OutcomeCase{"noDischarge", {0, -2.0, 1000, -1}, ExtractionOutcome::NoStartIndex},
        OutcomeCase{"firstDischarges", {-5, 0, -1000}, ExtractionOutcome::FirstSampleDischarges},
        OutcomeCase{"qmaxZero", {0, -1000, 1000, 0}, ExtractionOutcome::QmaxZero}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

TEST(ParamExtraction, OutcomeTexts) {
    EXPECT_EQ(conversion::outcomeText(ExtractionOutcome::FirstSampleDischarges),
              "input file doesn't meet requirement!");
    EXPECT_EQ(conversion::outcomeText(ExtractionOutcome::NoStartIndex),
              "No sample discharges by more than 2 mA!");
    EXPECT_EQ(conversion::outcomeText(ExtractionOutcome::QmaxZero),
              "Qmax is 0, SOC cannot be computed!");
}
