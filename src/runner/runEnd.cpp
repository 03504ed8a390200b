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

std::string keptText(const std::vector<KeptRows>& kept) {
    std::string text;
    for (const KeptRows& k : kept) {
        if (k.rows == 0)
            continue;
        if (!text.empty())
            text += "; ";
        const std::string are = k.rows == 1 ? " row is " : " rows are ";
        text += std::to_string(k.rows) + " " + k.log + are +
                (k.journal.empty() ? "lost: no journal holds them" : "kept in the journal " + k.journal);
    }
    return text;
}

std::string notJudgedReason(const EndFacts& f) {
    if (!f.smuFailure.empty())
        return "the source-measure unit failed: " + f.smuFailure;
    if (!f.diskFailure.empty()) {
        const std::string kept = keptText(f.kept);
        return "the disk failed: " + f.diskFailure + (kept.empty() ? std::string() : "; " + kept);
    }
    if (f.signal != 0)
        return "the run was ended by " + signalName(f.signal) +
               (f.stepsSeen > 0 ? " during step " + std::to_string(f.stepsSeen) : " before step 1") +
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
