// Full where a charge's current tapered at its charge voltage, empty where the cell rests at
// the open-circuit voltage of an empty cell: records of the simulated SMU's cell (cellRecords.h)
// with charges that are not full, ends that are not empty and partial charges inside a
// discharge, and cells of 800 to 5000 mAh on 4200 and 4350 mV curves. Each is answered right
// (the gauge's set error within 0.5 pp, the capacity within 1 %) or refused by name.
#include "cellRecords.h"
#include "gaugeReport.h"
#include "logInput.h"
#include "recordChecks.h"
#include "socReference.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace reporttest;

namespace {

struct FullEmptyCase {
    std::string name;
    CellShape cell;
    std::vector<PlanStep> plan;
    std::vector<int> reported; // empty: refused
    // Words the refusal, or else the summary (why the other discharges are not cycles), holds.
    std::vector<std::string> words;
};

void PrintTo(const FullEmptyCase& c, std::ostream* out) { *out << c.name; }

// A full at 0.5 C tapered to 0.05 C, a rest, a discharge at `rate_C` to 3000 mV, a rest.
std::vector<PlanStep> trueCycle(const CellShape& cell, double rate_C = 0.5) {
    const double c = cell.capacity_mAh;
    return {full(constantVoltage(cell.chargeVoltage_mV, 0.5 * c, 0.05 * c)), rest(600),
            empty(constantCurrent(-rate_C * c, 3000)), rest(1800)};
}

std::vector<PlanStep> operator+(std::vector<PlanStep> a, const std::vector<PlanStep>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const CellShape cell3000{};
// 800 mAh at 5 degC: its resistance so high that 2 A pulses touch 3000 mV at about 17 %.
const CellShape coldCell800{800, 4200, 1.1, 30};

std::vector<PlanStep> regenerationPulses() {
    std::vector<PlanStep> plan = {full(constantVoltage(4200, 1500, 150)), rest(600)};
    for (int k = 0; k < 6; ++k)
        plan = plan + std::vector<PlanStep>{constantCurrent(-1500, 3000, 900), constantCurrent(1500, 4300, 20)};
    return plan + std::vector<PlanStep>{empty(constantCurrent(-1500, 3000)), rest(1800)};
}

std::vector<FullEmptyCase> cases() {
    const std::vector<PlanStep> ccStopped = {constantCurrent(1250, 4200), rest(600), constantCurrent(-1000, 3000),
                                             rest(1800)};
    const std::vector<PlanStep> pulsed = {full(constantVoltage(4200, 400, 40)), rest(600),
                                          pulses(-2000, 10, 50, 3000), rest(1800)};
    std::vector<FullEmptyCase> out = {
        {"trueCycle", cell3000, trueCycle(cell3000), {1}, {}},
        // Begun at 96 %: the charge never runs at its limit, only a top-up tapers at 4200 mV.
        {"topUpAtConstantVoltage", {3000, 4200, 1.0, 96}, trueCycle(cell3000), {1}, {}},
        {"constantCurrentStoppedAt4200", cell3000, ccStopped, {},
         {"the charge ended at 1250 mA under 42", "not full; its current must taper to 1"}},
        {"constantCurrentStoppedAfterATrueCycle", cell3000, trueCycle(cell3000) + ccStopped, {1},
         {"is not a cycle: the charge ended at 1250 mA under 42", "not full; its current must taper to 1"}},
        {"constantVoltageEndedAt400", cell3000,
         {constantVoltage(4200, 1500, 400), rest(600), constantCurrent(-1000, 3000), rest(1800)}, {},
         {"the charge ended at 400 mA under 4200 mV", "not full; its current must taper to 1"}},
        {"partialChargeInsideADischarge", {4000, 4200, 1.0, 30},
         {full(constantVoltage(4200, 2000, 200)), rest(600), constantCurrent(-1000, 3000, 1800),
          constantCurrent(1800, 4125), empty(constantCurrent(-1000, 3000)), rest(1800)},
         {1}, {}},
        {"regenerationPulsesInsideADischarge", cell3000, regenerationPulses(), {1}, {}},
        {"emptyUnderAPulse", coldCell800, pulsed, {},
         {"but the cell rested at 3", "after it: not empty; an empty cell rests at 3450 mV or less"}},
        {"pulsesThenSlowlyToEmpty", coldCell800,
         {full(constantVoltage(4200, 400, 40)), rest(600), pulses(-2000, 10, 50, 3000), rest(600),
          empty(constantCurrent(-80, 3000)), rest(1800)},
         {1}, {}},
    };
    // Cells from 800 to 5000 mAh on both curves, discharged from slowly to fast.
    const double rates_C[] = {0.2, 0.5, 1.0};
    int k = 0;
    for (double capacity : {800.0, 2000.0, 5000.0})
        for (double top : {4200.0, 4350.0}) {
            const CellShape cell{capacity, top, 1.0, 30};
            const double rate = rates_C[k++ % 3];
            out.push_back({"cell" + std::to_string(int(capacity)) + "mAhTo" + std::to_string(int(top)) + "mVAt" +
                               std::to_string(int(rate * 10)) + "tenthsC",
                           cell, trueCycle(cell, rate), {1}, {}});
        }
    return out;
}

class FullAndEmpty : public ::testing::TestWithParam<FullEmptyCase> {};

} // namespace

// In memory with a wall clock and without a clock, and through the program's own writers.
enum class Input { WallClock, NoClock, Journals, Workbooks };
const char* const inputNames[] = {"wall clock", "no clock", "journals", "workbooks"};

TEST_P(FullAndEmpty, AreWhereTheCellIsFullAndEmptyOrRefusedByName) {
    const FullEmptyCase& c = GetParam();
    const Record record = makeCellRecord(c.cell, c.plan);
    for (const Input input : {Input::WallClock, Input::NoClock, Input::Journals, Input::Workbooks}) {
        SCOPED_TRACE(inputNames[int(input)]);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        report::SmLog sm;
        report::McuLog mcu;
        if (input == Input::WallClock || input == Input::NoClock) {
            const auto base = input == Input::WallClock ? report::TimeBase::WallClock : report::TimeBase::Nominal;
            sm = smLogOf(record, base);
            mcu = mcuLogOf(record, base);
        } else {
            const auto paths = input == Input::Journals ? writeJournals(record, dir.path().toStdString())
                                                        : writeWorkbooks(record, dir.path().toStdString());
            sm = loginput::readSmLog(paths.first);
            mcu = loginput::readMcuLog(paths.second);
        }
        std::string words;
        try {
            const report::Result r = report::analyze(sm, mcu);
            words = report::summaryText(r, sm, mcu);
            SCOPED_TRACE(words);
            ASSERT_FALSE(c.reported.empty()) << "printed although it should refuse";
            std::vector<int> numbers;
            for (const report::Cycle* cycle : r.reported())
                numbers.push_back(cycle->number);
            ASSERT_EQ(numbers, c.reported);
            ASSERT_EQ(r.cycles.size(), record.cycles.size());
            for (const report::Cycle* cycle : r.reported())
                expectRightFigures(*cycle, record.cycles.at(std::size_t(cycle->number - 1)));
        } catch (const report::RefusedError& e) {
            words = e.what();
            ASSERT_TRUE(c.reported.empty()) << "refused: " << words;
        }
        for (const std::string& w : c.words)
            EXPECT_NE(words.find(w), std::string::npos) << "no \"" << w << "\" in:\n" << words;
    }
}

INSTANTIATE_TEST_SUITE_P(CellRecords, FullAndEmpty, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<FullEmptyCase>& info) { return info.param.name; });

