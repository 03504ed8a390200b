// A record read to be compared: its full point by the report's rule, where it is drawn aligned
// at its start or at its full point (the time of a known sample), the exported CSV with its
// series, and input that cannot be compared.
#include "compareFixtures.h"
#include "journalText.h"
#include "mcuDataLog.h"
#include "overlayAlignment.h"
#include "seriesCsv.h"
#include "smDataLog.h"
#include "testState.h"
#include "workbookLogs.h"

#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace viewer;
using namespace viewer::test;
using namespace viewer::test::compared;

namespace {

// The record shown: starts at shownStart_ms, charges at 1500 mA and then at 4150 mV tapering
// to 100 mA for 30 s, then discharges; full at its 31st sample, 30 s after its start.
const double shownStart_ms = 1798148700000;
const double shownFull_ms = shownStart_ms + 30000;

Recording shownRecord() {
    Recording rec;
    for (int i = 0; i < 60; ++i)
        rec.addSmSample(shownStart_ms + i * 1000, shownVoltage(i), shownCurrent(i));
    return rec;
}

// The same record as workbooks: the SmData log without a clock, the McuData log of three frames
// a second apart on its time record's clock, 37 s to 39 s after the journals' first sample; the
// SmData log is moved to end with it, and so lies where its journal does.
void writeComparedWorkbooks(const QTemporaryDir& dir, std::string* sm, std::string* mcu) {
    *sm = dir.filePath("2026-12-09-20-00-SmData.xlsx").toStdString();
    std::vector<sourcemeter::SmDataLog::Row> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back({i, voltage(i), current(i)});
    sourcemeter::writeSmDataWorkbook(*sm, rows);
    // Frames a second apart on the log's clock (its time record); the SmData workbook has none.
    mcu::McuDataLog log("2026-12-09-20-00");
    std::int64_t at_ms = startMs + 37000;
    log.setRowClock([&at_ms] { return common::RowTime{at_ms, at_ms - startMs + 1000}; });
    for (int n = 0; n < 3; ++n, at_ms += 1000) {
        mcu::FrameWords w{};
        w[0] = std::int16_t(n);
        w[1] = std::int16_t(4000 + n);
        w[2] = -900;
        log.append(w);
    }
    *mcu = log.save(dir.path().toStdString()).at(0);
}

} // namespace

TEST(CompareRecord, TheFullPointIsWhereTheReportFindsIt) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> samples; // mV, mA; one a second from 0
        double full_s;                                  // NaN: none
        const char* why;
    };
    const Case cases[] = {
        {"a charge to full, then a discharge",
         {{3900, 1000}, {4150, 80}, {4140, -900}, {4000, -900}},
         2,
         ""},
        {"a rest after the charge: full at the rest's first sample",
         {{4110, 800}, {4120, 60}, {4100, -1}, {4095, -1}, {4000, -900}},
         2,
         ""},
        {"the first charge short of full, the second full",
         {{4050, 1000}, {3900, -900}, {4105, 1000}, {4105, 90}, {4000, -900}},
         4,
         ""},
        {"a charge short of full",
         {{4050, 1000}, {3900, -900}},
         NAN,
         "first charge ended at 4050.0 mV"},
        {"a charge that stops in constant current",
         {{4150, 1000}, {4200, 1000}, {4190, -900}},
         NAN,
         "first charge ended at 1000 mA under 4200 mV: not full; its current must taper to 100 mA or less"},
        {"a charge no discharge follows",
         {{4150, 1000}, {4150, 1000}, {4140, -1}},
         NAN,
         "no discharge follows a charge"},
        {"only a discharge", {{4000, -900}, {3900, -900}}, NAN, "no discharge follows a charge"},
        {"no SmData", {}, NAN, "no SmData samples"},
    };
    for (const Case& c : cases) {
        Recording rec;
        for (std::size_t k = 0; k < c.samples.size(); ++k)
            rec.addSmSample(1000.0 * double(k), c.samples[k].first, c.samples[k].second);
        std::string why;
        const std::optional<double> full = fullPointOf(rec, &why);
        if (std::isnan(c.full_s)) {
            EXPECT_FALSE(full) << c.what;
            EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        } else {
            ASSERT_TRUE(full) << c.what << ": " << why;
            EXPECT_EQ(*full, c.full_s * 1000.0) << c.what;
        }
    }
}

