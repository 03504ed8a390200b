// The row time base: one row clock reading, one row into the time map on a jittery rate with a
// gap now and then (the anchors it keeps are a counter), and one file's time record.
#include "timeMap.h"
#include "timeRecord.h"

#include <benchmark/benchmark.h>

namespace {

// Row n of a 200-rows-a-second log with 0..39 ms of jitter and a 1 s gap every 100,000 rows.
common::RowTime rowTime(std::int64_t n) {
    const std::int64_t t = n * 5 + (n * 7919) % 40 + (n / 100000) * 1000;
    return {1798148700000 + t, 86400000 + t};
}

void BM_RowTimeNow(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(common::rowTimeNow());
}
BENCHMARK(BM_RowTimeNow);

void BM_TimeMapAdd(benchmark::State& state) {
    common::TimeMap map;
    std::int64_t n = 0;
    for (auto _ : state) {
        ++n;
        map.add(n, rowTime(n));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["anchors"] = double(map.anchors().size());
    state.counters["complete"] = map.complete() ? 1 : 0;
}
BENCHMARK(BM_TimeMapAdd);

// A day at 200 rows a second, then the record of its last file of 443,000 rows.
void BM_TimeRecordOfAFile(benchmark::State& state) {
    common::TimeMap map;
    const std::int64_t rows = 200LL * 86400;
    for (std::int64_t n = 1; n <= rows; ++n)
        map.add(n, rowTime(n));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            common::encodeTimeRecord(common::timeRecordOf(map, "b", rows - 442999, 443000)));
    state.counters["anchors"] = double(map.anchors().size());
}
BENCHMARK(BM_TimeRecordOfAFile)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