// The fixtures show the faults the old rules fell for: the partial charge reads a full cell's
// voltage through the cell's resistance, and the pulse touches the cut-off with charge left.
TEST(FullAndEmptyFixtures, ShowTheirFaults) {
    const auto cs = cases();
    const auto named = [&](const char* name) {
        for (const FullEmptyCase& c : cs)
            if (c.name == name)
                return makeCellRecord(c.cell, c.plan);
        throw std::logic_error(name);
    };
    const Record partial = named("partialChargeInsideADischarge");
    double partialTop_mV = 0;
    for (const SmTruth& s : partial.sm)
        if (s.icell_mA > 1000 && s.t_s > partial.cycles.front().fullTime_s)
            partialTop_mV = std::max(partialTop_mV, s.vcell_mV);
    EXPECT_GE(partialTop_mV, 4100.0);

    const Record pulsed = named("emptyUnderAPulse");
    double lowest_mV = 1e9, rested_mV = 0;
    for (const SmTruth& s : pulsed.sm) {
        lowest_mV = std::min(lowest_mV, s.vcell_mV);
        rested_mV = s.vcell_mV;
    }
    EXPECT_LE(lowest_mV, 3000.0);
    EXPECT_GT(rested_mV, 3500.0);
}

// The termination current and the empty cell's rested voltage given on the command line win
// over the defaults: a 400 mA end is a full when 400 mA is the termination, and a high rest
// an empty when the level is raised above it.
TEST(FullAndEmptyOptions, GivenLevelsDecide) {
    const Record cv400 = makeCellRecord(
        cell3000, {constantVoltage(4200, 1500, 400), rest(600), constantCurrent(-1000, 3000), rest(1800)});
    report::Options options;
    options.fullCurrent_mA = 400;
    const report::SmLog sm = smLogOf(cv400, report::TimeBase::WallClock);
    const report::CycleSearch found = report::findCycles(sm.samples, options);
    ASSERT_EQ(found.cycles.size(), 1u);
    EXPECT_EQ(found.cycles.front().full.limit_mA, 400.0);
    options.fullCurrent_mA = 300;
    EXPECT_TRUE(report::findCycles(sm.samples, options).cycles.empty());

    const Record pulsed = makeCellRecord(coldCell800, {full(constantVoltage(4200, 400, 40)), rest(600),
                                                       pulses(-2000, 10, 50, 3000), rest(1800)});
    const report::SmLog pulsedSm = smLogOf(pulsed, report::TimeBase::WallClock);
    report::Options high;
    const report::CycleSearch refused = report::findCycles(pulsedSm.samples, high);
    ASSERT_TRUE(refused.cycles.empty());
    high.emptyOcv_mV = 3700;
    const report::CycleSearch taken = report::findCycles(pulsedSm.samples, high);
    ASSERT_EQ(taken.cycles.size(), 1u);
    EXPECT_GT(taken.cycles.front().empty.rest_mV, 3450.0);
    EXPECT_EQ(taken.cycles.front().empty.rest, report::EmptyCheck::Rest::After);
}

