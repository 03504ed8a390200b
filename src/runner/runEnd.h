#pragma once
// How a run ended, and what that means for its verdict: a test that did not run to its end
// (an instrument or port failed, a signal, a plan cut short) cannot be judged, whatever the
// logs say. Pure logic, Qt-free; the runner's main thread fills the facts in as they come.
#include <string>

namespace runner {

struct EndFacts {
    bool started = false;   // the test was started on the instrument
    bool finished = false;  // the worker ran the test to its last step
    int signal = 0;         // the end signal that ended the run (SIGINT, SIGTERM, SIGHUP), 0 none
    std::string smuFailure; // the instrument or its port failed: in words
    std::string mcuFailure; // the MCU link could not be opened or was lost
    int stepsSeen = 0;      // steps the journal announced
    int stepsPlanned = 0;   // 0 unknown
};

// Why the run cannot be judged, in words; empty when it can. The first cause wins, in the
// order: the instrument, a signal, the MCU link, a test that ended early.
std::string notJudgedReason(const EndFacts& facts);

// The name of the end signal for the summary ("SIGTERM").
std::string signalName(int signal);

} // namespace runner
