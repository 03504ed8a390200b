#pragma once
// Summaries of a record kept as its rows arrive, so that what the cursors read between A and B
// costs the same at any span (a binary search and a few dozen blocks, never a walk over the
// rows): per series the count, sum and sum of squares of its readings before each block of 16
// rows with a tree of block minima and maxima (16 blocks a level), and for the SMU the held
// charge and energy before each block. Values that are not readings (measuredValue.h) are left
// out and counted. Catches up with the rows added since the last call; starts again when a
// source's rows were replaced (its generation changed). Qt-free; GUI thread.
#include "recording.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace viewer {

struct SeriesStats {
    std::size_t readings = 0; // rows between A and B with a reading
    std::size_t skipped = 0;  // rows between A and B without one (overrange, NaN)
    double min = 0, max = 0, mean = 0, rms = 0; // of the readings; meaningless without any
};

struct HeldSums {
    double charge_mAh = 0;
    double energy_mWh = 0;
    std::size_t skipped = 0; // samples held in the span whose current or voltage is no reading
};

class CursorSums {
public:
    static constexpr std::size_t blockRows = 16;
    void catchUp(const Recording& recording);
    // The rows of a series whose time lies in [from_ms, to_ms] (from_ms <= to_ms).
    SeriesStats stats(const Recording& recording, int series, double from_ms, double to_ms) const;
    // The SMU's held charge and energy from from_ms to to_ms (from_ms <= to_ms, both within its
    // rows' span): each sample held until the next, a sample without a reading holding nothing.
    HeldSums held(const Recording& recording, double from_ms, double to_ms) const;

private:
    struct Block {
        double min, max; // of the readings; +inf, -inf without one
    };
    struct Totals {
        double readings = 0, sum = 0, squares = 0;
    };
    struct SeriesSums {
        std::vector<Totals> before;              // before[b]: over the rows before block b
        std::vector<std::vector<Block>> levels;  // levels[k][n]: rows n*16^(k+1) .. (n+1)*16^(k+1)
        std::size_t rows = 0;
    };
    struct HeldTotals {
        double charge = 0, energy = 0, skipped = 0; // mA·ms, mW·ms, samples
    };
    void catchUpSeries(const std::vector<double>& y, SeriesSums& s);
    void catchUpHeld(const Recording& recording);
    Block extremes(const std::vector<double>& y, const SeriesSums& s, std::size_t first,
                   std::size_t end) const;

    std::array<SeriesSums, seriesCount> series_;
    std::vector<HeldTotals> heldBefore_; // over the pieces before block b (piece k: row k to k+1)
    std::size_t heldPieces_ = 0;
    std::array<std::uint64_t, 2> generation_{~0ull, ~0ull};
};

} // namespace viewer
