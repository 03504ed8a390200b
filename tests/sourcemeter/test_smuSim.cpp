// The simulated source-measure unit's core: its command set, its replies, the channel's
// compliance and off mode on the cell, and the faults it injects.
#include "smCommands.h"
#include "smuSimulator.h"

#include <cmath>
#include <gtest/gtest.h>
#include <regex>

using namespace sourcemeter;

using smusim::Fault;
using smusim::Response;
using smusim::SmuSimulator;

namespace {
double number(const Response& r) {
    EXPECT_EQ(r.kind, Response::Kind::Reply);
    return std::stod(r.text);
}
} // namespace

TEST(SmuSimulator, UnderstandsEveryCommandTheProgramSends) {
    SmuSimulator smu;
    double t = 0;
    for (const std::string& c : {smcmd::displayChannelA,
                                 smcmd::reset,
                                 smcmd::senseLocal,
                                 smcmd::senseRemote,
                                 smcmd::sourceAmps,
                                 smcmd::sourceVolts,
                                 smcmd::sourceAutorangeV,
                                 smcmd::limitVPrefix + "4.25",
                                 smcmd::levelIPrefix + "-0.93",
                                 smcmd::levelVPrefix + "4.2",
                                 smcmd::limitIPrefix + "1.86",
                                 smcmd::restLevelV,
                                 smcmd::restLimitI,
                                 smcmd::measureAutorangeI,
                                 smcmd::displayAmps,
                                 smcmd::outputOn,
                                 smcmd::outputOff,
                                 smcmd::endTestOutputOff,
                                 smcmd::measureAutorangeV,
                                 smcmd::displayVolts})
        EXPECT_EQ(smu.handle(c + "\r", t += 0.01).kind, Response::Kind::Nothing) << c;
    EXPECT_TRUE(smu.unknownCommands().empty());
    for (const std::string& q : {smcmd::identify, smcmd::measureI, smcmd::measureV})
        EXPECT_EQ(smu.handle(q, t += 0.01).kind, Response::Kind::Reply) << q;
    EXPECT_EQ(smu.handle("smua.source.levelv = abc", t).kind, Response::Kind::Nothing);
    EXPECT_EQ(smu.handle("print(smua.nothing())", t).kind, Response::Kind::Nothing);
    EXPECT_EQ(smu.unknownCommands(),
              (std::vector<std::string>{"smua.source.levelv = abc", "print(smua.nothing())"}));
}

TEST(SmuSimulator, KeepsTheChannelState) {
    SmuSimulator smu;
    for (const std::string& c :
         {smcmd::reset, smcmd::senseRemote, smcmd::sourceAmps, smcmd::limitVPrefix + "4.45",
          smcmd::levelIPrefix + "-0.31", smcmd::displayVolts, smcmd::outputOn})
        smu.handle(c, 0);
    const smusim::ChannelState& s = smu.state();
    EXPECT_EQ(s.func, smusim::SourceFunction::DcAmps);
    EXPECT_TRUE(s.remoteSense);
    EXPECT_DOUBLE_EQ(s.limitv_V, 4.45);
    EXPECT_DOUBLE_EQ(s.leveli_A, -0.31);
    EXPECT_TRUE(s.outputOn);
    EXPECT_EQ(s.displayMeasureFunc, "MEASURE_DCVOLTS");
    smu.handle(smcmd::endTestOutputOff, 0);
    EXPECT_FALSE(smu.state().outputOn);
    smu.handle(smcmd::outputOn, 0);
    smu.handle(smcmd::reset, 0);
    EXPECT_FALSE(smu.state().outputOn);
    EXPECT_EQ(smu.state().func, smusim::SourceFunction::DcVolts);
}

TEST(SmuSimulator, IdentityIsOneLineAndReadingsAreInExponentNotation) {
    SmuSimulator smu;
    const Response id = smu.handle("*IDN?", 0);
    EXPECT_EQ(id.text.find('\n'), std::string::npos);
    EXPECT_FALSE(id.text.empty());
    const std::regex exponent(R"(-?\d\.\d{8}e[+-]\d\d)");
    EXPECT_TRUE(std::regex_match(smu.handle(smcmd::measureI, 0).text, exponent));
    EXPECT_TRUE(std::regex_match(smu.handle(smcmd::measureV, 0).text, exponent));
    EXPECT_EQ(SmuSimulator::formatNumber(-0.9300125), "-9.30012500e-01");
}

