#include "paramExtraction.h"

#include "conversionSettings.h"

#include <cmath>

namespace conversion {

namespace {

bool isRest(double i_A) {
    return std::fabs(i_A) < terminateCurtThd;
}

bool isPulse(double i_A) {
    return std::fabs(i_A) > terminateCurtThd;
}

class Analysis {
public:
    explicit Analysis(const LogReadings& log) : log_(log), n_(log.vcell_mV.size()) {}

    Extraction run();

private:
    // Checked, so that a fault in the index rules ends in an exception, never in a stray read.
    double V(std::size_t k) const { return log_.vcell_mV.at(k) / 1000.0; }
    double I(std::size_t k) const { return log_.icell_mA.at(k) / 1000.0; }

    void closeRest();
    bool relaxed() const;

    const LogReadings& log_;
    const std::size_t n_;
    Extraction out_;

    int state = 0;
    double lastVcell_V = 0, lastIcell_A = 0, curVcell_V = 0, curIcell_A = 0;
    double Quse = 0;
    double vcellUnderI = 0, recrodI = 0, vcellwithoutI = 0;
    std::size_t startCount = 0;
    double sumRes = 0, ocv = 0, soc = 0, VoltTcThd = 0;
};

Extraction Analysis::run() {
    std::size_t first = 0;
    while (first < n_ && !(I(first) < -terminateCurtThd))
        ++first;
    if (first == n_) {
        out_.outcome = ExtractionOutcome::NoStartIndex;
        return out_;
    }
    if (first == 0) {
        out_.outcome = ExtractionOutcome::FirstSampleDischarges;
        return out_;
    }
    const std::size_t s = first - 1;

    double Qmax = 0;
    for (std::size_t k = s; k < n_; ++k)
        Qmax += I(k) * timeStep;
    out_.Qmax = Qmax;
    if (Qmax == 0) {
        out_.outcome = ExtractionOutcome::QmaxZero;
        return out_;
    }
    out_.SocStart = Qmax < 0 ? 1 : 0;

    // The first step compares sample 0 with sample s.
    curVcell_V = V(0);
    curIcell_A = I(0);
    for (std::size_t k = s; k < n_; ++k) {
        lastVcell_V = curVcell_V;
        lastIcell_A = curIcell_A;
        curVcell_V = V(k);
        curIcell_A = I(k);
        Quse += I(k) * timeStep;
        const bool pulseStart = isRest(lastIcell_A) && isPulse(curIcell_A);
        const bool pulseEnd = isPulse(lastIcell_A) && isRest(curIcell_A);
        const bool lastSample = k == n_ - 1;

        switch (state) {
        case 0:
            if (pulseStart) {
                ocv = lastVcell_V;
                soc = double(out_.SocStart);
                out_.outPutData.push_back({Number::whole(0), Number::real(ocv),
                                           Number::whole(out_.SocStart), Number::whole(0)});
                state = 1;
            }
            break;
        case 1:
            if (pulseEnd) {
                // Without its reference sample the pulse cannot pass the relaxation check.
                if (k + tcShiftPoint > n_ - 1) {
                    out_.endedEarly = true;
                    return out_;
                }
                vcellUnderI = lastVcell_V;
                recrodI = lastIcell_A;
                startCount = k + 1 + tcShiftPoint;
                vcellwithoutI = V(k + tcShiftPoint);
                state = 2;
            }
            break;
        case 2:
            if (pulseStart || lastSample) {
                closeRest();
                state = 3;
            }
            if (!lastSample)
                break;
            [[fallthrough]]; // the end of the record closes the rest and checks in one step
        case 3:
            if (!relaxed()) {
                // The check's inputs no longer change, so no later step could pass it.
                out_.endedEarly = true;
                return out_;
            }
            out_.outPutData.push_back(
                {Number::real(sumRes), Number::real(ocv), Number::real(soc), Number::real(Quse)});
            state = 1;
            break;
        }
    }
    return out_;
}

void Analysis::closeRest() {
    sumRes = (vcellUnderI - lastVcell_V) / recrodI;
    ocv = lastVcell_V;
    soc = double(out_.SocStart) + Quse / std::fabs(out_.Qmax);
    VoltTcThd = vcellwithoutI + (lastVcell_V - vcellwithoutI) / 2.7182818;
}

bool Analysis::relaxed() const {
    for (std::size_t b = startCount; b < n_; ++b) {
        if (recrodI < 0 && V(b) > VoltTcThd)
            return true;
        if (recrodI > 0 && V(b) < VoltTcThd)
            return true;
    }
    return false;
}

} // namespace

Extraction extractCircuitParams(const LogReadings& log) {
    return Analysis(log).run();
}

std::string outcomeText(ExtractionOutcome outcome) {
    switch (outcome) {
    case ExtractionOutcome::NoStartIndex:
        return "No sample discharges by more than 2 mA!";
    case ExtractionOutcome::FirstSampleDischarges:
        return "input file doesn't meet requirement!";
    case ExtractionOutcome::QmaxZero:
        return "Qmax is 0, SOC cannot be computed!";
    case ExtractionOutcome::Analysed:
        break;
    }
    return {};
}

} // namespace conversion
