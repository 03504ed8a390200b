// Frames placed by the Counter: each row's frame, the copies and the frames lost, on Counter
// runs small enough to read, at the Counter's turn as well.
#include "framePlacement.h"

#include <gtest/gtest.h>

namespace {

struct PlacementCase {
    const char* name;
    std::vector<int> counters;
    std::vector<std::int64_t> frames; // of every row
    std::vector<std::size_t> order;   // rows kept, by frame
    std::int64_t lost;
    std::size_t copies, outOfOrder;
};

std::vector<int> run(int from, int n) {
    std::vector<int> c;
    for (int k = 0; k < n; ++k)
        c.push_back((from + k) % 32768);
    return c;
}

std::vector<int> joined(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(FramePlacement, RepeatsAndStepsBackAreNoTurnOfTheCounter) {
    // Each pattern is followed by 30 frames in order, as a log around a fault is.
    const PlacementCase cases[] = {
        {"inOrder", {5, 6, 7, 8}, {0, 1, 2, 3}, {0, 1, 2, 3}, 0, 0, 0},
        {"repeated", {5, 6, 6, 7, 8}, {0, 1, 1, 2, 3}, {0, 1, 3, 4}, 0, 1, 0},
        {"swapped", {5, 7, 6, 8}, {0, 2, 1, 3}, {0, 2, 1, 3}, 0, 0, 1},
        {"earlierFrameAgain", {5, 6, 7, 6, 8}, {0, 1, 2, 1, 3}, {0, 1, 2, 4}, 0, 1, 0},
        {"lost", {5, 6, 9, 10}, {0, 1, 4, 5}, {0, 1, 2, 3}, 2, 0, 0},
        {"repeatedAtTheTurn", {32766, 32767, 32767, 0}, {0, 1, 1, 2}, {0, 1, 3}, 0, 1, 0},
        {"swappedAcrossTheTurn", {32766, 0, 32767, 1}, {0, 2, 1, 3}, {0, 2, 1, 3}, 0, 0, 1},
        {"firstFrameLate", {6, 5, 7, 8}, {1, 0, 2, 3}, {1, 0, 2, 3}, 0, 0, 1},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> counters = c.counters;
        std::vector<std::int64_t> frames = c.frames;
        std::vector<std::size_t> order = c.order;
        for (int k = 1; k <= 30; ++k) {
            counters.push_back((c.counters.back() + k) % 32768);
            frames.push_back(c.frames.back() + k);
            order.push_back(c.counters.size() + std::size_t(k) - 1);
        }
        const report::FramePlacement p = report::placeByCounter(counters);
        EXPECT_TRUE(p.counted);
        EXPECT_EQ(p.frame, frames);
        EXPECT_EQ(p.order, order);
        EXPECT_EQ(p.lostFrames, c.lost);
        EXPECT_EQ(p.copies, c.copies);
        EXPECT_EQ(p.outOfOrder, c.outOfOrder);
    }
}

TEST(FramePlacement, AStepBackOfManyFramesIsTheCounterComingRound) {
    // 100 frames, then the Counter 40 back: 32728 frames lost, not 40 out of order.
    const std::vector<int> c = joined(run(1000, 100), run(1060, 100));
    const report::FramePlacement p = report::placeByCounter(c);
    ASSERT_TRUE(p.counted);
    EXPECT_EQ(p.frame[100], 99 + 32768 - 39);
    EXPECT_EQ(p.lostFrames, 32768 - 40);
    EXPECT_EQ(p.outOfOrder, 0u);
    EXPECT_EQ(p.copies, 0u);
}

TEST(FramePlacement, ACounterThatDoesNotCountKeepsTheSequence) {
    for (const std::vector<int>& c : {std::vector<int>{0, 0, 0, 0, 0}, std::vector<int>{1, 2, 3, -1, 5},
                                      std::vector<int>{3, 9, 4, 12, 1}}) {
        const report::FramePlacement p = report::placeByCounter(c);
        EXPECT_FALSE(p.counted);
        EXPECT_EQ(p.frame, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
        EXPECT_EQ(p.copies, 0u);
        EXPECT_EQ(p.lostFrames, 0);
    }
}
