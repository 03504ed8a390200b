#pragma once
// The time of a log row on two clocks: the wall clock (CLOCK_REALTIME, which NTP or an operator
// may step during a week-long test) and the boot clock (CLOCK_BOOTTIME: monotonic, counts a
// suspend, the same for every log of one boot, and starts again at a reboot, hence the boot id).
// A log reads rowTimeNow() once per row and gives that one value to its journal line and to its
// time record. Qt-free; any thread.
#include <cstdint>
#include <string>

namespace common {

struct RowTime {
    std::int64_t wallClock_ms; // since the Unix epoch
    std::int64_t boottime_ms;  // since the boot; -1 when unknown
};

// Both clocks, read back to back (wall first), in whole milliseconds (rounded down).
RowTime rowTimeNow();

// This boot's id (/proc/sys/kernel/random/boot_id), read once and cached; empty when it cannot
// be read or does not look like an id (hex digits and '-', at most 64 characters).
const std::string& bootId();

} // namespace common
