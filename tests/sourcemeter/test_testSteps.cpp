// The five test steps on a recording link and a free-running simulated clock: set-ups, end
// rules at and beyond their thresholds, sample counts, the one-second grid, the pulse train's
// phases and current choice, and the stop after End test.
#include "smCommands.h"
#include "smDataLog.h"
#include "smTestKit.h"
#include "testSteps.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace sourcemeter;

using smtest::Exchange;
using smtest::RecordingLink;
using smtest::SimClock;

namespace {

struct StepFixture : ::testing::Test {
    SimClock clock{5000.0};
    std::function<double(int)> current_A = [](int) { return 0.0; };
    std::function<double(int)> voltage_V = [](int) { return 3.7; };
    RecordingLink link{clock, smtest::replies([this](int k) { return current_A(k); },
                                              [this](int k) { return voltage_V(k); })};
    SmDataLog log;
    SmCommands commands{link, log, nullptr};
    double stopAt = std::numeric_limits<double>::infinity();
    TestSteps steps{commands, clock, [this] { return link.running && clock.now() < stopAt; }};

    int samples() const { return int(log.rows().size()); }
    // The times at which the current query of each sample was sent.
    std::vector<double> sampleTimes() const {
        std::vector<double> t;
        for (const Exchange& e : link.exchanges)
            if (e.text == smcmd::measureI)
                t.push_back(e.time_s);
        return t;
    }
    // Commands written before the first sample.
    std::vector<std::string> setUp() const {
        std::vector<std::string> out;
        for (const Exchange& e : link.exchanges) {
            if (e.text == smcmd::measureI) {
                out.pop_back(); // the display command that begins the sample
                break;
            }
            out.push_back(e.text);
        }
        return out;
    }
    int count(const std::string& text) const {
        int n = 0;
        for (const Exchange& e : link.exchanges)
            n += e.text == text;
        return n;
    }
};

} // namespace

TEST_F(StepFixture, NoStepTouchesTheInstrumentOnceTheTestIsNoLongerRequested) {
    link.running = false;
    steps.batteryCharging(4200, 1860, 155);
    steps.batteryRest(600);
    steps.constantCurrent(-930, 2500, 4250);
    steps.changeCurrent(-2000, 0, 2500, 4350, 10, 4);
    steps.pluseCurrent(-310, -310, 3600, 2450, 4400, 1200, 7200);
    EXPECT_TRUE(link.exchanges.empty());
    EXPECT_EQ(samples(), 0);
}

TEST_F(StepFixture, BatteryChargingSetsUpVoltageModeAndEndsWhenTheCurrentHasTapered) {
    struct Case {
        std::vector<double> currents_mA;
        int samples;
    };
    for (const Case& c : {Case{{154.9}, 1}, Case{{-20.0}, 1}, Case{{155.0, 1000.0, 154.0}, 3},
                          Case{{1860.0, 1860.0, 900.0, 155.1, 100.0}, 5}}) {
        link.reset();
        log.excelInit();
        const std::vector<double> profile = c.currents_mA;
        current_A = [profile](int k) {
            return profile[std::min<std::size_t>(k, profile.size() - 1)] / 1000.0;
        };
        steps.batteryCharging(4200, 1860, 155);
        EXPECT_EQ(samples(), c.samples) << c.currents_mA.front();
        EXPECT_EQ(setUp(),
                  (std::vector<std::string>{"smua.reset()", "smua.sense = smua.SENSE_REMOTE",
                                            "smua.source.func = smua.OUTPUT_DCVOLTS",
                                            "smua.source.autorangev = smua.AUTORANGE_ON",
                                            "smua.source.levelv = 4.2", "smua.source.limiti = 1.86",
                                            "smua.measure.autorangei = smua.AUTORANGE_ON",
                                            "display.smua.measure.func = display.MEASURE_DCAMPS",
                                            "smua.source.output = smua.OUTPUT_ON"}));
    }
}

