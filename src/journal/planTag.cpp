#include "planTag.h"

namespace journal {

namespace {
const std::string tag = " # plan ";
} // namespace

std::string withPlanName(const std::string& description, const std::string& planName) {
    if (planName.empty())
        return description;
    std::string name = planName;
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return description + tag + name;
}

PlanTagged splitPlanName(const std::string& description) {
    // The step's own words hold no '#', so the first tag is the one written.
    const std::size_t at = description.find(tag);
    if (at == std::string::npos || at + tag.size() == description.size())
        return {description, {}};
    return {description.substr(0, at), description.substr(at + tag.size())};
}

} // namespace journal
