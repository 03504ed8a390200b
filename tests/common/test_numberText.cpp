#include "numberText.h"
#include "variantText.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace common;

struct DoubleText {
    double value;
    const char* text;
};

TEST(TextForm, DoublesAsShortestRoundTrip) {
    const DoubleText cases[] = {
        {95.5, "95.5"},
        {100.0, "100.0"},
        {-0.5, "-0.5"},
        {0.062, "0.062"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1e-05, "1e-05"},
        {1e+16, "1e+16"},
        {0.0001, "0.0001"},
        {1e15, "1000000000000000.0"},
        {3712.4, "3712.4"},
        {-310.0, "-310.0"},
        {4.25, "4.25"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.5e-10, "1.5e-10"},
        {-2.5e+20, "-2.5e+20"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {123456.789, "123456.789"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textForm(c.value), c.text) << "value " << c.text;
}

// The steps' words and other texts that write whole values without a point: the digits that
// read back the same, exponent form only where it is shorter.
TEST(TextForm, ShortestWithoutAPointForWholeValues) {
    const DoubleText cases[] = {
        {1860, "1860"},       {-930, "-930"},    {0.5, "0.5"},
        {2500.25, "2500.25"}, {-0.0, "-0"},      {1e+16, "1e+16"},
        {1e-05, "1e-05"},     {0.0001, "1e-04"}, {0.1 + 0.2, "0.30000000000000004"},
        {1200000, "1200000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortestText(c.value), c.text) << "value " << c.text;
}

// Exports: whole values as integers at any size up to 1e16, fractions with the digits they have.
TEST(TextForm, ExactWithoutExponentInTheUsualRange) {
    const DoubleText cases[] = {
        {1799065000000.0, "1799065000000"}, {1e15, "1000000000000000"},
        {1799065000500.0, "1799065000500"}, {-930, "-930"},
        {0.00012, "0.00012"},               {2500.25, "2500.25"},
        {0.1 + 0.2, "0.30000000000000004"}, {0.0, "0"},
        {9.91e37, "9.91e+37"},              {1e-07, "1e-07"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exactText(c.value), c.text) << "value " << c.text;
}

TEST(TextForm, IntegersPlain) {
    EXPECT_EQ(textForm(std::int64_t(3712)), "3712");
    EXPECT_EQ(textForm(std::int64_t(-310)), "-310");
    EXPECT_EQ(textForm(std::int64_t(0)), "0");
}

TEST(TextForm, VariantKeepsKind) {
    EXPECT_EQ(textForm(QVariant(3700)), "3700");
    EXPECT_EQ(textForm(QVariant(95.5)), "95.5");
    EXPECT_EQ(textForm(QVariant(100.0)), "100.0");
    EXPECT_EQ(textForm(QVariant(qlonglong(-5))), "-5");
}

struct RoundCase {
    double value;
    int decimals;
    double expected;
    bool negativeZero;
};

TEST(Rounding, ExactValueTiesToEven) {
    const RoundCase cases[] = {
        {3.71245 * 1000, 1, 3712.4, false}, // the double of 3712.45 lies below the half
        {0.01225 * 1000, 1, 12.2, false},   // an exact tie goes to the even digit
        {-1.2e-06 * 1000, 1, -0.0, true},   // a tiny negative keeps its sign
        {-9.300125e-01 * 1000, 1, -930.0, false},
        {4.1234567 * 1000, 1, 4123.5, false},
        {4.2 * 1000, 1, 4200.0, false},
        {0.25, 1, 0.2, false},
        {0.35, 1, 0.3, false}, // 0.35 is stored just below the half
        {0.06234, 4, 0.0623, false},
        {3.6 * (0.9 - 1) / (4.0816 - 4.1652), 4, 4.3062, false},
    };
    for (const auto& c : cases) {
        const double r = roundToDecimals(c.value, c.decimals);
        EXPECT_EQ(r, c.expected) << c.value;
        EXPECT_EQ(std::signbit(r), c.negativeZero || c.expected < 0) << c.value;
    }
}

TEST(Rounding, ToWholeNumber) {
    EXPECT_EQ(roundToWhole(2.5), 2);
    EXPECT_EQ(roundToWhole(3.5), 4);
    EXPECT_EQ(roundToWhole(-0.5), 0);
    EXPECT_EQ(roundToWhole(-1500.4), -1500);
    EXPECT_EQ(roundToWhole(3712.5), 3712);
    EXPECT_EQ(roundToWhole(4165.2), 4165);
    EXPECT_EQ(roundToWhole(-2.5000001), -3);
}

TEST(Rounding, FixedTrimmed) {
    EXPECT_EQ(fixedTrimmed(0.9, 4), "0.9");
    EXPECT_EQ(fixedTrimmed(1.0, 4), "1.0");
    EXPECT_EQ(fixedTrimmed(0.0, 4), "0.0");
    EXPECT_EQ(fixedTrimmed(0.06234, 4), "0.0623");
    EXPECT_EQ(fixedTrimmed(4.30624, 4), "4.3062");
    EXPECT_EQ(fixedTrimmed(-0.00001, 4), "-0.0");
    EXPECT_EQ(fixedTrimmed(-3100.44, 1), "-3100.4");
    EXPECT_EQ(fixedTrimmed(12.0, 0), "12.0");
}

TEST(ParseDecimal, AcceptsOnlyDecimals) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"-9.300125e-01", true, -0.9300125},
        {"1.00000E+00", true, 1.0},
        {"  4.2\r\n", true, 4.2},
        {"\t-0.5 ", true, -0.5},
        {"+1e-3", true, 0.001},
        {"3", true, 3.0},
        {".5", true, 0.5},
        {"9.91e+37", true, 9.91e37},
        {"", false, 0},
        {"   ", false, 0},
        {"nan", false, 0},
        {"inf", false, 0},
        {"-inf", false, 0},
        {"0x1p3", false, 0},
        {"abc", false, 0},
        {"1.0 V", false, 0},
        {"1,5", false, 0},
        {"1e", false, 0},
        {"--1", false, 0},
        {"+-5", false, 0},
        {"+", false, 0},
    };
    for (const auto& c : cases) {
        double v = 12345.0;
        EXPECT_EQ(parseDecimal(c.text, &v), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

// A journal line holds what the reading was, a missing one included.
TEST(TextForm, ShortestTextOfValuesThatAreNoNumber) {
    EXPECT_EQ(shortestText(std::numeric_limits<double>::quiet_NaN()), "nan");
    EXPECT_EQ(shortestText(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(shortestText(-std::numeric_limits<double>::infinity()), "-inf");
}

// A change of unit keeps the log's digits: no float noise from dividing by 1000.
TEST(ShiftDecimal, MovesThePointOfTheShortestDecimal) {
    const struct {
        double value;
        int places;
        const char* text;
    } cases[] = {
        {4190.6, -3, "4.1906"},   // 4190.6 / 1000.0 is 4.190600000000001
        {-930.7, -3, "-0.9307"},
        {41.0, -3, "0.041"},
        {3.0, 3, "3000.0"},
        {0.1, 1, "1.0"},
        {0.0, -3, "0.0"},
        {-0.0, -3, "-0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(common::textForm(common::shiftDecimal(c.value, c.places)), c.text);
    }
    EXPECT_TRUE(std::isnan(common::shiftDecimal(std::nan(""), -3)));
    EXPECT_EQ(common::shiftDecimal(1e-300, -30), 0.0); // below the smallest double
}