TEST_F(StepFixture, BatteryRestOf600sTakes601SamplesOnTheGridWithTheOutputOff) {
    const double start = clock.now();
    steps.batteryRest(600);
    EXPECT_EQ(samples(), 601);
    EXPECT_EQ(setUp(),
              (std::vector<std::string>{"smua.source.output = smua.OUTPUT_OFF",
                                        "smua.source.func = smua.OUTPUT_DCVOLTS",
                                        "smua.source.autorangev = smua.AUTORANGE_ON",
                                        "smua.source.levelv = 4", "smua.source.limiti = 1"}));
    EXPECT_EQ(count(smcmd::outputOn), 0);
    EXPECT_EQ(count("smua.reset()"), 0);
    const std::vector<double> t = sampleTimes();
    ASSERT_EQ(t.size(), 601u);
    for (std::size_t k = 0; k < t.size(); ++k)
        ASSERT_NEAR(t[k] - start, double(k), 1e-6) << k;
    EXPECT_EQ(log.rows().back().timeStamp, 600);
}

TEST_F(StepFixture, ConstantCurrentGoesOnAtAThresholdAndEndsOnTheFirstSampleBeyond) {
    struct Case {
        std::vector<double> volts;
        int samples;
    };
    for (const Case& c :
         {Case{{3.0, 2.5, 2.5, 2.4999}, 4}, Case{{4.0, 4.25, 4.2501}, 3}, Case{{2.4}, 1}}) {
        link.reset();
        log.excelInit();
        const std::vector<double> profile = c.volts;
        voltage_V = [profile](int k) {
            return profile[std::min<std::size_t>(k, profile.size() - 1)];
        };
        steps.constantCurrent(-930, 2500, 4250);
        EXPECT_EQ(samples(), c.samples) << c.volts.back();
        EXPECT_EQ(log.rows().back().vcell_mV, toMilliRounded(c.volts.back()));
        EXPECT_EQ(setUp(),
                  (std::vector<std::string>{
                      "smua.reset()", "smua.sense = smua.SENSE_REMOTE",
                      "smua.source.func = smua.OUTPUT_DCAMPS",
                      "smua.source.autorangev = smua.AUTORANGE_ON", "smua.source.limitv = 4.25",
                      "smua.source.leveli = -0.93", "smua.measure.autorangei = smua.AUTORANGE_ON",
                      "display.smua.measure.func = display.MEASURE_DCAMPS",
                      "smua.source.output = smua.OUTPUT_ON"}));
    }
}

TEST_F(StepFixture, ConstantCurrentWithAPositiveRunTimeLimit) {
    steps.constantCurrent(-930, 2500, 4250, 30);
    EXPECT_EQ(samples(), 31);
}

TEST_F(StepFixture, ChangeCurrentFromMinus2000To0Takes801Samples) {
    steps.changeCurrent(-2000, 0, 2500, 4350, 10, 4);
    EXPECT_EQ(samples(), 801);
    // One smPerSet with the first level and the 4.35 V limit, then only level changes.
    EXPECT_EQ(count("smua.reset()"), 1);
    EXPECT_EQ(count("smua.source.limitv = 4.35"), 1);
    EXPECT_EQ(count(smcmd::outputOn), 1);
    std::vector<std::string> levels;
    std::vector<int> samplesPerLevel;
    for (const Exchange& e : link.exchanges) {
        if (e.text.rfind(smcmd::levelIPrefix, 0) == 0) {
            levels.push_back(e.text.substr(smcmd::levelIPrefix.size()));
            samplesPerLevel.push_back(0);
        } else if (e.text == smcmd::measureI) {
            ++samplesPerLevel.back();
        }
    }
    ASSERT_EQ(levels.size(), 201u);
    EXPECT_EQ(levels.front(), "-2.0");
    EXPECT_EQ(levels[1], "-1.99");
    EXPECT_EQ(levels[199], "-0.01");
    EXPECT_EQ(levels.back(), "0.0");
    for (int k = 0; k < 200; ++k)
        ASSERT_EQ(samplesPerLevel[k], 4) << levels[k];
    EXPECT_EQ(samplesPerLevel.back(), 1);
    const std::vector<double> t = sampleTimes();
    EXPECT_NEAR(t.back() - t.front(), 800.0, 1e-6);
}

TEST_F(StepFixture, ChangeCurrentEndsWhenTheVoltageLeavesTheStrictWindow) {
    voltage_V = [](int k) { return k < 9 ? 4.35 : 4.3501; };
    steps.changeCurrent(0, 2000, 2500, 4350, 10, 4);
    EXPECT_EQ(samples(), 10);
}

