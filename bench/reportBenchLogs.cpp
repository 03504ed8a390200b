#include "reportBenchLogs.h"

#include <filesystem>
#include <stdexcept>

#include "cellModel.h"
#include "journalWriter.h"
#include "mcuDataLog.h"
#include "smDataLog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bench {

namespace {

constexpr double chargeLimit_mA = 1860;
constexpr double chargeVoltage_mV = 4200;
constexpr double taperEnd_mA = 62;
constexpr double rest_mA = -1; // an "off" output still takes about a milliampere
constexpr std::int64_t wallClockOrigin_ms = 1800000000000;
constexpr const char* otherPcBoot = "6b1f0d3e-2c4a-4e8b-9d70-a5a5a5a5a5a5";

// The record as the SMU saw it, one entry a second, with the cell's true SOC before each
// second and the test steps for the journal.
struct Record {
    std::vector<double> v_mV, i_mA, soc_pct;
    struct Step {
        std::size_t from;
        std::string description;
    };
    std::vector<Step> steps;
};

class Bench {
public:
    explicit Bench(double soc_pct) : cell_({}, soc_pct) {}

    std::size_t now() const { return r_.v_mV.size(); }
    bool full() const { return now() >= reportBenchSmSamples; }
    Record take() {
        r_.soc_pct.push_back(cell_.stateOfCharge_pct());
        return std::move(r_);
    }

    // Constant current until the voltage leaves (low, high); a charge may go on at constant
    // voltage (cv) until it tapers to taperEnd_mA.
    void constantCurrent(double i_mA, double low_mV, double high_mV, bool cv = false) {
        step("constant current " + std::to_string(int(i_mA)) + " mA" + (cv ? ", then 4200 mV" : ""));
        bool atVoltage = false;
        while (!full()) {
            double i = i_mA;
            if (atVoltage)
                i = std::min(i_mA, cell_.currentAt(chargeVoltage_mV / 1000) * 1000);
            const double v = cell_.terminalVoltage(i / 1000) * 1000;
            sample(v, i);
            if (atVoltage && i < taperEnd_mA)
                return;
            if (v <= low_mV || v >= high_mV) {
                if (!cv || v <= low_mV)
                    return;
                atVoltage = true;
            }
        }
    }
    void rest(std::size_t seconds) {
        step("rest " + std::to_string(seconds) + " s");
        for (std::size_t k = 0; k < seconds && !full(); ++k)
            sample(cell_.terminalVoltage(rest_mA / 1000) * 1000, rest_mA);
    }
    void restUntil(std::size_t at) { rest(at > now() ? at - now() : 0); }
    // How long a full charge from the present state takes, without taking it.
    std::size_t chargeDuration() const {
        Bench copy(*this);
        copy.r_ = {};
        copy.constantCurrent(chargeLimit_mA, 0, chargeVoltage_mV, true);
        return copy.now();
    }

private:
    void step(const std::string& description) { r_.steps.push_back({now(), description}); }
    void sample(double v_mV, double i_mA) {
        r_.v_mV.push_back(std::round(v_mV * 10) / 10);
        r_.i_mA.push_back(std::round(i_mA * 10) / 10);
        r_.soc_pct.push_back(cell_.stateOfCharge_pct());
        cell_.pass(i_mA / 1000, 1.0);
    }

    smusim::CellModel cell_;
    Record r_;
};

Record simulate(ReportRecord record) {
    Bench b(50);
    const std::size_t end = reportBenchSmSamples;
    if (record == ReportRecord::Cycling) {
        while (!b.full()) {
            b.constantCurrent(chargeLimit_mA, 0, chargeVoltage_mV, true);
            b.rest(7200);
            b.constantCurrent(-930, 3000, 1e9);
            b.rest(7200);
        }
        return b.take();
    }
    const std::size_t mcuStart = end - std::size_t(reportBenchMcuSpan_s);
    while (b.now() < end - 8 * 3600) {
        b.constantCurrent(chargeLimit_mA, 0, 4000);
        b.rest(3600);
        b.constantCurrent(-930, 3500, 1e9);
        b.rest(3600);
    }
    // The full charge ends five minutes after the MCU's first frame.
    b.restUntil(mcuStart + 300 - b.chargeDuration());
    b.constantCurrent(chargeLimit_mA, 0, chargeVoltage_mV, true);
    b.rest(300);
    b.constantCurrent(-4650, 3000, 1e9);
    b.restUntil(end);
    return b.take();
}

// The MCU's frame at SMU time t (seconds from the first sample): the cell of that second,
// its SOC between the second's two ends, with the bench's gauge error.
mcu::FrameWords frameAt(const Record& r, double t, std::size_t n) {
    const std::size_t k = std::min(r.v_mV.size() - 1, std::size_t(t));
    const double f = std::clamp(t - double(k), 0.0, 1.0);
    const double soc = r.soc_pct[k] + f * (r.soc_pct[k + 1] - r.soc_pct[k]);
    const double nom = 1.5 + 0.98 * soc;
    const double cus = (nom - 3.0) / 96.5 * 100;
    const double nomFull = 3100 / 0.98;
    auto word = [](double x) { return std::int16_t(std::clamp(std::lround(x), -32768L, 32767L)); };
    mcu::FrameWords w{};
    w[0] = std::int16_t(n & 0x7FFF);
    w[1] = word(r.v_mV[k]);
    w[2] = word(r.i_mA[k]);
    w[3] = w[1];
    w[4] = w[2];
    w[6] = word(nom * 10);
    w[7] = word(cus * 10);
    w[8] = word(std::round(cus) * 10);
    w[10] = word(nomFull);
    w[11] = word(nomFull * 0.965);
    w[16] = 30;  // AbsEmptySOC 3.0 %
    w[17] = 995; // AbsFullSOC 99.5 %
    return w;
}

} // namespace

