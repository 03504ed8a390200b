// The run file's pairs, text, totals and workbook cells.
#include "runFileConversion.h"
#include "textLines.h"

#include <gtest/gtest.h>

using conversion::LogReadings;
using conversion::RunPair;
using convtest::lines;
using workbook::CellValue;

namespace {

// Data row i holds current -(i + 1) * 10 mA and voltage 3000 + i mV, so a pair names its row.
LogReadings numberedRows(int n) {
    LogReadings log;
    for (int i = 0; i < n; ++i) {
        log.icell_mA.push_back(-(i + 1) * 10.0);
        log.vcell_mV.push_back(3000.0 + i);
    }
    return log;
}

} // namespace

struct CompressCase {
    int rows;
    int compress;
    std::vector<int> written;
};

class RunFileCompress : public testing::TestWithParam<CompressCase> {};

TEST_P(RunFileCompress, CountIsThePairsTheFileHolds) {
    const CompressCase c = GetParam();
    const LogReadings log = numberedRows(c.rows);
    const auto runFile = conversion::buildRunFile(log, c.compress);
    ASSERT_EQ(runFile.pairs.size(), c.written.size());
    double sumDHG = 0;
    for (std::size_t k = 0; k < c.written.size(); ++k) {
        const int i = c.written[k];
        EXPECT_EQ(runFile.pairs[k].icell_mA, -(i + 1) * 10) << k;
        EXPECT_EQ(runFile.pairs[k].vcell_mV, 3000 + i) << k;
        sumDHG += -(i + 1) * 10.0 * c.compress;
    }
    EXPECT_DOUBLE_EQ(runFile.sumDHG, sumDHG);
    EXPECT_EQ(runFile.sumCHG, 0.0);

    const auto text = lines(conversion::runFileText(runFile.pairs));
    ASSERT_EQ(text.size(), c.written.size() + 4);
    EXPECT_EQ(text[0], "#include \"Gauge_UserConfig.h\"");
    EXPECT_EQ(text[1], "#define DATA_RUN_FILE (" + std::to_string(c.written.size()) + ")");
    EXPECT_EQ(text[2], "const int16_t i16BattRunFile[] = {");
    for (std::size_t k = 0; k < c.written.size(); ++k) {
        const int i = c.written[k];
        EXPECT_EQ(text[3 + k],
                  std::to_string(-(i + 1) * 10) + "," + std::to_string(3000 + i) + ",");
    }
    EXPECT_EQ(text.back(), "};");
}

INSTANTIATE_TEST_SUITE_P(Cases, RunFileCompress,
                         testing::Values(CompressCase{10, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
                                         CompressCase{10, 2, {1, 3, 5, 7, 9}},
                                         CompressCase{11, 3, {1, 4, 7, 10}}, CompressCase{1, 1, {}},
                                         CompressCase{0, 1, {}}, CompressCase{2, 3, {1}}));

TEST(RunFile, TextHasNoLineEndAfterTheClosingLine) {
    LogReadings log;
    log.icell_mA = {0, -1500.4, 12};
    log.vcell_mV = {4000, 3712.5, 999};
    EXPECT_EQ(conversion::runFileText(conversion::buildRunFile(log).pairs),
              "#include \"Gauge_UserConfig.h\"\n"
              "#define DATA_RUN_FILE (2)\n"
              "const int16_t i16BattRunFile[] = {\n"
              "-1500,3712,\n"
              "12,999,\n"
              "};");
}

TEST(RunFile, ReadingsRoundToWholeNumbersTiesToEven) {
    const std::vector<std::pair<double, std::int64_t>> cases = {
        {-0.5, 0},        {2.5, 2},       {3.5, 4},       {-1500.4, -1500}, {-1500.5, -1500},
        {-1501.5, -1502}, {3712.5, 3712}, {3713.5, 3714}, {0.49, 0},        {-0.51, -1}};
    LogReadings log;
    log.icell_mA.push_back(0);
    log.vcell_mV.push_back(0);
    for (const auto& c : cases) {
        log.icell_mA.push_back(c.first);
        log.vcell_mV.push_back(c.first);
    }
    const auto pairs = conversion::buildRunFile(log).pairs;
    ASSERT_EQ(pairs.size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        EXPECT_EQ(pairs[k].icell_mA, cases[k].second) << cases[k].first;
        EXPECT_EQ(pairs[k].vcell_mV, cases[k].second) << cases[k].first;
    }
    // No "-0" in the text.
    EXPECT_NE(conversion::runFileText(pairs).find("\n0,0,\n"), std::string::npos);
}

TEST(RunFile, TotalsMessage) {
    // 3101 written rows of about -3600 mA: -3100.4 mAh; row 0 counts for nothing.
    LogReadings log;
    log.icell_mA.push_back(-99999);
    log.vcell_mV.push_back(3700);
    for (int i = 0; i < 3100; ++i) {
        log.icell_mA.push_back(-3600);
        log.vcell_mV.push_back(3700);
    }
    log.icell_mA.push_back(-1440);
    log.vcell_mV.push_back(3700);
    const auto runFile = conversion::buildRunFile(log);
    EXPECT_EQ(conversion::totalsText(runFile), "SumDHG = -3100.4, SumCHG = 0.0");
}

TEST(RunFile, TotalsSplitBySignAndWeightByCompress) {
    LogReadings log;
    log.icell_mA = {5000, 1800, 0, -900, 3600, -1800}; // row 0 is never written
    log.vcell_mV = std::vector<double>(6, 3700);
    auto runFile = conversion::buildRunFile(log, 1);
    EXPECT_DOUBLE_EQ(runFile.sumCHG, 5400);
    EXPECT_DOUBLE_EQ(runFile.sumDHG, -2700);
    EXPECT_EQ(conversion::totalsText(runFile), "SumDHG = -0.8, SumCHG = 1.5");
    runFile = conversion::buildRunFile(log, 2); // rows 1, 3, 5
    EXPECT_DOUBLE_EQ(runFile.sumCHG, 3600);
    EXPECT_DOUBLE_EQ(runFile.sumDHG, -5400);
    EXPECT_EQ(conversion::totalsText(runFile), "SumDHG = -1.5, SumCHG = 1.0");
}

TEST(RunFile, TotalsTieToEven) {
    conversion::RunFile r;
    r.sumDHG = -0.25 * 3600; // -0.25 mAh
    r.sumCHG = 0.75 * 3600;
    EXPECT_EQ(conversion::totalsText(r), "SumDHG = -0.2, SumCHG = 0.8");
}

TEST(RunFile, SheetHoldsThePairsAsWholeNumbers) {
    const std::vector<RunPair> pairs = {{-1500, 3712}, {0, 999}, {25, 10050}, {-3, 0}};
    const auto sheet = conversion::runFileSheet(pairs);
    EXPECT_EQ(sheet.lastRow(), 5);
    EXPECT_EQ(sheet.cell(1, 1), CellValue::text("Icell_mA"));
    EXPECT_EQ(sheet.cell(1, 2), CellValue::text("Vcell_mV"));
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        EXPECT_EQ(sheet.cell(int(k) + 2, 1), CellValue::integer(pairs[k].icell_mA));
        EXPECT_EQ(sheet.cell(int(k) + 2, 2), CellValue::integer(pairs[k].vcell_mV));
    }
    EXPECT_EQ(conversion::runFileSheet({}).lastRow(), 1);
}

TEST(RunFile, CompressMustBePositive) {
    EXPECT_THROW(conversion::buildRunFile(numberedRows(3), 0), std::invalid_argument);
}
