// The simulated bench in one process on the injectable clock: the program's test steps drive
// the SMU simulator's core, which publishes its cell in the shared bench file; the MCU
// simulator's frame source gauges that cell with a set SOC error. Both logs are written by the
// program's own log writers, read back from their workbooks, and the report must find the set
// error within 0.5 percentage points.
#include "benchGauge.h"
#include "gaugeReport.h"
#include "logInput.h"
#include "mcuDataLog.h"
#include "mcuSimulator.h"
#include "smCommands.h"
#include "smDataLog.h"
#include "smTestKit.h"
#include "smuCell.h"
#include "smuSimulator.h"
#include "testSteps.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace common;
using namespace sourcemeter;

namespace {

// The command layer's link straight to the simulator's core, publishing the cell after every
// command, as the SMU simulator program does.
class BenchLink : public SmLink {
public:
    BenchLink(smusim::SmuSimulator& smu, Clock& clock, bench::CellPublisher& cell)
        : smu_(smu), clock_(clock), cell_(cell) {}
    void write(const std::string& command) override { handle(command); }
    std::string query(const std::string& command) override {
        const smusim::Response r = handle(command);
        if (r.kind != smusim::Response::Kind::Reply)
            throw std::runtime_error("no reply to " + command);
        return r.text;
    }
    bool writeWhileRunning(const std::string& command) override {
        handle(command);
        return true;
    }

private:
    smusim::Response handle(const std::string& command) {
        const double now = clock_.now();
        const smusim::Response r = smu_.handle(command, now);
        cell_.publish(bench::cellStateOf(smu_, now));
        return r;
    }
    smusim::SmuSimulator& smu_;
    Clock& clock_;
    bench::CellPublisher& cell_;
};

// A cell whose ends are sharp (steep OCV beyond 0 % and 100 %, small resistances), so that the
// test's full (4.2 V charge tapered to 155 mA) and empty (2.5 V at 930 mA) are its true 100 %
// and 0 %, and the set error is the error against the reference.
smusim::CellParameters sharpCell() {
    smusim::CellParameters p;
    p.seriesResistance_ohm = 0.005;
    p.rcResistance_ohm = 0.001;
    p.ocvTable = {{-0.2, 2.00}, {0, 3.00},  {5, 3.40},  {10, 3.50}, {20, 3.60},  {40, 3.72}, {60, 3.86},
                  {80, 4.02},   {90, 4.10}, {95, 4.15}, {100, 4.20}, {100.2, 4.60}};
    return p;
}

// Both logs of a plan run on the bench, read back from their workbooks.
struct BenchLogs {
    report::SmLog sm;
    report::McuLog mcu;
};

// Runs `plan` on a bench of `cellParameters` at 30 % whose gauge has `error`, the MCU sending
// at mcuRate_Hz and logging on a second PC whose clocks stand mcuClockOffset_s off (0: one PC,
// one boot); fills `logs` (fatal failures stop the caller's test).
void runOnBench(const smusim::CellParameters& cellParameters, bench::SocError error, double mcuRate_Hz,
                const std::function<void(TestSteps&)>& plan, BenchLogs& logs, double mcuClockOffset_s = 0) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    const std::string cellPath = bench::defaultCellPath(folder);

    smtest::SimClock clock;
    smusim::SmuSimulator smu(cellParameters, 30.0, clock.now());
    bench::CellPublisher cell(cellPath);
    BenchLink link(smu, clock, cell);

