// The circuit parameter workbook cells, the tables built from them and the table text.
#include "paramOutputs.h"
#include "textLines.h"

#include <gtest/gtest.h>

using conversion::CellGrid;
using conversion::CircuitTables;
using conversion::Number;
using conversion::ResultRow;
using convtest::lines;
using workbook::CellValue;

namespace {

ResultRow firstRow(double ocv, std::int64_t socStart) {
    return {Number::whole(0), Number::real(ocv), Number::whole(socStart), Number::whole(0)};
}

ResultRow row(double res, double ocv, double soc, double quse) {
    return {Number::real(res), Number::real(ocv), Number::real(soc), Number::real(quse)};
}

const std::vector<ResultRow> workedExample = {
    firstRow(4.1652, 1),
    row(0.06234, 4.0816, 0.9, -1116.0),
    row(0.05871, 4.0121, 0.8, -2232.0),
};

std::string tableTextOf(const std::vector<ResultRow>& rows, double Qmax) {
    return conversion::tableText(conversion::buildTables(conversion::paramSheet(rows, Qmax)));
}

} // namespace

TEST(ParamOutputs, WorkedExampleCells) {
    const CellGrid sheet = conversion::paramSheet(workedExample, -11160.0);
    EXPECT_EQ(sheet.lastRow(), 4);
    const std::vector<std::string> headings = {"sumResistor(\xCE\xA9)",
                                               "sumCapcitorFactor",
                                               "ocv(mV)",
                                               "soc(%)",
                                               "Quse(mAh)",
                                               "Qmax(mAh)"};
    for (int c = 1; c <= 6; ++c)
        EXPECT_EQ(sheet.cell(1, c), CellValue::text(headings[std::size_t(c - 1)])) << c;

    const std::vector<std::vector<CellValue>> expected = {
        {CellValue::integer(0), CellValue::integer(0), CellValue::real(4165), CellValue::integer(1),
         CellValue::real(0.0), CellValue::real(11160.0 / 3.6)},
        {CellValue::real(0.0623), CellValue::real(4.3062), CellValue::real(4082),
         CellValue::real(0.9), CellValue::real(-1116.0 / 3.6), CellValue()},
        {CellValue::real(0.0587), CellValue::real(5.1799), CellValue::real(4012),
         CellValue::real(0.8), CellValue::real(-2232.0 / 3.6), CellValue()},
    };
    for (int r = 2; r <= 4; ++r)
        for (int c = 1; c <= 6; ++c)
            EXPECT_EQ(sheet.cell(r, c), expected[std::size_t(r - 2)][std::size_t(c - 1)])
                << r << "," << c;
    EXPECT_NEAR(sheet.cell(2, 6).asNumber(), 3100.0, 1e-9);
    EXPECT_NEAR(sheet.cell(3, 5).asNumber(), -310.0, 1e-9);
}

TEST(ParamOutputs, WorkedExampleText) {
    const std::string text = tableTextOf(workedExample, -11160.0);
    EXPECT_EQ(text, "#define CIRCUIT_TABLE_LENGTH           3 \n"
                    "tBattCircuitParams circuitParamsTable[] = { \n"
                    "{4165,_IQ15(1),_IQ15(4.3062),_IQ15(0.0623)},\n"
                    "{4082,_IQ15(0.9),_IQ15(4.3062),_IQ15(0.0623)},\n"
                    "{4012,_IQ15(0.8),_IQ15(5.1799),_IQ15(0.0587)},\n"
                    "}; \n");
}

TEST(ParamOutputs, NoResultRows) {
    const CellGrid sheet = conversion::paramSheet({}, 3600.0);
    EXPECT_EQ(sheet.lastRow(), 2);
    for (int c : {1, 3, 4, 5})
        EXPECT_TRUE(sheet.cell(2, c).isEmpty()) << c;
    EXPECT_EQ(sheet.cell(2, 2), CellValue::integer(0));
    EXPECT_EQ(sheet.cell(2, 6), CellValue::real(1000.0));
    const auto text = lines(tableTextOf({}, 3600.0));
    EXPECT_EQ(text,
              (std::vector<std::string>{"#define CIRCUIT_TABLE_LENGTH           0 ",
                                        "tBattCircuitParams circuitParamsTable[] = { ", "}; "}));
}

TEST(ParamOutputs, OneResultRowGivesAnEmptyTable) {
    const CellGrid sheet = conversion::paramSheet({firstRow(4.0, 0)}, 100.0);
    for (int c = 1; c <= 6; ++c)
        EXPECT_FALSE(sheet.cell(2, c).isEmpty()) << c;
    EXPECT_EQ(sheet.cell(2, 4), CellValue::integer(0));
    EXPECT_EQ(lines(tableTextOf({firstRow(4.0, 0)}, 100.0)).front(),
              "#define CIRCUIT_TABLE_LENGTH           0 ");
}

