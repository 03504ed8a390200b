// The window's pace for frames, on a simulated clock: the receiver as the worker's notice path
// runs it (on a frame's arrival or at the end of a rest: show the newest frame when the pace
// allows, else rest for the wait it names), driven by frames arriving in several patterns.
#include "displayPace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace std::chrono_literals;
using mcu::DisplayPace;
using Clock = DisplayPace::Clock;

namespace {

struct Shown {
    Clock::time_point at;
    std::size_t frame; // index of the newest frame that had arrived
};

// Frames arrive at the given offsets; the receiver shows as the pace says.
std::vector<Shown> run(const std::vector<Clock::duration>& arrivals) {
    DisplayPace pace;
    const Clock::time_point t0{};
    std::vector<Shown> shown;
    bool pending = false; // a frame waits to be shown: the newest, next - 1
    // A rest runs until restEnds. (A flag beside the time: GCC at -O1 takes an optional's value
    // here for maybe uninitialised.)
    bool resting = false;
    Clock::time_point restEnds{};
    std::size_t next = 0;
    for (;;) {
        // The next event: a frame's arrival or the end of a rest, whichever comes first.
        const bool haveArrival = next < arrivals.size();
        if (!haveArrival && !resting)
            break;
        Clock::time_point now;
        if (haveArrival && (!resting || t0 + arrivals[next] <= restEnds)) {
            now = t0 + arrivals[next];
            ++next;
            pending = true;
            if (resting)
                continue; // resting: the frame waits, merged into the newest
        } else {
            now = restEnds;
            resting = false;
        }
        if (!pending)
            continue;
        const Clock::duration wait = pace.wait(now);
        if (wait > Clock::duration::zero()) {
            restEnds = now + wait;
            resting = true;
            continue;
        }
        shown.push_back({now, next - 1});
        pace.shown(now);
        pending = false;
        restEnds = now + pace.interval();
        resting = true;
    }
    return shown;
}

std::vector<Clock::duration> every(Clock::duration step, int count, Clock::duration from = {}) {
    std::vector<Clock::duration> out;
    for (int k = 0; k < count; ++k)
        out.push_back(from + k * step);
    return out;
}

} // namespace

TEST(DisplayPace, AtMostTenFramesASecondEachNewestWithinAnInterval) {
    const struct {
        const char* name;
        std::vector<Clock::duration> arrivals;
        std::size_t maxShown;
    } cases[] = {
        // The full line rate, 115200 baud and 66 bytes a frame, for three seconds.
        {"full line rate", every(5714us, 525), 31},
        {"one frame after a quiet spell", {7s}, 1},
        {"two frames 50 ms apart", {0ms, 50ms}, 2},
        {"nine frames a second: every one shows", every(111ms, 27), 27},
        {"a burst of 200 at once: the first, then the newest",
         std::vector<Clock::duration>(200, 1s), 2},
    };
    for (const auto& c : cases) {
        const std::vector<Shown> shown = run(c.arrivals);
        ASSERT_FALSE(shown.empty()) << c.name;
        EXPECT_LE(shown.size(), c.maxShown) << c.name;
        EXPECT_EQ(shown.back().frame, c.arrivals.size() - 1) << c.name << ": the last frame shows";
        for (std::size_t k = 1; k < shown.size(); ++k)
            EXPECT_GE(shown[k].at - shown[k - 1].at, DisplayPace::defaultInterval) << c.name;
        // Every frame is on screen, or replaced by a newer one, within one interval.
        for (std::size_t f = 0; f < c.arrivals.size(); ++f) {
            const Clock::time_point arrived = Clock::time_point{} + c.arrivals[f];
            const auto show = std::find_if(shown.begin(), shown.end(),
                                           [&](const Shown& s) { return s.frame >= f; });
            ASSERT_NE(show, shown.end()) << c.name << ": frame " << f;
            EXPECT_LE(show->at - arrived, DisplayPace::defaultInterval)
                << c.name << ": frame " << f;
        }
    }
    // A frame after a quiet spell shows the moment it comes.
    EXPECT_EQ(run({7s}).front().at, Clock::time_point{} + 7s);
}
