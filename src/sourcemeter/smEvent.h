#pragma once
// SmEvent: one thing that happened in the source-meter worker, as a value. The worker raises
// one event for each (signalEvent, queued to the receiver's thread); the window's fixed status
// texts are formatted from it by statusText (one place for every text), and programs that
// follow the worker (the runner) read the event and never a text.
//
// A cause travels with the event it explains: an instrument that stopped answering and a disk
// that refused a log are different Failure sources, each with its own cause text.
// Qt-free; copyable; no event refers to the worker that raised it.
#include "savedLog.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sourcemeter {

// Where a failure came from.
enum class FailureSource {
    Instrument, // its port, its replies, its time-outs
    Disk,       // a log or journal that could not be written or placed
};

struct Failure {
    FailureSource source = FailureSource::Instrument;
    std::string cause; // what the failing call said, for people
};

// How a test phase ended.
enum class TestEnd {
    Finished,     // every step ran to its end rule and the log was saved
    Failed,       // an exchange or a save failed; `failure` says which
    Ended,        // End test (the operator, the window's close or the runner) ended it first
    ProgramEnd,   // the program stopped the worker with the test still running
};

// A step as the worker starts it: its test case (sourcemeter::planTestCase for a plan), its
// number in the test counted from 1, and its description as the journal's P line holds it.
struct StepStart {
    int testCase = 0;
    int step = 0;
    std::string description;
};

struct SmEvent {
    enum class Kind {
        PortRefused, // Connect with a list text that names no COM port
        Opened,      // the instrument answered: `identity`
        OpenFailed,  // the resource could not be opened or did not answer: `failure`
        TestStarted, // Start test (a case or a plan) was taken
        StepStarted, // `step`
        EndTestDone, // End test switched the output off; the test phase then ends (TestEnded)
        TestEnded,   // `end`; `failure` when Failed; `placed` the SmData files of a saved log
        EndFailed,   // End test could not switch the output off: `failure`
        NoTest,      // End test asked for while no test ran
        SaveFailed,  // the SmData log could not be saved: `failure` (Disk), `rowsKept`, `journal`
        Placed,      // a log saved later (the window's close): `placed`
    };

    Kind kind = Kind::NoTest;
    std::string identity;                      // Opened
    std::optional<Failure> failure;            // OpenFailed, TestEnded(Failed), EndFailed, SaveFailed
    StepStart step;                            // StepStarted
    TestEnd end = TestEnd::Finished;           // TestEnded
    std::vector<workbook::PlacedFile> placed;  // TestEnded (when saved), Placed
    std::size_t rowsKept = 0;                  // SaveFailed: rows waiting for the next save
    std::string journal;                       // SaveFailed: the journal that still holds them, or ""
};

// The window's status text for the event, exactly as the window has always shown it; none
// for events the window does not report in its status log (StepStarted, Placed, an end at
// the program's end).
std::optional<std::string> statusText(const SmEvent& event);

} // namespace sourcemeter

// The status text of a failed open phase.
extern const char* const smOpenFailedText;
