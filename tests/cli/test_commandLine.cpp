// The value checks every companion shares.
#include "commandLine.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

struct IntegerCase {
    const char* text;
    long long min, max;
    bool accepted;
    long long value;
};

struct NumberCase {
    const char* text;
    double min, max;
    bool accepted;
    double value;
};

} // namespace

TEST(CommandLine, IntegersArePlainDecimalInRange) {
    constexpr long long most = std::numeric_limits<long long>::max();
    const std::vector<IntegerCase> cases = {
        {"0", 0, most, true, 0},          {"42", 0, most, true, 42},
        {"-3", -5, 5, true, -3},          {"5", 0, 5, true, 5},
        {"6", 0, 5, false, 0},            {"-1", 0, most, false, 0},
        {"", 0, most, false, 0},          {"abc", 0, most, false, 0},
        {"12abc", 0, most, false, 0},     {" 7", 0, most, false, 0},
        {"7 ", 0, most, false, 0},        {"1.5", 0, most, false, 0},
        {"0x10", 0, most, false, 0},      {"99999999999999999999", 0, most, false, 0},
    };
    for (const IntegerCase& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        if (c.accepted) {
            EXPECT_EQ(cli::CommandLine::integerFrom(text, "--n", c.min, c.max), c.value) << c.text;
        } else {
            EXPECT_THROW(cli::CommandLine::integerFrom(text, "--n", c.min, c.max), cli::UsageError)
                << c.text;
        }
    }
}

TEST(CommandLine, NumbersAreFiniteAndInRange) {
    const std::vector<NumberCase> cases = {
        {"50", 0, 100, true, 50},     {"0", 0, 100, true, 0},      {"100", 0, 100, true, 100},
        {"12.5", 0, 100, true, 12.5}, {"1e2", 0, 100, true, 100},  {"150", 0, 100, false, 0},
        {"-0.1", 0, 100, false, 0},   {"abc", 0, 100, false, 0},   {"", 0, 100, false, 0},
        {"nan", 0, 100, false, 0},    {"inf", 0, 1e308, false, 0}, {"5,5", 0, 100, false, 0},
        {" 5", 0, 100, false, 0},     {"5%", 0, 100, false, 0},
    };
    for (const NumberCase& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        if (c.accepted) {
            EXPECT_DOUBLE_EQ(cli::CommandLine::numberFrom(text, "--x", c.min, c.max), c.value) << c.text;
        } else {
            EXPECT_THROW(cli::CommandLine::numberFrom(text, "--x", c.min, c.max), cli::UsageError)
                << c.text;
        }
    }
}

TEST(CommandLine, TheCauseNamesTheOptionAndTheValue) {
    try {
        cli::CommandLine::numberFrom("150", "--soc", 0, 100);
        FAIL() << "150 was taken";
    } catch (const cli::UsageError& e) {
        EXPECT_STREQ(e.what(), "--soc must be from 0 to 100, not 150");
    }
}

TEST(CommandLine, ArgumentsForQtAreNotHelpOrVersion) {
    // What the program hands to Qt: never mistaken for --help or --version, never refused.
    const cli::CommandLine commandLine("varnholt", "The window.", {"varnholt"});
    std::vector<const char*> argv = {"varnholt", "--bogus", "-platform", "offscreen", "-style", "fusion",
                                     "--", "-", "help", "version", "--helpful", "-vv"};
    EXPECT_FALSE(commandLine.printsHelpOrVersion(int(argv.size()), argv.data()));
    EXPECT_FALSE(commandLine.printsHelpOrVersion(1, argv.data()));
}
