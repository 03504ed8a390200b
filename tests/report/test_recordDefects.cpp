// The report on records as a lab's week produces them: each defect either answered right
// (NomSOC +3 pp, CusSOC x0.95, SmoothSOC exact; capacity within 1 %) or refused with a reason
// that names it. Every record is tried in memory with and without a clock, and through the
// program's own writers as journals and as workbooks.
#include "gaugeReport.h"
#include "logInput.h"
#include "recordChecks.h"
#include "recordPairs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <sstream>
#include <gtest/gtest.h>

using reporttest::expectRightFigures;
using reporttest::Interval;
using reporttest::Record;
using reporttest::RecordShape;

namespace {

// BareWorkbooks: the program's sheets without their time record, as older workbooks are.
enum class Input { WallClock, NoClock, Journals, Workbooks, BareWorkbooks };
const char* const inputNames[] = {"wallClock", "noClock", "journals", "workbooks", "bareWorkbooks"};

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
    // Only these inputs, when given: a defect that only one clock of both logs can show.
    std::vector<Input> only = {};
    // What the alignment says of the wall clock, when the logs are aligned by it.
    const char* wallClockNote = "";
};

struct DefectRun {
    DefectCase defect;
    Input input;
};

void PrintTo(const DefectRun& run, std::ostream* out) { *out << run.defect.name << '_' << inputNames[int(run.input)]; }

class Defects : public ::testing::TestWithParam<DefectRun> {};

const reporttest::CycleTruth& first(const Record& r) { return r.cycles.front(); }
void otherPc(RecordShape& s, double clockOffset_s) {
    s.mcuOtherPc = true;
    s.mcuClockOffset_s = clockOffset_s;
}
std::vector<int> everyCycle(int n) {
    std::vector<int> all;
    for (int k = 1; k <= n; ++k)
        all.push_back(k);
    return all;
}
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
     {1}, "", false, true, {}, "wall clock stepped forward 45.0 s"},
    // A frame read twice and two frames read in each other's place keep the Counter's count:
    // no frame is lost, and no turn of the Counter either.
    {"framesRepeated",
     [](RecordShape& s, const Record& r) { s.mcuRepeated = {middle(r) - 600, middle(r), middle(r) + 600}; }, {1},
     ""},
    {"framesSwapped",
     [](RecordShape& s, const Record& r) { s.mcuSwapped = {middle(r) - 600, middle(r), middle(r) + 600}; }, {1},
     ""},
    {"mcuOnAPcWhoseClockIs20sBehind", [](RecordShape& s, const Record&) { otherPc(s, -20); }, {1}, ""},
    {"mcuOnAPcWhoseClockIs61sBehind", [](RecordShape& s, const Record&) { otherPc(s, -61.3); }, {1}, ""},
    {"mcuOnAPcWhoseClockIs110sBehind", [](RecordShape& s, const Record&) { otherPc(s, -110); }, {1}, ""},
    {"mcuOnAPcWhoseClockIs95sAhead", [](RecordShape& s, const Record&) { otherPc(s, 95.4); }, {1}, ""},
    {"mcuOnAPcWhoseClockIs400sBehind", [](RecordShape& s, const Record&) { otherPc(s, -400); }, {},
     "further apart", false},
    {"twoPcsWithPulsedDischarge",
     [](RecordShape& s, const Record&) {
         otherPc(s, -61.3);
         s.pulseOn_s = 60;
         s.pulseOff_s = 60;
     },
     {1}, ""},
    {"twoPcsWhoseClocksDriftOverSixDays",
     [](RecordShape& s, const Record&) {
         otherPc(s, -30);
         s.mcuClockDrift = -200e-6;
         s.cycles = 24;
     },
     everyCycle(24), "", true, false, {Input::WallClock, Input::NoClock, Input::Journals}},
    // The second PC's wall clock steps 45 s forward (NTP) in the second of three cycles: its
    // Counter shows no frame lost there, so the step is set right and every cycle is judged.
    {"twoPcsWhoseMcuClockStepsForward",
     [](RecordShape& s, const Record& r) {
         otherPc(s, -20);
         s.cycles = 3;
         s.mcuClockStepAt_s = first(r).emptyTime_s + 3 * 3600;
         s.mcuClockStep_s = 45;
     },
     everyCycle(3), "", false, true, {}, "wall clock stepped forward 45.0 s"},
    // Only in the middle of a pulse train: every offset by a whole period fits alike.
    {"twoPcsInsideAPulseTrain",
     [](RecordShape& s, const Record& r) {
         otherPc(s, -61.3);
         s.pulseOn_s = 60;
         s.pulseOff_s = 60;
         s.mcuStart_s = first(r).fullTime_s + 600 + 3600;
         s.mcuEndEarly_s = lastSample(r) - (first(r).fullTime_s + 600 + 3 * 3600);
     },
     {}, "fit alike", false, true, {Input::WallClock, Input::Journals, Input::Workbooks}},
    // The link plugged into the twin bench's gauge: the same plan on a twin cell, 2 s later.
    {"twinBench2sLater", [](RecordShape& s, const Record&) { s.mcuCellLag_s = 2; }, {},
     "s after the SMU's, on average", true, true, {Input::Journals, Input::Workbooks}},
};


