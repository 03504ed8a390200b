// The report's text summary and its CSV of the error over time.
#include "capacityError.h"
#include "gaugeReport.h"
#include "numberText.h"
#include "textFormat.h"

#include <cmath>
#include <ostream>
#include <sstream>

namespace report {

namespace {

// The shortest text that reads back as the same double, as the journals write numbers.
void putNumber(std::ostream& out, double v) {
    out << common::shortestText(v);
}

template <typename Log>
std::string clockOf(const Log& log) {
    if (log.timeBase == TimeBase::Nominal)
        return "no clock" + (log.clockSource.empty() ? std::string() : ": " + log.clockSource);
    return std::string(timeBaseName(log.timeBase)) + (log.clockSource.empty() ? "" : " of its " + log.clockSource);
}

void cycleText(std::ostringstream& o, const Cycle& c, std::size_t cycles) {
    o << "Discharge " << c.number << " of " << cycles << ": full at " << clockText(c.fullTime_s) << " (SmData sample "
      << c.fullSample + 1 << "), where charging stopped at " << fixed(c.fullVoltage_mV, 1) << " mV and "
      << fixed(c.fullCurrent_mA, 1) << " mA (tapered to " << fixed(c.fullCurrentLimit_mA, 0) << " mA or less); empty at "
      << clockText(c.emptyTime_s) << " (SmData sample " << c.emptySample + 1 << "), where the discharge stopped at "
      << fixed(c.emptyVoltage_mV, 1) << " mV"
      << (std::isnan(c.emptyRestVoltage_mV) ? std::string(" (no rest to read the cell's rested voltage)")
                                            : " and the cell rested at " + fixed(c.emptyRestVoltage_mV, 0) + " mV")
      << "\n";
    if (!c.reported) {
        o << "  Not reported: " << c.refusal << ".\n";
        return;
    }
    o << "  Quality gate passed:";
    for (const GateCheck& k : c.checks) {
        if (!k.checked) {
            o << " " << k.name << " not checked;";
            continue;
        }
        o << " " << k.name << " " << fixed(k.measured, 1) << " " << k.unit << " (limit " << fixed(k.limit, 1) << " "
          << k.unit << ");";
    }
    o << "\n";
    for (const GateCheck& k : c.checks)
        if (!k.checked)
            o << "  Not checked: " << k.text << ".\n";
    o << "  Alignment check: mean |MCU current - SMU current| from full to empty " << fixed(c.currentMismatch_mA, 1)
      << " mA at a mean |current| of " << fixed(c.meanCurrent_mA, 1) << " mA.\n";
    o << "  Measured capacity (full to empty): " << fixed(c.measuredCapacity_mAh, 1) << " mAh\n";
    o << "  Errors (MCU figure - reference, percentage points), over the " << c.errors.size()
      << " frames from full to empty:\n";
    o << "  figure          max |error|   at        RMS     mean    at full  at empty   fit: offset  gain\n";
    for (const FigureResult& f : c.figures) {
        char line[200];
        std::snprintf(line, sizeof line, "  %-14s %8s   %-9s %7s %8s %9s %9s   %10s  %6s\n", socFigureName(f.figure),
                      fixed(f.maxAbsError_pp, 2).c_str(), clockText(f.maxAbsErrorAt_s).c_str(),
                      fixed(f.rmsError_pp, 2).c_str(), signedFixed(f.meanError_pp, 2).c_str(),
                      signedFixed(f.errorAtFull_pp, 2).c_str(), signedFixed(f.errorAtEmpty_pp, 2).c_str(),
                      signedFixed(f.fitOffset_pp, 2).c_str(), fixed(f.fitGain, 4).c_str());
        o << line;
    }
    o << "  Full capacity (the MCU's value at empty against the measured " << fixed(c.measuredCapacity_mAh, 1)
      << " mAh):\n";
    const FigureResult& nom = c.figures[std::size_t(SocFigure::Normalized)];
    const FigureResult& cus = c.figures[std::size_t(SocFigure::Customized)];
    const std::pair<const char*, const FigureResult*> capacities[] = {{"NomFuCap(mAh)", &nom}, {"CusFuCap(mAh)", &cus}};
    for (const auto& capacity : capacities) {
        const double diff = capacity.second->mcuFullCapacity_mAh - c.measuredCapacity_mAh;
        o << "    " << capacity.first << " " << fixed(capacity.second->mcuFullCapacity_mAh, 0)
          << " mAh: " << signedFixed(diff, 1) << " mAh ("
          << signedFixed(fullCapacityError_pct(capacity.second->mcuFullCapacity_mAh, c.measuredCapacity_mAh), 2)
          << " %)\n";
    }
}

} // namespace

std::string summaryText(const Result& r, const SmLog& sm, const McuLog& mcu) {
    std::ostringstream o;
    o << "Gauge accuracy report\n";
    o << "  SmData:  " << sm.source << " (" << sm.samples.size() << " samples; " << clockOf(sm) << ")\n";
    o << "  McuData: " << mcu.source << " (" << mcu.samples.size() << " frames; " << clockOf(mcu) << ")\n";
    o << "Alignment: " << r.alignment.text << ".\n";
    o << "  Times below are from the first SMU sample; the logs overlap from " << clockText(r.overlapStart_s) << " to "
      << clockText(r.overlapEnd_s) << ".\n";
    const std::size_t reported = r.reported().size();
    o << "Reference SOC: per discharge, 100 % at full, 0 % at empty, linear in the charge the SMU passed.\n";
    o << "Discharges from full to empty: " << r.cycles.size() << " in the record, " << reported << " reported.\n";
    for (const Cycle& c : r.cycles)
        cycleText(o, c, r.cycles.size());
    for (const std::string& why : r.notCycles)
        o << "Not a full-to-empty discharge: " << why << ".\n";
    return o.str();
}

void writeErrorCsv(const Result& r, std::ostream& out) {
    out << "time_s,reference_soc_pct";
    for (int f = 0; f < socFigureCount; ++f) {
        const std::string name = socFigureName(SocFigure(f));
        const std::string bare = name.substr(0, name.find('('));
        out << ',' << bare << "_pct," << bare << "_error_pp";
    }
    out << ",discharge\n";
    for (const Cycle* c : r.reported())
        for (const ErrorPoint& p : c->errors) {
            putNumber(out, p.time_s);
            out << ',';
            putNumber(out, p.referenceSoc_pct);
            for (std::size_t f = 0; f < socFigureCount; ++f) {
                out << ',';
                putNumber(out, p.mcuSoc_pct[f]);
                out << ',';
                putNumber(out, p.error_pp[f]);
            }
            out << ',' << c->number << '\n';
        }
}

} // namespace report
