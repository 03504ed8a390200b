#include "runEnd.h"

#include <csignal>

namespace runner {

std::string signalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal " + std::to_string(signal);
    }
}

std::string notJudgedReason(const EndFacts& f) {
    if (!f.smuFailure.empty())
        return "the source-measure unit failed: " + f.smuFailure;
    if (f.signal != 0)
        return "the run was ended by " + signalName(f.signal) + " after step " + std::to_string(f.stepsSeen) +
               (f.stepsPlanned > 0 ? " of " + std::to_string(f.stepsPlanned) : std::string());
    if (!f.mcuFailure.empty())
        return "the MCU link failed: " + f.mcuFailure;
    if (!f.started)
        return "the test never started";
    if (!f.finished || (f.stepsPlanned > 0 && f.stepsSeen < f.stepsPlanned))
        return "the plan ended early, after step " + std::to_string(f.stepsSeen) +
               (f.stepsPlanned > 0 ? " of " + std::to_string(f.stepsPlanned) : std::string());
    return {};
}

} // namespace runner