// The compared record's known samples land where the alignment puts them: at start, its first
// sample at the shown record's first; at full, its full point at the shown one's. Its MCU rows
// move with it, and frames from before its first SmData row are left out.
TEST(CompareRecord, AKnownSampleLandsWhereTheAlignmentPutsIt) {
    QTemporaryDir dir;
    std::string smJournal, mcuJournal, smBook, mcuBook;
    writeComparedJournals(dir.path().toStdString(), &smJournal, &mcuJournal);
    writeComparedWorkbooks(dir, &smBook, &mcuBook);
    const Recording shown = shownRecord();
    struct Case {
        std::vector<std::string> paths;
        CompareAlignment alignment;
        double sample20At_ms; // where the compared record's sample 20 (its full point) is drawn
        double mcuFirstAt_ms; // and its first McuData row
        std::size_t mcuRows;
    };
    const Case cases[] = {
        {{smJournal, mcuJournal},
         CompareAlignment::Start,
         shownStart_ms + 20000,
         shownStart_ms + 20500,
         2},
        {{mcuJournal, smJournal}, CompareAlignment::Full, shownFull_ms, shownFull_ms + 500, 2},
        {{smBook, mcuBook},
         CompareAlignment::Start,
         shownStart_ms + 20000,
         shownStart_ms + 37000,
         3},
        {{smBook, mcuBook}, CompareAlignment::Full, shownFull_ms, shownFull_ms + 17000, 3},
        {{smJournal}, CompareAlignment::Full, shownFull_ms, NAN, 0},
    };
    for (const Case& c : cases) {
        const std::string what = c.paths.front() + " at " + alignmentName(c.alignment);
        const CompareRecord rec = readCompareRecord(c.paths, 1.0);
        ASSERT_TRUE(rec.full_ms) << what << ": " << rec.noFull;
        const bool journals = c.paths.front().find(".journal") != std::string::npos;
        EXPECT_EQ(*rec.full_ms, fullMs) << what;
        EXPECT_EQ(rec.fileNames[0],
                  journals ? "2026-12-09-20-00-SmData.journal" : "2026-12-09-20-00-SmData.xlsx");
        const OverlayShift shift = alignOverlay(shown, rec, c.alignment);
        ASSERT_TRUE(shift.shift_ms) << what << ": " << shift.why;
        EXPECT_EQ(rec.recording.times(Source::Sm)[20] + *shift.shift_ms, c.sample20At_ms) << what;
        ASSERT_EQ(rec.recording.rowCount(Source::Mcu), c.mcuRows) << what;
        if (c.mcuRows) {
            EXPECT_EQ(rec.recording.times(Source::Mcu)[0] + *shift.shift_ms, c.mcuFirstAt_ms)
                << what;
        }
    }
}

TEST(CompareRecord, AtFullBothRecordsNeedAFullPoint) {
    QTemporaryDir dir;
    std::string sm, mcu;
    // Only the rest and part of the charge: no discharge follows it.
    writeComparedJournals(dir.path().toStdString(), &sm, &mcu, 16);
    const CompareRecord charging = readCompareRecord({sm, mcu}, 1.0);
    EXPECT_FALSE(charging.full_ms);
    EXPECT_EQ(charging.noFull, "no discharge follows a charge");
    const OverlayShift atFull = alignOverlay(shownRecord(), charging, CompareAlignment::Full);
    EXPECT_FALSE(atFull.shift_ms);
    EXPECT_FALSE(atFull.waitsForShown);
    EXPECT_EQ(atFull.why, "the compared record has no full point (no discharge follows a charge)");
    EXPECT_TRUE(alignOverlay(shownRecord(), charging, CompareAlignment::Start).shift_ms);

    // The shown record still charging: nothing drawn yet, and said that it waits for it.
    QTemporaryDir other;
    writeComparedJournals(other.path().toStdString(), &sm, &mcu);
    const CompareRecord full = readCompareRecord({sm, mcu}, 1.0);
    Recording shown;
    shown.addSmSample(shownStart_ms, 4000, 1500);
    const OverlayShift waits = alignOverlay(shown, full, CompareAlignment::Full);
    EXPECT_FALSE(waits.shift_ms);
    EXPECT_TRUE(waits.waitsForShown);
    EXPECT_NE(waits.why.find("the record shown has no full point"), std::string::npos) << waits.why;
    EXPECT_TRUE(alignOverlay(Recording(), full, CompareAlignment::Start).waitsForShown);
}

