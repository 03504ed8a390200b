#include "comNames.h"

#include <cctype>

namespace serial {

namespace {

constexpr int firstFreeNumber = 300;
constexpr int lastNumber = 999; // the port name rule reads at most three digits

// n of "<prefix><n>" when the path is exactly that, else -1.
int suffixNumber(const std::string& path, const std::string& prefix) {
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
        return -1;
    int n = 0;
    for (std::size_t i = prefix.size(); i < path.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(path[i])) || n > 1000)
            return -1;
        n = n * 10 + (path[i] - '0');
    }
    if (path.size() - prefix.size() > 1 && path[prefix.size()] == '0')
        return -1; // ttyS01 is not a device name the rule knows
    return n;
}

struct FixedRule {
    const char* prefix;
    int base;
    int maxIndex;
};
constexpr FixedRule fixedRules[] = {
    {"/dev/ttyS", 1, 98},
    {"/dev/ttyUSB", 100, 99},
    {"/dev/ttyACM", 200, 99},
};

int fixedNumber(const std::string& path) {
    for (const FixedRule& rule : fixedRules) {
        const int n = suffixNumber(path, rule.prefix);
        if (n >= 0 && n <= rule.maxIndex)
            return rule.base + n;
    }
    return 0;
}

std::string fixedDevice(int number) {
    for (const FixedRule& rule : fixedRules)
        if (number >= rule.base && number <= rule.base + rule.maxIndex)
            return rule.prefix + std::to_string(number - rule.base);
    return {};
}

} // namespace

ComNames& ComNames::instance() {
    static ComNames names;
    return names;
}

int ComNames::numberFor(const std::string& devicePath) {
    if (const int n = fixedNumber(devicePath))
        return n;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = byDevice_.find(devicePath);
    if (it != byDevice_.end())
        return it->second;
    if (next_ > lastNumber)
        return 0;
    const int n = next_++;
    byDevice_.emplace(devicePath, n);
    byNumber_.emplace(n, devicePath);
    return n;
}

std::string ComNames::deviceFor(int number) {
    if (number < firstFreeNumber)
        return fixedDevice(number);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = byNumber_.find(number);
    return it == byNumber_.end() ? std::string() : it->second;
}

} // namespace serial
