// The four test cases: their first steps' exact commands on a recording link, and each case
// run end to end by the worker against the simulated cell in simulated time, its SmData
// workbook read back by openpyxl.
#include "openpyxl.h"
#include "smDataLog.h"
#include "testCases.h"
#include "testSteps.h"
#include "workerFixture.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace sourcemeter;

using namespace smtest;

namespace {

using Commands = std::vector<std::string>;

Commands voltageSetUp(const std::string& level, const std::string& limit) {
    return {"smua.reset()",
            "smua.sense = smua.SENSE_REMOTE",
            "smua.source.func = smua.OUTPUT_DCVOLTS",
            "smua.source.autorangev = smua.AUTORANGE_ON",
            "smua.source.levelv = " + level,
            "smua.source.limiti = " + limit,
            "smua.measure.autorangei = smua.AUTORANGE_ON",
            "display.smua.measure.func = display.MEASURE_DCAMPS",
            "smua.source.output = smua.OUTPUT_ON"};
}
Commands currentSetUp(const std::string& limit, const std::string& level) {
    return {"smua.reset()",
            "smua.sense = smua.SENSE_REMOTE",
            "smua.source.func = smua.OUTPUT_DCAMPS",
            "smua.source.autorangev = smua.AUTORANGE_ON",
            "smua.source.limitv = " + limit,
            "smua.source.leveli = " + level,
            "smua.measure.autorangei = smua.AUTORANGE_ON",
            "display.smua.measure.func = display.MEASURE_DCAMPS",
            "smua.source.output = smua.OUTPUT_ON"};
}
const Commands sample = {"display.smua.measure.func = display.MEASURE_DCAMPS",
                         "print(smua.measure.i())", "smua.measure.autorangev = smua.AUTORANGE_ON",
                         "display.smua.measure.func = display.MEASURE_DCVOLTS",
                         "print(smua.measure.v())"};
const Commands restSetUp = {"smua.source.output = smua.OUTPUT_OFF",
                            "smua.source.func = smua.OUTPUT_DCVOLTS",
                            "smua.source.autorangev = smua.AUTORANGE_ON", "smua.source.levelv = 4",
                            "smua.source.limiti = 1"};

Commands operator+(Commands a, const Commands& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Commands times(const Commands& c, int n) {
    Commands out;
    for (int k = 0; k < n; ++k)
        out = out + c;
    return out;
}

// Runs a test case on a recording link that reads 3.7 V and `current_A` until `samples`
// samples are logged, then stops it as End test would; returns every command sent.
Commands firstCommands(int testcase, double current_A, int samples) {
    SimClock clock;
    RecordingLink link(clock, replies([=](int) { return current_A; }, [](int) { return 3.7; }));
    SmDataLog log;
    SmCommands commands(link, log, nullptr);
    commands.vcell_mV = 3700; // as the rest before would leave it
    TestSteps steps(commands, clock, [&] { return int(log.rows().size()) < samples; });
    TestCases(steps).run(testcase);
    return link.texts();
}

} // namespace

TEST(TestCaseCommands, BatteryCharging) {
    EXPECT_EQ(firstCommands(0, 0.100, 3),
              voltageSetUp("4.2", "1.86") + sample + restSetUp + times(sample, 2));
}

TEST(TestCaseCommands, GetSocOcvTable) {
    EXPECT_EQ(firstCommands(1, 0.050, 1 + 3601 + 2),
              voltageSetUp("4.35", "1.86") + sample + restSetUp + times(sample, 3601) +
                  currentSetUp("4.45", "-0.31") + Commands{"smua.source.output = smua.OUTPUT_ON"} +
                  sample + Commands{"smua.source.output = smua.OUTPUT_ON"} + sample);
}

TEST(TestCaseCommands, CurrentPerformanceTest) {
    EXPECT_EQ(firstCommands(2, 0.100, 1 + 601 + 5),
              voltageSetUp("4.0", "1.86") + sample + restSetUp + times(sample, 601) +
                  currentSetUp("4.35", "-2.0") + times(sample, 4) +
                  Commands{"smua.source.leveli = -1.99"} + sample);
}

TEST(TestCaseCommands, Custom) {
    EXPECT_EQ(firstCommands(3, 0.050, 1 + 1201 + 1),
              voltageSetUp("4.2", "1.86") + sample + restSetUp + times(sample, 1201) +
                  currentSetUp("4.25", "-0.93") + Commands{"smua.source.output = smua.OUTPUT_ON"} +
                  sample);
}

namespace {

struct Row {
    qint64 t;
    double v;
    double i;
};

// Reads an SmData workbook with openpyxl, checking the layout every reader relies on. (A
// compact dump: the JSON of the shared helper is too slow for half a million rows.)
std::vector<Row> readSmData(const QString& path) {
    QByteArray out, err;
    std::vector<Row> rows;
    if (testsupport::runPython({VARNHOLT_SMDATA_DUMP, path}, &out, &err) != 0) {
        ADD_FAILURE() << "openpyxl could not read " << path.toStdString() << ": "
                      << err.toStdString();
        return rows;
    }
    const QList<QByteArray> lines = out.split('\n');
    EXPECT_GE(lines.size(), 2);
    if (lines.size() < 2)
        return rows;
    EXPECT_EQ(lines[0], "Sheet");
    EXPECT_EQ(lines[1], "s:Time\\sstamp s:VCELL(mV) s:ICELL(mA)");
    for (int r = 2; r < lines.size(); ++r) {
        if (lines[r].isEmpty())
            continue;
        const QList<QByteArray> cells = lines[r].split(' ');
        const bool number = cells.size() == 3 && cells[0].startsWith("i:") &&
                            (cells[1].startsWith("f:") || cells[1].startsWith("i:")) &&
                            (cells[2].startsWith("f:") || cells[2].startsWith("i:"));
        if (!number) {
            ADD_FAILURE() << "row " << r << " is " << lines[r].toStdString();
            break;
        }
        rows.push_back(
            {cells[0].mid(2).toLongLong(), cells[1].mid(2).toDouble(), cells[2].mid(2).toDouble()});
    }
    return rows;
}

// Contiguous runs of rows whose current satisfies `on`: [first, last] index pairs.
std::vector<std::pair<std::size_t, std::size_t>> runs(const std::vector<Row>& rows,
                                                      std::size_t from, std::size_t to,
                                                      const std::function<bool(const Row&)>& on) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (std::size_t k = from; k < to; ++k) {
        if (!on(rows[k]))
            continue;
        if (!out.empty() && out.back().second + 1 == k)
            out.back().second = k;
        else
            out.push_back({k, k});
    }
    return out;
}

struct TestCaseRun : WorkerFixture {
    std::vector<Row> rows;