TEST(CompareRecord, InputThatCannotBeComparedIsRefusedWithItsCause) {
    QTemporaryDir dir;
    std::string sm, mcu, smBook, mcuBook;
    writeComparedJournals(dir.path().toStdString(), &sm, &mcu);
    writeComparedWorkbooks(dir, &smBook, &mcuBook);
    const std::string text = dir.filePath("notes-SmData.xlsx").toStdString();
    std::ofstream(text) << "not a workbook\n";
    const std::string torn = dir.filePath("torn-SmData.journal").toStdString();
    append(torn, header("SmData", "torn-SmData") + "S 17 x\n");
    const std::string bare = dir.filePath("bare-SmData.journal").toStdString();
    append(bare, header("SmData", "bare-SmData"));
    struct Case {
        std::vector<std::string> paths;
        const char* says;
    };
    const Case cases[] = {
        {{dir.filePath("missing-SmData.xlsx").toStdString()}, "no such file"},
        {{dir.filePath("missing-SmData.journal").toStdString()}, "cannot read"},
        {{text}, "cannot read"},
        {{torn}, "cannot read"},
        {{bare}, "no rows to compare"},
        {{sm, bare}, "a second SmData log"},
        {{smBook, smBook}, "a second SmData log"},
        {{sm, mcuBook}, "as workbooks or both as journals"},
        {{sm, mcu, smBook}, "one or two logs"},
        {{}, "one or two logs"},
    };
    for (const Case& c : cases) {
        try {
            readCompareRecord(c.paths, 1.0);
            ADD_FAILURE() << c.says << ": was read";
        } catch (const LogError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

// The CSV holds the compared record's shown series after the record's own, at the times they
// are drawn, under their own headings; a line where both have a row at one time is shared.
TEST(CompareRecord, TheCsvHoldsTheComparedSeriesWhereTheyAreDrawn) {
    Recording own, other;
    own.addSmSample(10000, 3700, -1);
    own.addSmSample(11000, 3701, -2);
    other.addSmSample(500, 4000, 900);
    other.addSmSample(1500, 4001, 901);
    other.addMcuValues(1000, {3999, 899, 50, 49, 48});
    std::array<bool, seriesCount> shown{};
    shown[SmVoltage] = shown[McuCusSoc] = true;
    CsvOverlay overlay;
    overlay.recording = &other;
    overlay.shift_ms = 9500; // its 1500 ms sample lands on the own 11000 ms one
    overlay.shown = shown;
    for (int s = 0; s < seriesCount; ++s)
        overlay.headings[std::size_t(s)] =
            std::string(seriesInfos[std::size_t(s)].name) + " (compare: b)";
    std::ostringstream out;
    EXPECT_EQ(writeSeriesCsv(own, shown, 10000, 11000, out, &overlay), 3u);
    const auto at = [](double ms) { return localTimeText(std::floor(ms / 1000) * 1000); };
    EXPECT_EQ(out.str(),
              "Time,Unix time (ms),SMU VCELL(mV),MCU CusSOC(%),SMU VCELL(mV) (compare: b),"
              "MCU CusSOC(%) (compare: b)\n" +
                  at(10000) + ".000,10000,3700,,4000,\n" + at(10500) + ".500,10500,,,,49\n" +
                  at(11000) + ".000,11000,3701,,4001,\n");
}
