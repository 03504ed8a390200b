// The record written by the program's own journal writer and log writers.
#include "journalWriter.h"
#include "mcuDataColumns.h"
#include "mcuDataLog.h"
#include "recordPairs.h"
#include "smDataLog.h"
#include "workbook.h"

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

std::pair<std::string, std::string> writeBareWorkbooks(const Record& r, const std::string& folder) {
    std::vector<sourcemeter::SmDataLog::Row> rows;
    for (const SmTruth& s : r.sm)
        rows.push_back({s.stamp_s, s.vcell_mV, s.icell_mA});
    const std::string sm = folder + "/bare-SmData.xlsx";
    sourcemeter::writeSmDataWorkbook(sm, rows);
    // Only the columns the report reads carry values; every heading is there.
    workbook::Workbook book;
    for (int c = 1; c <= mcu::mcuDataColumns; ++c)
        book.setText(1, c, mcu::logHeading(c));
    const std::size_t words[] = {mcu::word::counter,   mcu::word::vcell,      mcu::word::icell,
                                 mcu::word::nomSoc,    mcu::word::cusSoc,     mcu::word::smoothSoc,
                                 mcu::word::nomFullCap, mcu::word::cusFullCap};
    for (std::size_t k = 0; k < r.mcu.size(); ++k) {
        const int row = int(k) + 2;
        book.setInteger(row, mcu::sequenceColumn, std::int64_t(k));
        for (std::size_t w : words) {
            const std::int16_t v = r.mcu[k].words[w];
            if (mcu::isScaled(int(w)))
                book.setDouble(row, mcu::columnOf(w), v / 10.0);
            else
                book.setInteger(row, mcu::columnOf(w), v);
        }
    }
    const std::string mcuFile = folder + "/bare-McuData.xlsx";
    book.save(mcuFile);
    return {sm, mcuFile};
}

} // namespace reporttest
