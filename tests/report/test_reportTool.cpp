// varnholt-report on real files: workbooks and journals written by the program's own log and
// journal writers (a McuData log in parts), and bad input of every kind.
#include "journalWriter.h"
#include "logInput.h"
#include "mcuDataLog.h"
#include "smDataLog.h"
#include "syntheticBench.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>

using namespace sourcemeter;

namespace {

struct ToolRun {
    int exitCode = -1;
    bool crashed = true;
    QString out, err;
};

ToolRun runReport(const QStringList& args) {
    QProcess p;
    p.start(VARNHOLT_REPORT, args);
    ToolRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

std::array<std::int16_t, 32> wordsOf(const report::McuSample& s) {
    std::array<std::int16_t, 32> w{};
    w[0] = std::int16_t(long(s.time_s) & 0x7FFF);
    w[1] = std::int16_t(s.vcell_mV);
    w[2] = std::int16_t(s.icell_mA);
    for (int f = 0; f < 3; ++f)
        w[std::size_t(6 + f)] = std::int16_t(std::lround(s.soc_pct[std::size_t(f)] * 10));
    w[10] = std::int16_t(s.fullCapacity_mAh[0]);
    w[11] = std::int16_t(s.fullCapacity_mAh[1]);
    return w;
}

QJsonDocument readJson(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc;
}

struct ReportTool : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

    // An SmData and a McuData workbook of the synthetic bench, through the program's own
    // writers: the McuData log in parts of 5000 rows, the SmData log in a workbook and a part
    // whose time stamps carry on.
    void writeWorkbooks(const reporttest::Synthetic& bench) {
        std::vector<SmDataLog::Row> rows, part2;
        for (const auto& s : bench.sm.samples)
            (rows.size() < 12000 ? rows : part2).push_back({std::int64_t(s.time_s), s.vcell_mV, s.icell_mA});
        writeSmDataWorkbook(path("t-SmData.xlsx").toStdString(), rows);
        writeSmDataWorkbook(path("t-SmData-part2.xlsx").toStdString(), part2);
        mcu::McuDataLog log("t");
        log.setRowsPerFile(5000);
        // Each frame stamped at its synthetic time (frame n at n - 120 s), as the program stamps
        // a frame when it arrives: the workbooks' time record then tells the truth.
        for (std::size_t n = 0; n < bench.mcu.samples.size(); ++n) {
            const std::int64_t ms = std::llround((double(n) - 120.0) * 1000.0);
            log.append(wordsOf(bench.mcu.samples[n]), common::RowTime{1'800'000'000'000 + ms, ms});
        }
        ASSERT_GE(log.save(dir.path().toStdString()).size(), 3u);
    }

    // The journals through the program's own journal writer, on the synthetic wall clock.
    void writeJournals(const reporttest::Synthetic& bench, double mcuShift_s = 0) {
        journal::JournalWriter sm, mcu;
        sm.start(dir.path().toStdString(), journal::Kind::SmData, "t-SmData");
        mcu.start(dir.path().toStdString(), journal::Kind::McuData, "t-McuData");
        const auto at = [](double time_s) {
            const std::int64_t ms = std::llround(time_s * 1000);
            return common::RowTime{ms, ms};
        };
        for (std::size_t k = 0; k < bench.sm.samples.size(); ++k) {
            const auto& s = bench.sm.samples[k];
            sm.smRow(at(s.time_s), 1, 1, std::int64_t(k), s.vcell_mV, s.icell_mA);
        }
        for (const auto& s : bench.mcu.samples)
            mcu.mcuRow(at(s.time_s + mcuShift_s), wordsOf(s));
        for (journal::JournalWriter* w : {&sm, &mcu}) {
            w->flush();
            w->stop(); // left in place, as after a crash
        }
        ASSERT_TRUE(QFileInfo::exists(path("t-SmData.journal")));
        ASSERT_TRUE(QFileInfo::exists(path("t-McuData.journal")));
    }
};

} // namespace