    mcusim::SimOptions mcuOptions;
    mcuOptions.rate_Hz = mcuRate_Hz;
    mcusim::McuSimulator mcu(mcuOptions);
    bench::BenchGauge gauge(cellPath, error);
    bool gauged = true;
    mcu.setFrameHook([&](std::vector<std::int16_t>& words) { gauged = gauge.apply(words) && gauged; });
    mcu::McuDataLog mcuLog("bench");
    if (mcuClockOffset_s != 0)
        mcuLog.setBootId("5d2e8f41-9a07-4c3b-8e6d-a5a5a5a5a5a5");
    const double period_s = 1.0 / mcuRate_Hz;
    double nextFrame_s = clock.now();
    // Rows are stamped on the simulated clock, as the program stamps them on the real one.
    const auto rowTimeAt = [](double t) {
        const std::int64_t ms = std::llround(t * 1000);
        return common::RowTime{1'800'000'000'000 + ms, ms};
    };
    // The MCU sends on its own clock; frames due by now go out before each SMU sample is logged.
    auto sendFramesDue = [&] {
        for (; nextFrame_s <= clock.now() + 1e-9; nextFrame_s += period_s) {
            mcu.nextFrame();
            mcu::FrameWords frame{};
            std::copy_n(mcu.lastWords().begin(), mcu::frameWords, frame.begin());
            mcuLog.append(frame, rowTimeAt(nextFrame_s + mcuClockOffset_s));
        }
    };

    SmDataLog smLog(folder);
    smLog.setRowClock([&] { return rowTimeAt(clock.now()); });
    smLog.excelInit();
    SmCommands commands(link, smLog, [&](const SmSample&) { sendFramesDue(); });
    TestSteps steps(commands, clock, [] { return true; });
    sendFramesDue();
    plan(steps);
    sendFramesDue();
    ASSERT_TRUE(gauged) << "every frame gauged the bench cell";

    const SmDataLog::SaveResult saved = smLog.excelSave();
    ASSERT_EQ(saved.kind, SmDataLog::SaveResult::Kind::Saved) << saved.error;
    const std::vector<std::string> mcuFiles = mcuLog.save(folder);
    ASSERT_FALSE(mcuFiles.empty());
    logs.sm = loginput::readSmLog(saved.path);
    logs.mcu = loginput::readMcuLog(mcuFiles.front());
}

struct BenchCase {
    const char* name;
    double offset_pp, gain, mcuRate_Hz;
    // The MCU logged on a second PC whose clocks stand this far off (0: one PC, one boot).
    double mcuClockOffset_s = 0;
};

class BenchReport : public ::testing::TestWithParam<BenchCase> {};

} // namespace

TEST_P(BenchReport, FindsTheSetSocError) {
    const BenchCase& c = GetParam();
    BenchLogs logs;
    runOnBench(sharpCell(), {c.offset_pp, c.gain}, c.mcuRate_Hz,
               [](TestSteps& steps) {
                   steps.batteryCharging(4200, 1860, 155);
                   steps.batteryRest(600);
                   steps.constantCurrent(-930, 2500, 4250);
                   steps.batteryRest(300);
               },
               logs, c.mcuClockOffset_s);
    ASSERT_FALSE(HasFatalFailure());
    const report::SmLog& sm = logs.sm;
    const report::McuLog& frames = logs.mcu;
    // The workbooks' time records put both logs on the boot clock; of two PCs, on their wall
    // clocks, set by the current.
    const report::Result r = report::analyze(sm, frames);
    SCOPED_TRACE(report::summaryText(r, sm, frames));
    ASSERT_EQ(r.reported().size(), 1u);
    const report::Cycle& cycle = *r.reported().front();
    EXPECT_EQ(r.alignment.method, c.mcuClockOffset_s != 0 ? "wall clock" : "boot clock");
    // Frames here fall on the SMU's samples, so a step tells the offset to half a frame period.
    EXPECT_NEAR(r.alignment.clockOffset_s, c.mcuClockOffset_s, 0.5 / c.mcuRate_Hz + 0.05);

    EXPECT_LT(cycle.currentMismatch_mA, 20.0) << "the MCU reports the SMU's current, same sign";
    EXPECT_NEAR(cycle.measuredCapacity_mAh, 3100, 31);
    const auto& nom = cycle.figures[std::size_t(report::SocFigure::Normalized)];
    const double atFull = c.offset_pp + 100 * (c.gain - 1);
    EXPECT_NEAR(nom.errorAtFull_pp, atFull, 0.5);
    EXPECT_NEAR(nom.errorAtEmpty_pp, c.offset_pp, 0.5);
    EXPECT_NEAR(nom.maxAbsError_pp, std::max(std::fabs(atFull), std::fabs(c.offset_pp)), 0.5);
    EXPECT_NEAR(nom.fitOffset_pp, c.offset_pp, 0.5);
    EXPECT_NEAR(nom.fitGain, c.gain, 0.005);
    EXPECT_NEAR(nom.mcuFullCapacity_mAh, 3100 / c.gain, 1.0);
    // CusSOC: the same gauge on its custom window 3.0 % .. 99.5 %.
    const auto& cus = cycle.figures[std::size_t(report::SocFigure::Customized)];
    EXPECT_NEAR(cus.errorAtEmpty_pp, (c.offset_pp - 3.0) / 0.965, 0.5);
    EXPECT_NEAR(cus.errorAtFull_pp, (c.offset_pp + 100 * c.gain - 3.0) / 0.965 - 100, 0.5);
}

