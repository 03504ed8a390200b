// The command layer: scaled value texts, the reply parser, the rounding of readings, and the
// exact command sequences of smPerSet, constantCurrentSet and smMeasure on a recording link.
#include "smCommands.h"
#include "smDataLog.h"
#include "smTestKit.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace sourcemeter;

using smtest::RecordingLink;
using smtest::SimClock;

TEST(ScaledValueText, WritesMilliValuesInUnits) {
    const std::pair<double, const char*> cases[] = {
        {4250, "4.25"},        {4200, "4.2"},   {4000, "4.0"},        {4450, "4.45"},
        {2000, "2.0"},         {-2000, "-2.0"}, {0, "0.0"},           {1860, "1.86"},
        {62, "0.062"},         {155, "0.155"},  {-930, "-0.93"},      {10, "0.01"},
        {-1990, "-1.99"},      {4350, "4.35"},  {0.6 * 3100, "1.86"}, {-0.1 * 3100, "-0.31"},
        {0.02 * 3100, "0.062"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(scaledValueText(value), text) << value;
}

TEST(ParseReply, AcceptsDecimalNumbersOnly) {
    const std::pair<const char*, double> good[] = {{"-9.30012500e-01\n", -0.930012500},
                                                   {"  4.2  \r\n", 4.2},
                                                   {"1.00000E+00", 1.0},
                                                   {"3.71245", 3.71245},
                                                   {"\t-1.2e-06\n", -1.2e-06},
                                                   {"+4.1e+00\n", 4.1},
                                                   {"9.91e+37\n", 9.91e+37},
                                                   {"0", 0.0}};
    for (const auto& [text, value] : good)
        EXPECT_DOUBLE_EQ(parseReply(text), value) << text;
    for (const char* bad : {"", "\n", "   ", "nan", "NaN\n", "inf", "-inf", "nil", "4.2 V", "abc",
                            "0x1p3", "4.2\n4.3", "--1"})
        EXPECT_THROW(parseReply(bad), SmReplyError) << '"' << bad << '"';
}

TEST(ToMilliRounded, RoundsTheExactProductToOneDecimal) {
    EXPECT_EQ(toMilliRounded(-9.300125e-01), -930.0);
    EXPECT_EQ(toMilliRounded(4.1234567), 4123.5);
    EXPECT_EQ(toMilliRounded(3.71245), 3712.4); // the double of 3712.45 lies just below the half
    EXPECT_EQ(toMilliRounded(0.01225), 12.2);   // an exact tie goes to the even digit
    EXPECT_EQ(toMilliRounded(4.2), 4200.0);
    const double negativeZero = toMilliRounded(-1.2e-06);
    EXPECT_EQ(negativeZero, 0.0);
    EXPECT_TRUE(std::signbit(negativeZero));
}

namespace {

struct CommandFixture : ::testing::Test {
    SimClock clock;
    RecordingLink link{clock,
                       smtest::replies([](int) { return -0.9300125; }, [](int) { return 4.2; })};
    SmDataLog log;
    std::vector<SmSample> reported;
    SmCommands commands{link, log, [this](const SmSample& s) { reported.push_back(s); }};
};

} // namespace

TEST_F(CommandFixture, VoltageModeSetUp) {
    commands.smPerSet(4200, 0, 4250, 1860);
    EXPECT_EQ(link.texts(),
              (std::vector<std::string>{"smua.reset()", "smua.sense = smua.SENSE_REMOTE",
                                        "smua.source.func = smua.OUTPUT_DCVOLTS",
                                        "smua.source.autorangev = smua.AUTORANGE_ON",
                                        "smua.source.levelv = 4.2", "smua.source.limiti = 1.86",
                                        "smua.measure.autorangei = smua.AUTORANGE_ON",
                                        "display.smua.measure.func = display.MEASURE_DCAMPS",
                                        "smua.source.output = smua.OUTPUT_ON"}));
}

TEST_F(CommandFixture, CurrentModeSetUpLeavesTheCurrentLimitOut) {
    commands.smPerSet(0, -930, 4250, 2480);
    EXPECT_EQ(link.texts(),
              (std::vector<std::string>{"smua.reset()", "smua.sense = smua.SENSE_REMOTE",
                                        "smua.source.func = smua.OUTPUT_DCAMPS",
                                        "smua.source.autorangev = smua.AUTORANGE_ON",
                                        "smua.source.limitv = 4.25", "smua.source.leveli = -0.93",
                                        "smua.measure.autorangei = smua.AUTORANGE_ON",
                                        "display.smua.measure.func = display.MEASURE_DCAMPS",
                                        "smua.source.output = smua.OUTPUT_ON"}));
}

TEST_F(CommandFixture, SetUpAfterEndTestDoesNotSwitchTheOutputOn) {
    link.running = false;
    commands.smPerSet(4200, 0, 4250, 1860);
    ASSERT_FALSE(link.texts().empty());
    EXPECT_NE(link.texts().back(), "smua.source.output = smua.OUTPUT_ON");
}

TEST_F(CommandFixture, ConstantCurrentSetWritesOnlyTheLevel) {
    commands.constantCurrentSet(0);
    commands.constantCurrentSet(-2000);
    commands.constantCurrentSet(10);
    EXPECT_EQ(link.texts(),
              (std::vector<std::string>{"smua.source.leveli = 0.0", "smua.source.leveli = -2.0",
                                        "smua.source.leveli = 0.01"}));
}

TEST_F(CommandFixture, MeasureReadsCurrentThenVoltageLogsAndReports) {
    commands.smMeasure(1);
    EXPECT_EQ(link.texts(),
              (std::vector<std::string>{"display.smua.measure.func = display.MEASURE_DCAMPS",
                                        "print(smua.measure.i())",
                                        "smua.measure.autorangev = smua.AUTORANGE_ON",
                                        "display.smua.measure.func = display.MEASURE_DCVOLTS",
                                        "print(smua.measure.v())"}));
    EXPECT_EQ(link.exchanges[1].kind, smtest::Exchange::Kind::Query);
    EXPECT_EQ(link.exchanges[4].kind, smtest::Exchange::Kind::Query);
    EXPECT_EQ(commands.icell_mA, -930.0);
    EXPECT_EQ(commands.vcell_mV, 4200.0);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].sampleNumber, 1);
    EXPECT_EQ(reported[0].vcell_mV, 4200.0);
    EXPECT_EQ(reported[0].icell_mA, -930.0);
    EXPECT_EQ(log.lineCount(), 3);
    for (int k = 2; k <= 10; ++k)
        commands.smMeasure(1);
    EXPECT_EQ(reported.back().sampleNumber, 10);
    EXPECT_EQ(log.lineCount(), 12); // the tenth sample went to row 11
    ASSERT_EQ(log.rows().size(), 10u);
    EXPECT_EQ(log.rows().back().timeStamp, 9);
}

TEST(SmMeasureFailure, AVoltageReplyThatIsNoNumberLeavesNoRow) {
    for (const char* bad : {"", "nan\n", "ERROR\n"}) {
        SimClock clock;
        RecordingLink link(clock, [&](const std::string& q, int) -> std::string {
            return q == smcmd::measureI ? "-3.10000000e-01\n" : bad;
        });
        SmDataLog log;
        int reports = 0;
        SmCommands commands(link, log, [&](const SmSample&) { ++reports; });
        commands.vcell_mV = 3700.0;
        EXPECT_THROW(commands.smMeasure(1), SmReplyError);
        EXPECT_EQ(commands.icell_mA, -310.0); // the current query had already come back
        EXPECT_EQ(commands.vcell_mV, 3700.0);
        EXPECT_TRUE(log.rows().empty());
        EXPECT_EQ(log.lineCount(), 2);
        EXPECT_EQ(reports, 0);
    }
}