ReportLogFiles writeReportLogs(const std::string& folder, const std::string& name, ReportRecord record) {
    const Record r = simulate(record);
    ReportLogFiles files;
    files.smSamples = r.v_mV.size();

    // Both logs stamp each row once, on both clocks, as the program does; the boot clock runs
    // from the record's start.
    std::int64_t now_ms = wallClockOrigin_ms;
    const auto rowTime = [&now_ms] { return common::RowTime{now_ms, now_ms - wallClockOrigin_ms + 1000}; };
    journal::JournalWriter sm;
    sm.start(folder, journal::Kind::SmData, name + "-SmData");
    sourcemeter::SmDataLog smLog(folder);
    smLog.setRowClock(rowTime);
    smLog.excelInit();
    std::size_t step = 0;
    for (std::size_t k = 0; k < files.smSamples; ++k) {
        now_ms = wallClockOrigin_ms + std::int64_t(k) * 1000;
        while (step < r.steps.size() && r.steps[step].from == k) {
            sm.stepStart(rowTime(), 4, int(step) + 1, r.steps[step].description);
            ++step;
        }
        sm.smRow(rowTime(), 4, int(step), std::int64_t(k), r.v_mV[k], r.i_mA[k]);
        smLog.addRow(r.v_mV[k], r.i_mA[k], 1);
        if (k % 100000 == 0)
            sm.flush();
    }
    sm.testEnd(rowTime(), "ended");
    sm.flush();
    files.smJournal = sm.path();
    sm.stop();
    const auto saved = smLog.excelSave();
    if (saved.placed.empty())
        throw std::runtime_error("SmData save failed: " + saved.error);
    // The log names its workbook by the minute; the benchmark's scripts want it by the record.
    files.smWorkbook = folder + "/" + name + "-SmData.xlsx";
    std::filesystem::rename(saved.placed.front().path, files.smWorkbook);

    // The MCU link closes with the test: its last frame comes with the last sample. On a second
    // PC its rows carry that PC's clocks: another boot, a wall clock that stands off.
    const bool otherPc = record == ReportRecord::DischargeInLastHourTwoPcs;
    const std::int64_t offset_ms = otherPc ? std::llround(reportBenchOtherPcOffset_s * 1000) : 0;
    const auto mcuRowTime = [&] {
        return otherPc ? common::RowTime{now_ms + offset_ms, now_ms - wallClockOrigin_ms + 7777000} : rowTime();
    };
    files.mcuFrames = std::size_t(reportBenchMcuSpan_s * reportBenchMcuRate_Hz);
    const double last_s = double(files.smSamples - 1);
    journal::JournalWriter mcuJournal;
    if (otherPc)
        mcuJournal.start(folder, journal::Kind::McuData, name + "-McuData", otherPcBoot);
    else
        mcuJournal.start(folder, journal::Kind::McuData, name + "-McuData");
    mcu::McuDataLog log(name);
    if (otherPc)
        log.setBootId(otherPcBoot);
    for (std::size_t n = 0; n < files.mcuFrames; ++n) {
        const double t = last_s - double(files.mcuFrames - 1 - n) / reportBenchMcuRate_Hz;
        now_ms = wallClockOrigin_ms + std::llround(t * 1000);
        const mcu::FrameWords w = frameAt(r, t, n);
        mcuJournal.mcuRow(mcuRowTime(), w);
        log.append(w, mcuRowTime());
        if (n % 100000 == 0)
            mcuJournal.flush();
    }
    mcuJournal.flush();
    files.mcuJournal = mcuJournal.path();
    mcuJournal.stop();
    files.mcuWorkbook = log.save(folder).front();
    return files;
}

} // namespace bench
