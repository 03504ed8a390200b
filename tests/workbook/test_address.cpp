// Column names and A1 addresses.
#include "workbook.h"

#include <gtest/gtest.h>

using workbook::WorkbookError;

TEST(ColumnName, NamesColumnsLikeSpreadsheets) {
    const struct {
        int column;
        const char* name;
    } cases[] = {{1, "A"},   {26, "Z"},   {27, "AA"},   {33, "AG"},    {52, "AZ"},
                 {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
    for (const auto& c : cases)
        EXPECT_EQ(workbook::columnName(c.column), c.name) << c.column;
}

TEST(ColumnName, RejectsColumnsOutsideTheSheet) {
    for (int column : {0, -1, 16385})
        EXPECT_THROW(workbook::columnName(column), WorkbookError) << column;
}

TEST(ParseAddress, ParsesLettersThenRow) {
    const struct {
        const char* a1;
        int row;
        int column;
    } cases[] = {{"A1", 1, 1},      {"AG1", 1, 33},     {"b12", 12, 2},
                 {"Z9", 9, 26},     {"aa100", 100, 27}, {"XFD1048576", 1048576, 16384},
                 {"C1000", 1000, 3}};
    for (const auto& c : cases) {
        int row = 0;
        int column = 0;
        workbook::parseAddress(c.a1, &row, &column);
        EXPECT_EQ(row, c.row) << c.a1;
        EXPECT_EQ(column, c.column) << c.a1;
    }
}

TEST(ParseAddress, RejectsWhatIsNoAddress) {
    for (const char* bad : {"", "1A", "A0", "A", "12", "A01", "A-1", "A1 ", " A1", "$A$1", "XFE1",
                            "A1048577", "AAAA1", "Ä1", "A1B"}) {
        int row = -7;
        int column = -7;
        EXPECT_THROW(workbook::parseAddress(bad, &row, &column), WorkbookError)
            << '"' << bad << '"';
    }
}

TEST(ParseAddress, RoundTripsWithColumnName) {
    for (int column = 1; column <= 16384; column += 97) {
        int row = 0;
        int parsed = 0;
        workbook::parseAddress(workbook::columnName(column) + "77", &row, &parsed);
        EXPECT_EQ(parsed, column);
        EXPECT_EQ(row, 77);
    }
}
