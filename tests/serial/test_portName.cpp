#include "comNames.h"
#include "portLister.h"
#include "portName.h"

#include <gtest/gtest.h>

using namespace serial;

TEST(PortNameRule, FirstMatchOfUpToThreeDigits) {
    const std::pair<const char*, const char*> cases[] = {
        {"USB Serial Port (COM12)", "COM12"},
        {"Adapter COM1234", "COM123"},
        {"COM7 then COM12", "COM7"},
        {"COMMUNICATION port (COM1)", "COM1"},
        {"lower case com3", ""},
        {"no name at all", ""},
        {"FT232R USB UART - /dev/ttyUSB0 (COM100)", "COM100"},
        {"COM", ""},
    };
    for (const auto& [text, name] : cases)
        EXPECT_EQ(portNameFromText(text).toStdString(), name) << text;
}

TEST(PortNameRule, ComNumber) {
    EXPECT_EQ(comNumber("COM7"), 7);
    EXPECT_EQ(comNumber("COM12"), 12);
    EXPECT_EQ(comNumber("COM301"), 301);
    EXPECT_EQ(comNumber("None"), 0);
    EXPECT_EQ(comNumber("COM"), 0);
    EXPECT_EQ(comNumber("COM1x"), 0);
}

TEST(ComNames, FixedRulesAndFirstSightNumbers) {
    ComNames& names = ComNames::instance();
    const std::pair<const char*, int> fixed[] = {
        {"/dev/ttyS0", 1},     {"/dev/ttyS4", 5},     {"/dev/ttyUSB0", 100},
        {"/dev/ttyUSB3", 103}, {"/dev/ttyACM1", 201},
    };
    for (const auto& [device, number] : fixed) {
        EXPECT_EQ(names.numberFor(device), number) << device;
        EXPECT_EQ(names.deviceFor(number), device);
    }
    const int a = names.numberFor("/dev/pts/test-a");
    const int b = names.numberFor("/dev/pts/test-b");
    EXPECT_GE(a, 300);
    EXPECT_LE(b, 999);
    EXPECT_NE(a, b);
    EXPECT_EQ(names.numberFor("/dev/pts/test-a"), a); // stable for the life of the process
    EXPECT_EQ(names.deviceFor(a), "/dev/pts/test-a");
    EXPECT_EQ(names.deviceFor(998), ""); // never given out
}

TEST(PortDescription, CarriesItsOwnComNameFirst) {
    EXPECT_EQ(portDescription("FT232R USB UART", "/dev/ttyUSB0", 100),
              "FT232R USB UART - /dev/ttyUSB0 (COM100)");
    EXPECT_EQ(portDescription("", "/dev/ttyS0", 1), "Serial port - /dev/ttyS0 (COM1)");
    // A COM name inside the device's own description must not win over ours.
    const std::string text = portDescription("Bridge COM5 adapter", "/dev/ttyUSB1", 101);
    EXPECT_EQ(portNameFromText(QString::fromStdString(text)).toStdString(), "COM101");
    EXPECT_EQ(portDescription("x", "/dev/pts/9", 0), "x - /dev/pts/9");
}
