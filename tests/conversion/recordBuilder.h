#pragma once
// Small synthetic logs for the conversion tests: samples in mV and mA, appended in order.
#include "logReadings.h"

#include <cstddef>
#include <string>

namespace convtest {

class Record {
public:
    Record& sample(double mV, double mA) {
        log.vcell_mV.push_back(mV);
        log.icell_mA.push_back(mA);
        return *this;
    }
    Record& hold(int count, double mV, double mA) {
        for (int i = 0; i < count; ++i)
            sample(mV, mA);
        return *this;
    }
    // count samples from fromMV to toMV in equal steps, both ends included.
    Record& ramp(int count, double fromMV, double toMV, double mA) {
        for (int i = 0; i < count; ++i)
            sample(count == 1 ? fromMV : fromMV + (toMV - fromMV) * i / (count - 1), mA);
        return *this;
    }

    std::size_t size() const { return log.vcell_mV.size(); }
    std::size_t last() const { return size() - 1; }
    double V(std::size_t k) const { return log.vcell_mV.at(k) / 1000.0; }
    double I(std::size_t k) const { return log.icell_mA.at(k) / 1000.0; }
    // Charge in A*s over samples from..to (both included), added in index order from 0.
    double charge(std::size_t from, std::size_t to) const {
        double q = 0;
        for (std::size_t k = from; k <= to; ++k)
            q += I(k);
        return q;
    }

    conversion::LogReadings log;
};

} // namespace convtest
