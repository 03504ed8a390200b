#include "testCases.h"

#include "testSteps.h"

namespace sourcemeter {

void TestCases::run(int testcaseMode) {
    steps_.beginCase(testcaseMode + 1);
    switch (testcaseMode) {
    case 0:
        testcase_BattCharging();
        break;
    case 1:
        testcase_GetSocOcvTable();
        break;
    case 2:
        testcase_CurrentPerformanceTest();
        break;
    case 3:
        testcase_Custom();
        break;
    default:
        break;
    }
}

void TestCases::testcase_BattCharging() {
    steps_.batteryCharging(4200, 0.6 * battCapacity, 0.05 * battCapacity);
    steps_.batteryRest(7200);
}

void TestCases::testcase_GetSocOcvTable() {
    steps_.batteryCharging(4350, 0.6 * battCapacity, 0.02 * battCapacity);
    steps_.batteryRest(3600);
    steps_.pluseCurrent(-0.1 * battCapacity, -0.1 * battCapacity, 3600, 2450, 4400, 1200, 7200);
    steps_.pluseCurrent(0.1 * battCapacity, 0.1 * battCapacity, 3600, 2450, 4400, 1200, 7200);
    steps_.batteryRest(7200);
}

void TestCases::testcase_CurrentPerformanceTest() {
    steps_.batteryCharging(4000, 0.6 * battCapacity, 0.1 * battCapacity);
    steps_.batteryRest(600);
    steps_.changeCurrent(-2000, 0, 2500, 4350, 10, 4);
    steps_.batteryRest(600);
    steps_.constantCurrent(-0.3 * battCapacity, 2500, 4250);
    steps_.batteryRest(600);
    steps_.changeCurrent(0, 2000, 2500, 4400, 10, 4);
    steps_.batteryRest(600);
    steps_.constantCurrent(-0.3 * battCapacity, 2500, 4250);
    steps_.batteryRest(600);
    steps_.changeCurrent(2000, 0, 2500, 4400, 10, 4);
    steps_.batteryRest(600);
    steps_.batteryCharging(4200, 0.6 * battCapacity, 0.05 * battCapacity);
    steps_.batteryRest(600);
    steps_.changeCurrent(0, -2000, 2500, 4350, 10, 4);
    steps_.batteryRest(600);
}

void TestCases::testcase_Custom() {
    auto dischargeTrain = [this] {
        steps_.pluseCurrent(-0.3 * battCapacity, -0.2 * battCapacity, 3600, 2800, 4200, 3600, 1200);
    };
    auto chargeTrain = [this] {
        steps_.pluseCurrent(0.3 * battCapacity, 0.2 * battCapacity, 3600, 2800, 4200, 3600, 1200);
    };
    steps_.batteryCharging(4200, 0.6 * battCapacity, 0.02 * battCapacity);
    steps_.batteryRest(1200);
    dischargeTrain();
    steps_.batteryRest(1200);
    chargeTrain();
    steps_.batteryRest(1200);
    dischargeTrain();
    steps_.batteryRest(1200);
    chargeTrain();
    steps_.batteryRest(1200);
    dischargeTrain();
    steps_.batteryRest(1200);
    chargeTrain();
    steps_.batteryRest(3600);
    dischargeTrain();
    steps_.batteryRest(1200);
    chargeTrain();
    steps_.batteryRest(3600);
}

} // namespace sourcemeter
