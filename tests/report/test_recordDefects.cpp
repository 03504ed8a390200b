// The report on records as a lab's week produces them: each defect either answered right
// (NomSOC +3 pp, CusSOC x0.95, SmoothSOC exact; capacity within 1 %) or refused with a reason
// that names it. Every record is tried in memory with and without a clock, and through the
// program's own writers as journals and as workbooks.
#include "gaugeReport.h"
#include "logInput.h"
#include "recordChecks.h"
#include "recordPairs.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using reporttest::expectRightFigures;
using reporttest::Interval;
using reporttest::Record;
using reporttest::RecordShape;

namespace {

struct DefectCase {
    const char* name;
    std::function<void(RecordShape&, const Record& plain)> defect;
    // Reported discharges (1-based); empty: refused, with refusal in its text.
    std::vector<int> reported;
    const char* refusal;
    // Whether a log without a clock can show the defect (a wall-clock step cannot).
    bool withoutClock = true;
    // Whether the record is small enough to go through files in a test.
    bool throughFiles = true;
};

enum class Input { WallClock, NoClock, Journals, Workbooks };
const char* const inputNames[] = {"wallClock", "noClock", "journals", "workbooks"};

struct DefectRun {
    DefectCase defect;
    Input input;
};

void PrintTo(const DefectRun& run, std::ostream* out) { *out << run.defect.name << '_' << inputNames[int(run.input)]; }

class Defects : public ::testing::TestWithParam<DefectRun> {};

const reporttest::CycleTruth& first(const Record& r) { return r.cycles.front(); }
double middle(const Record& r) { return (first(r).fullTime_s + first(r).emptyTime_s) / 2; }
double lastSample(const Record& r) { return r.sm.back().t_s; }

const DefectCase defectCases[] = {
    {"rightPair", [](RecordShape&, const Record&) {}, {1}, ""},
    {"lateStartAtHalfSecond",
     [](RecordShape& s, const Record& r) {
         s.mcuPeriod_s = 0.5;
         s.mcuStart_s = first(r).fullTime_s - 600;
     },
     {1}, ""},
    {"fullLineRate", [](RecordShape& s, const Record&) { s.mcuPeriod_s = 1 / 174.5; }, {1}, "", true, false},
    {"slowFrames", [](RecordShape& s, const Record&) { s.mcuPeriod_s = 4.0; }, {1}, ""},
    {"fewFramesLost", [](RecordShape& s, const Record& r) { s.mcuLost = {middle(r), middle(r) + 3}; }, {1}, ""},
    {"framesLostMidDischarge", [](RecordShape& s, const Record& r) { s.mcuLost = {middle(r), middle(r) + 1800}; },
     {}, "1800 s of frames missing"},
    {"mcuClosedAfterSm", [](RecordShape& s, const Record&) { s.mcuEndEarly_s = -500; }, {1}, ""},
    {"mcuClosedBeforeEmpty",
     [](RecordShape& s, const Record& r) { s.mcuEndEarly_s = lastSample(r) - first(r).emptyTime_s + 900; }, {},
     "does not cover"},
    {"samplesMissingBeforeEmpty",
     [](RecordShape& s, const Record& r) { s.smLost = {first(r).emptyTime_s - 900, first(r).emptyTime_s}; }, {},
     "missing"},
    {"samplesMissingAtFull",
     [](RecordShape& s, const Record& r) { s.smLost = {first(r).fullTime_s - 300, first(r).fullTime_s + 60}; }, {},
     "missing"},
    {"twoCycles", [](RecordShape& s, const Record&) { s.cycles = 2; }, {1, 2}, ""},
    {"twoCyclesMcuOnlyOnTheSecond",
     [](RecordShape& s, const Record& r) {
         s.cycles = 2;
         s.mcuStart_s = first(r).emptyTime_s + 200;
     },
     {2}, ""},
    {"suspendDuringCharge",
     [](RecordShape& s, const Record& r) { s.suspend = {first(r).fullTime_s - 5000, first(r).fullTime_s - 3200}; },
     {1}, ""},
    {"suspendDuringDischarge", [](RecordShape& s, const Record& r) { s.suspend = {middle(r), middle(r) + 1200}; }, {},
     "missing"},
    {"wallClockStepsBack",
     [](RecordShape& s, const Record& r) {
         s.wallStepAt_s = middle(r);
         s.wallStep_s = -1.5;
     },
     {1}, "", false},
};


std::vector<DefectRun> defectRuns() {
    std::vector<DefectRun> runs;
    for (const DefectCase& c : defectCases)
        for (Input input : {Input::WallClock, Input::NoClock, Input::Journals, Input::Workbooks})
            if ((c.withoutClock || input != Input::NoClock) &&
                (c.throughFiles || input == Input::WallClock || input == Input::NoClock))
                runs.push_back({c, input});
    return runs;
}

} // namespace

TEST_P(Defects, AreAnsweredRightOrRefusedByName) {
    const DefectCase& defect = GetParam().defect;
    const Input input = GetParam().input;
    RecordShape shape;
    const Record plain = reporttest::makeRecord(shape);
    defect.defect(shape, plain);
    const Record record = reporttest::makeRecord(shape);
    report::SmLog sm;
    report::McuLog mcu;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (input == Input::WallClock || input == Input::NoClock) {
        const auto base = input == Input::WallClock ? report::TimeBase::WallClock : report::TimeBase::Nominal;
        sm = reporttest::smLogOf(record, base);
        mcu = reporttest::mcuLogOf(record, base);
    } else {
        const auto paths = input == Input::Journals ? reporttest::writeJournals(record, dir.path().toStdString())
                                                    : reporttest::writeWorkbooks(record, dir.path().toStdString());
        sm = report::readSmLog(paths.first);
        mcu = report::readMcuLog(paths.second);
    }
    try {
        const report::Result r = report::analyze(sm, mcu);
        SCOPED_TRACE(report::summaryText(r, sm, mcu));
        ASSERT_FALSE(defect.reported.empty()) << "printed although it should refuse";
        std::vector<int> numbers;
        for (const report::Cycle* cycle : r.reported())
            numbers.push_back(cycle->number);
        ASSERT_EQ(numbers, defect.reported);
        // Files written by the program carry the boot clock: journals on every row, workbooks
        // in their time record.
        if (input == Input::Journals || input == Input::Workbooks) {
            EXPECT_EQ(r.alignment.method, "boot clock");
        }
        for (const report::Cycle* cycle : r.reported())
            expectRightFigures(*cycle, record.cycles.at(std::size_t(cycle->number - 1)));
    } catch (const report::RefusedError& e) {
        ASSERT_TRUE(defect.reported.empty()) << "refused: " << e.what();
        EXPECT_NE(std::string(e.what()).find(defect.refusal), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Record, Defects, ::testing::ValuesIn(defectRuns()),
                         [](const ::testing::TestParamInfo<DefectRun>& info) {
                             return std::string(info.param.defect.name) + "_" + inputNames[int(info.param.input)];
                         });
