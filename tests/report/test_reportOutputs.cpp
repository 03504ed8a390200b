// The report's files beside the logs: names from the SmData log's stamp, free names instead of
// replacing, every file read back; a refusal's text and JSON.
#include "reportOutputs.h"

#include "filePlacement.h"
#include "syntheticBench.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sstream>

namespace {

std::string contents(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("(missing)");
}

TEST(ReportOutputs, StampOfAnSmDataLog) {
    const std::pair<const char*, const char*> cases[] = {
        {"/bench/2021-06-30-09-05-SmData.xlsx", "2021-06-30-09-05"},
        {"2021-06-30-09-05-SmData-2-part3.xlsx", "2021-06-30-09-05"},
        {"logs/2021-06-30-09-05-SmData.journal", "2021-06-30-09-05"},
        {"logs/cell7.xlsx", "cell7"},
        {"cell7", "cell7"},
    };
    for (const auto& [path, stamp] : cases)
        EXPECT_EQ(report::smDataStamp(path), stamp) << path;
    const report::OutputPaths p = report::accuracyOutputPaths("/bench", "2021-06-30-09-05");
    EXPECT_EQ(p.text, "/bench/2021-06-30-09-05-Accuracy.txt");
    EXPECT_EQ(p.json, "/bench/2021-06-30-09-05-Accuracy.json");
    EXPECT_EQ(p.csv, "/bench/2021-06-30-09-05-Accuracy.csv");
    EXPECT_EQ(p.png, "/bench/2021-06-30-09-05-Accuracy.png");
    EXPECT_TRUE(p.freeNames);
}

TEST(ReportOutputs, EveryFileBesideTheLogsOnAFreeName) {
    QTemporaryDir dir;
    const reporttest::Synthetic s = reporttest::makeSynthetic({}, {1.0, 1.0, 0, -1});
    const report::Result result = report::analyze(s.sm, s.mcu);
    const report::OutputPaths paths =
        report::accuracyOutputPaths(dir.path().toStdString(), "2021-06-30-09-05");
    // A file already under the CSV's name stays as it was; the new CSV takes "-2".
    {
        QFile taken(QString::fromStdString(paths.csv));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("kept");
    }
    const report::WrittenOutputs w = report::writeOutputs(result, s.sm, s.mcu, paths);
    EXPECT_EQ(w.text, paths.text);
    EXPECT_EQ(w.json, paths.json);
    EXPECT_EQ(w.csv, dir.filePath("2021-06-30-09-05-Accuracy-2.csv").toStdString());
    EXPECT_EQ(w.png, paths.png);
    EXPECT_EQ(w.all().size(), 4u);
    EXPECT_EQ(contents(paths.csv), "kept");

    EXPECT_EQ(contents(w.text), report::summaryText(result, s.sm, s.mcu));
    std::ostringstream json, csv;
    report::writeJson(result, s.sm, s.mcu, json);
    report::writeErrorCsv(result, csv);
    EXPECT_EQ(contents(w.json), json.str());
    EXPECT_EQ(contents(w.csv), csv.str());
    const QImage image(QString::fromStdString(w.png));
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 1400);
}

TEST(ReportOutputs, ExactNamesAreNeverReplaced) {
    QTemporaryDir dir;
    const reporttest::Synthetic s = reporttest::makeSynthetic({}, {});
    const report::Result result = report::analyze(s.sm, s.mcu);
    report::OutputPaths paths;
    paths.json = dir.filePath("given.json").toStdString();
    report::writeOutputs(result, s.sm, s.mcu, paths);
    EXPECT_THROW(report::writeOutputs(result, s.sm, s.mcu, paths), common::PlacementError);
}

TEST(ReportOutputs, ARefusalAsTextAndJson) {
    QTemporaryDir dir;
    const report::OutputPaths paths = report::accuracyOutputPaths(dir.path().toStdString(), "s");
    const report::WrittenOutputs w =
        report::writeRefusal("no discharge reaches empty", nullptr, paths);
    EXPECT_EQ(contents(w.text), "Report refused: no discharge reaches empty\n");
    const QJsonObject o =
        QJsonDocument::fromJson(QByteArray::fromStdString(contents(w.json))).object();
    EXPECT_FALSE(o.isEmpty()) << contents(w.json);
    EXPECT_TRUE(w.csv.empty());
    EXPECT_TRUE(w.png.empty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(paths.csv)));
}

} // namespace
