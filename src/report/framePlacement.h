#pragma once
// Frames placed by the MCU's Counter (frame word 0, counting modulo mcuCounterModulus): which
// frame of the link each McuData row is. The one rule for every reader of McuData rows:
//   - a step of one is the next frame; a step forward of more is frames lost;
//   - a Counter that names a frame already seen is that frame twice: the copy is dropped;
//   - a step back of up to maxFramesOutOfOrder is frames out of order: placed where they belong;
//   - a step back of more is the Counter coming round after frames were lost.
// So neither a repeated frame nor a swapped pair reads as a turn of 32768 frames lost. Rows
// whose Counter does not count frames (fewer than 90 % steps of one) keep their sequence.
// Pure C++, reentrant.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace report {

constexpr int maxFramesOutOfOrder = 32;

struct FramePlacement {
    bool counted = false;            // the Counter counts frames; otherwise frame[k] == k
    std::vector<std::int64_t> frame; // each row's frame number, the earliest frame 0
    std::vector<bool> copy;          // the row repeats a frame an earlier row holds
    std::vector<std::size_t> order;  // the rows that are no copy, by frame number
    std::int64_t lostFrames = 0;     // frame numbers that no row holds between the first and last
    std::size_t copies = 0;
    std::size_t outOfOrder = 0;      // rows that came after a later frame
};

// counters: each row's Counter in the order logged, -1 where unknown.
FramePlacement placeByCounter(const std::vector<int>& counters);

} // namespace report