TEST_F(ReportTool, WorkbooksWithPartsGiveTheReportCsvAndPlot) {
    const auto bench = reporttest::makeSynthetic({}, {2.0, 1.0});
    writeWorkbooks(bench);
    const ToolRun r = runReport({path("t-SmData.xlsx"), path("t-McuData.xlsx"), "--csv", path("err.csv"), "--png",
                             path("plot.png"), "--json", path("figures.json")});
    ASSERT_FALSE(r.crashed);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("by the steps of the current")) << r.out.toStdString();
    // The McuData workbooks carry their time record, the SmData ones (written bare) none.
    EXPECT_TRUE(r.out.contains("McuData rows at their time record times")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("no clock: ")) << r.out.toStdString();
    const std::size_t parts = (bench.mcu.samples.size() - 1) / 5000;
    EXPECT_TRUE(r.out.contains(QString("and %1 parts").arg(parts))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QString("t-SmData.xlsx and 1 part (%1 samples").arg(bench.sm.samples.size())))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QString::number(bench.mcu.samples.size()) + " frames")) << r.out.toStdString();
    // The NomSOC line: max |error| 2.00, at full and at empty +2.00.
    const QStringList lines = r.out.split('\n');
    const auto nom = std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("  NomSOC(%)"); });
    ASSERT_NE(nom, lines.end()) << r.out.toStdString();
    const QStringList fields = nom->simplified().split(' ');
    ASSERT_GE(fields.size(), 8);
    EXPECT_NEAR(fields[1].toDouble(), 2.0, 0.06) << nom->toStdString();
    EXPECT_NEAR(fields[5].toDouble(), 2.0, 0.06) << nom->toStdString();
    EXPECT_NEAR(fields[6].toDouble(), 2.0, 0.06) << nom->toStdString();

    QFile csv(path("err.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> csvLines = csv.readAll().split('\n');
    EXPECT_TRUE(csvLines[0].startsWith("time_s,reference_soc_pct,NomSOC_pct"));
    EXPECT_GT(csvLines.size(), 10000);
    const QImage plot(path("plot.png"));
    EXPECT_EQ(plot.size(), QSize(1400, 900));
    // The JSON carries the same figures as the text, read by an independent parser.
    const QJsonDocument json = readJson(path("figures.json"));
    ASSERT_TRUE(json.isObject());
    EXPECT_TRUE(json["reported"].toBool());
    EXPECT_EQ(json["alignment"]["method"].toString(), "current steps");
    const QJsonObject cycle = json["discharges"][0].toObject();
    EXPECT_TRUE(cycle["reported"].toBool());
    QStringList checks;
    for (const QJsonValue& check : cycle["gate"].toArray()) {
        checks << check["name"].toString();
        EXPECT_TRUE(check["checked"].toBool()) << check["text"].toString().toStdString();
    }
    EXPECT_EQ(checks.join(", "), "McuData coverage, McuData gaps, SmData gaps, step at full, step at empty, "
                                 "current at its changes, current agreement");
    const QJsonObject jsonNom = cycle["figures"][0].toObject();
    EXPECT_EQ(jsonNom["figure"].toString(), "NomSOC(%)");
    EXPECT_NEAR(jsonNom["maxAbsError_pp"].toDouble(), fields[1].toDouble(), 0.005);
    EXPECT_NEAR(jsonNom["errorAtEmpty_pp"].toDouble(), 2.0, 0.06);
    EXPECT_NEAR(cycle["measuredCapacity_mAh"].toDouble(), bench.capacity_mAh, bench.capacity_mAh * 0.01);
    EXPECT_FALSE(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).join(' ').contains(".varnholt-report"))
        << "no temporary left";

    // Outputs are never replaced.
    const QByteArray before = [&] { QFile f(path("err.csv")); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    const ToolRun again = runReport({path("t-SmData.xlsx"), path("t-McuData.xlsx"), "--csv", path("err.csv")});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains("exists; not replaced")) << again.err.toStdString();
    QFile after(path("err.csv"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

TEST_F(ReportTool, JournalsAlignByWallClock) {
    reporttest::BenchShape shape;
    shape.wallClock = true;
    shape.mcuPeriod_s = 0.5;
    writeJournals(reporttest::makeSynthetic(shape, {-1.0, 1.0}));
    const ToolRun r = runReport({path("t-SmData.journal"), path("t-McuData.journal")});
    ASSERT_FALSE(r.crashed);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("by the boot clock of both logs")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("-1.00")) << r.out.toStdString();
}

TEST_F(ReportTool, RefusalsAndBadInputGiveAClearTextAndTheirStatus) {
    reporttest::BenchShape shape;
    shape.wallClock = true;
    writeJournals(reporttest::makeSynthetic(shape, {}), 86400.0); // the MCU's log a day later
    const auto bench = reporttest::makeSynthetic({}, {});
    writeWorkbooks(bench);
    reporttest::BenchShape noDischarge;
    noDischarge.discharge = false;
    const auto charged = reporttest::makeSynthetic(noDischarge, {});
    {
        std::vector<SmDataLog::Row> rows;
        for (const auto& s : charged.sm.samples)
            rows.push_back({std::int64_t(s.time_s), s.vcell_mV, s.icell_mA});
        writeSmDataWorkbook(path("charged-SmData.xlsx").toStdString(), rows);
    }
    { std::ofstream(path("notes.txt").toStdString()) << "cell 7, second run\n"; }
    { std::ofstream(path("broken.xlsx").toStdString()) << "PK\x03\x04 not really a zip"; }
    QDir(dir.path()).mkdir("folder.xlsx");
    const QString sm = path("t-SmData.xlsx"), mcu = path("t-McuData.xlsx");

    struct Case {
        QStringList args;
        int status;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{}, 2, "give two logs"},
        {{sm}, 2, "give two logs"},
        {{sm, mcu, mcu}, 2, "give two logs"},
        {{sm, mcu, "--frobnicate"}, 2, "frobnicate"},
        {{sm, mcu, "--mcu-period", "fast"}, 2, "--mcu-period takes a number"},
        {{sm, mcu, "--mcu-period", "7200"}, 2, "--mcu-period must be from 0 to 3600"},
        {{sm, mcu, "--csv", path("a"), "--png", path("a")}, 2, "same file"},
        {{sm, mcu, "--full-current", "0"}, 2, "--full-current must be above 0"},
        {{sm, mcu, "--empty-ocv", "5000"}, 2, "--empty-ocv must be from 2000 to 4500"},
        // The charge tapers to about 100 mA; its rest after empty reads about 3100 mV.
        {{sm, mcu, "--full-current", "50"}, 1, "not full; its current must taper to 50 mA or less"},
        {{sm, mcu, "--empty-ocv", "3000"}, 1, "not empty; an empty cell rests at 3000 mV or less"},
        {{path("missing-SmData.xlsx"), mcu}, 1, "cannot open"},
        {{sm, path("missing-McuData.xlsx")}, 1, "cannot open"},
        {{mcu, sm}, 1, "a McuData log, not an SmData log"},
        {{sm, sm}, 1, "an SmData log, not a McuData log"},
        {{path("notes.txt"), mcu}, 1, "neither a workbook"},
        {{sm, path("broken.xlsx")}, 1, "unreadable workbook"},
        {{path("folder.xlsx"), mcu}, 1, "folder"},
        {{path("t-McuData.journal"), mcu}, 1, "McuData journal, not an SmData log"},
        {{path("t-SmData.journal"), path("t-McuData.journal"), "--json", path("refusal.json")}, 1, "do not overlap"},
        {{path("charged-SmData.xlsx"), mcu}, 1, "no full-to-empty discharge"},
        {{sm, mcu, "--csv", path("notes.txt")}, 1, "exists; not replaced"},
        {{sm, mcu, "--csv", path("no-such-folder/e.csv")}, 1, "cannot create"},
    };
    for (const Case& c : cases) {
        const ToolRun r = runReport(c.args);
        SCOPED_TRACE(c.args.join(' ').toStdString());
        ASSERT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, c.status);
        EXPECT_TRUE(r.err.contains(c.text)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty() || c.status == 1) << r.out.toStdString();
    }

    // A refusal is written as JSON too: not reported, with the reason.
    const QJsonDocument refusal = readJson(path("refusal.json"));
    EXPECT_FALSE(refusal["reported"].toBool(true));
    EXPECT_TRUE(refusal["refusal"].toString().contains("do not overlap")) << refusal.toJson().toStdString();
    EXPECT_EQ(refusal["alignment"]["method"].toString(), "boot clock");

    const ToolRun help = runReport({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("SMDATA")) << help.out.toStdString();
    const ToolRun version = runReport({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("varnholt-report ")) << version.out.toStdString();
}

// A busy PC reads frames that waited in the port's buffer all at once: rows a millisecond apart
// after rows at the full line rate. The time map then holds anchors whose boot time lies a little
// below an earlier one's (within its tolerance); the McuData workbook must keep its clock, each
// row within the map's tolerance of its own time, and the times never going back.
TEST(TimeRecordInput, FramesReadInABurstKeepTheirClock) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    mcu::McuDataLog log("burst");
    std::vector<std::int64_t> taken_ms;
    std::int64_t t = 7'000'000;
    const auto take = [&](std::int64_t step_ms) {
        std::array<std::int16_t, 32> words{};
        words[0] = std::int16_t(taken_ms.size());
        log.append(words, common::RowTime{1'800'000'000'000 + t, t});
        taken_ms.push_back(t);
        t += step_ms;
    };
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 80; ++i)
            take(10);
        t += 160;
        for (int i = 0; i < 16; ++i)
            take(1);
    }
    for (int i = 0; i < 50; ++i)
        take(10);
    const std::vector<std::string> files = log.save(dir.path().toStdString());
    ASSERT_EQ(files.size(), 1u);
    const report::McuLog read = loginput::readMcuLog(files.front());
    ASSERT_EQ(read.clockSource, "time record");
    ASSERT_EQ(read.timeBase, report::TimeBase::BootClock);
    ASSERT_EQ(read.samples.size(), taken_ms.size());
    for (std::size_t k = 0; k < taken_ms.size(); ++k) {
        EXPECT_NEAR(read.samples[k].time_s * 1000.0, double(taken_ms[k]), 100.0) << "row " << k + 1;
        if (k > 0) {
            EXPECT_GE(read.samples[k].time_s, read.samples[k - 1].time_s) << "row " << k + 1;
        }
    }
}
