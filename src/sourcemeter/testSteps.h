#pragma once
// The five test steps. Each drives the instrument only through the command layer, samples
// once per period until its end rule holds or the test is no longer requested, and sleeps to
// the next whole period counted from its own start between samples. Qt-free: the steps get
// the command layer, a clock and the "still requested" check, so tests run them without a
// thread and on a simulated clock.
#include <functional>
#include <string>

namespace common {
class Clock;
}

namespace sourcemeter {

class SmCommands;

// The sampling period of steps and phases in which current flows, and of rests; seconds.
constexpr int runTimeStep_s = 1;
constexpr int restTimeStep_s = 1;

namespace steprules {

// batteryCharging ends when the current has tapered into (-terminate, +terminate), or is
// negative. Equality with the terminate current does not end it.
bool chargingEnds(double icell_mA, double terminateCurrent_mA);
// The strict window of constantCurrent and changeCurrent: ends only beyond a threshold.
bool outsideStrictWindow(double vcell_mV, double low_mV, double high_mV);
// The inclusive window of pluseCurrent: a voltage at a threshold ends it.
bool outsideInclusiveWindow(double vcell_mV, double low_mV, double high_mV);
// pluseCurrent's current: A above the threshold, B at or below it.
double pulseCurrentChoice(double vcell_mV, double ocvThdAtoB_mV, double currentA_mA, double currentB_mA);
// "At least `duration` seconds", forgiving the rounding of a clock that lands on the tick.
bool reached(double elapsed_s, double duration_s);

// The pacing of one step: deadlines on the grid start + k * period. A pass that overruns
// waits for the next whole multiple; a missed tick is skipped, never made up, and no two
// samples share a period.
class StepPacer {
public:
    explicit StepPacer(double start_s) : start_(start_s) {}
    double next(double now_s, double period_s);

private:
    double start_;
    double last_ = -1e300;
};

// The level logic of changeCurrent, one call per pass before its sample.
class Staircase {
public:
    struct Action {
        enum class Kind { SetUp, SetLevel, Hold, End };
        Kind kind;
        double level_mA = 0.0; // for SetUp and SetLevel
    };
    Staircase(double startCurrent_mA, double endCurrent_mA, double currentStep_mA, double currentKeepTime_s);
    Action pass();

private:
    double runTimeCurrent_mA;
    double endCurrent_mA;
    double currentStep_mA;
    double passesPerLevel_;
    int state = 0;
    int counter = 0;
    int direction;
};

} // namespace steprules

class TestSteps {
public:
    // `running()`: the test that the steps serve is still requested (and the program is not
    // ending); read at each step's entry and after each sample.
    TestSteps(SmCommands& commands, common::Clock& clock, std::function<bool()> running);

    // Told of each step that begins while the test runs (for the journal): the test case
    // 1..4 given to beginCase, the step's 1-based place in the case, and what it does in
    // plain words ("constant current -930 mA until below 2500 mV or above 4250 mV").
    using StepListener = std::function<void(int testCase, int step, const std::string& description)>;
    void setStepListener(StepListener listener) { listener_ = std::move(listener); }
    // A test case begins: steps count from 1 again.
    void beginCase(int testCase) {
        testCase_ = testCase;
        step_ = 0;
    }

    void batteryCharging(double chargeVoltage_mV, double LimitCurrent_mA, double terminateCurrent_mA);
    void batteryRest(double restTime);
    // A positive runTimeLimit (s) also ends the step, at the first sample taken when at least
    // that long has passed since the step's start; the default -1 never does.
    void constantCurrent(double constantCurrent_mA, double voltLowThd_mV, double voltHighThd_mV,
                         double runTimeLimit = -1);
    void changeCurrent(double startCurrent_mA, double endCurrent_mA, double voltLowThd_mV,
                       double voltHighThd_mV, double currentStep_mA, double currentKeepTime_s);
    void pluseCurrent(double constantCurrentA_mA, double constantCurrentB_mA, double ocvThdAtoB_mV,
                      double voltLowThd_mV, double voltHighThd_mV, double workTime, double restTime);

private:
    // The tail of a pass: sample, stop check, end rule, pacing. False when the step ends.
    bool sampleAndWait(steprules::StepPacer& pacer, int period_s, const std::function<bool()>& endRule);
    // Counts the step and tells the listener when the test runs.
    void announce(const std::string& description);

    SmCommands& commands_;
    common::Clock& clock_;
    std::function<bool()> running_;
    StepListener listener_;
    int testCase_ = 0;
    int step_ = 0;
};

} // namespace sourcemeter