namespace {
// The output state written in each pass of a pulse train, one letter per sample: the last
// output command before the sample ('+' on, '-' off).
std::string passOutputs(const std::vector<Exchange>& exchanges) {
    std::string out;
    char last = '?';
    for (const Exchange& e : exchanges) {
        if (e.text == smcmd::outputOn)
            last = '+';
        else if (e.text == smcmd::outputOff)
            last = '-';
        else if (e.text == smcmd::measureI)
            out.push_back(last);
    }
    return out;
}
} // namespace

TEST_F(StepFixture, PulseTrainAlternatesRunAndRestByTheirTimes) {
    // Inside the window for two pulses and a part of a third, then at the lower threshold.
    voltage_V = [](int k) { return k < 2 * 8400 + 100 ? 3.7 : 2.45; };
    commands.vcell_mV = 3700;
    steps.pluseCurrent(-310, -310, 3600, 2450, 4400, 1200, 7200);
    const std::string outputs = passOutputs(link.exchanges);
    ASSERT_EQ(outputs.size(), std::size_t(2 * 8400 + 101));
    EXPECT_EQ(outputs, std::string(1200, '+') + std::string(7200, '-') + std::string(1200, '+') +
                           std::string(7200, '-') + std::string(101, '+'));
    // The output state is written on every pass; a new pulse switches on before its level.
    EXPECT_EQ(count(smcmd::outputOn) + count(smcmd::outputOff),
              1 + 2 * 8400 + 101); // with the set-up's
    EXPECT_EQ(count("smua.reset()"), 1);
    EXPECT_EQ(count("smua.source.limitv = 4.45"), 1);
    EXPECT_EQ(count("smua.source.leveli = -0.31"), 3);
    const std::vector<double> t = sampleTimes();
    EXPECT_NEAR(t.back() - t.front(), 2 * 8400 + 100, 1e-6);
}

TEST_F(StepFixture, PulseCurrentChosenByTheLastSampleAtEachPulseStart) {
    // Rest samples read below the threshold: the second pulse takes B.
    std::vector<std::string> levels;
    voltage_V = [](int k) { return k < 5 ? 3.8 : (k < 10 ? 3.55 : (k < 20 ? 3.9 : 2.8)); };
    commands.vcell_mV = 3700;
    steps.pluseCurrent(-930, -620, 3600, 2800, 4200, 5, 5);
    for (const Exchange& e : link.exchanges)
        if (e.text.rfind(smcmd::levelIPrefix, 0) == 0)
            levels.push_back(e.text.substr(smcmd::levelIPrefix.size()));
    // Set-up above (A), rests ending at 3550 (B) and at 3900 (A).
    EXPECT_EQ(levels, (std::vector<std::string>{"-0.93", "-0.62", "-0.93"}));
    EXPECT_EQ(samples(), 21);
    EXPECT_EQ(log.rows().back().vcell_mV, 2800.0); // the inclusive window ends at equality
}

TEST_F(StepFixture, PulseCurrentAtTheThresholdTakesB) {
    voltage_V = [](int) { return 4.2; };
    commands.vcell_mV = 3600;
    steps.pluseCurrent(930, 620, 3600, 2800, 4200, 3600, 1200);
    EXPECT_EQ(count("smua.source.leveli = 0.62"), 1);
    EXPECT_EQ(samples(), 1);
}

TEST_F(StepFixture, APulsePassAfterEndTestSwitchesNothing) {
    commands.vcell_mV = 3700;
    stopAt = clock.now() + 10.5; // End test while the step sleeps after its 11th sample
    steps.pluseCurrent(-930, -620, 3600, 2800, 4200, 3600, 1200);
    EXPECT_EQ(samples(), 12); // one more sample after End test
    // The set-up and the first 11 passes switched on; the 12th pass wrote nothing before its
    // sample.
    EXPECT_EQ(count(smcmd::outputOn), 12);
    std::size_t lastOn = 0, lastSample = 0;
    for (std::size_t k = 0; k < link.exchanges.size(); ++k) {
        if (link.exchanges[k].text == smcmd::outputOn)
            lastOn = k;
        if (link.exchanges[k].text == smcmd::measureI)
            lastSample = k;
    }
    EXPECT_EQ(link.exchanges[lastSample - 1].text, smcmd::displayAmps);
    EXPECT_EQ(lastOn, lastSample - 7); // just before the 11th sample's five exchanges
}
