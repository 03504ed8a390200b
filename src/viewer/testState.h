#pragma once
// The true state of the test shown: ended (its E line), running (a live program holds its
// SmData journal and rows keep coming), silent (rows have stopped for many of the step's sample
// periods), or stopped without an end (no program holds the journal: the one that wrote it has
// gone, and the source-measure unit's output may still be on). The clock is the caller's, so
// that the age of the newest row is tested in accelerated time. Qt-free; pure.
#include "recording.h"
#include "rowTime.h"

#include <string>

namespace viewer {

// Who holds the followed journal's lock (platform::lockHolder, the test the recovery uses).
enum class JournalHolder { Program, Nobody, Unknown };

// What the follower knows of its SmData journal beyond its rows.
struct Liveness {
    JournalHolder holder = JournalHolder::Unknown;
    bool hasRow = false;
    common::RowTime newestRow{0, -1}; // the newest P or S line's clocks
    std::string bootId;               // the journal's boot; "" when unknown
};

// The viewer's clock reading: both clocks and the boot they belong to.
struct ClockReading {
    common::RowTime time{0, -1};
    std::string bootId;
};

enum class TestState { None, Running, Silent, Stopped, Ended, FinishedLog };

// Rows stop being news after this many of the step's sample periods, and never sooner than
// minimumSilence_s: the program syncs its journals twice a second and the viewer polls four times.
constexpr double silentAfterPeriods = 10;
constexpr double minimumSilence_s = 5;

struct TestStatus {
    TestState state = TestState::None;
    double silence_s = 0;       // since the newest row
    double newestRow_ms = 0;    // its wall clock
    double samplePeriod_s = 0;  // the running step's
    std::string how;            // Ended: finished, ended or failed
    bool holderUnknown = false; // the lock could not be tested: silence is all there is to go by
};

// The running step's sample period: the median interval of its latest samples (at least two),
// else the test steps' own period.
double samplePeriod_s(const Recording& recording);

// Seconds from the newest row to `now`: on the boot clock when both are of one boot, else
// on the wall clock.
double rowAge_s(const Liveness& liveness, const ClockReading& now);

// following false: logs opened from workbooks (FinishedLog, or None when empty).
TestStatus testStatus(const Recording& recording, const Liveness& liveness, const ClockReading& now,
                      bool following);

// The progress block's text: "running", "finished", "stopped without an end: ...".
std::string testStatusText(const TestStatus& status);
// Silent and Stopped are shown in red: whoever watches should look at the bench.
bool needsAttention(TestState state);

// Local time of a wall-clock instant, "2026-12-24 15:04:52".
std::string localTimeText(double wallClock_ms);
// The same to the millisecond: "2026-12-24 21:45:02.500".
std::string localTimeText_ms(double wallClock_ms);

} // namespace viewer