TEST(ParamOutputs, ValuesRoundingToZeroBorrowTheNextRow) {
    // Row 4's resistance rounds to 0.0 and takes row 5's; row 6's would take row 7's, which
    // is empty, so the table ends before row 6.
    const std::vector<ResultRow> rows = {firstRow(4.0, 1), row(0.05, 3.9, 0.9, -100),
                                         row(0.00004, 3.8, 0.8, -200), row(0.03, 3.7, 0.7, -300),
                                         row(0.00002, 3.6, 0.6, -400)};
    const CellGrid sheet = conversion::paramSheet(rows, -1000);
    EXPECT_EQ(sheet.cell(4, 1), CellValue::real(0.0));
    const auto text = lines(tableTextOf(rows, -1000));
    EXPECT_EQ(text, (std::vector<std::string>{"#define CIRCUIT_TABLE_LENGTH           4 ",
                                              "tBattCircuitParams circuitParamsTable[] = { ",
                                              "{4000,_IQ15(1),_IQ15(3.6),_IQ15(0.05)},",
                                              "{3900,_IQ15(0.9),_IQ15(3.6),_IQ15(0.05)},",
                                              "{3800,_IQ15(0.8),_IQ15(3.6),_IQ15(0.03)},",
                                              "{3700,_IQ15(0.7),_IQ15(3.6),_IQ15(0.03)},", "}; "}));
}

TEST(ParamOutputs, FirstEntryBorrowsOnlyOnce) {
    // The second row's resistance is itself zero: the first entry carries it as 0.0.
    const std::vector<ResultRow> rows = {firstRow(4.0, 1), row(0.00004, 3.9, 0.9, -100),
                                         row(0.05, 3.8, 0.8, -200)};
    const auto text = lines(tableTextOf(rows, -1000));
    ASSERT_EQ(text.size(), 6u);
    EXPECT_EQ(text[2], "{4000,_IQ15(1),_IQ15(3.6),_IQ15(0.0)},");
    EXPECT_EQ(text[3], "{3900,_IQ15(0.9),_IQ15(3.6),_IQ15(0.05)},");
}

TEST(ParamOutputs, EqualOcvsEndTheFactorColumn) {
    const std::vector<ResultRow> rows = {firstRow(4.0, 1), row(0.05, 3.9, 0.9, -100),
                                         row(0.04, 3.9, 0.8, -200), row(0.03, 3.8, 0.7, -300)};
    const CellGrid sheet = conversion::paramSheet(rows, -1000);
    EXPECT_EQ(sheet.cell(3, 2), CellValue::real(3.6));
    EXPECT_TRUE(sheet.cell(4, 2).isEmpty());
    EXPECT_TRUE(sheet.cell(5, 2).isEmpty());
    const auto text = lines(tableTextOf(rows, -1000));
    ASSERT_EQ(text.size(), 5u);
    EXPECT_EQ(text[0], "#define CIRCUIT_TABLE_LENGTH           2 ");
    EXPECT_EQ(text[3], "{3900,_IQ15(0.9),_IQ15(3.6),_IQ15(0.05)},");
}

TEST(ParamOutputs, FactorUsesTheUnroundedValues) {
    // From the rounded cells (4082 and 4165 mV) the factor would be 4.3373.
    const CellGrid sheet = conversion::paramSheet(workedExample, -11160.0);
    EXPECT_EQ(sheet.cell(3, 2), CellValue::real(4.3062));
}

TEST(ParamOutputs, NumberTexts) {
    struct Case {
        CellValue value;
        const char* iq;
        const char* ocv;
    };
    const std::vector<Case> cases = {
        {CellValue::integer(1), "1", "1"},
        {CellValue::integer(0), "0", "0"},
        {CellValue::real(1.0), "1.0", "1"},
        {CellValue::real(0.0), "0.0", "0"},
        {CellValue::real(0.06234), "0.0623", "0"},
        {CellValue::real(4.30625), "4.3063", "4"}, // its double lies above the half
        {CellValue::real(2.00005), "2.0", "2"},    // below the half
        {CellValue::real(-0.00001), "-0.0", "0"},
        {CellValue::real(4165.5), "4165.5", "4166"},
        {CellValue::real(4164.5), "4164.5", "4164"},
        {CellValue::real(-12.25), "-12.25", "-12"},
    };
    for (const Case& c : cases) {
        CircuitTables t;
        t.socTable = {c.value};
        t.ocvTable = {c.value};
        t.rcellTable = {CellValue::real(0.1)};
        t.capFactorTable = {CellValue::real(0.2)};
        const auto text = lines(conversion::tableText(t));
        ASSERT_EQ(text.size(), 4u);
        EXPECT_EQ(text[2],
                  std::string("{") + c.ocv + ",_IQ15(" + c.iq + "),_IQ15(0.2),_IQ15(0.1)},");
    }
}

TEST(ParamOutputs, CellThatIsNoNumberFailsTheTables) {
    CellGrid sheet = conversion::paramSheet(workedExample, -11160.0);
    sheet.set(4, 4, CellValue::text("0.8"));
    const CircuitTables t = conversion::buildTables(sheet);
    EXPECT_FALSE(t.complete);
    EXPECT_EQ(t.size(), 2u);
    EXPECT_EQ(t.ocvTable.size(), 2u);
    EXPECT_EQ(t.capFactorTable.size(), 2u);
    EXPECT_EQ(t.rcellTable.size(), 2u);
    EXPECT_TRUE(conversion::buildTables(conversion::paramSheet(workedExample, -11160.0)).complete);
}