INSTANTIATE_TEST_SUITE_P(SimulatedBench, BenchReport,
                         ::testing::Values(BenchCase{"offsetAndLowGain", 2.0, 0.97, 1.0},
                                           BenchCase{"negativeOffsetHighGain", -3.0, 1.04, 2.0},
                                           BenchCase{"exact", 0.0, 1.0, 1.0},
                                           BenchCase{"mcuOnAPcWhoseClockIs61sBehind", 2.0, 0.97, 1.0, -61.3},
                                           BenchCase{"mcuOnAPcWhoseClockIs95sAhead", -3.0, 1.04, 2.0, 95.4}),
                         [](const auto& info) { return std::string(info.param.name); });

// A plan whose charge stops in constant current, on the simulator's own cell (at about 81 %
// when 4200 mV is reached under 1860 mA), with a gauge that has no error: never a false
// failure. Alone, the discharge after it is refused as not from a full; after a charge that
// tapers to full, that full's discharge is judged (on the sharp cell, whose full is its 100 %)
// and the other is named as no cycle.
TEST(BenchReport, AConstantCurrentChargeIsNoFull) {
    const auto ccCycle = [](TestSteps& steps) {
        steps.constantCurrent(1860, 2000, 4200);
        steps.batteryRest(600);
        steps.constantCurrent(-930, 2500, 4250);
        steps.batteryRest(300);
    };
    BenchLogs alone;
    runOnBench(smusim::CellParameters{}, {0, 1}, 1.0, ccCycle, alone);
    ASSERT_FALSE(HasFatalFailure());
    try {
        const report::Result r = report::analyze(alone.sm, alone.mcu);
        ADD_FAILURE() << "reported:\n" << report::summaryText(r, alone.sm, alone.mcu);
    } catch (const report::RefusedError& e) {
        EXPECT_NE(std::string(e.what()).find("mA under 42"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("not full; its current must taper to 186 mA or less"), std::string::npos)
            << e.what();
    }

    BenchLogs afterFull;
    runOnBench(sharpCell(), {0, 1}, 1.0,
               [&](TestSteps& steps) {
                   steps.batteryCharging(4200, 1860, 155);
                   steps.batteryRest(600);
                   steps.constantCurrent(-930, 2500, 4250);
                   steps.batteryRest(300);
                   ccCycle(steps);
               },
               afterFull);
    ASSERT_FALSE(HasFatalFailure());
    const report::Result r = report::analyze(afterFull.sm, afterFull.mcu);
    const std::string text = report::summaryText(r, afterFull.sm, afterFull.mcu);
    SCOPED_TRACE(text);
    ASSERT_EQ(r.reported().size(), 1u);
    EXPECT_EQ(r.reported().front()->number, 1);
    const auto& nom = r.reported().front()->figures[std::size_t(report::SocFigure::Normalized)];
    EXPECT_LT(nom.maxAbsError_pp, 0.5);
    EXPECT_NEAR(r.reported().front()->measuredCapacity_mAh, 3100, 31);
    EXPECT_NE(text.find("is not a cycle: the charge ended at 1860 mA"), std::string::npos);
}