std::vector<DefectRun> defectRuns() {
    std::vector<DefectRun> runs;
    for (const DefectCase& c : defectCases)
        for (Input input : {Input::WallClock, Input::NoClock, Input::Journals, Input::Workbooks, Input::BareWorkbooks})
            if (c.only.empty() ? (c.withoutClock || (input != Input::NoClock && input != Input::BareWorkbooks)) &&
                                     (c.throughFiles || input == Input::WallClock || input == Input::NoClock)
                               : std::find(c.only.begin(), c.only.end(), input) != c.only.end())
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
        // in their time record. Of two PCs they are of two boots: the wall clocks, set by the
        // current, then place the rows.
        if (input == Input::Journals || input == Input::Workbooks) {
            EXPECT_EQ(r.alignment.method, shape.mcuOtherPc ? "wall clock" : "boot clock");
        }
        if (r.alignment.method == "wall clock") {
            EXPECT_TRUE(r.alignment.clockSearched);
            // Steps tell where a change lies to within a frame period.
            EXPECT_NEAR(r.alignment.clockOffset_s, shape.mcuClockOffset_s, std::max(0.5, shape.mcuPeriod_s / 2));
            if (r.alignment.clockDriftFound) {
                EXPECT_NEAR(r.alignment.clockDrift_ppm, shape.mcuClockDrift * 1e6, 20);
            } else {
                EXPECT_EQ(shape.mcuClockDrift, 0.0) << "a drift was not found";
            }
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

namespace {

QJsonObject jsonOf(const report::Result& r, const report::SmLog& sm, const report::McuLog& mcu) {
    std::ostringstream out;
    report::writeJson(r, sm, mcu, out);
    return QJsonDocument::fromJson(QByteArray::fromStdString(out.str())).object();
}

QJsonObject checkNamed(const QJsonObject& cycle, const QString& name) {
    for (const QJsonValue& check : cycle["gate"].toArray())
        if (check["name"].toString() == name)
            return check.toObject();
    return {};
}

} // namespace

// A constant-voltage phase that ends at 50 mA steps less than the 75 mA the step check needs:
// the report is made, and says the step at full was not checked, never that it passed.
TEST(RecordChecks, AStepTooSmallToJudgeIsNotCheckedNotPassed) {
    RecordShape shape;
    shape.cvEnd_mA = 50;
    const Record record = reporttest::makeRecord(shape);
    const report::SmLog sm = reporttest::smLogOf(record, report::TimeBase::WallClock);
    const report::McuLog mcu = reporttest::mcuLogOf(record, report::TimeBase::WallClock);
    const report::Result r = report::analyze(sm, mcu);
    const std::string text = report::summaryText(r, sm, mcu);
    ASSERT_EQ(r.reported().size(), 1u) << text;
    EXPECT_NE(text.find(" step at full not checked;"), std::string::npos) << text;
    EXPECT_NE(text.find("Not checked: the SMU's current steps by -51 mA at full"), std::string::npos) << text;
    EXPECT_NE(text.find(" step at empty 0.0 % (limit 30.0 %);"), std::string::npos) << text;
    const QJsonObject cycle = jsonOf(r, sm, mcu)["discharges"].toArray().at(0).toObject();
    const QJsonObject full = checkNamed(cycle, "step at full");
    EXPECT_FALSE(full["checked"].toBool(true));
    EXPECT_FALSE(full["passed"].toBool(true));
    const QJsonObject empty = checkNamed(cycle, "step at empty");
    EXPECT_TRUE(empty["checked"].toBool());
    EXPECT_TRUE(empty["passed"].toBool());
}

// The clock found is stated: its offset at the McuData log's first row and its drift, in the
// text and in the JSON; the logs of one boot state no search.
TEST(RecordChecks, TheClockFoundIsInTheTextAndTheJson) {
    RecordShape shape;
    shape.mcuOtherPc = true;
    shape.mcuClockOffset_s = -61.3;
    shape.mcuClockDrift = 150e-6;
    shape.cycles = 4;
    const Record record = reporttest::makeRecord(shape);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto paths = reporttest::writeJournals(record, dir.path().toStdString());
    const report::SmLog sm = loginput::readSmLog(paths.first);
    const report::McuLog mcu = loginput::readMcuLog(paths.second);
    const report::Result r = report::analyze(sm, mcu);
    const std::string text = report::summaryText(r, sm, mcu);
    EXPECT_NE(text.find("the McuData log's clock is 61."), std::string::npos) << text;
    EXPECT_NE(text.find(" s behind the SmData log's at its first row and runs +1"), std::string::npos) << text;
    const QJsonObject alignment = jsonOf(r, sm, mcu)["alignment"].toObject();
    EXPECT_EQ(alignment["method"].toString(), "wall clock");
    EXPECT_TRUE(alignment["clockSearched"].toBool());
    // At the first row, 120 s before the test: the drift has moved the offset by 18 ms.
    EXPECT_NEAR(alignment["clockOffset_s"].toDouble(), -61.3 + 150e-6 * shape.mcuStart_s, 0.2);
    EXPECT_NEAR(alignment["clockDrift_ppm"].toDouble(), 150, 10);

    shape.mcuOtherPc = false;
    const Record oneBoot = reporttest::makeRecord(shape);
    const auto same = reporttest::writeJournals(oneBoot, dir.path().toStdString() + "/");
    const report::SmLog sm1 = loginput::readSmLog(same.first);
    const report::McuLog mcu1 = loginput::readMcuLog(same.second);
    const QJsonObject a1 = jsonOf(report::analyze(sm1, mcu1), sm1, mcu1)["alignment"].toObject();
    EXPECT_EQ(a1["method"].toString(), "boot clock");
    EXPECT_FALSE(a1["clockSearched"].toBool(true));
    EXPECT_TRUE(a1["clockDrift_ppm"].isNull());
}
