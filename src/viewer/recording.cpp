#include "recording.h"

#include <algorithm>

namespace viewer {

const std::array<SeriesInfo, seriesCount> seriesInfos = {{
    {"SMU VCELL(mV)", Source::Sm, Quantity::Voltage_mV},
    {"SMU ICELL(mA)", Source::Sm, Quantity::Current_mA},
    {"MCU VCELL(mV)", Source::Mcu, Quantity::Voltage_mV},
    {"MCU ICELL(mA)", Source::Mcu, Quantity::Current_mA},
    {"MCU NomSOC(%)", Source::Mcu, Quantity::Soc_percent},
    {"MCU CusSOC(%)", Source::Mcu, Quantity::Soc_percent},
    {"MCU SmoothSOC(%)", Source::Mcu, Quantity::Soc_percent},
}};

const char* testCaseName(int testCase) {
    static const char* const names[] = {"Battery charging", "Get Soc-Ocv table",
                                        "MCU current detection performance test", "Custom"};
    return testCase >= 1 && testCase <= 4 ? names[testCase - 1] : "";
}

void Recording::clear(Source source) {
    ++(source == Source::Sm ? smGeneration_ : mcuGeneration_);
    if (source == Source::Sm) {
        smTimes_.clear();
        values_[SmVoltage].clear();
        values_[SmCurrent].clear();
        steps_.clear();
        end_.reset();
        smOrigin_.clear();
    } else {
        mcuTimes_.clear();
        for (int s = McuVoltage; s <= McuSmoothSoc; ++s)
            values_[std::size_t(s)].clear();
        mcuOrigin_.clear();
    }
}

void Recording::reserve(Source source, std::size_t rows) {
    if (source == Source::Sm) {
        smTimes_.reserve(rows);
        values_[SmVoltage].reserve(rows);
        values_[SmCurrent].reserve(rows);
    } else {
        mcuTimes_.reserve(rows);
        for (int s = McuVoltage; s <= McuSmoothSoc; ++s)
            values_[std::size_t(s)].reserve(rows);
    }
}

void Recording::addSmSample(double time_ms, double vcell_mV, double icell_mA) {
    smTimes_.push_back(time_ms);
    values_[SmVoltage].push_back(vcell_mV);
    values_[SmCurrent].push_back(icell_mA);
}

void Recording::addMcuFrame(double time_ms, const std::array<std::int16_t, 32>& words) {
    std::array<double, 5> v;
    for (std::size_t k = 0; k < v.size(); ++k) {
        const std::size_t w = mcuSeriesWords[k];
        v[k] = mcu::isScaled(int(w)) ? words[w] / 10.0 : double(words[w]);
    }
    addMcuValues(time_ms, v);
}

void Recording::addMcuValues(double time_ms, const std::array<double, 5>& values) {
    mcuTimes_.push_back(time_ms);
    for (std::size_t k = 0; k < values.size(); ++k)
        values_[std::size_t(McuVoltage) + k].push_back(values[k]);
}

void Recording::addStep(StepInfo step) {
    steps_.push_back(std::move(step));
}

void Recording::shiftTimes(Source source, double delta_ms) {
    auto& t = source == Source::Sm ? smTimes_ : mcuTimes_;
    for (double& x : t)
        x += delta_ms;
}

bool Recording::timeRange(double* first_ms, double* last_ms) const {
    bool any = false;
    double lo = 0, hi = 0;
    for (const auto* t : {&smTimes_, &mcuTimes_}) {
        if (t->empty())
            continue;
        lo = any ? std::min(lo, t->front()) : t->front();
        hi = any ? std::max(hi, t->back()) : t->back();
        any = true;
    }
    *first_ms = lo;
    *last_ms = hi;
    return any;
}

void Recording::setOrigin(Source source, std::string text) {
    (source == Source::Sm ? smOrigin_ : mcuOrigin_) = std::move(text);
}

Recording::Progress Recording::progress() const {
    Progress p;
    p.samples = smTimes_.size();
    double latest = smTimes_.empty() ? 0 : smTimes_.back();
    if (end_)
        latest = std::max(latest, end_->time_ms);
    if (!steps_.empty()) {
        p.step = &steps_.back();
        latest = std::max(latest, p.step->start_ms);
        p.stepElapsed_s = (latest - p.step->start_ms) / 1000.0;
    }
    double start = 0;
    bool haveStart = false;
    if (!steps_.empty()) {
        start = steps_.front().start_ms;
        haveStart = true;
    }
    if (!smTimes_.empty() && (!haveStart || smTimes_.front() < start)) {
        start = smTimes_.front();
        haveStart = true;
    }
    if (haveStart)
        p.testElapsed_s = (latest - start) / 1000.0;
    return p;
}

} // namespace viewer
