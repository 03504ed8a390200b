#pragma once

namespace sourcemeter {
// The four fixed test cases: sequences of test steps with fixed arguments. Qt-free.
class TestSteps;

// The nominal capacity of the cell, mAh; the test cases' currents are factors of it.
constexpr double battCapacity = 3100;

class TestCases {
public:
    explicit TestCases(TestSteps& steps) : steps_(steps) {}

    // Runs test case `testcaseMode` (0 to 3); any other number runs nothing.
    void run(int testcaseMode);

    void testcase_BattCharging();
    void testcase_GetSocOcvTable();
    void testcase_CurrentPerformanceTest();
    void testcase_Custom();

private:
    TestSteps& steps_;
};

} // namespace sourcemeter
