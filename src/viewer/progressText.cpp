#include "progressText.h"

#include "planTag.h"

#include <cmath>
#include <cstdio>

namespace viewer {

std::string durationText(double seconds) {
    if (!(seconds >= 0))
        return "-";
    const long long total = (long long)std::floor(seconds);
    const long long days = total / 86400, h = total / 3600 % 24, m = total / 60 % 60,
                    s = total % 60;
    char text[48];
    if (days > 0)
        std::snprintf(text, sizeof text, "%lld d %02lld:%02lld:%02lld", days, h, m, s);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", h, m, s);
    return text;
}

std::string testCaseText(const Recording::Progress& progress) {
    if (!progress.step)
        return "-";
    std::string text = std::to_string(progress.step->testCase);
    std::string name = testCaseName(progress.step->testCase);
    if (progress.step->testCase == 0) {
        const std::string plan = journal::splitPlanName(progress.step->description).planName;
        name = plan.empty() ? "plan" : "plan " + plan;
    }
    if (!name.empty())
        text += ": " + name;
    return text;
}

std::string stepText(const Recording::Progress& progress) {
    if (!progress.step)
        return "-";
    // A plan's name is shown with the test case, not repeated with every step.
    return std::to_string(progress.step->step) + ": " + journal::splitPlanName(progress.step->description).words;
}

} // namespace viewer
