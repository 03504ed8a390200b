// Battery Data Format files of a bench record, made by varnholt-convert --bdf from the
// program's own journals and workbooks and read back with Python's csv module against those
// logs; and the refusals of the writer itself.
#include "bdfWriter.h"

#include "filePlacement.h"
#include "journalWriter.h"
#include "recordPairs.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

constexpr const char* testBoot = "3c1d2e4f-0000-4a4a-8b8b-123456789abc";

common::RowTime rowTimeOf(const reporttest::Record& r, double t) {
    return {std::llround(r.wall_s(t) * 1000), std::llround(r.boot_s(t) * 1000)};
}

// The record's journals with a P line wherever the current changes direction, as the test
// steps (charge, rest, discharge) begin.
std::pair<std::string, std::string> journalsWithSteps(const reporttest::Record& r,
                                                      const std::string& folder) {
    journal::JournalWriter sm, mcu;
    sm.start(folder, journal::Kind::SmData, "b-SmData", testBoot);
    mcu.start(folder, journal::Kind::McuData, "b-McuData", testBoot);
    int step = 0;
    int direction = 2;
    for (const reporttest::SmTruth& s : r.sm) {
        const int now = s.icell_mA > 5 ? 1 : s.icell_mA < -5 ? -1 : 0;
        if (now != direction) {
            direction = now;
            sm.stepStart(rowTimeOf(r, s.t_s - 0.0005), 1, ++step,
                         now > 0   ? "charge"
                         : now < 0 ? "discharge"
                                   : "rest");
        }
        sm.smRow(rowTimeOf(r, s.t_s), 1, step, s.stamp_s, s.vcell_mV, s.icell_mA);
    }
    for (const reporttest::McuTruth& m : r.mcu)
        mcu.mcuRow(rowTimeOf(r, m.t_s), m.words);
    sm.flush();
    mcu.flush();
    std::pair<std::string, std::string> paths{sm.path(), mcu.path()};
    sm.stop();
    mcu.stop();
    return paths;
}

struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

