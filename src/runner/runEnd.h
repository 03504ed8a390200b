#pragma once
// How a run ended, and what that means for its verdict: a test that did not run to its end
// (an instrument or port failed, a signal, a plan cut short) cannot be judged, whatever the
// logs say. Pure logic, Qt-free; the runner's main thread fills the facts in as they come.
#include <cstddef>
#include <string>
#include <vector>

namespace runner {

// Rows of a log that no workbook holds yet, and the journal that holds them (the next start
// recovers a journal into workbooks).
struct KeptRows {
    std::string log;     // "SmData", "McuData"
    std::size_t rows = 0;
    std::string journal; // its path; "" when no journal holds them
};

struct EndFacts {
    bool started = false;    // the test was started on the instrument
    bool finished = false;   // the worker ran the test to its last step
    int signal = 0;          // the end signal that ended the run (SIGINT, SIGTERM, SIGHUP), 0 none
    std::string smuFailure;  // the instrument or its port failed: in words
    std::string mcuFailure;  // the MCU link could not be opened or was lost
    int stepsSeen = 0;       // steps the worker started
    int stepsPlanned = 0;    // 0 unknown
    std::string diskFailure; // a log could not be written: in words, with its cause
    std::vector<KeptRows> kept;
};

// Why the run cannot be judged, in words; empty when it can. The first cause wins, in the
// order: the instrument, the disk, a signal, the MCU link, a test that ended early. A signal
// ends a test during its step k, or before its first.
std::string notJudgedReason(const EndFacts& facts);

// Where a disk failure left its rows: "35 SmData rows are kept in the journal J" (the next
// start recovers them), or "... are lost: no journal holds them".
std::string keptText(const std::vector<KeptRows>& kept);

// The name of the end signal for the summary ("SIGTERM").
std::string signalName(int signal);

} // namespace runner
