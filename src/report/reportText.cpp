// The report's text summary and its CSV of the error over time.
#include "gaugeReport.h"

#include <charconv>
#include <cmath>
#include <ostream>
#include <sstream>

namespace report {

namespace {

std::string fixed(double v, int decimals) {
    if (std::isnan(v))
        return "n/a";
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(decimals);
    s << v;
    return s.str();
}

std::string signedFixed(double v, int decimals) {
    const std::string t = fixed(v, decimals);
    return (v >= 0 && !std::isnan(v) ? "+" : "") + t;
}

// Seconds as h:mm:ss (negative times, before the first SMU sample, with a sign).
std::string clock(double seconds) {
    const bool negative = seconds < 0;
    long t = std::lround(std::fabs(seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%s%ld:%02ld:%02ld", negative ? "-" : "", t / 3600, t / 60 % 60, t % 60);
    return text;
}

// The shortest text that reads back as the same double, as the journals write numbers.
void putNumber(std::ostream& out, double v) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    out.write(text, end - text);
}

} // namespace

std::string summaryText(const Result& r, const SmLog& sm, const McuLog& mcu) {
    std::ostringstream o;
    o << "Gauge accuracy report\n";
    o << "  SmData:  " << sm.source << " (" << sm.samples.size() << " samples)\n";
    o << "  McuData: " << mcu.source << " (" << mcu.samples.size() << " frames)\n";
    o << "Alignment: " << r.alignment << ".\n";
    o << "  Times below are from the first SMU sample; the logs overlap from " << clock(r.overlapStart_s)
      << " to " << clock(r.overlapEnd_s) << ".\n";
    o << "  Alignment check: mean |MCU current - SMU current| from full to empty "
      << fixed(r.currentMismatch_mA, 1) << " mA.\n";
    o << "Full:  " << clock(r.fullTime_s) << " (SmData sample " << r.fullSample + 1
      << "), where charging stopped at " << fixed(r.fullVoltage_mV, 1) << " mV\n";
    o << "Empty: " << clock(r.emptyTime_s) << " (SmData sample " << r.emptySample + 1
      << "), where the discharge stopped at " << fixed(r.emptyVoltage_mV, 1) << " mV\n";
    o << "Reference SOC: 100 % at full, 0 % at empty, linear in the charge the SMU passed.\n";
    o << "Measured capacity (full to empty): " << fixed(r.measuredCapacity_mAh, 1) << " mAh\n";
    o << "Errors (MCU figure - reference, percentage points), over the " << "frames from full to empty:\n";
    o << "  figure          max |error|   at        RMS     mean    at full  at empty   fit: offset  gain\n";
    for (const FigureResult& f : r.figures) {
        char line[200];
        std::snprintf(line, sizeof line, "  %-14s %8s   %-9s %7s %8s %9s %9s   %10s  %6s\n", socFigureName(f.figure),
                      fixed(f.maxAbsError_pp, 2).c_str(), clock(f.maxAbsErrorAt_s).c_str(),
                      fixed(f.rmsError_pp, 2).c_str(), signedFixed(f.meanError_pp, 2).c_str(),
                      signedFixed(f.errorAtFull_pp, 2).c_str(), signedFixed(f.errorAtEmpty_pp, 2).c_str(),
                      signedFixed(f.fitOffset_pp, 2).c_str(), fixed(f.fitGain, 4).c_str());
        o << line;
    }
    o << "Full capacity (the MCU's value at empty against the measured " << fixed(r.measuredCapacity_mAh, 1)
      << " mAh):\n";
    const FigureResult& nom = r.figures[std::size_t(SocFigure::Normalized)];
    const FigureResult& cus = r.figures[std::size_t(SocFigure::Customized)];
    for (const auto& [name, f] : {std::pair<const char*, const FigureResult*>{"NomFuCap(mAh)", &nom},
                                  {"CusFuCap(mAh)", &cus}}) {
        const double diff = f->mcuFullCapacity_mAh - r.measuredCapacity_mAh;
        o << "  " << name << " " << fixed(f->mcuFullCapacity_mAh, 0) << " mAh: " << signedFixed(diff, 1) << " mAh ("
          << signedFixed(diff / r.measuredCapacity_mAh * 100.0, 2) << " %)\n";
    }
    return o.str();
}

void writeErrorCsv(const Result& r, std::ostream& out) {
    out << "time_s,reference_soc_pct";
    for (int f = 0; f < socFigureCount; ++f) {
        const std::string name = socFigureName(SocFigure(f));
        const std::string bare = name.substr(0, name.find('('));
        out << ',' << bare << "_pct," << bare << "_error_pp";
    }
    out << '\n';
    for (const ErrorPoint& p : r.errors) {
        putNumber(out, p.time_s);
        out << ',';
        putNumber(out, p.referenceSoc_pct);
        for (std::size_t f = 0; f < socFigureCount; ++f) {
            out << ',';
            putNumber(out, p.mcuSoc_pct[f]);
            out << ',';
            putNumber(out, p.error_pp[f]);
        }
        out << '\n';
    }
}

} // namespace report
