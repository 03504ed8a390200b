#pragma once
// The command layer: every command text the program sends to the source-measure unit, the
// scaled value text of the numbers in them, the reply parser, and the three operations the
// test steps use: smPerSet (a set-up from the reset state, output on), constantCurrentSet
// (a new source current) and smMeasure (one sample, logged and reported). Qt-free; the
// operations run in the worker thread and pass every failure up.
#include <functional>
#include <stdexcept>
#include <string>

namespace sourcemeter {

class SmDataLog;

// 0 selects local (two-wire) sense, anything else remote (four-wire) sense.
constexpr int senseMode = 1;

namespace smcmd {
inline const std::string identify = "*IDN?";
inline const std::string displayChannelA = "display.screen = display.SMUA";
inline const std::string reset = "smua.reset()";
inline const std::string senseLocal = "smua.sense = smua.SENSE_LOCAL";
inline const std::string senseRemote = "smua.sense = smua.SENSE_REMOTE";
inline const std::string sourceAmps = "smua.source.func = smua.OUTPUT_DCAMPS";
inline const std::string sourceVolts = "smua.source.func = smua.OUTPUT_DCVOLTS";
inline const std::string sourceAutorangeV = "smua.source.autorangev = smua.AUTORANGE_ON";
inline const std::string limitVPrefix = "smua.source.limitv = ";
inline const std::string levelIPrefix = "smua.source.leveli = ";
inline const std::string levelVPrefix = "smua.source.levelv = ";
inline const std::string limitIPrefix = "smua.source.limiti = ";
inline const std::string restLevelV = "smua.source.levelv = 4";
inline const std::string restLimitI = "smua.source.limiti = 1";
inline const std::string measureAutorangeI = "smua.measure.autorangei = smua.AUTORANGE_ON";
inline const std::string displayAmps = "display.smua.measure.func = display.MEASURE_DCAMPS";
inline const std::string outputOn = "smua.source.output = smua.OUTPUT_ON";
inline const std::string outputOff = "smua.source.output = smua.OUTPUT_OFF";
// End test's own text, with two blanks after the "=".
inline const std::string endTestOutputOff = "smua.source.output =  smua.OUTPUT_OFF";
inline const std::string measureI = "print(smua.measure.i())";
inline const std::string measureAutorangeV = "smua.measure.autorangev = smua.AUTORANGE_ON";
inline const std::string displayVolts = "display.smua.measure.func = display.MEASURE_DCVOLTS";
inline const std::string measureV = "print(smua.measure.v())";
} // namespace smcmd

// A value in mV or mA as the command text in V or A: 4250 -> "4.25", 62 -> "0.062",
// -930 -> "-0.93", 0 -> "0.0".
std::string scaledValueText(double value_milli);

// A reply that is not a decimal number.
class SmReplyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The number in a reply (fixed or exponent notation, surrounding white space ignored);
// throws SmReplyError for anything else, "nan" and "inf" included.
double parseReply(const std::string& reply);
// A reading in V or A as mV or mA, rounded to one decimal from the exact product.
double toMilliRounded(double reading);

// How the command layer reaches the instrument.
class SmLink {
public:
    virtual ~SmLink() = default;
    virtual void write(const std::string& command) = 0;
    virtual std::string query(const std::string& command) = 0;
    // A command that switches the source on: written only while the running test is still
    // requested, decided under the instrument lock, so that it can never follow End test's
    // output-off. Returns whether it was written.
    virtual bool writeWhileRunning(const std::string& command) = 0;
};

struct SmSample {
    int sampleNumber;
    double vcell_mV;
    double icell_mA;
};

class SmCommands {
public:
    using Report = std::function<void(const SmSample&)>;
    SmCommands(SmLink& link, SmDataLog& log, Report report);

    // chargeVolt_mV 0: current mode, source chargeCurrent_mA with limit voltLimit_mV;
    // otherwise voltage mode, source chargeVolt_mV with limit currentLimit_mA. Output on.
    void smPerSet(double chargeVolt_mV, double chargeCurrent_mA, double voltLimit_mV, double currentLimit_mA);
    void constantCurrentSet(double current_mA);
    // One sample: current, then voltage; a log row whose time stamp then advances by
    // timeStep; a report of [sample number, vcell_mV, icell_mA].
    void smMeasure(int timeStep);

    SmLink& link() { return link_; }

    // The last sample, mV and mA to one decimal; kept from one step and test to the next.
    double vcell_mV = 0.0;
    double icell_mA = 0.0;

private:
    SmLink& link_;
    SmDataLog& log_;
    Report report_;
};

} // namespace sourcemeter