// The JSON carries what the text says: each discharge's end current and termination current,
// the cell's rested voltage after empty, and why the other discharges are not cycles.
TEST(FullAndEmptyJson, CarriesTheFiguresAndTheReasons) {
    const std::vector<PlanStep> ccStopped = {constantCurrent(1250, 4200), rest(600), constantCurrent(-1000, 3000),
                                             rest(1800)};
    const Record record = makeCellRecord(cell3000, trueCycle(cell3000) + ccStopped);
    const report::SmLog sm = smLogOf(record, report::TimeBase::WallClock);
    const report::McuLog mcu = mcuLogOf(record, report::TimeBase::WallClock);
    const report::Result r = report::analyze(sm, mcu);
    std::ostringstream out;
    report::writeJson(r, sm, mcu, out);
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(out.str())).object();
    const QJsonObject cycle = o["discharges"].toArray().at(0).toObject();
    EXPECT_LT(cycle["fullCurrent_mA"].toDouble(), 150.0);
    EXPECT_GT(cycle["fullCurrent_mA"].toDouble(), 140.0);
    // C/15 of the capacity the record shows is more than a tenth of the 1500 mA charge.
    EXPECT_NEAR(cycle["fullCurrentLimit_mA"].toDouble(), r.cycles.front().measuredCapacity_mAh / 15, 0.5);
    EXPECT_GT(cycle["emptyRestVoltage_mV"].toDouble(), 3000.0);
    EXPECT_LT(cycle["emptyRestVoltage_mV"].toDouble(), 3450.0);
    const QJsonArray notCycles = o["notCycles"].toArray();
    ASSERT_EQ(notCycles.size(), 1);
    EXPECT_TRUE(notCycles.at(0).toString().contains("the charge ended at 1250 mA")) << out.str();
}

// The rule of full on a few samples each: a charge, then a sample of rest and two of discharge.
TEST(FullRule, TaperedAtItsHeldVoltageToTheTerminationCurrent) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> charge; // mV, mA; one a second
        double capacity_mAh;                           // as far as known; 0 unknown
        std::optional<double> given_mA;
        bool full;
        double limit_mA;
        const char* why;
    };
    const Case cases[] = {
        {"constant current, then constant voltage to a tenth", {{4000, 1000}, {4200, 1000}, {4200, 400}, {4200, 90}},
         0, {}, true, 100, ""},
        {"a top-up at constant voltage to C/20 of a known capacity", {{4200, 500}, {4200, 300}, {4200, 150}}, 3100, {},
         true, 3100.0 / 15, ""},
        {"the same top-up, the capacity unknown", {{4200, 500}, {4200, 300}, {4200, 150}}, 0, {}, false, 50,
         "the charge ended at 150 mA under 4200 mV: not full; its current must taper to 50 mA or less"},
        {"stopped in constant current", {{4100, 1250}, {4200, 1250}}, 3000, {}, false, 200,
         "the charge ended at 1250 mA under 4200 mV: not full; its current must taper to 200 mA or less"},
        {"a slow constant current that never tapered", {{4100, 155}, {4200, 155}}, 3100, {}, false, 77.5,
         "not full; its current must taper to 78 mA or less"},
        {"the voltage fell with the current", {{4250, 1000}, {4200, 500}, {4150, 50}}, 0, {}, false, 100,
         "after reaching 4250 mV: not full"},
        {"below a full cell's voltage", {{3900, 1000}, {4000, 50}}, 0, {}, false, 100, "(full needs 4100 mV or more)"},
        {"a given termination current", {{4200, 1500}, {4200, 390}}, 3000, 400.0, true, 400, ""},
        {"a given termination current, not reached", {{4200, 1500}, {4200, 390}}, 3000, 300.0, false, 300,
         "must taper to 300 mA or less"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<report::SmSample> s;
        for (const auto& [v, i] : c.charge)
            s.push_back({double(s.size()), v, i});
        for (const auto& [v, i] : {std::pair<double, double>{4100, -1}, {4000, -900}, {3950, -900}})
            s.push_back({double(s.size()), v, i});
        report::Options options;
        options.fullCurrent_mA = c.given_mA;
        const std::vector<report::Discharge> d = report::findDischarges(s, options.currentThreshold_mA);
        ASSERT_EQ(d.size(), 1u);
        const report::FullCheck f = report::fullOf(d.front(), s, options, c.capacity_mAh);
        EXPECT_EQ(f.full, c.full) << f.why;
        EXPECT_NEAR(f.limit_mA, c.limit_mA, 1e-9);
        EXPECT_NE(f.why.find(c.why), std::string::npos) << f.why;
    }
}
