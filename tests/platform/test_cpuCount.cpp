#include "cpuCount.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string>

namespace fs = std::filesystem;

namespace {

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

struct QuotaCase {
    const char* name;
    const char* mountinfo;
    const char* cgroup;
    std::vector<std::pair<const char*, const char*>> files; // path under the root, text
    std::optional<double> quota;
};

const char* const v2Mount = "30 25 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";
const char* const v1Mounts =
    "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
    "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";

} // namespace

// The quota as the kernel's files state it, for the layouts a process meets: v2 alone, v1
// alone, a limit set on a parent cgroup, and a container whose mount shows its own cgroup as
// the root.
TEST(CpuCount, CgroupQuotaFromTheFilesOfEachLayout) {
    const std::vector<QuotaCase> cases = {
        {"v2 two CPUs",
         v2Mount,
         "0::/app\n",
         {{"sys/fs/cgroup/app/cpu.max", "200000 100000\n"}},
         2.0},
        {"v2 without a limit",
         v2Mount,
         "0::/app\n",
         {{"sys/fs/cgroup/app/cpu.max", "max 100000\n"}},
         std::nullopt},
        {"v2 limit on the parent",
         v2Mount,
         "0::/a/b\n",
         {{"sys/fs/cgroup/a/b/cpu.max", "max 100000\n"},
          {"sys/fs/cgroup/a/cpu.max", "150000 100000\n"}},
         1.5},
        {"v2 lowest of the path",
         v2Mount,
         "0::/a/b\n",
         {{"sys/fs/cgroup/a/b/cpu.max", "300000 100000\n"},
          {"sys/fs/cgroup/a/cpu.max", "50000 100000\n"}},
         0.5},
        {"v1 quota",
         v1Mounts,
         "4:memory:/x\n2:cpu,cpuacct:/x\n0::/\n",
         {{"sys/fs/cgroup/cpu,cpuacct/x/cpu.cfs_quota_us", "250000\n"},
          {"sys/fs/cgroup/cpu,cpuacct/x/cpu.cfs_period_us", "100000\n"}},
         2.5},
        {"v1 without a quota",
         v1Mounts,
         "2:cpu,cpuacct:/x\n",
         {{"sys/fs/cgroup/cpu,cpuacct/x/cpu.cfs_quota_us", "-1\n"},
          {"sys/fs/cgroup/cpu,cpuacct/x/cpu.cfs_period_us", "100000\n"}},
         std::nullopt},
        {"container: the mount shows the process's cgroup",
         "30 25 0:26 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
         "0::/docker/abc\n",
         {{"sys/fs/cgroup/cpu.max", "100000 100000\n"}},
         1.0},
        {"no cgroup files", v2Mount, "0::/app\n", {}, std::nullopt},
        {"no cgroup mount", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n", "0::/\n", {}, std::nullopt},
    };
    for (const QuotaCase& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const fs::path root = dir.path().toStdString();
        write(root / "proc/self/mountinfo", c.mountinfo);
        write(root / "proc/self/cgroup", c.cgroup);
        for (const auto& [path, text] : c.files)
            write(root / path, text);
        const std::optional<double> quota = platform::cgroupCpuQuota(root.string());
        EXPECT_EQ(quota.has_value(), c.quota.has_value()) << c.name;
        if (quota && c.quota) {
            EXPECT_DOUBLE_EQ(*quota, *c.quota) << c.name;
        }
    }
}

// Under taskset a process may use the CPUs it is given, whatever the machine has.
TEST(CpuCount, TasksetOfTwoCpusGivesTwo) {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c)
        if (CPU_ISSET(c, &set))
            cpus.push_back(c);
    if (cpus.size() < 2)
        GTEST_SKIP() << "this process may use one CPU only";
    if (platform::cgroupCpuQuota().value_or(2.0) < 2.0)
        GTEST_SKIP() << "the cgroup quota is below two CPUs";
    const std::string command = "taskset -c " + std::to_string(cpus[0]) + "," +
                                std::to_string(cpus[1]) + " " VARNHOLT_CPU_COUNT_PROBE;
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[64] = {};
    const bool got = std::fgets(line, sizeof line, out) != nullptr;
    EXPECT_EQ(::pclose(out), 0) << command;
    ASSERT_TRUE(got) << command;
    EXPECT_EQ(std::string(line), "2\n");
    EXPECT_GE(platform::usableCpuCount(), 2u);
}
