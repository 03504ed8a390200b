// The record written by the program's own journal writer and log writers.
#include "journalWriter.h"
#include "mcuDataLog.h"
#include "recordPairs.h"
#include "smDataLog.h"

#include <cmath>
#include <stdexcept>

namespace reporttest {

namespace {

constexpr const char* testBoot = "0f5e1b1c-8a2d-4c7e-9f00-5a5a5a5a5a5a";
constexpr const char* otherPcBoot = "7c3d9e20-41b6-4f0a-8e11-a5a5a5a5a5a5";

common::RowTime rowTimeOf(const Record& r, double t) {
    return {std::llround(r.wall_s(t) * 1000), std::llround(r.boot_s(t) * 1000)};
}

common::RowTime mcuRowTimeOf(const Record& r, double t) {
    return {std::llround(r.mcuWall_s(t) * 1000), std::llround(r.mcuBoot_s(t) * 1000)};
}

} // namespace

std::pair<std::string, std::string> writeJournals(const Record& r, const std::string& folder) {
    journal::JournalWriter sm, mcu;
    sm.start(folder, journal::Kind::SmData, "r-SmData", testBoot);
    mcu.start(folder, journal::Kind::McuData, "r-McuData", r.shape.mcuOtherPc ? otherPcBoot : testBoot);
    for (const SmTruth& s : r.sm)
        sm.smRow(rowTimeOf(r, s.t_s), 1, 1, s.stamp_s, s.vcell_mV, s.icell_mA);
    for (const McuTruth& m : r.mcu)
        mcu.mcuRow(mcuRowTimeOf(r, m.t_s), m.words);
    sm.flush();
    mcu.flush();
    std::pair<std::string, std::string> paths{sm.path(), mcu.path()};
    sm.stop(); // left in place, as after a crash
    mcu.stop();
    return paths;
}

std::pair<std::string, std::string> writeWorkbooks(const Record& r, const std::string& folder) {
    double now = 0;
    const auto clock = [&r, &now] { return rowTimeOf(r, now); };
    sourcemeter::SmDataLog sm(folder);
    sm.setRowClock(clock);
    sm.excelInit();
    for (const SmTruth& s : r.sm) {
        now = s.t_s;
        sm.addRow(s.vcell_mV, s.icell_mA, 1);
    }
    const auto saved = sm.excelSave();
    if (saved.kind != sourcemeter::SmDataLog::SaveResult::Kind::Saved)
        throw std::runtime_error("SmData save failed: " + saved.error);
    mcu::McuDataLog mcu("r");
    if (r.shape.mcuOtherPc)
        mcu.setBootId(otherPcBoot);
    for (const McuTruth& m : r.mcu)
        mcu.append(m.words, mcuRowTimeOf(r, m.t_s));
    const std::vector<std::string> files = mcu.save(folder);
    if (files.empty() || saved.placed.empty())
        throw std::runtime_error("no workbook written");
    return {saved.placed.front().path, files.front()};
}

} // namespace reporttest
