#include "cpuCount.h"

#include <sched.h>

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace platform {

namespace {

unsigned affinityCount() {
    // The mask may be wider than cpu_set_t on machines with more than 1024 CPUs.
    for (int cpus = CPU_SETSIZE; cpus <= 1 << 16; cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(std::size_t(cpus));
        if (!set)
            break;
        const std::size_t size = CPU_ALLOC_SIZE(std::size_t(cpus));
        CPU_ZERO_S(size, set);
        const bool ok = sched_getaffinity(0, size, set) == 0;
        const int count = ok ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (ok)
            return unsigned(count);
        if (errno != EINVAL)
            break;
    }
    return std::thread::hardware_concurrency();
}

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// A cgroup mount from /proc/self/mountinfo: where it is, and which part of the hierarchy
// it shows (a container sees its own cgroup as "/").
struct Mount {
    std::string root;
    std::string point;
};

// The mount of cgroup v2 (controller empty) or of the v1 hierarchy with that controller.
std::optional<Mount> findMount(const std::string& root, const std::string& controller) {
    std::ifstream in(root + "/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        // id parent dev root point options [optional fields] - type source superoptions
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos)
            continue;
        std::istringstream head(line.substr(0, dash)), tail(line.substr(dash + 3));
        std::string id, parent, dev, mountRoot, point, type, source, options;
        head >> id >> parent >> dev >> mountRoot >> point;
        tail >> type >> source >> options;
        if (controller.empty() ? type == "cgroup2" : type == "cgroup") {
            if (!controller.empty()) {
                std::istringstream list(options);
                bool has = false;
                for (std::string o; std::getline(list, o, ',');)
                    has = has || o == controller;
                if (!has)
                    continue;
            }
            return Mount{mountRoot, point};
        }
    }
    return std::nullopt;
}

// The process's cgroup path in the v2 hierarchy (controller empty) or the v1 hierarchy that
// holds controller.
std::optional<std::string> cgroupPath(const std::string& root, const std::string& controller) {
    std::ifstream in(root + "/proc/self/cgroup");
    for (std::string line; std::getline(in, line);) {
        const std::size_t a = line.find(':');
        const std::size_t b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos)
            continue;
        const std::string controllers = line.substr(a + 1, b - a - 1);
        bool match = controllers.empty() && controller.empty() && line.compare(0, a, "0") == 0;
        if (!controller.empty()) {
            std::istringstream list(controllers);
            for (std::string c; std::getline(list, c, ',');)
                match = match || c == controller;
        }
        if (match)
            return line.substr(b + 1);
    }
    return std::nullopt;
}

// The folders from the process's own cgroup up to the mount's top, in the mounted tree.
std::vector<std::string> folders(const std::string& root, const Mount& mount, std::string path) {
    // Strip the part of the path that lies above what the mount shows.
    if (mount.root != "/" && path.compare(0, mount.root.size(), mount.root) == 0)
        path.erase(0, mount.root.size());
    std::vector<std::string> out;
    for (;;) {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        out.push_back(root + mount.point + (path == "/" ? "" : path));
        if (path.empty() || path == "/")
            break;
        path.erase(path.rfind('/'));
    }
    return out;
}

std::optional<double> lowest(std::optional<double> a, std::optional<double> b) {
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

std::optional<double> quotaV2(const std::string& folder) {
    std::istringstream in(firstLine(folder + "/cpu.max"));
    std::string quota;
    double period = 0;
    if (!(in >> quota >> period) || quota == "max" || period <= 0)
        return std::nullopt;
    try {
        const double q = std::stod(quota);
        return q > 0 ? std::optional<double>(q / period) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<double> quotaV1(const std::string& folder) {
    try {
        const double quota = std::stod(firstLine(folder + "/cpu.cfs_quota_us"));
        const double period = std::stod(firstLine(folder + "/cpu.cfs_period_us"));
        return quota > 0 && period > 0 ? std::optional<double>(quota / period) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt; // no such file (-1 means no quota)
    }
}

} // namespace

std::optional<double> cgroupCpuQuota(const std::string& root) {
    std::optional<double> result;
    const auto v2 = findMount(root, "");
    const auto v2Path = cgroupPath(root, "");
    if (v2 && v2Path)
        for (const std::string& f : folders(root, *v2, *v2Path))
            result = lowest(result, quotaV2(f));
    const auto v1 = findMount(root, "cpu");
    const auto v1Path = cgroupPath(root, "cpu");
    if (v1 && v1Path)
        for (const std::string& f : folders(root, *v1, *v1Path))
            result = lowest(result, quotaV1(f));
    return result;
}

unsigned usableCpuCount() {
    unsigned count = std::max(1u, affinityCount());
    if (const auto quota = cgroupCpuQuota())
        count = std::min(count, std::max(1u, unsigned(std::ceil(*quota))));
    return count;
}

} // namespace platform