    void runToTheEnd(int testcase) {
        startWorker(50.0);
        connectInstrument();
        worker->startTest(testcase);
        ASSERT_TRUE(waitForFinished());
        EXPECT_EQ(spy->trace().mid(1),
                  (QStringList{"log:Test start!", "done", "log:Testcase is finished.", "clear"}));
        EXPECT_TRUE(bench->unknownCommands().empty());
        const QStringList files = smDataFiles();
        ASSERT_EQ(files.size(), 1);
        rows = readSmData(filePath(files[0]));
        ASSERT_EQ(int(rows.size()), spy->samples);
        for (std::size_t k = 0; k < rows.size(); ++k)
            ASSERT_EQ(rows[k].t, qint64(k));
    }
    // The index of the first row at or after `from` for which `rule` holds.
    std::size_t firstAt(std::size_t from, const std::function<bool(const Row&)>& rule) const {
        while (from < rows.size() && !rule(rows[from]))
            ++from;
        return from;
    }
};

const auto offMode = [](const Row& r) { return r.i == -1.0; };

} // namespace

TEST_F(TestCaseRun, BatteryChargingEndToEnd) {
    runToTheEnd(0);
    const std::size_t lastCharge = firstAt(0, [](const Row& r) { return r.i < 155; });
    ASSERT_LT(lastCharge, rows.size());
    EXPECT_DOUBLE_EQ(rows[0].i, 1860.0); // the current limit holds at first
    for (std::size_t k = 0; k <= lastCharge; ++k)
        ASSERT_LE(rows[k].v, 4200.0) << k;
    EXPECT_GT(rows[lastCharge].v, 4150.0);
    // Then the two-hour rest with the output off: about 1 mA drawn, the voltage relaxing.
    EXPECT_EQ(rows.size() - lastCharge - 1, 7201u);
    for (std::size_t k = lastCharge + 1; k < rows.size(); ++k)
        ASSERT_EQ(rows[k].i, -1.0) << k;
    EXPECT_LT(rows.back().v, rows[lastCharge].v);
}

