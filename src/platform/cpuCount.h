#pragma once
// How many CPUs this process may really keep busy: the CPUs of its affinity mask
// (sched_getaffinity, what taskset and a container's cpuset set), lowered to the cgroup CPU
// quota (v2 cpu.max, v1 cpu.cfs_quota_us / cpu.cfs_period_us) rounded up. Every thread pool of
// the program sizes itself from usableCpuCount(); std::thread::hardware_concurrency() counts
// the machine's CPUs and ignores both limits. Any thread; reads a few /proc and /sys files.
#include <optional>
#include <string>

namespace platform {

// At least 1.
unsigned usableCpuCount();

// The CPU quota of the process's cgroups in CPUs (quota / period, the lowest along the
// cgroup's path up to its root), or none when no quota is set or it cannot be read. root
// prefixes every file name read ("" for the live system), so that tests can give a tree.
std::optional<double> cgroupCpuQuota(const std::string& root = "");

} // namespace platform
