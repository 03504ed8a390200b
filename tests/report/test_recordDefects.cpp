// The report on records as a lab's week produces them: each defect either answered right
// (NomSOC +3 pp, CusSOC x0.95, SmoothSOC exact; capacity within 1 %) or refused with a reason
// that names it. Every record is tried in memory with and without a clock, and through the
// program's own writers as journals and as workbooks.
#include "gaugeReport.h"
#include "logInput.h"
#include "recordPairs.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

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
    // What the alignment says of the wall clock, when the logs are aligned by it.
    const char* wallClockNote = "";
};

// BareWorkbooks: the program's sheets without their time record, as older workbooks are.
enum class Input { WallClock, NoClock, Journals, Workbooks, BareWorkbooks };
const char* const inputNames[] = {"wallClock", "noClock", "journals", "workbooks", "bareWorkbooks"};

struct DefectRun {
    DefectCase defect;
    Input input;
};

void PrintTo(const DefectRun& run, std::ostream* out) { *out << run.defect.name << '_' << inputNames[int(run.input)]; }

void expectRightFigures(const report::Cycle& c, const reporttest::CycleTruth& truth) {
    EXPECT_NEAR(c.measuredCapacity_mAh, truth.capacity_mAh, truth.capacity_mAh * 0.01);
    const auto& nom = c.figures[0];
    const auto& cus = c.figures[1];
    const auto& smooth = c.figures[2];
    EXPECT_NEAR(nom.errorAtFull_pp, 3.0, 0.5);
    EXPECT_NEAR(nom.errorAtEmpty_pp, 3.0, 0.5);
    EXPECT_NEAR(nom.maxAbsError_pp, 3.0, 0.5);
    EXPECT_NEAR(nom.fitOffset_pp, 3.0, 0.5);
    EXPECT_NEAR(cus.errorAtFull_pp, -5.0, 0.5);
    EXPECT_NEAR(cus.errorAtEmpty_pp, 0.0, 0.5);
    EXPECT_NEAR(cus.fitGain, 0.95, 0.005);
    EXPECT_NEAR(smooth.maxAbsError_pp, 0.0, 0.5);
    EXPECT_NEAR(c.fullTime_s - c.emptyTime_s, truth.fullTime_s - truth.emptyTime_s, 5.0);
}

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
    // NTP sets the PC's clock 45 s on mid-discharge: both logs' wall clocks step, while the
    // Counter shows every frame there.
    {"wallClockStepsForward",
     [](RecordShape& s, const Record& r) {
         s.wallStepAt_s = middle(r);
         s.wallStep_s = 45;
     },
     {1}, "", false, true, "wall clock stepped forward 45.0 s"},
    // A frame read twice and two frames read in each other's place keep the Counter's count:
    // no frame is lost, and no turn of the Counter either.
    {"framesRepeated",
     [](RecordShape& s, const Record& r) { s.mcuRepeated = {middle(r) - 600, middle(r), middle(r) + 600}; }, {1},
     ""},
    {"framesSwapped",
     [](RecordShape& s, const Record& r) { s.mcuSwapped = {middle(r) - 600, middle(r), middle(r) + 600}; }, {1},
     ""},
};


std::vector<DefectRun> defectRuns() {
    std::vector<DefectRun> runs;
    for (const DefectCase& c : defectCases)
        for (Input input : {Input::WallClock, Input::NoClock, Input::Journals, Input::Workbooks, Input::BareWorkbooks})
            if ((c.withoutClock || (input != Input::NoClock && input != Input::BareWorkbooks)) &&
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
        const std::string folder = dir.path().toStdString();
        const auto paths = input == Input::Journals    ? reporttest::writeJournals(record, folder)
                           : input == Input::Workbooks ? reporttest::writeWorkbooks(record, folder)
                                                       : reporttest::writeBareWorkbooks(record, folder);
        sm = loginput::readSmLog(paths.first);
        mcu = loginput::readMcuLog(paths.second);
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
        if (input == Input::WallClock) {
            EXPECT_NE(r.alignment.text.find(defect.wallClockNote), std::string::npos) << r.alignment.text;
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