TEST(SmuSimulator, OutputOffDrawsAboutOneMilliampAndReadsNearlyTheOpenCircuitVoltage) {
    SmuSimulator smu({}, 50.0);
    const double ocv = smu.cell().openCircuitVoltage();
    EXPECT_NEAR(number(smu.handle(smcmd::measureI, 0)), -0.001, 1e-12);
    EXPECT_NEAR(number(smu.handle(smcmd::measureV, 0)), ocv, 0.001);
    EXPECT_NEAR(ocv, 3.78, 1e-9); // the table's value at 50 %
}

TEST(SmuSimulator, VoltageSourceIsHeldToItsCurrentLimit) {
    SmuSimulator smu({}, 20.0);
    for (const std::string& c : {smcmd::reset, smcmd::sourceVolts, smcmd::levelVPrefix + "4.2",
                                 smcmd::limitIPrefix + "1.86", smcmd::outputOn})
        smu.handle(c, 0);
    EXPECT_DOUBLE_EQ(number(smu.handle(smcmd::measureI, 0)), 1.86); // in compliance
    EXPECT_LT(number(smu.handle(smcmd::measureV, 0)), 4.2);
    // Near full the current tapers below the limit and the voltage is the source's.
    smu.cell().setStateOfCharge(99.5);
    const double i = number(smu.handle(smcmd::measureI, 1));
    EXPECT_GT(i, 0.0);
    EXPECT_LT(i, 1.86);
    EXPECT_DOUBLE_EQ(number(smu.handle(smcmd::measureV, 1)), 4.2);
}

TEST(SmuSimulator, CurrentSourceIsHeldToItsVoltageLimit) {
    SmuSimulator smu({}, 50.0);
    for (const std::string& c : {smcmd::reset, smcmd::sourceAmps, smcmd::limitVPrefix + "4.25",
                                 smcmd::levelIPrefix + "0.93", smcmd::outputOn})
        smu.handle(c, 0);
    EXPECT_DOUBLE_EQ(number(smu.handle(smcmd::measureI, 0)), 0.93);
    smu.cell().setStateOfCharge(106.0);
    EXPECT_DOUBLE_EQ(number(smu.handle(smcmd::measureV, 0)), 4.25);
    EXPECT_LT(number(smu.handle(smcmd::measureI, 0)), 0.93);
}

TEST(SmuSimulator, TheCellIntegratesTheCurrentOverTime) {
    SmuSimulator smu({}, 50.0, 100.0);
    for (const std::string& c : {smcmd::reset, smcmd::sourceAmps, smcmd::limitVPrefix + "4.45",
                                 smcmd::levelIPrefix + "-0.31", smcmd::outputOn})
        smu.handle(c, 100.0);
    const double loaded = number(smu.handle(smcmd::measureV, 1300.0));
    smu.handle(smcmd::outputOff, 1300.0); // 1200 s at 310 mA: a thirtieth of 3100 mAh
    EXPECT_NEAR(smu.cell().stateOfCharge_pct(), 50.0 - 100.0 / 30.0, 1e-9);
    // The RC pair relaxes after the pulse: the off voltage climbs back towards the OCV.
    const double justOff = number(smu.handle(smcmd::measureV, 1300.0));
    const double later = number(smu.handle(smcmd::measureV, 1600.0));
    EXPECT_LT(loaded, justOff);
    EXPECT_LT(justOff, later);
    EXPECT_NEAR(later, smu.cell().openCircuitVoltage(), 0.001);
}

TEST(SmuSimulator, FaultsFromAGivenQueryOn) {
    struct Case {
        Fault fault;
        Response::Kind kind;
    };
    for (const Case c : {Case{Fault::NoReply, Response::Kind::Silent},
                         Case{Fault::NotANumber, Response::Kind::Reply},
                         Case{Fault::HangUp, Response::Kind::HangUp}}) {
        SmuSimulator smu;
        smu.injectFault(c.fault, 3);
        EXPECT_EQ(smu.handle("*IDN?", 0).kind, Response::Kind::Reply);
        EXPECT_NO_THROW(parseReply(smu.handle(smcmd::measureI, 0).text));
        const Response r = smu.handle(smcmd::measureV, 0);
        EXPECT_EQ(r.kind, c.kind);
        if (c.fault == Fault::NotANumber) {
            EXPECT_THROW(parseReply(r.text), SmReplyError);
        }
        // Writes are still carried out.
        EXPECT_EQ(smu.handle(smcmd::outputOn, 0).kind, Response::Kind::Nothing);
        EXPECT_TRUE(smu.state().outputOn);
    }
}
