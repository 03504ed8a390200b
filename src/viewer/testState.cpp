#include "testState.h"

#include "journalParser.h"
#include "progressText.h"
#include "testSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace viewer {

double samplePeriod_s(const Recording& recording) {
    constexpr double stepsPeriod_s =
        std::max(sourcemeter::runTimeStep_s, sourcemeter::restTimeStep_s);
    const auto& t = recording.times(Source::Sm);
    const double stepStart =
        recording.steps().empty() ? -INFINITY : recording.steps().back().start_ms;
    // The latest intervals within the running step; a paced step skips a missed tick, so the
    // median rather than the mean.
    constexpr std::size_t considered = 15;
    std::vector<double> gaps;
    for (std::size_t i = t.size(); i >= 2 && gaps.size() < considered; --i) {
        if (t[i - 2] < stepStart)
            break;
        gaps.push_back(t[i - 1] - t[i - 2]);
    }
    if (gaps.empty())
        return stepsPeriod_s;
    std::nth_element(gaps.begin(), gaps.begin() + long(gaps.size() / 2), gaps.end());
    const double median_s = gaps[gaps.size() / 2] / 1000.0;
    return median_s > 0 ? median_s : stepsPeriod_s;
}

double rowAge_s(const Liveness& liveness, const ClockReading& now) {
    const bool oneBoot = !liveness.bootId.empty() && liveness.bootId == now.bootId &&
                         liveness.newestRow.boottime_ms >= 0 && now.time.boottime_ms >= 0;
    if (oneBoot)
        return double(now.time.boottime_ms - liveness.newestRow.boottime_ms) / 1000.0;
    return double(now.time.wallClock_ms - liveness.newestRow.wallClock_ms) / 1000.0;
}

TestStatus testStatus(const Recording& recording, const Liveness& liveness, const ClockReading& now,
                      bool following) {
    TestStatus s;
    if (!following) {
        s.state = recording.empty() ? TestState::None : TestState::FinishedLog;
        return s;
    }
    if (recording.end()) {
        s.state = TestState::Ended;
        s.how = recording.end()->how;
        return s;
    }
    if (!liveness.hasRow) {
        s.state = TestState::None;
        return s;
    }
    s.newestRow_ms = double(liveness.newestRow.wallClock_ms);
    s.samplePeriod_s = samplePeriod_s(recording);
    s.silence_s = std::max(0.0, rowAge_s(liveness, now));
    const bool quiet =
        s.silence_s > std::max(minimumSilence_s, silentAfterPeriods * s.samplePeriod_s);
    s.holderUnknown = liveness.holder == JournalHolder::Unknown;
    if (liveness.holder == JournalHolder::Nobody)
        s.state = TestState::Stopped;
    else
        s.state = quiet ? TestState::Silent : TestState::Running;
    return s;
}

std::string localTimeText(double wallClock_ms) {
    const std::time_t t = std::time_t(std::floor(wallClock_ms / 1000.0));
    std::tm local{};
    char text[32];
    if (!localtime_r(&t, &local) || !std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local))
        return "?";
    return text;
}

std::string localTimeText_ms(double wallClock_ms) {
    const double whole = std::floor(wallClock_ms / 1000.0) * 1000.0;
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", int(std::lround(wallClock_ms - whole)) % 1000);
    return localTimeText(whole) + fraction;
}

std::string testStatusText(const TestStatus& s) {
    switch (s.state) {
    case TestState::None:
        return "-";
    case TestState::FinishedLog:
        return "finished log";
    case TestState::Ended:
        return s.how;
    case TestState::Running:
        return "running";
    case TestState::Silent: {
        char period[32];
        std::snprintf(period, sizeof period, "%.3g s", s.samplePeriod_s);
        return "no sample for " + durationText(s.silence_s) + " (the last at " +
               localTimeText(s.newestRow_ms) + ", one expected every " + period + ")" +
               (s.holderUnknown ? "; whether its program still runs cannot be told here" : "");
    }
    case TestState::Stopped:
        return "stopped without an end: its program has gone; the last row at " +
               localTimeText(s.newestRow_ms) + "; " + journal::testDidNotEndText;
    }
    return "-";
}

bool needsAttention(TestState state) {
    return state == TestState::Silent || state == TestState::Stopped;
}

} // namespace viewer