TEST_F(TestCaseRun, GetSocOcvTableEndToEnd) {
    runToTheEnd(1);
    const std::size_t lastCharge = firstAt(0, [](const Row& r) { return r.i < 62; });
    const std::size_t restEnd = lastCharge + 3601;
    for (std::size_t k = lastCharge + 1; k <= restEnd; ++k)
        ASSERT_EQ(rows[k].i, -1.0);
    // The discharge train ends on the first sample at or below 2450 mV, the charge train that
    // follows at once on the first at or above 4400 mV; then a two-hour rest.
    const std::size_t dischargeEnd = firstAt(restEnd + 1, [](const Row& r) { return r.v <= 2450; });
    const std::size_t chargeEnd =
        firstAt(dischargeEnd + 1, [](const Row& r) { return r.v >= 4400; });
    ASSERT_LT(chargeEnd, rows.size());
    EXPECT_EQ(rows.size() - chargeEnd - 1, 7201u);
    const auto discharges =
        runs(rows, restEnd + 1, dischargeEnd + 1, [](const Row& r) { return !offMode(r); });
    const auto charges =
        runs(rows, dischargeEnd + 1, chargeEnd + 1, [](const Row& r) { return !offMode(r); });
    ASSERT_GT(discharges.size(), 25u); // a thirtieth of the capacity per pulse
    ASSERT_GT(charges.size(), 25u);
    for (std::size_t p = 0; p + 1 < discharges.size(); ++p) {
        EXPECT_EQ(discharges[p].second - discharges[p].first + 1, 1200u) << p;     // 1200 s on
        EXPECT_EQ(discharges[p + 1].first - discharges[p].second - 1, 7200u) << p; // 7200 s off
    }
    for (std::size_t k = restEnd + 1; k <= dischargeEnd; ++k)
        ASSERT_TRUE(offMode(rows[k]) || rows[k].i == -310.0) << k;
    for (std::size_t k = dischargeEnd + 1; k <= chargeEnd; ++k)
        ASSERT_TRUE(offMode(rows[k]) || rows[k].i == 310.0) << k;
}

TEST_F(TestCaseRun, CurrentPerformanceTestEndToEnd) {
    runToTheEnd(2);
    const std::vector<std::string> w = written();
    EXPECT_EQ(std::count(w.begin(), w.end(), "smua.reset()"), 8); // 2 charges, 4 staircases, 2 runs
    EXPECT_EQ(std::count(w.begin(), w.end(), "smua.source.levelv = 4"), 8); // 8 rests
    // The two constant-current runs discharge at 930 mA until a sample falls below 2500 mV.
    const auto cc = runs(rows, 0, rows.size(), [](const Row& r) { return r.i == -930.0; });
    std::vector<std::pair<std::size_t, std::size_t>> longRuns;
    for (const auto& r : cc)
        if (r.second - r.first > 100)
            longRuns.push_back(r);
    ASSERT_EQ(longRuns.size(), 2u);
    for (const auto& [first, last] : longRuns) {
        EXPECT_LT(rows[last].v, 2500.0);
        EXPECT_GE(rows[last - 1].v, 2500.0);
        EXPECT_EQ(rows[last + 1].i, -1.0); // the rest follows
    }
    // The first staircase follows the first rest: -2000 mA rising by 10 mA every 4 s, 801 samples.
    const std::size_t lastCharge = firstAt(0, [](const Row& r) { return r.i < 310; });
    const std::size_t stairs = lastCharge + 1 + 601;
    for (std::size_t k = 0; k < 800; ++k)
        ASSERT_DOUBLE_EQ(rows[stairs + k].i, -2000.0 + 10.0 * double(k / 4)) << k;
    EXPECT_DOUBLE_EQ(rows[stairs + 800].i, 0.0);
    EXPECT_EQ(rows[stairs + 801].i, -1.0);
    EXPECT_EQ(rows.size() - (firstAt(rows.size() - 602, offMode)), 601u); // ends with a 600 s rest
}

TEST_F(TestCaseRun, CustomEndToEnd) {
    runToTheEnd(3);
    const std::size_t lastCharge = firstAt(0, [](const Row& r) { return r.i < 62; });
    const auto pulses =
        runs(rows, lastCharge + 1, rows.size(), [](const Row& r) { return !offMode(r); });
    int large = 0, small = 0;
    for (const auto& [first, last] : pulses) {
        // A pulse's current is chosen by the open-circuit voltage just before it.
        const double ocv = rows[first - 1].v;
        const double magnitude = std::fabs(rows[first].i);
        ASSERT_EQ(magnitude, ocv > 3600 ? 930.0 : 620.0) << first;
        (magnitude == 930.0 ? large : small) += 1;
        ASSERT_LE(last - first + 1, 3600u);
    }
    EXPECT_GT(large, 0);
    EXPECT_GT(small, 0);
    // Eight trains: each ends on the first sample at or beyond its window.
    int ends = 0;
    for (const auto& [first, last] : pulses)
        ends += rows[last].v <= 2800 || rows[last].v >= 4200;
    EXPECT_EQ(ends, 8);
    EXPECT_EQ(rows.size() - firstAt(rows.size() - 3602, offMode), 3601u);
}
