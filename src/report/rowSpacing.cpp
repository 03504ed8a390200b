#include "rowSpacing.h"

#include <algorithm>

namespace report {

double typicalSpacing(const std::vector<double>& t) {
    std::vector<double> d;
    const std::size_t stride = std::max<std::size_t>(1, t.size() / 100000);
    for (std::size_t k = stride; k < t.size(); k += stride)
        if (t[k] > t[k - 1])
            d.push_back(t[k] - t[k - 1]);
    if (d.empty())
        return 0;
    std::nth_element(d.begin(), d.begin() + long(d.size() / 2), d.end());
    return d[d.size() / 2];
}

double gapLimit_s(double spacing) { return std::max(gapFloor_s, gapSpacings * spacing); }

} // namespace report