Outcome run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    Outcome r;
    if (!p.waitForFinished(240000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

TEST(BdfFile, FromJournalsWithStepsAndTheMcuAligned) {
    QTemporaryDir dir;
    reporttest::RecordShape shape;
    shape.cycles = 2;
    shape.mcuLost = {9000, 9600}; // frames lost: those rows carry no MCU values
    const reporttest::Record record = reporttest::makeRecord(shape);
    const auto [sm, mcu] = journalsWithSteps(record, dir.path().toStdString());
    const QString out = dir.filePath("run.bdf.csv");
    const Outcome made = run(VARNHOLT_CONVERT_EXE, {"--bdf", out, QString::fromStdString(sm),
                                                    QString::fromStdString(mcu)});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    EXPECT_NE(made.out.find("run.bdf.csv (" + std::to_string(record.sm.size()) + " rows"),
              std::string::npos)
        << made.out;
    const Outcome checked =
        run("/usr/bin/python3", {VARNHOLT_BDF_CHECK, out, "journal", QString::fromStdString(sm),
                                 QString::fromStdString(mcu), QString::number(shape.cycles)});
    EXPECT_EQ(checked.exitCode, 0) << checked.err << checked.out;

    // Never replaced: a second run refuses and leaves the file as it was.
    const Outcome again = run(VARNHOLT_CONVERT_EXE, {"--bdf", out, QString::fromStdString(sm)});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("not replaced"), std::string::npos) << again.err;
}

TEST(BdfFile, FromAWorkbookWithItsTimeRecordAndNoSteps) {
    QTemporaryDir dir;
    const reporttest::Record record = reporttest::makeRecord({});
    const auto [sm, mcu] = reporttest::writeWorkbooks(record, dir.path().toStdString());
    const QString out = dir.filePath("wb.bdf.csv");
    const Outcome made = run(VARNHOLT_CONVERT_EXE, {"--bdf", out, QString::fromStdString(sm)});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    const Outcome checked =
        run("/usr/bin/python3", {VARNHOLT_BDF_CHECK, out, "workbook", QString::fromStdString(sm)});
    EXPECT_EQ(checked.exitCode, 0) << checked.err << checked.out;
}

TEST(BdfFile, UsageAndInputsThatCannotBeWritten) {
    QTemporaryDir dir;
    const QString out = dir.filePath("x.bdf.csv");
    const QString missing = dir.filePath("none-SmData.xlsx");
    struct Case {
        QStringList args;
        int exitCode;
        const char* errPart;
    };
    const Case cases[] = {
        {{"--bdf", out}, 2, "SmData log"},
        {{"--bdf", out, "a", "b", "c"}, 2, "SmData log"},
        {{"--bdf", "", missing}, 2, "needs a file name"},
        {{"--bdf", out, missing}, 1, "cannot open"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(VARNHOLT_CONVERT_EXE, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_NE(r.err.find(c.errPart), std::string::npos)
            << c.args.join(' ').toStdString() << ": " << r.err;
    }
    EXPECT_FALSE(QFile::exists(out));
}

TEST(BdfWriter, CycleCountsAChargeAfterADischarge) {
    // rest, charge, rest at -1 mA, discharge, rest, charge, discharge, charge
    const double currents[] = {0, 500, 480, -1, -500, -1, 0, 500, -500, 6, -1};
    const std::int64_t want[] = {1, 1, 1, 1, 1, 1, 1, 2, 2, 3, 3};
    std::vector<report::SmSample> samples;
    for (const double i : currents)
        samples.push_back({double(samples.size()), 3700, i});
    const std::vector<std::int64_t> got = bdf::cycleCounts(samples, 5.0);
    EXPECT_EQ(got, std::vector<std::int64_t>(std::begin(want), std::end(want)));
}

TEST(BdfWriter, StepCountsFromAJournal) {
    // Rows as (case, step, boot ms); P lines as (boot ms); the step count each row gets.
    struct Case {
        const char* what;
        std::vector<std::array<int, 3>> rows;
        std::vector<int> stepsAt_ms;
        std::vector<std::int64_t> want;
    };
    const Case cases[] = {
        {"P lines, one without rows",
         {{1, 1, 100}, {1, 1, 200}, {1, 3, 500}},
         {50, 300, 400},
         {1, 1, 3}},
        {"a P line at a row's own time", {{1, 1, 100}, {1, 2, 200}}, {100, 200}, {1, 2}},
        {"rows before the first P line", {{1, 1, 10}, {1, 1, 100}}, {50}, {1, 1}},
        {"no P lines: changes of case or step",
         {{1, 1, 1}, {1, 2, 2}, {2, 2, 3}, {2, 2, 4}, {1, 1, 5}},
         {},
         {1, 2, 3, 3, 4}},
    };
    for (const Case& c : cases) {
        journal::JournalParser::Contents j;
        j.kind = journal::Kind::SmData;
        for (const auto& r : c.rows)
            j.smRows.push_back({1800000000000 + r[2], r[0], r[1], 0, 3700, 0, r[2]});
        for (const int at : c.stepsAt_ms)
            j.steps.push_back({1800000000000 + at, 1, 1, "step", at});
        EXPECT_EQ(bdf::stepsFromJournal(j).sampleStep, c.want) << c.what;
    }
}

TEST(BdfWriter, RefusesWhatItCannotWrite) {
    QTemporaryDir dir;
    report::SmLog empty;
    EXPECT_THROW(bdf::write(empty, nullptr, {}, dir.filePath("a.bdf.csv").toStdString()),
                 std::invalid_argument);
    report::SmLog two;
    two.samples = {{0, 3700, 0}, {1, 3700, 0}};
    EXPECT_THROW(bdf::write(two, nullptr, bdf::Steps{{1}}, dir.filePath("b.bdf.csv").toStdString()),
                 std::invalid_argument);
    // An McuData log whose wall clock goes back a minute cannot be put on the SMU's axis.
    two.timeBase = report::TimeBase::WallClock;
    report::McuLog back;
    back.timeBase = report::TimeBase::WallClock;
    for (const double t : {0.0, 1.0, 2.0, -58.0})
        back.samples.push_back({t, 3700, 0, {50, 50, 50}, {3000, 3000, 3000}, -1});
    EXPECT_THROW(bdf::write(two, &back, {}, dir.filePath("c.bdf.csv").toStdString()),
                 report::RefusedError);
    for (const char* name : {"a.bdf.csv", "b.bdf.csv", "c.bdf.csv"})
        EXPECT_FALSE(QFile::exists(dir.filePath(name))) << name;
}

} // namespace
