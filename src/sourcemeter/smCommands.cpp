#include "smCommands.h"

#include "numberText.h"
#include "smDataLog.h"

namespace sourcemeter {

std::string scaledValueText(double value_milli) {
    return common::textForm(value_milli / 1000.0);
}

double parseReply(const std::string& reply) {
    double value = 0.0;
    if (!common::parseDecimal(reply, &value))
        throw SmReplyError("the instrument's reply is not a number: \"" + reply + "\"");
    return value;
}

double toMilliRounded(double reading) {
    return common::roundToDecimals(reading * 1000.0, 1);
}

SmCommands::SmCommands(SmLink& link, SmDataLog& log, Report report)
    : link_(link), log_(log), report_(std::move(report)) {}

void SmCommands::smPerSet(double chargeVolt_mV, double chargeCurrent_mA, double voltLimit_mV,
                          double currentLimit_mA) {
    link_.write(smcmd::reset);
    link_.write(senseMode == 0 ? smcmd::senseLocal : smcmd::senseRemote);
    if (chargeVolt_mV == 0) {
        link_.write(smcmd::sourceAmps);
        link_.write(smcmd::sourceAutorangeV);
        link_.write(smcmd::limitVPrefix + scaledValueText(voltLimit_mV));
        constantCurrentSet(chargeCurrent_mA);
    } else {
        link_.write(smcmd::sourceVolts);
        link_.write(smcmd::sourceAutorangeV);
        link_.write(smcmd::levelVPrefix + scaledValueText(chargeVolt_mV));
        link_.write(smcmd::limitIPrefix + scaledValueText(currentLimit_mA));
    }
    link_.write(smcmd::measureAutorangeI);
    link_.write(smcmd::displayAmps);
    link_.writeWhileRunning(smcmd::outputOn);
}

void SmCommands::constantCurrentSet(double current_mA) {
    link_.write(smcmd::levelIPrefix + scaledValueText(current_mA));
}

void SmCommands::smMeasure(int timeStep) {
    link_.write(smcmd::displayAmps);
    icell_mA = toMilliRounded(parseReply(link_.query(smcmd::measureI)));
    link_.write(smcmd::measureAutorangeV);
    link_.write(smcmd::displayVolts);
    vcell_mV = toMilliRounded(parseReply(link_.query(smcmd::measureV)));
    const int sampleNumber = log_.addRow(vcell_mV, icell_mA, timeStep);
    if (report_)
        report_({sampleNumber, vcell_mV, icell_mA});
}

} // namespace sourcemeter
