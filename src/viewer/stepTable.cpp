#include "stepTable.h"

#include "heldIntegral.h"
#include "measuredValue.h"
#include "numberText.h"
#include "testState.h"

#include <algorithm>
#include <cmath>

namespace viewer {

std::vector<StepRow> stepTable(const Recording& recording) {
    const auto& t = recording.times(Source::Sm);
    const auto& v = recording.values(SmVoltage);
    const auto& i = recording.values(SmCurrent);
    std::vector<double> t_s(t.size());
    std::transform(t.begin(), t.end(), t_s.begin(), [](double ms) { return ms / 1000.0; });
    // A sample without a reading (overrange) holds nothing: it is counted, not summed.
    const auto read = [&i, &v](std::size_t k) { return isMeasured(i[k]) && isMeasured(v[k]); };
    const std::vector<double> charge = report::heldIntegral_h(
        t_s, [&i](std::size_t k) { return isMeasured(i[k]) ? i[k] : 0.0; });
    const std::vector<double> energy = report::heldIntegral_h(
        t_s, [&i, &v, &read](std::size_t k) { return read(k) ? v[k] * i[k] / 1000.0 : 0.0; });
    const auto& steps = recording.steps();
    std::vector<StepRow> rows;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        StepRow r;
        r.step = steps[k].step;
        r.description = steps[k].description;
        r.start_ms = steps[k].start_ms;
        const bool last = k + 1 == steps.size();
        const double next_ms = last ? INFINITY : steps[k + 1].start_ms;
        const auto a = std::size_t(std::lower_bound(t.begin(), t.end(), r.start_ms) - t.begin());
        const auto b = std::size_t(std::lower_bound(t.begin(), t.end(), next_ms) - t.begin());
        r.samples = b > a ? b - a : 0;
        if (r.samples > 0) {
            // To the next step's first sample: the last sample's current flows until then.
            const std::size_t to = b < t.size() ? b : b - 1;
            r.charge_mAh = charge[to] - charge[a];
            r.energy_mWh = energy[to] - energy[a];
            for (std::size_t k = a; k < b; ++k)
                r.unread += !read(k);
            r.endVoltage_mV = v[b - 1];
            r.endCurrent_mA = i[b - 1];
        }
        double end_ms = next_ms;
        if (last) {
            end_ms = r.samples > 0 ? t.back() : r.start_ms;
            if (recording.end())
                end_ms = std::max(end_ms, recording.end()->time_ms);
        }
        r.duration_s = (end_ms - r.start_ms) / 1000.0;
        rows.push_back(std::move(r));
    }
    return rows;
}

const std::vector<std::string>& stepTableHeadings() {
    static const std::vector<std::string> headings = {
        "Step",         "Description",    "Start",          "Duration (s)", "Charge (mAh)",
        "Energy (mWh)", "End VCELL (mV)", "End ICELL (mA)", "Samples"};
    return headings;
}

// A value the step never had (NaN) is an empty cell.
std::string shortestNumber(double value) {
    return std::isnan(value) ? std::string() : common::exactText(value);
}

std::vector<std::string> stepRowCells(const StepRow& r) {
    // Charge and energy to a µAh and a µWh: the sums carry no more than that.
    const auto rounded = [](double x) {
        return shortestNumber(std::round(x * 1000.0) / 1000.0 + 0.0);
    };
    return {std::to_string(r.step),          r.description,
            localTimeText_ms(r.start_ms),       shortestNumber(r.duration_s),
            rounded(r.charge_mAh),           rounded(r.energy_mWh),
            shortestNumber(r.endVoltage_mV), shortestNumber(r.endCurrent_mA),
            std::to_string(r.samples)};
}

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + '"';
}

void writeStepTableCsv(const std::vector<StepRow>& rows, std::ostream& out) {
    const auto line = [&out](const std::vector<std::string>& cells) {
        for (std::size_t c = 0; c < cells.size(); ++c)
            out << (c ? "," : "") << csvField(cells[c]);
        out << '\n';
    };
    line(stepTableHeadings());
    for (const StepRow& r : rows)
        line(stepRowCells(r));
}

} // namespace viewer
